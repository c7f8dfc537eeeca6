// The SDK thread sleeps until there is work. An instance whose idle period is
// far longer than the test still registers, takes an incoming call, answers
// and hangs up: the datagrams on its SIP socket and the operations from the
// test's thread wake it, not the period.
#include <gtest/gtest.h>

#include <chrono>

#include "common/KamailioRunner.h"
#include "common/SdkPeer.h"
#include "platform/sipsdk/linphone/SdkInstance.h"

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

} // namespace
