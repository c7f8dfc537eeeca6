// The guard in front of the SIP stack's parser: which datagrams reach the
// stack, and how often a refused sender is logged.
#include "platform/sipsdk/DatagramGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts `from` into the From line exactly as given and adds only ";tag=a1", so the caller supplies
// the quotes and angle brackets. `extra` is spliced in between two headers and must consist of
// whole lines that each end in CRLF.
std::string invite(const std::string& from, const std::string& extra = std::string())
{
    const std::string sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                            "m=audio 40000 RTP/AVP 0\r\n";
    // Content-Length is computed from the body, so the SDP can be edited freely. Text a test
    // appends to the result lies beyond the declared length.
    return "INVITE sip:200@127.0.0.1:5060 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK1\r\n"
           "Max-Forwards: 70\r\n"
           "From: " + from + ";tag=a1\r\n"
           "To: <sip:200@127.0.0.1>\r\n"
           "Call-ID: c1\r\nCSeq: 1 INVITE\r\nContact: <sip:300@127.0.0.1:5070>\r\n" + extra +
           "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
}

// Needed because the fill constructor of std::string repeats a single char and cannot repeat a
// multi-byte character or a word. A count of zero or less gives "".
std::string repeat(const std::string& unit, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += unit;
    return s;
}

TEST(DatagramGuard, AdmitsWhatTheParserSurvivesAndRefusesLongDisplayNames)
{
    const std::string euro = "\xE2\x82\xAC";  // three bytes in UTF-8
    // The explicit length of 12 keeps the zero bytes, which would otherwise end the string after
    // its second byte.
    std::string rtp("\x80\x00\x12\x34\x00\x00\x00\xA0\xDE\xAD\xBE\xEF", 12);
    rtp += std::string(160, '\xFF');
    // The literal is split because "\x42abc" would be read as one long hex escape. Eight bytes and
    // twelve letters make the 20.
    const std::string stun("\x00\x01\x00\x00\x21\x12\xA4\x42" "abcdefghijkl", 20);
    struct Case {
        const char* name;
        std::string datagram;
        bool admitted;
        const char* reason;
    };
    // Lengths are counted in bytes: 700 characters of three bytes give 2100. The space before "<"
    // does not count, so 350 times "Ab " gives 1050 - 1 = 1049. A fold counts as one byte: 600 + 1
    // + 600 = 1201. A "<" inside quotes belongs to the name: 1 + 1200 = 1201. Exactly 1000 bytes
    // still pass, 1001 do not, and the reason names the header as it was written, such as "m".
    const std::vector<Case> cases = {
        {"normal INVITE", invite("\"Carol Caller\" <sip:300@127.0.0.1>"), true, ""},
        {"display name of the limit", invite("\"" + std::string(1000, 'A') + "\" <sip:300@127.0.0.1>"), true, ""},
        {"1030 ASCII characters", invite("\"" + std::string(1030, 'A') + "\" <sip:300@127.0.0.1>"), false,
         "a display name of 1030 bytes in From"},
        {"700 three-byte characters", invite("\"" + repeat(euro, 700) + "\" <sip:300@127.0.0.1>"), false,
         "a display name of 2100 bytes in From"},
        {"unquoted words", invite(repeat("Ab ", 350) + "<sip:300@127.0.0.1>"), false,
         "a display name of 1049 bytes in From"},
        {"folded over two lines", invite("\"" + std::string(600, 'A') + "\r\n " + std::string(600, 'A') + "\" <sip:300@127.0.0.1>"),
         false, "a display name of 1201 bytes in From"},
        {"compact form, second of a list", invite("<sip:300@127.0.0.1>",
                                                  "m: <sip:a@127.0.0.1>, " + std::string(1001, 'B') + " <sip:b@127.0.0.1>\r\n"),
         false, "a display name of 1001 bytes in m"},
        {"in a response", "SIP/2.0 200 OK\r\nTo: \"" + std::string(1100, 'A') + "\" <sip:300@127.0.0.1>;tag=x\r\n\r\n", false,
         "a display name of 1100 bytes in To"},
        {"long header line", invite("<sip:300@127.0.0.1>", "X-Long: " + std::string(30000, 'C') + "\r\n"), true, ""},
        {"long quoted subject", invite("<sip:300@127.0.0.1>", "Subject: \"" + std::string(1500, 'S') + "\"\r\n"), true, ""},
        {"2048-digit user part", invite("<sip:" + std::string(2048, '1') + "@127.0.0.1>"), true, ""},
        {"quoted angle brackets", invite("\"<" + std::string(1200, 'x') + "\" <sip:300@127.0.0.1>"), false,
         "a display name of 1201 bytes in From"},
        {"long name in the body only", invite("<sip:300@127.0.0.1>") + "\r\nFrom: " + std::string(2000, 'A') + " <sip:x@y>", true, ""},
        {"RTP", rtp, true, ""},
        {"STUN", stun, true, ""},
        {"keep-alive", "\r\n\r\n", true, ""},
        {"text that is not SIP", "HELLO " + std::string(2000, 'A') + " <x>\r\n\r\n", true, ""},
        {"empty", "", true, ""},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that the text of one refusal cannot show up in the next
        // case; an admitted datagram must leave it empty.
        std::string reason;
        EXPECT_EQ(DatagramGuard::admits(c.datagram, &reason), c.admitted) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

TEST(DatagramGuard, LogsARefusedSenderOncePerMinute)
{
    std::vector<std::string> logged;
    // The sink holds a reference to the local `logged`, so it has to be taken out again before
    // this test returns.
    DatagramGuard::setLogSink([&](const QString& tag, const QString& text) {
        logged.push_back(tag.toStdString() + ": " + text.toStdString());
    });
    // The time is an argument of reportRefusal, so a minute passes here without any waiting.
    const auto t0 = std::chrono::steady_clock::time_point(std::chrono::hours(1000));
    using std::chrono::seconds;
    // The result tells whether a line was logged. The same sender is silent at 59 seconds and
    // logged again at exactly 60, while a second sender at 59 seconds has a minute of its own.
    EXPECT_TRUE(DatagramGuard::reportRefusal("192.0.2.1:5060", "a display name of 1030 bytes in From", t0));
    EXPECT_FALSE(DatagramGuard::reportRefusal("192.0.2.1:5060", "a display name of 1030 bytes in From", t0 + seconds(59)));
    EXPECT_TRUE(DatagramGuard::reportRefusal("192.0.2.2:5060", "a display name of 1100 bytes in To", t0 + seconds(59)));
    EXPECT_TRUE(DatagramGuard::reportRefusal("192.0.2.1:5060", "a display name of 1030 bytes in From", t0 + seconds(60)));
    // Comes before the ASSERT below, which returns at once on failure and would leave a sink
    // pointing at a dead vector.
    DatagramGuard::setLogSink({});
    // Four reports minus the silent one make three. ASSERT is used because the next checks index
    // into the vector.
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[0], "DatagramGuard: refused a SIP message from 192.0.2.1:5060: a display name of 1030 bytes in From "
                         "(more than 1000 bytes)");
    EXPECT_EQ(logged[1], "DatagramGuard: refused a SIP message from 192.0.2.2:5060: a display name of 1100 bytes in To "
                         "(more than 1000 bytes)");
}

} // namespace
