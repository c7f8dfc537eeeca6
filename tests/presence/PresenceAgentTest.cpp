// The agent's life: sockets per presence account, the receive thread and its
// hand-over to the user-interface thread, the keep-alive, and Close.
#include "PresenceTestSupport.h"

#include "presence/PresenceMessages.h"

#include <QElapsedTimer>

namespace {

class PresenceAgent : public PresenceTest {
protected:
    void SetUp() override
    {
        PresenceTest::SetUp();
        SetPresenceClock({}); // the receive thread and Close run on real time
    }
    std::string notifyFor(const QString& callId)
    {
        return "NOTIFY sip:201@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bKa\r\n"
               "From: <sip:302@127.0.0.1>;tag=s\r\nTo: <sip:201@127.0.0.1>;tag=t\r\nCall-ID: " +
               callId.toStdString() +
               "\r\nCSeq: 2 NOTIFY\r\nSubscription-State: active;expires=60\r\n"
               "Content-Type: application/dialog-info+xml\r\n\r\n"
               "<dialog-info><dialog id=\"1\" call-id=\"x\" direction=\"recipient\"><state>early</state></dialog>"
               "</dialog-info>";
    }
};

} // namespace

TEST_F(PresenceAgent, EveryAccountThatCanOpenItsSocketRunsAndItsThreadDeliversNotifies)
{
    // A second presence account whose port is taken: it is left out, the
    // first keeps working.
    TestUdpPeer holder;
    accountCount = 2;
    sipAccounts[1] = sipAccounts[0];
    sipAccounts[1].MonitorSipPort = holder.port;
    EXPECT_FALSE(sipPresenceAgent.Init());
    EXPECT_TRUE(sipPresenceAgent.IsStarted());
    EXPECT_GE(sipAccounts[0].socket, 0);
    EXPECT_EQ(sipAccounts[1].socket, -1);
    EXPECT_EQ(host.count(PresenceTimer::Poll), 1);

    BlfRuntimeTable[0].SubscribeCallId = QStringLiteral("C0_302");
    BlfRuntimeTable[0].SubscriptionState = SUB_ACTIVE;
    server.sendTo(static_cast<std::uint16_t>(sipAccounts[0].MonitorSipPort), std::string()); // 0 bytes: ignored
    server.sendTo(static_cast<std::uint16_t>(sipAccounts[0].MonitorSipPort), notifyFor(QStringLiteral("C0_302")));
    EXPECT_EQ(server.receive().rfind("SIP/2.0 200 OK\r\n", 0), 0u);
    ASSERT_TRUE(PumpUntil([&] { return host.count(PresenceTimer::NotifyDrain) == 1; }, 2000));
    sipPresenceAgent.ProcessNotifyQueue();
    EXPECT_EQ(BlfRuntimeTable[0].PresenceState, BLF_ALERT);
    EXPECT_FALSE(notifyQueued);

    // Nothing subscribed by the time of Close: no box, no wait; the
    // receive thread is woken and joined, then the socket closed.
    BlfRuntimeTable[0].SubscriptionState = SUB_IDLE;
    QElapsedTimer t;
    t.start();
    sipPresenceAgent.Close();
    EXPECT_LT(t.elapsed(), 500);
    EXPECT_TRUE(host.enableCalls.empty());
    EXPECT_FALSE(sipPresenceAgent.IsStarted());
    EXPECT_EQ(sipAccounts[0].socket, -1);
}

TEST_F(PresenceAgent, CloseWaitsOnlyUntilTheUnsubscriptionsAreAnswered)
{
    setEntries(2);
    ASSERT_TRUE(sipPresenceAgent.Init());
    BlfRuntimeTable[0].SubscriptionState = SUB_ACTIVE;
    BlfRuntimeTable[1].SubscriptionState = SUB_START; // never subscribed: nothing to undo
    // The server answers each un-SUBSCRIBE with its 200.
    std::atomic<int> unsubscribes{0};
    std::atomic<bool> stop{false};
    std::thread presenceServer([&] {
        while (!stop) {
            const std::string m = server.receive(50);
            if (m.rfind("SUBSCRIBE ", 0) != 0)
                continue;
            EXPECT_NE(m.find("\r\nExpires: 0\r\n"), std::string::npos);
            ++unsubscribes;
            const auto callId = m.substr(m.find("Call-Id: ") + 9, m.find("\r\n", m.find("Call-Id: ")) - m.find("Call-Id: ") - 9);
            server.sendTo(static_cast<std::uint16_t>(sipAccounts[0].MonitorSipPort),
                          "SIP/2.0 200 OK\r\nVia: x\r\nCall-ID: " + callId + "\r\nCSeq: 9 SUBSCRIBE\r\nExpires: 0\r\n\r\n");
        }
    });
    QElapsedTimer t;
    t.start();
    sipPresenceAgent.Close();
    const qint64 took = t.elapsed();
    stop = true;
    presenceServer.join();
    EXPECT_EQ(unsubscribes.load(), 1);
    EXPECT_LT(took, 2000);
    EXPECT_EQ(BlfRuntimeTable[0].SubscriptionState, SUB_IDLE);
    EXPECT_EQ(BlfRuntimeTable[1].SubscriptionState, SUB_IDLE);
    EXPECT_EQ(host.enableCalls, (std::vector<bool>{false, true}));
}

TEST_F(PresenceAgent, KeepAliveGoesToEveryPresenceAccountAndNoticesASilentServer)
{
    AppSettings.SIPKeepAliveTimer = 3;
    ASSERT_TRUE(sipPresenceAgent.Init());
    EXPECT_EQ(host.count(PresenceTimer::KeepAlive), 1);
    BlfRuntimeTable[0].PresenceState = BLF_CONNECT;
    BlfRuntimeTable[0].SubscriptionState = SUB_ACTIVE;
    sendOptionsKeepAlive();
    const std::string options = server.receive();
    ASSERT_EQ(options.rfind("OPTIONS sip:127.0.0.1 SIP/2.0\r\n", 0), 0u) << options;
    // Unanswered: the next keep-alive finds the server gone.
    sendOptionsKeepAlive();
    EXPECT_FALSE(server.receive().empty());
    EXPECT_EQ(BlfRuntimeTable[0].PresenceState, BLF_UNKNOWN);
    EXPECT_TRUE(logged(QStringLiteral("SIP Presence: The presence server does not answer. Account: Operator")));
    // It answers again: the subscription is made anew.
    server.sendTo(static_cast<std::uint16_t>(sipAccounts[0].MonitorSipPort),
                  "SIP/2.0 200 OK\r\nVia: x\r\nCall-ID: " + sipAccounts[0].keepAliveCallId.toStdString() +
                      "\r\nCSeq: 1 OPTIONS\r\n\r\n");
    EXPECT_TRUE(PumpUntil([] { return BlfRuntimeTable[0].SubscriptionState == SUB_START; }, 2000));
}
