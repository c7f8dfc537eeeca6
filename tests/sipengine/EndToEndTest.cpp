// End to end through the real SDK layer and Kamailio on loopback, with a
// second SDK instance as the other party. Outgoing: the console's engine
// places a call, which is answered; the engine holds it (SIP hold, then with
// local hold music), takes it back and hangs up. Incoming: the engine
// registers its account, the other party calls it, the call rings on a line
// and is answered. Each time the Recent row holds the call.
#include "EngineTestSupport.h"

#include "common/KamailioRunner.h"

#include <QDir>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// One second of a 440 Hz tone, 8 kHz mono 16-bit.
void writeToneWav(const QString& path)
{
    // 8000 samples at this rate make one second, or 16000 bytes. The peak of 8000 is about a
    // quarter of the 16-bit range, so the tone can't clip.
    const int rate = 8000;
    QByteArray samples;
    for (int i = 0; i < rate; ++i) {
        const auto v = static_cast<qint16>(8000 * std::sin(2 * M_PI * 440 * i / rate));
        // WAV stores samples with the low byte first, so the bytes are split by hand and don't
        // depend on the machine's byte order.
        samples.append(static_cast<char>(v & 0xFF)).append(static_cast<char>((v >> 8) & 0xFF));
    }
    // Writes a number in little-endian order with the given width: 8000 is 0x1F40, so four bytes
    // become 40 1F 00 00.
    auto le = [](quint32 v, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i)
            b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        return b;
    };
    // The sizes must fit the data: 36 header bytes plus 16000 sample bytes give 16036 for RIFF.
    // The byte rate is 8000 * 2 = 16000, and a mono 16-bit frame takes 2 bytes.
    QByteArray wav = "RIFF" + le(36 + samples.size(), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) +
                     le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(samples.size(), 4) + samples;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wav);
}

class OutgoingCallEndToEndTest : public CallEngineTest {
protected:
    QString previousDir;

    void SetUp() override
    {
        // The base comes first, because the steps below replace its SDK object and use its
        // temporary folder.
        CallEngineTest::SetUp();
        sdk.reset(); // the real SDK layer
        // The console runs in its program folder: the hold music is sound/hold.wav.
        previousDir = QDir::currentPath();
        // Opening a file for writing does not create its folder, so this has to come before the
        // WAV is written.
        QDir(dir.path()).mkpath(QStringLiteral("sound"));
        writeToneWav(dir.filePath(QStringLiteral("sound/hold.wav")));
        QDir::setCurrent(dir.path());
    }
    void TearDown() override
    {
        // The working directory belongs to the whole process. It goes back before the temporary
        // folder disappears, or later tests would run in a deleted directory.
        QDir::setCurrent(previousDir);
        CallEngineTest::TearDown();
    }

    std::string diagnostics(const KamailioRunner& kamailio) const
    {
        // Joins the engine's log and the server's output. The assertions stream it in, so it is
        // built just when one of them fails.
        return logs.join('\n').toStdString() + "\n" + kamailio.output();
    }
};

