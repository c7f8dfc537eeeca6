// The CSTA wire format: every PDU the client sends, byte for byte, and the
// reading of what a switch sends, including PDUs that are cut short or carry
// fields out of bounds.
#include "presence/CstaCodec.h"

#include "foundation/BlfTypes.h"
#include "platform/TcpFrameSocket.h"
#include "presence/CstaTestPdus.h"

#include <gtest/gtest.h>

using namespace cstatest;

namespace {

// Checks CstaCodec in both directions without opening a connection. Requests built by the codec
// are compared with literal octets, and the first test also wraps them with TcpFrameSocket::frame
// to cover the length prefix. For reception, PDUs from the cstatest builders go through parse,
// while the bare arguments and results go straight to eventLampState, snapshotLampState and
// statusQueryAnswer, which turn them into lamp states or a busy flag. The tests are table-driven
// where they can be and share no state, so their order does not matter.
QByteArray framed(const QByteArray& pdu) { return TcpFrameSocket::frame(pdu); }
// Both sides of a comparison pass through here, so a mismatch prints as readable octets.
std::string spaced(const QByteArray& bytes) { return bytes.toHex(' ').toUpper().toStdString(); }

} // namespace

TEST(CstaCodec, EveryRequestIsFramedByteForByte)
{
    struct Case {
        const char* name;
        QByteArray frame;
        const char* bytes;
    };
    // Each frame opens with a two-octet length that does not count itself: 0018 is 24, the tag 60,
    // its length octet 16 and the 22 octets that 16 announces. Method 5 is given a login and
    // password too, and the expected bytes show that they are left out.
    const Case cases[] = {
        {"association, method 5", framed(CstaCodec::associate(false, "user", "pass")),
         "0018 6016 A10706052B0C00815A BE0B2809A007A005030300 0800"},
        {"association, method 6 (login 2, password 6)", framed(CstaCodec::associate(true, "ab", "secret")),
         "002C 602A A10706052B0C00815A AC12A210A00EA00C 04026162 0406736563726574 BE0B2809A007A005030300 1000"},
        {"release", framed(CstaCodec::release()), "0005 6203800100"},
        {"monitor start", framed(CstaCodec::monitorStart(1, "201")),
         "0037 A135 020101 020147 302D 3005 8003323031 A024 8004 06000000 86020300 87020600 880305D400 89030200"
         "18 83020500 85020100 84020700"},
        {"snapshot device", framed(CstaCodec::snapshotDevice(2, "201")), "0011 A10F 020102 02014A 3007 3005 8003323031"},
        {"operation 308", framed(CstaCodec::statusQuery(3, "201")), "0012 A110 020103 02020134 3007 3005 8003323031"},
        {"system status result", framed(CstaCodec::systemStatusResult(hex("017F"))),
         "000E A20C 0202017F 3006020200D30500"},
    };
    for (const Case& c : cases) {
        QByteArray expected = QByteArray(c.bytes).replace(' ', "");
        EXPECT_EQ(spaced(c.frame), spaced(QByteArray::fromHex(expected))) << c.name;
    }
}

TEST(CstaCodec, TextsAreCutToFifteenOctets)
{
    const QByteArray login20 = "abcdefghijklmnopqrst";
    const QByteArray aarq = CstaCodec::associate(true, login20, "pw");
    // The literal is split after \x0f because a hex escape takes in every hex digit that follows,
    // and the a of the login is one.
    EXPECT_TRUE(aarq.contains("\x04\x0f" "abcdefghijklmno\x04\x02pw")) << spaced(aarq);
    // The sixteenth letter is p, so p directly before the password's tag would mean a cut one
    // octet too late.
    EXPECT_FALSE(aarq.contains("p\x04"));
    const QByteArray monitor = CstaCodec::monitorStart(1, "12345678901234567890");
    // The A0 after the fifteenth digit is the tag of the next field, which proves that the number
    // ends there.
    EXPECT_TRUE(monitor.contains("\x80\x0f" "123456789012345\xa0")) << spaced(monitor);
}

