// The SDK thread sleeps until there is work. An instance whose idle period is
// far longer than the test still registers, takes an incoming call, answers
// and hangs up: the datagrams on its SIP socket and the operations from the
// test's thread wake it, not the period. A call's events are handed over
// during the pass that made them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include "common/KamailioRunner.h"
#include "common/SdkPeer.h"
#include "platform/sipsdk/linphone/SdkInstance.h"
#include "SdkEngineLockProbe.h"

using namespace PortSIP;
using namespace std::chrono_literals;

namespace {

TEST(SdkWakeTest, RegistrationAndAnIncomingCallGoThroughWithoutThePeriodicIteration)
{
    KamailioRunner server;
    ASSERT_TRUE(server.start({{"201", "pw201"}, {"202", "pw202"}})) << server.error();

    SdkPeer events;  // only its callback is used: it collects the instance's events
    SdkInstance sdk(4242, &events, std::chrono::hours(1));
    ASSERT_EQ(sdk.start(TRANSPORT_UDP, PORTSIP_LOG_NONE, "", 4, "QuorvelTest/1.0", true), 0);
    ASSERT_EQ(sdk.setUser("201", "", "201", "pw201", "", 0, "127.0.0.1", "127.0.0.1", server.port(), "", 0, "", 0),
              0);
    ASSERT_EQ(sdk.registerServer(300, 0), 0);
    // The challenge and the acceptance arrive on the socket.
    ASSERT_TRUE(events.waitFor(SIP_REGISTER_SUCCESS, -1, 5s)) << server.output();

    SdkPeer caller;
    ASSERT_TRUE(caller.setUp("202", "pw202", server.port()));
    ASSERT_EQ(caller.registerAndWait(), SIP_REGISTER_SUCCESS);
    const int callerSession = PortSIP_call(caller.handle(), caller.uriOf("201").c_str(), true, false);
    ASSERT_GE(callerSession, 0);
    const auto incoming = events.waitFor(SIP_INVITE_INCOMING, -1, 5s);
    ASSERT_TRUE(incoming);

    // The answer is an operation from this thread; the caller's ACK comes back on the socket.
    ASSERT_EQ(sdk.answerCall(incoming->sessionId, false), 0);
    ASSERT_TRUE(caller.waitFor(SIP_INVITE_CONNECTED, callerSession, 5s));
    ASSERT_TRUE(events.waitFor(SIP_INVITE_CONNECTED, incoming->sessionId, 5s));

    ASSERT_EQ(PortSIP_hangUp(caller.handle(), callerSession), 0);
    EXPECT_TRUE(events.waitFor(SIP_INVITE_CLOSED, incoming->sessionId, 5s));
    sdk.stop();
}

// An INVITE sent from a plain UDP socket of this test through the server to
// user; the responses are not read. True when it was sent.
bool sendInvite(int serverPort, const char* user)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return false;
    const int port = ntohs(local.sin_port);
    const std::string sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                            "m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    const std::string target = "sip:" + std::string(user) + "@127.0.0.1:" + std::to_string(serverPort);
    const std::string invite = "INVITE " + target + " SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(port) + ";branch=z9hG4bK-wake-1;rport\r\n"
        "Max-Forwards: 70\r\nFrom: <sip:raw@127.0.0.1>;tag=raw1\r\nTo: <" + target + ">\r\n"
        "Call-ID: wake-test-1@127.0.0.1\r\nCSeq: 1 INVITE\r\n"
        "Contact: <sip:raw@127.0.0.1:" + std::to_string(port) + ">\r\n"
        "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(static_cast<uint16_t>(serverPort));
    const bool sent = ::sendto(fd, invite.data(), invite.size(), 0, reinterpret_cast<sockaddr*>(&server), sizeof server)
                      == static_cast<ssize_t>(invite.size());
    ::close(fd);
    return sent;
}

// The incoming call reaches the callback object while the engine's pass that
// received the INVITE still holds the engine lock, not after the pass (which
// first answers the INVITE with its 180). The caller is no SDK instance of
// this process, so nothing else takes that lock meanwhile.
TEST(SdkWakeTest, AnIncomingCallIsHandedOverDuringTheEnginesPass)
{
    KamailioRunner server;
    ASSERT_TRUE(server.start({{"201", "pw201"}})) << server.error();
    struct Watcher : AbstractCallbackDispatcher {
        SdkPeer events;
        std::atomic<int> lockedAtIncoming{-1};  // 1 held, 0 free, -1 not seen
        void onSDKEvent(CallbackParameters* p) override
        {
            if (p->getEventType() == SIP_INVITE_INCOMING && lockedAtIncoming < 0) {
                // Asked from another thread: this one may be the holder.
                const bool held = std::async(std::launch::async, [] {
                                      std::mutex& lock = SdkEngineLockProbe::engineLock();
                                      if (!lock.try_lock())
                                          return true;
                                      lock.unlock();
                                      return false;
                                  }).get();
                lockedAtIncoming = held ? 1 : 0;
            }
            events.onSDKEvent(p);
        }
    } watcher;
    SdkInstance sdk(4243, &watcher, std::chrono::milliseconds(10));
    ASSERT_EQ(sdk.start(TRANSPORT_UDP, PORTSIP_LOG_NONE, "", 4, "QuorvelTest/1.0", true), 0);
    ASSERT_EQ(sdk.setUser("201", "", "201", "pw201", "", 0, "127.0.0.1", "127.0.0.1", server.port(), "", 0, "", 0),
              0);
    ASSERT_EQ(sdk.registerServer(300, 0), 0);
    ASSERT_TRUE(watcher.events.waitFor(SIP_REGISTER_SUCCESS, -1, 5s)) << server.output();

    ASSERT_TRUE(sendInvite(server.port(), "201"));
    ASSERT_TRUE(watcher.events.waitFor(SIP_INVITE_INCOMING, -1, 5s)) << server.output();
    EXPECT_EQ(watcher.lockedAtIncoming.load(), 1);
    sdk.stop();
}

} // namespace
