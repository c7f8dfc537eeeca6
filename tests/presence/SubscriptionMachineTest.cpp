// The once-a-second subscription pass, as a table of steps with the clock
// moved by the test, and the send tick that empties the queues.
#include "PresenceTestSupport.h"

#include "presence/NotifyBody.h"

#include <functional>

namespace {

class SubscriptionMachine : public PresenceTest {
protected:
    void SetUp() override
    {
        PresenceTest::SetUp();
        openAccountSocket();
        startAgentWithoutSockets();
    }
    // PollingPresence runs only while the agent runs; Init with no presence
    // account starts it without sockets, then the account becomes one again.
    void startAgentWithoutSockets()
    {
        sipAccounts[0].Accept = 0;
        const int socket = sipAccounts[0].socket;
        ASSERT_TRUE(sipPresenceAgent.Init());
        sipAccounts[0].Accept = 1;
        sipAccounts[0].socket = socket;
        host.clear();
    }
    int state(int i = 0) { return BlfRuntimeTable[i].SubscriptionState; }
    std::list<int> queue() { return sipAccounts[0].sendQueue; }
};

struct Step {
    const char* what;
    std::function<void(blf_t&, SIPAccount&)> arrange;
    int seconds; // the clock moves before the pass
    int expectedState;
    const char* log;
};

} // namespace

TEST_F(SubscriptionMachine, StepsOfOneEntry)
{
    setEntries(1);
    const Step steps[] = {
        {"not registered: waits", [](blf_t&, SIPAccount& a) { a.regState = REG_FAILED; }, 1, SUB_START, nullptr},
        {"registered: queued", [](blf_t&, SIPAccount& a) { a.regState = REG_REGISTERED; }, 1, SUB_NOAUTH_PENDING,
         nullptr},
        {"queued for 30 s: no time-out", [](blf_t&, SIPAccount&) {}, 30, SUB_NOAUTH_PENDING, nullptr},
        {"sent, 4 s later: no time-out", [this](blf_t& e, SIPAccount&) { e.SubscribeSentAt = now; }, 4,
         SUB_NOAUTH_PENDING, nullptr},
        {"5 s after sending: retried", [](blf_t&, SIPAccount&) {}, 1, SUB_START,
         "PollingPresence: Subscribe without authorization timeout. (BLF EXT: 302)"},
        {"queued again", [](blf_t&, SIPAccount&) {}, 1, SUB_NOAUTH_PENDING, nullptr},
        {"challenged: authorised, at the head",
         [](blf_t& e, SIPAccount& a) {
             a.sendQueue = {7, 8, 0};
             e.DigestNonce = QStringLiteral("n");
         },
         1, SUB_AUTH_PENDING, nullptr},
        {"authorised SUBSCRIBE lost, last retry",
         [this](blf_t& e, SIPAccount&) {
             e.SubscribeSentAt = now;
             e.RetriesLeft = 1;
         },
         5, SUB_FAILED, "PollingPresence: Subscription FAILED. Too many timeouts.. (BLF EXT: 302)"},
        {"failed: given up", [](blf_t&, SIPAccount&) {}, 1, SUB_IDLE,
         "PollingPresence: Subscription is failed. BLF ext: 302"},
        {"idle stays idle", [](blf_t&, SIPAccount&) {}, 100, SUB_IDLE, nullptr},
        {"active, 1800 s of 3600: stays",
         [this](blf_t& e, SIPAccount&) {
             e.SubscriptionState = SUB_ACTIVE;
             e.SubscribeExpires = 3600;
             e.SubscribeSentAt = now;
         },
         1800, SUB_ACTIVE, nullptr},
        {"active, 1801 s: expiring", [](blf_t&, SIPAccount&) {}, 1, SUB_EXPIRING,
         "PollingPresence: Subscription is expiring. BLF ext: 302"},
        {"expiring: restarted", [](blf_t&, SIPAccount&) {}, 1, SUB_START, nullptr},
        {"unsubscribe while not usable: idle at once",
         [](blf_t& e, SIPAccount& a) {
             e.SubscriptionState = SUB_UNSUBSCRIBE;
             a.regState = REG_FAILED;
         },
         1, SUB_IDLE, nullptr},
        {"unsubscribe: queued with Expires 0",
         [](blf_t& e, SIPAccount& a) {
             e.SubscriptionState = SUB_UNSUBSCRIBE;
             a.regState = REG_MONITOR_ONLY;
         },
         1, SUB_UNSUB_NOAUTH_PENDING, nullptr},
        {"unsubscription unanswered: idle, no retry", [this](blf_t& e, SIPAccount&) { e.SubscribeSentAt = now; }, 5,
         SUB_IDLE, "PollingPresence: Unsubscribe without authorization timeout. (BLF EXT: 302)"},
        {"not monitored: idle without a send",
         [](blf_t& e, SIPAccount& a) {
             e.SubscriptionState = SUB_START;
             e.MonitorMode = 0;
             a.sendQueue.clear();
         },
         1, SUB_IDLE, nullptr},
    };
    for (const Step& s : steps) {
        s.arrange(BlfRuntimeTable[0], sipAccounts[0]);
        now += s.seconds;
        logs.clear();
        sipPresenceAgent.PollingPresence();
        EXPECT_EQ(state(), s.expectedState) << s.what;
        if (s.log) {
            EXPECT_TRUE(logged(QString::fromLatin1(s.log))) << s.what << "\n" << logs.join('\n').toStdString();
        }
        if (s.expectedState == SUB_AUTH_PENDING) {
            EXPECT_EQ(queue().front(), 0) << s.what;
        }
        EXPECT_EQ(host.count(PresenceTimer::Poll), 1) << s.what;
        host.clear();
    }
    EXPECT_TRUE(BlfRuntimeTable[0].Unsubscribing);
}