TEST(CstaCodec, CredentialsArePlacedWhereTheLogMasksThem)
{
    int at = -1, length = 0;
    const QByteArray aarq = CstaCodec::associate(true, "ab", "secret", &at, &length);
    // The range starts at the first octet of the login and runs through the password's tag and
    // length to its last octet: 2 + 2 + 6 = 10. The tag and length before the login stay outside
    // it.
    EXPECT_EQ(aarq.mid(at, length), QByteArray("ab\x04\x06secret", 10));
    int unused = -1;
    CstaCodec::associate(false, "ab", "secret", &unused);
    // Without credentials the position is not written, so a caller must preset it to -1 to tell
    // that there is nothing to mask.
    EXPECT_EQ(unused, -1);
}

// A BER integer is signed, so a value whose top bit is set needs a leading zero octet: 128 goes
// out as 00 80, since 80 alone would read as -128. 127 and 256 need none.
TEST(CstaCodec, InvokeIdsAreAlwaysPositiveIntegers)
{
    const struct {
        int64_t id;
        const char* octets;
    } cases[] = {{1, "01"}, {127, "7F"}, {128, "0080"}, {200, "00C8"}, {255, "00FF"}, {256, "0100"}, {40000, "009C40"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CstaCodec::positiveInteger(c.id).toHex().toUpper(), QByteArray(c.octets)) << c.id;
        // The request carries it, and the switch's answer with the same
        // octets is matched to the same number.
        const QByteArray request = CstaCodec::snapshotDevice(c.id, "7");
        // Skips the A1 tag and its single length octet, then takes the tag, length and value of
        // the invoke id.
        EXPECT_EQ(request.mid(2, 2 + CstaCodec::positiveInteger(c.id).size()),
                  tlv(0x02, CstaCodec::positiveInteger(c.id)))
                << c.id;
        const CstaCodec::Pdu answer =
                CstaCodec::parse(statusAnswer(CstaCodec::positiveInteger(c.id), true));
        EXPECT_EQ(answer.invokeId, c.id);
    }
}

TEST(CstaCodec, ReceivedPdusAreRecognised)
{
    struct Case {
        const char* name;
        QByteArray pdu;
        CstaCodec::Kind kind;
        int operation;
        int64_t invokeId;
    };
    // Operation and invoke id follow from the octets: 00D3 is 211, 017F is 383 and 4A is 74. The
    // overlong length claims 0x45, or 69, octets where only 5 follow.
    const Case cases[] = {
        {"association response", hex("610EA10706052B0C00815AA203020100"), CstaCodec::Kind::AssociateResponse, -1, -1},
        {"release response", hex("6303800100"), CstaCodec::Kind::ReleaseResponse, -1, -1},
        {"system status", invoke(hex("017F"), hex("00D3"), hex("3003800100")), CstaCodec::Kind::Invoke, 211, 383},
        {"event report", eventReport(0xA0, 0xA4, "201"), CstaCodec::Kind::Invoke, 21, 5},
        {"snapshot result", snapshotResult(hex("02"), "201", 2), CstaCodec::Kind::Result, 74, 2},
        {"operation 308 result, id 200", statusAnswer(hex("00C8"), true), CstaCodec::Kind::Result, 308, 200},
        {"other first octet", hex("A40302012A"), CstaCodec::Kind::Other, -1, -1},
        {"cut short", eventReport(0xA0, 0xA4, "201").left(12), CstaCodec::Kind::Malformed, -1, -1},
        {"invoke id of 13 octets", invoke(QByteArray(13, '\x01'), hex("15"), hex("3000")), CstaCodec::Kind::Malformed,
         -1, -1},
        {"length beyond the PDU", hex("A1450201010215"), CstaCodec::Kind::Malformed, -1, -1},
        {"empty", QByteArray(), CstaCodec::Kind::Malformed, -1, -1},
        {"invoke without operation", tlv(0xA1, hex("020101")), CstaCodec::Kind::Malformed, -1, -1},
    };
    for (const Case& c : cases) {
        const CstaCodec::Pdu p = CstaCodec::parse(c.pdu);
        EXPECT_EQ(p.kind, c.kind) << c.name;
        // For the other kinds the -1 entries in the table are placeholders and are not compared.
        if (c.kind == CstaCodec::Kind::Invoke || c.kind == CstaCodec::Kind::Result) {
            EXPECT_EQ(p.operation, c.operation) << c.name;
            EXPECT_EQ(p.invokeId, c.invokeId) << c.name;
        }
    }
    // The id is kept as raw octets besides the number, because systemStatusResult takes octets and
    // echoes them in the answer. The data is what follows the operation.
    const CstaCodec::Pdu status = CstaCodec::parse(invoke(hex("017F"), hex("00D3"), hex("3003800100")));
    EXPECT_EQ(status.invokeIdOctets, hex("017F"));
    EXPECT_EQ(status.data, hex("3003800100"));
}

