// Transfers and forwarding between three SDK instances through Kamailio.
#include <gtest/gtest.h>

#include "common/SdkPeer.h"
#include "common/KamailioRunner.h"

using namespace PortSIP;

namespace {

// Exercises call transfer and forwarding between three SDK peers, registered as 201, 202 and 203
// at a Kamailio server started afresh for each test. SetUp starts the server and registers the
// peers; connect then builds an answered call and hands back both ends' session ids. An id is used
// only with the peer it came from. Each test triggers one operation and follows it through the
// events the peers receive, so the order of the waits mirrors the order of the signalling.
class SdkTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server comes first because join needs its port. The passwords must stay "pw" plus
        // the user name, since join builds them that way.
        ASSERT_TRUE(server.start({{"201", "pw201"}, {"202", "pw202"}, {"203", "pw203"}})) << server.error();
        join(alice, "201");
        join(bob, "202");
        join(carol, "203");
    }

    void join(SdkPeer& peer, const std::string& user)
    {
        ASSERT_TRUE(peer.setUp(user, "pw" + user, server.port()));
        ASSERT_EQ(peer.registerAndWait(), SIP_REGISTER_SUCCESS) << server.output();
    }

    // from calls the user; to answers. Returns the two session ids.
    std::pair<int, int> connect(SdkPeer& from, SdkPeer& to, const std::string& user)
    {
        // EXPECT is used here because ASSERT macros need a function returning void. Without an
        // incoming call the result is {-1, -1}, which callers can catch with ASSERT_GE(..., 0).
        const int fromSession = PortSIP_call(from.handle(), from.uriOf(user).c_str(), true, false);
        EXPECT_GE(fromSession, 0);
        auto incoming = to.waitFor(SIP_INVITE_INCOMING);
        EXPECT_TRUE(incoming);
        if (!incoming)
            return {-1, -1};
        EXPECT_EQ(PortSIP_answerCall(to.handle(), incoming->sessionId, false), 0);
        EXPECT_TRUE(from.waitFor(SIP_INVITE_CONNECTED, fromSession));
        EXPECT_TRUE(to.waitFor(SIP_INVITE_CONNECTED, incoming->sessionId));
        return {fromSession, incoming->sessionId};
    }

    // Declared before the peers, so it is destroyed after them and outlives their registrations.
    KamailioRunner server;
    SdkPeer alice, bob, carol;
};

TEST_F(SdkTransferTest, BlindReferMovesTheCallToTheThirdParty)
{
    const auto [ab, ba] = connect(alice, bob, "202");
    ASSERT_GE(ab, 0);
    ASSERT_EQ(PortSIP_refer(alice.handle(), ab, alice.uriOf("203").c_str()), 0);

    auto refer = bob.waitFor(SIP_RECEIVED_REFER, ba);
    ASSERT_TRUE(refer);
    EXPECT_NE(std::string(refer->getReferTo()).find("203"), std::string::npos) << refer->getReferTo();
    auto incoming = carol.waitFor(SIP_INVITE_INCOMING);
    ASSERT_TRUE(incoming);
    // The new call comes from Bob, the party being transferred, so Carol sees 202 and not Alice's
    // 201.
    EXPECT_STREQ(incoming->getCaller(), "sip:202@127.0.0.1");
    ASSERT_TRUE(alice.waitFor(SIP_REFER_ACCEPTED, ab));
    ASSERT_TRUE(alice.waitFor(SIP_TRANSFER_TRYING, ab));
    ASSERT_EQ(PortSIP_answerCall(carol.handle(), incoming->sessionId, false), 0);
    EXPECT_TRUE(alice.waitFor(SIP_ACTV_TRANSFER_SUCCESS, ab));
    EXPECT_TRUE(carol.waitFor(SIP_INVITE_CONNECTED, incoming->sessionId));
}

TEST_F(SdkTransferTest, AttendedReferJoinsTheTwoOtherParties)
{
    const auto [ab, ba] = connect(alice, bob, "202");
    // The first call is on hold, and Bob has seen it, before Alice dials Carol.
    ASSERT_EQ(PortSIP_hold(alice.handle(), ab), 0);
    ASSERT_TRUE(bob.waitFor(SIP_REMOTE_HOLD, ba));
    const auto [ac, ca] = connect(alice, carol, "203");
    ASSERT_GE(ac, 0);

    ASSERT_EQ(PortSIP_attendedRefer(alice.handle(), ab, ac, alice.uriOf("203").c_str()), 0);
    EXPECT_TRUE(alice.waitFor(SIP_ACTV_TRANSFER_SUCCESS, ab));
    // Bob's new call replaces Alice's call at Carol.
    auto bobToCarol = carol.waitFor(SIP_INVITE_CONNECTED);
    ASSERT_TRUE(bobToCarol);
    // The wait names no session because the new id is not known beforehand; comparing with ca
    // rules out the call Alice set up.
    EXPECT_NE(bobToCarol->sessionId, ca);
    EXPECT_STREQ(bobToCarol->getCaller(), "sip:202@127.0.0.1");
    EXPECT_TRUE(carol.waitFor(SIP_INVITE_CLOSED, ca));
}

TEST_F(SdkTransferTest, ForwardingARingingCallRingsTheTarget)
{
    const int ab = PortSIP_call(alice.handle(), alice.uriOf("202").c_str(), true, false);
    auto incoming = bob.waitFor(SIP_INVITE_INCOMING);
    ASSERT_TRUE(incoming);
    ASSERT_EQ(PortSIP_forwardCall(bob.handle(), incoming->sessionId, bob.uriOf("203").c_str()), 0);
    auto forwarded = carol.waitFor(SIP_INVITE_INCOMING);
    ASSERT_TRUE(forwarded) << "caller events: " << alice.typesSoFar(ab).size();
    // Unlike a transfer, forwarding keeps the original caller: Carol sees 201, not Bob's 202.
    EXPECT_STREQ(forwarded->getCaller(), "sip:201@127.0.0.1");
    EXPECT_FALSE(bob.waitFor(SIP_INVITE_CLOSED, incoming->sessionId, std::chrono::milliseconds(200)));
}

TEST_F(SdkTransferTest, InstanceForwardingSendsEveryCallOnUntilDisabled)
{
    ASSERT_EQ(PortSIP_enableCallForward(bob.handle(), false, bob.uriOf("203").c_str()), 0);
    PortSIP_call(alice.handle(), alice.uriOf("202").c_str(), true, false);
    auto beginning = bob.waitFor(SIP_INVITE_BEGINING_FORWARD);
    ASSERT_TRUE(beginning);
    EXPECT_STREQ(beginning->getCaller(), "sip:201@127.0.0.1");
    ASSERT_TRUE(carol.waitFor(SIP_INVITE_INCOMING));
    // A passing negative check waits out its full 100 ms, so the limit is kept short.
    EXPECT_FALSE(bob.waitFor(SIP_INVITE_INCOMING, -1, std::chrono::milliseconds(100)));

    ASSERT_EQ(PortSIP_disableCallForward(bob.handle()), 0);
    ASSERT_GE(PortSIP_call(alice.handle(), alice.uriOf("202").c_str(), true, false), 0);
    EXPECT_TRUE(bob.waitFor(SIP_INVITE_INCOMING));
}

} // namespace