TEST_F(OutgoingCallEndToEndTest, PlacesHoldsResumesAndHangsUpACall)
{
    // Declared before the other party, so it is destroyed after it and the server is still there
    // while that party shuts down.
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start({{"200", "pw200"}, {"300", "pw300"}})) << kamailio.error();

    useConsoleAccount(kamailio.port());
    AppSettings.SDPMode = 1;
    // The codec table is global, so the entry is reset before it is filled. With one codec
    // enabled, both sides can agree on nothing but PCMU.
    codecEntries[0] = CodecEntry{};
    codecEntries[0].Name = QStringLiteral("PCMU");
    codecEntries[0].Enabled = true;
    codecCount = 1;
    ASSERT_EQ(sipEngine.initSIPStack(), 0);
    // A return of 0 from initSIPStack does not mean that the account is registered. The state
    // changes later, and the call must wait for it.
    ASSERT_TRUE(pumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << diagnostics(kamailio);

    EnginePeer called;
    ASSERT_TRUE(called.start("called", "300", "Dora", "pw300", kamailio.port())) << diagnostics(kamailio);

    // Place the call; the called party answers.
    const int line = sipCall(-1, QStringLiteral("300"), 1);
    // The call was placed with -1 in place of a line, and the result is the index of the line that
    // took it. The checks below use it as an array index, so a negative result has to stop the
    // test here.
    ASSERT_GE(line, 0) << diagnostics(kamailio);
    EXPECT_EQ(sipLines[line].state, LINE_TRYING);
    EXPECT_EQ(sipLines[line].remoteUri, QStringLiteral("sip:300@127.0.0.1:%1").arg(kamailio.port()));
    int theirSession = -1;
    // The other party has its own session number for this call, which is fetched here because
    // answering needs it together with that party's handle.
    ASSERT_TRUE(called.waitFor(PortSIP::SIP_INVITE_INCOMING, &theirSession)) << diagnostics(kamailio);
    ASSERT_EQ(PortSIP_answerCall(called.handle, theirSession, false), 0);
    ASSERT_TRUE(pumpUntil([line] { return sipLines[line].state == LINE_CONNECT; })) << diagnostics(kamailio);

    // SIP hold and back.
    sipEngine.holdCall(line);
    // The line changes state as soon as holdCall returns, while the other party learns of it over
    // the network and has to be waited for.
    EXPECT_EQ(sipLines[line].state, LINE_HOLD);
    EXPECT_TRUE(called.waitFor(PortSIP::SIP_REMOTE_HOLD)) << diagnostics(kamailio);
    sipEngine.unholdCall(line);
    EXPECT_EQ(sipLines[line].state, LINE_CONNECT);
    EXPECT_TRUE(called.waitFor(PortSIP::SIP_REMOTE_UNHOLD)) << diagnostics(kamailio);

    // Local hold: music to the caller, no SIP hold.
    AppSettings.LocalHoldEnabled = true;
    // The line goes through the same states as with a SIP hold. No event is awaited from the other
    // party, as none is meant to reach it.
    sipEngine.holdCall(line);
    EXPECT_EQ(sipLines[line].state, LINE_HOLD);
    sipEngine.unholdCall(line);
    EXPECT_EQ(sipLines[line].state, LINE_CONNECT);

    // This moves the test clock and takes no real time; 65 seconds become 00:01:05 in the row.
    advance(65);
    sipHangup(line);
    EXPECT_EQ(sipLines[line].state, LINE_READY);
    EXPECT_TRUE(called.waitFor(PortSIP::SIP_INVITE_CLOSED)) << diagnostics(kamailio);

    const auto recent = rows("Recent");
    // Two holds must not split the call: it stays one row, with direction 0 for an outgoing call.
    ASSERT_EQ(recent.size(), 1) << diagnostics(kamailio);
    EXPECT_EQ(recent[0]["Direction"], QStringLiteral("0"));
    EXPECT_EQ(recent[0]["PhoneNumber"], QStringLiteral("300"));
    EXPECT_EQ(recent[0]["Ext"], QStringLiteral("200"));
    EXPECT_EQ(recent[0]["CallState"], QStringLiteral("1"));
    EXPECT_EQ(recent[0]["Duration"], QStringLiteral("00:01:05"));
}

class IncomingCallEndToEndTest : public AccountEngineTest {
protected:
    void SetUp() override
    {
        AccountEngineTest::SetUp();
        sdk.reset(); // the real SDK layer
    }
};