TEST(CstaCodec, EventReportsGiveLampStates)
{
    struct Case {
        const char* name;
        QByteArray argument;
        int state;
        QByteArray device;
    };
    const QByteArray device16(16, '7');
    // A state of -1 means the event moves no lamp. The class counts before the event: A4 is
    // delivered under A0 but gives nothing under A3. Devices of 1 to 16 octets are accepted. The
    // call id holding A1 passes only if the reader steps over elements by their lengths instead of
    // searching for a tag.
    const Case cases[] = {
        {"call cleared", eventArgument(0xA0, 0xA1, "201"), BLF_READY, "201"},
        {"connection cleared", eventArgument(0xA0, 0xA3, "201"), BLF_READY, "201"},
        {"delivered", eventArgument(0xA0, 0xA4, "201"), BLF_ALERT, "201"},
        {"bridged", eventArgument(0xA0, 0xA0, "201"), BLF_CONNECT, "201"},
        {"conferenced", eventArgument(0xA0, 0xA2, "201"), BLF_CONNECT, "201"},
        {"established", eventArgument(0xA0, 0xA7, "201"), BLF_CONNECT, "201"},
        {"transferred", eventArgument(0xA0, 0xB1, "201"), BLF_CONNECT, "201"},
        {"beyond the call-control events", eventArgument(0xA0, 0xB2, "201"), -1, ""},
        {"physical device feature class", eventArgument(0xA3, 0xA4, "201"), -1, ""},
        {"logical device feature class", eventArgument(0xA4, 0xA1, "201"), -1, ""},
        {"device of 16 octets", eventArgument(0xA0, 0xA4, device16), BLF_ALERT, device16},
        {"device of 17 octets", eventArgument(0xA0, 0xA4, QByteArray(17, '7')), -1, ""},
        {"empty device", eventArgument(0xA0, 0xA4, ""), -1, ""},
        // A call identifier whose octets look like a device tag is not read
        // as the device.
        {"call id holding A1", eventArgument(0xA0, 0xA4, "201", hex("A10530")), BLF_ALERT, "201"},
        {"cut short", eventArgument(0xA0, 0xA4, "201").chopped(2), -1, ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that a reader which reports a state without setting the device is
        // caught.
        QByteArray device = "left over";
        EXPECT_EQ(CstaCodec::eventLampState(c.argument, device), c.state) << c.name;
        if (c.state >= 0) {
            EXPECT_EQ(device, c.device) << c.name;
        }
    }
}

TEST(CstaCodec, SnapshotsAndStatusAnswersGiveLampStates)
{
    // Only 0 gives ready and only 2 gives alerting; the other states listed count as connected.
    const struct {
        int connectionState;
        int lamp;
    } states[] = {{0, BLF_READY}, {1, BLF_CONNECT}, {2, BLF_ALERT}, {3, BLF_CONNECT}, {4, BLF_CONNECT}, {6, BLF_CONNECT}};
    for (const auto& s : states) {
        QByteArray device;
        EXPECT_EQ(CstaCodec::snapshotLampState(snapshotData("202", s.connectionState), device), s.lamp)
                << s.connectionState;
        EXPECT_EQ(device, "202");
    }
    QByteArray device;
    // Cut by one octet, the outer length promises more than is there. The empty sequence below is
    // well formed but holds no call, and it too gives -1 and not ready.
    EXPECT_EQ(CstaCodec::snapshotLampState(snapshotData("202", 2).chopped(1), device), -1);
    EXPECT_EQ(CstaCodec::snapshotLampState(hex("3000"), device), -1);

    bool busy = false;
    EXPECT_TRUE(CstaCodec::statusQueryAnswer(hex("30030101FF"), busy));
    EXPECT_TRUE(busy);
    // busy is still true from the answer before, so this shows that a false answer overwrites it.
    EXPECT_TRUE(CstaCodec::statusQueryAnswer(hex("3003010100"), busy));
    EXPECT_FALSE(busy);
    // The return value tells an unreadable answer from a false one, so busy counts only after
    // true.
    EXPECT_FALSE(CstaCodec::statusQueryAnswer(hex("300301"), busy));
    EXPECT_FALSE(CstaCodec::statusQueryAnswer(QByteArray(), busy));
}