TEST_F(SubscriptionMachine, TenTimeoutsGiveUp)
{
    setEntries(1);
    int timeouts = 0;
    for (int pass = 0; pass < 40 && state() != SUB_IDLE; ++pass) {
        sipPresenceAgent.PollingPresence();
        if (state() == SUB_NOAUTH_PENDING && BlfRuntimeTable[0].SubscribeSentAt == 0) {
            sipAccounts[0].sendQueue.clear();
            BlfRuntimeTable[0].SubscribeSentAt = now;
            ++timeouts;
        }
        now += 5;
    }
    EXPECT_EQ(timeouts, 10);
    EXPECT_EQ(state(), SUB_IDLE);
    EXPECT_EQ(loggedCount(QStringLiteral("PollingPresence: Subscription FAILED. Too many timeouts. (BLF EXT: 302)")), 1);
    EXPECT_EQ(loggedCount(QStringLiteral("PollingPresence: Subscribe without authorization timeout. (BLF EXT: 302)")), 9);
}

TEST_F(SubscriptionMachine, OnlySipPresenceEntriesAreDriven)
{
    // A second account monitored through CSTA: its entries keep their
    // monitoring steps.
    accountCount = 2;
    sipAccounts[1] = sipAccounts[0];
    sipAccounts[1].socket = -1;
    sipAccounts[1].Accept = 5;
    BlfRuntimeTable[1].MonitorAccountId = 1;
    BlfRuntimeTable[1].SubscriptionState = 1; // a CSTA step
    BlfRuntimeTable[2].MonitorAccountId = -1; // the selected account (0)
    now += 10;
    sipPresenceAgent.PollingPresence();
    EXPECT_EQ(state(0), SUB_NOAUTH_PENDING);
    EXPECT_EQ(state(1), 1);
    EXPECT_EQ(BlfRuntimeTable[1].SubscribeSentAt, 0);
    EXPECT_EQ(state(2), SUB_NOAUTH_PENDING);
    EXPECT_TRUE(sipAccounts[1].sendQueue.empty());
    EXPECT_EQ(queue(), (std::list<int>{0, 2}));
    EXPECT_EQ(host.count(PresenceTimer::Send, 0), 1);
    EXPECT_EQ(host.count(PresenceTimer::Send, 1), 0);
}