TEST_F(IncomingCallEndToEndTest, RegistersReceivesAndRingsACall)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start({{"200", "pw200"}, {"300", "pw300"}})) << kamailio.error();

    useConsoleAccount(kamailio.port());
    codecCount = 2;
    codecEntries[0].Name = QStringLiteral("PCMU");
    codecEntries[0].Enabled = true;
    codecEntries[1].Name = QStringLiteral("PCMA");
    codecEntries[1].Enabled = true;
    // The lines start as unavailable, so the LINE_READY found further down must be the result of
    // the registration.
    for (SIPLine& l : sipLines)
        l.state = LINE_UNAVAILABLE;

    ASSERT_EQ(sipEngine.initSIPStack(), 0);
    ASSERT_TRUE(pumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << logs.join('\n').toStdString();
    EXPECT_EQ(selectedAccount, 0);
    EXPECT_EQ(sipLines[0].state, LINE_READY);

    EnginePeer caller;
    ASSERT_TRUE(caller.start("caller", "300", "Carol Caller", "pw300", kamailio.port()));

    // The header has to be set before the call is placed, so that the INVITE carries it.
    ASSERT_EQ(PortSIP_addExtensionHeader(caller.handle, "X-DDI", "sip:0800123@127.0.0.1"), 0);
    // The address names the server's port, not the engine's own, so the call takes the way through
    // Kamailio to the registered account.
    const std::string callee = "sip:200@127.0.0.1:" + std::to_string(kamailio.port());
    const int session = PortSIP_call(caller.handle, callee.c_str(), true, false);
    ASSERT_GE(session, 0);

    ASSERT_TRUE(pumpUntil([] { return sipEngine.findRingingLine() >= 0; }))
        << logs.join('\n').toStdString() << "\ncaller events: " << ::testing::PrintToString(caller.types())
        << " codes: " << ::testing::PrintToString(caller.codes())
        << "\n" << kamailio.output();
    const int line = sipEngine.findRingingLine();
    EXPECT_EQ(sipLines[line].account, 0);
    EXPECT_EQ(sipLines[line].number, QStringLiteral("300"));
    EXPECT_EQ(sipLines[line].displayName, QStringLiteral("Carol Caller"));
    EXPECT_TRUE(logged("parseSIPEvent: SIP_INVITE_INCOMING"));
    EXPECT_TRUE(host.events.contains("ringerControl 1 0"));
    // The called number (DDI) comes with the INVITE's received signalling.
    EXPECT_TRUE(pumpUntil([line] { return !sipLines[line].divertedNumber.isEmpty(); }, 3000));
    EXPECT_EQ(sipLines[line].divertedNumber, QStringLiteral("0800123"));

    sipAnswer(line);
    EXPECT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_ANSWERED) || caller.waitFor(PortSIP::SIP_INVITE_CONNECTED));
    EXPECT_EQ(sipLines[line].state, LINE_CONNECT);

    sipHangup(line);
    EXPECT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_CLOSED));
    const auto recent = rows("Recent");
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent[0]["Direction"], "1");
    EXPECT_EQ(recent[0]["PhoneNumber"], "300");
    EXPECT_EQ(recent[0]["CallState"], "1");
}

TEST_F(IncomingCallEndToEndTest, ShutdownReleasesSeveralRegisteredAccountsWithinASecondOrSo)
{
    KamailioRunner kamailio;
    // The server is started without a user list, and the accounts below have empty passwords to
    // match.
    ASSERT_TRUE(kamailio.start()) << kamailio.error();
    accountCount = 5;
    for (int i = 0; i < accountCount; ++i) {
        SIPAccount& a = sipAccounts[i];
        a.Name = QStringLiteral("Desk %1").arg(i);
        a.Ext = a.Login = QStringLiteral("21%1").arg(i);
        a.regExpires = 120;
        a.RegServer = QStringLiteral("127.0.0.1");
        a.ServerSipPort = kamailio.port();
        // The instances live side by side in one process, so they can't share a local port. The
        // extensions run from 210 to 214.
        a.LocalSipPort = freeUdpPort();
        a.Password.clear();
    }
    ASSERT_EQ(sipEngine.initSIPStack(), 0);
    ASSERT_TRUE(pumpUntil([this] {
        return std::all_of(sipAccounts, sipAccounts + accountCount,
                           [](const SIPAccount& a) { return a.regState == REG_REGISTERED; });
    })) << logs.join('\n').toStdString();

    // Real time is measured here, not the test clock. The limit covers the five accounts together:
    // waiting a full second for one after the other would take five seconds.
    const auto start = std::chrono::steady_clock::now();
    sipEngine.clearAllAccounts();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    // A handle of 0 means that the account has no SDK instance left.
    for (int i = 0; i < accountCount; ++i)
        EXPECT_EQ(sipEngine.handles[i], 0);
}

} // namespace
