// The built console, started as its own process from a copy of the program
// folder, against Kamailio on loopback: an INVITE whose caller has a display
// name of over a kilobyte (which the SIP stack's parser does not survive)
// reaches it through the PBX. The console drops the message, logs its sender,
// stays up and still rings for the next, ordinary caller.
#include "common/ConsoleProcess.h"
#include "common/KamailioRunner.h"
#include "common/SdkPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

std::string diagnostics(ConsoleProcess& console, KamailioRunner& kamailio)
{
    return "\n--- console:\n" + console.output().toStdString() + "\n--- kamailio:\n" + kamailio.output();
}

// Sends one INVITE for user 200 with that caller display name to the server
// from a socket of its own; false when it could not be sent.
bool sendInvite(int serverPort, const std::string& displayName)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    bool sent = false;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        const std::string port = std::to_string(ntohs(local.sin_port));
        const std::string sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                "m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
        const std::string server = "127.0.0.1:" + std::to_string(serverPort);
        const std::string invite =
            "INVITE sip:200@" + server + " SIP/2.0\r\n"
            "Via: SIP/2.0/UDP 127.0.0.1:" + port + ";branch=z9hG4bKhostile1;rport\r\n"
            "Max-Forwards: 70\r\n"
            "From: \"" + displayName + "\" <sip:666@127.0.0.1>;tag=hostile\r\n"
            "To: <sip:200@" + server + ">\r\n"
            "Call-ID: hostile-caller-1\r\nCSeq: 1 INVITE\r\n"
            "Contact: <sip:666@127.0.0.1:" + port + ">\r\n"
            "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(serverPort));
        sent = sendto(fd, invite.data(), invite.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to)
               == static_cast<ssize_t>(invite.size());
    }
    close(fd);
    return sent;
}

} // namespace

TEST(ConsoleProcessEndToEnd, SurvivesACallerWithAKilobyteDisplayNameAndRingsForTheNext)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start({{"200", "pw200"}, {"300", "pw300"}})) << kamailio.error();

    ConsoleProcess console;
    ASSERT_TRUE(console.isValid());
    ASSERT_TRUE(console.addAccount(ConsoleProcess::Account::switchboard(kamailio.port())));
    ASSERT_TRUE(console.start());
    ASSERT_TRUE(kamailio.waitForOutput("registered 200 expires", 15000)) << diagnostics(console, kamailio);

    // The PBX relays the INVITE; the console drops it and names the sender
    // (the PBX) once.
    ASSERT_TRUE(sendInvite(kamailio.port(), std::string(1030, 'A')));
    const QString refusal = QStringLiteral("refused a SIP message from 127.0.0.1:%1: a display name of 1030 bytes in From")
                                .arg(kamailio.port());
    ASSERT_TRUE(console.waitUntil([&] { return console.output().contains(refusal); }, 10000))
        << diagnostics(console, kamailio);
    EXPECT_EQ(console.query("Runtime.sqlite", "SELECT count(*) FROM Recent"), "0");

    // An ordinary caller still rings (a console the message ended would not,
    // and its end would not be clean).
    SdkPeer caller;
    ASSERT_TRUE(caller.setUp("300", "pw300", kamailio.port(), "Carol Caller"));
    ASSERT_EQ(caller.registerAndWait(), PortSIP::SIP_REGISTER_SUCCESS) << diagnostics(console, kamailio);
    const int session = PortSIP_call(caller.handle(), caller.uriOf("200").c_str(), true, false);
    ASSERT_GE(session, 0);
    ASSERT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_RINGING, session)) << diagnostics(console, kamailio);
    ASSERT_TRUE(console.waitUntil(
        [&] { return console.query("Runtime.sqlite", "SELECT CallerID FROM Recent") == "Carol Caller"; }, 10000))
        << diagnostics(console, kamailio);
    EXPECT_EQ(console.output().count(QStringLiteral("refused a SIP message")), 1) << diagnostics(console, kamailio);
    ASSERT_EQ(PortSIP_hangUp(caller.handle(), session), 0);

    EXPECT_TRUE(console.terminate(8000)) << "exit code " << console.exitCode() << (console.crashed() ? " (crashed)" : "")
                                         << diagnostics(console, kamailio);
}