TEST_F(SubscriptionMachine, ARefusedSubscriptionIsRetriedWithBackOff)
{
    setEntries(1);
    blf_t& e = BlfRuntimeTable[0];
    std::vector<std::int64_t> restarts;
    const std::int64_t start = now;
    for (int second = 0; second < 40; ++second) {
        sipPresenceAgent.PollingPresence();
        if (state() == SUB_NOAUTH_PENDING && !sipAccounts[0].sendQueue.empty()) {
            // Sent; the server accepts it but keeps it pending.
            sipAccounts[0].sendQueue.clear();
            e.SubscribeCallId = QStringLiteral("C%1").arg(second);
            e.SubscriptionState = SUB_ACTIVE;
            e.SubscribeExpires = 3600;
            e.SubscribeSentAt = now;
            restarts.push_back(now - start);
            onNotifyMessage(QStringLiteral("NOTIFY sip:201@127.0.0.1 SIP/2.0\r\nCall-ID: ") + e.SubscribeCallId +
                            QStringLiteral("\r\nSubscription-State: pending\r\n\r\n"));
            EXPECT_EQ(state(), SUB_EXPIRED);
        }
        now += 1;
    }
    // Not every second or two: 2, 4, 8, 16 s apart.
    ASSERT_GE(restarts.size(), 4u);
    EXPECT_LE(restarts.size(), 6u);
    for (std::size_t i = 2; i < restarts.size(); ++i)
        EXPECT_GT(restarts[i] - restarts[i - 1], restarts[i - 1] - restarts[i - 2]) << i;
}

TEST_F(SubscriptionMachine, SendTickPacesTheQueueByTen)
{
    setEntries(25);
    for (int i = 0; i < 25; ++i)
        BlfRuntimeTable[i].SubscriptionState = SUB_NOAUTH_PENDING;
    BlfRuntimeTable[3].SubscriptionState = SUB_ACTIVE; // moved on while it waited
    for (int i = 0; i < 25; ++i)
        sipAccounts[0].sendQueue.push_back(i);
    const int sizes[] = {10, 10, 5};
    int received = 0;
    for (int tick = 0; tick < 3; ++tick) {
        host.clear();
        sipPresenceAgent.SendQueuedSubscriptions(0);
        EXPECT_EQ(static_cast<int>(sipAccounts[0].sendQueue.size()), 25 - 10 * tick - sizes[tick]);
        EXPECT_EQ(host.count(PresenceTimer::Send, 0), tick < 2 ? 1 : 0) << tick;
        EXPECT_EQ(sipAccounts[0].timerArmed, tick < 2);
    }
    while (!server.receive(200).empty())
        ++received;
    EXPECT_EQ(received, 24);
    EXPECT_EQ(BlfRuntimeTable[3].SubscribeSentAt, now.load());
    EXPECT_EQ(BlfRuntimeTable[3].SubscriptionState, SUB_ACTIVE);
}

TEST_F(SubscriptionMachine, AFailedSendLeavesTheSocketOpen)
{
    // A server that resolves to the broadcast address: the send fails.
    sipAccounts[0].RegServer = QStringLiteral("255.255.255.255");
    BlfRuntimeTable[0].SubscriptionState = SUB_NOAUTH_PENDING;
    sipAccounts[0].sendQueue = {0};
    const int socket = sipAccounts[0].socket;
    sipPresenceAgent.SendQueuedSubscriptions(0);
    EXPECT_EQ(sipAccounts[0].socket, socket);
    EXPECT_GE(socket, 0);
    // The socket still serves the next message to the real server.
    sipAccounts[0].RegServer = QStringLiteral("127.0.0.1");
    BlfRuntimeTable[1].SubscriptionState = SUB_NOAUTH_PENDING;
    sipAccounts[0].sendQueue = {1};
    sipPresenceAgent.SendQueuedSubscriptions(0);
    EXPECT_EQ(server.receive().rfind("SUBSCRIBE sip:303@127.0.0.1 SIP/2.0\r\n", 0), 0u);
}
