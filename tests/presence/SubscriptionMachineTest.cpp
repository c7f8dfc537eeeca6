// The once-a-second subscription pass, as a table of steps with the clock
// moved by the test, and the send tick that empties the queues.
#include "PresenceTestSupport.h"

#include "presence/NotifyBody.h"
#include "presence/SipMessageParser.h"

#include <functional>

namespace {

// Gives each test an entry table, an open account socket and a running agent. The tests call the
// passes and send ticks themselves and move the clock through now, so no real waiting is needed
// for time-outs.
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
        // The socket number is saved here and written back after Init, so the tests go on using
        // the socket that openAccountSocket opened, whatever Init leaves in the field.
        const int socket = sipAccounts[0].socket;
        ASSERT_TRUE(sipPresenceAgent.Init());
        sipAccounts[0].Accept = 1;
        sipAccounts[0].socket = socket;
        // Forgets the timer requests made during Init, so that the counts in the tests cover only
        // their own passes.
        host.clear();
    }
    int state(int i = 0) { return BlfRuntimeTable[i].SubscriptionState; }
    std::list<int> queue() { return sipAccounts[0].sendQueue; }
};

// One row of the step table. arrange runs first, then the clock moves, then a single pass runs; a
// row that sets SubscribeSentAt to now and gives 4 seconds therefore shows the pass a request that
// is 4 seconds old. A null log means that the log isn't checked.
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
    // The rows share one entry and are not reset in between: each starts from the state, send time
    // and queue the row before it left. Inserting, removing or reordering a row changes what the
    // later ones test.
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
             // Entry 0 is placed behind two others, so finding it at the front after the pass
             // proves that the authorised request was moved ahead and not merely left where it
             // was.
             a.sendQueue = {7, 8, 0};
             e.DigestNonce = QStringLiteral("n");
         },
         1, SUB_AUTH_PENDING, nullptr},
        {"authorised SUBSCRIBE lost, last retry",
         [this](blf_t& e, SIPAccount&) {
             // With one retry left, this time-out uses up the last one, and the entry goes to
             // SUB_FAILED instead of back to SUB_START.
             e.SubscribeSentAt = now;
             e.RetriesLeft = 1;
         },
         5, SUB_FAILED, "PollingPresence: Subscription FAILED. Too many timeouts.. (BLF EXT: 302)"},
        {"failed: given up", [](blf_t&, SIPAccount&) {}, 1, SUB_IDLE,
         "PollingPresence: Subscription is failed. BLF ext: 302"},
        {"idle stays idle", [](blf_t&, SIPAccount&) {}, 100, SUB_IDLE, nullptr},
        {"active, 1800 s of 3600: stays",
         [this](blf_t& e, SIPAccount&) {
             // Renewal falls due once more than half the granted time has passed. Of 3600 s, an
             // age of exactly 1800 s still counts as active; the next row adds one second and tips
             // it over.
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
             // SUB_UNSUBSCRIBE is set again because the row before ended in SUB_IDLE. This time
             // the account is usable, and REG_MONITOR_ONLY is enough for that, so a request is
             // queued.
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
        // Each pass must ask for the next poll exactly once: with no request the polling would
        // stop, and with two the timers would multiply. The clear below keeps the count per row.
        EXPECT_EQ(host.count(PresenceTimer::Poll), 1) << s.what;
        host.clear();
    }
    EXPECT_TRUE(BlfRuntimeTable[0].Unsubscribing);
}

TEST_F(SubscriptionMachine, RenewalsAndUnsubscriptionsKeepTheDialogRetriesDoNot)
{
    setEntries(1);
    const QString pending = QStringLiteral("NOTIFY sip:201@127.0.0.1 SIP/2.0\r\nCall-ID: C_302\r\n"
                                           "Subscription-State: pending\r\n\r\n");
    const QString terminated = QStringLiteral("NOTIFY sip:201@127.0.0.1 SIP/2.0\r\nCall-ID: C_302\r\n"
                                              "Subscription-State: terminated;reason=noresource\r\n\r\n");
    // Each row is independent here, as the loop restores the entry, the back-off, the queue and
    // the dialog first. dialogKept tells whether the next SUBSCRIBE may still use the old dialog:
    // a normal renewal or unsubscription keeps it, while a time-out, a termination or a server
    // restart drops it.
    const struct {
        const char* what;
        std::function<void(blf_t&)> arrange;
        int seconds;
        int expectedState;
        bool dialogKept;
    } cases[] = {
        {"renewal due", [](blf_t& e) { e.SubscriptionState = SUB_ACTIVE; }, 1801, SUB_EXPIRING, true},
        {"renewal restarts", [](blf_t& e) { e.SubscriptionState = SUB_EXPIRING; }, 1, SUB_START, true},
        {"renewal queued", [](blf_t& e) { e.SubscriptionState = SUB_START; }, 1, SUB_NOAUTH_PENDING, true},
        {"renewal unanswered: a new dialog next",
         [this](blf_t& e) {
             e.SubscriptionState = SUB_NOAUTH_PENDING;
             e.SubscribeSentAt = now;
         },
         5, SUB_START, false},
        {"challenged renewal unanswered",
         [this](blf_t& e) {
             e.SubscriptionState = SUB_AUTH_PENDING;
             e.SubscribeSentAt = now;
         },
         5, SUB_START, false},
        {"kept pending: asked again inside the dialog",
         [&](blf_t& e) {
             // A pending NOTIFY ends the active state but leaves the dialog. The first back-off is
             // 2 s, so a pass 2 s later reaches SUB_START.
             e.SubscriptionState = SUB_ACTIVE;
             onNotifyMessage(pending);
         },
         2, SUB_START, true},
        {"terminated by the server", [&](blf_t&) { onNotifyMessage(terminated); }, 0, SUB_EXPIRED, false},
        {"unsubscription", [](blf_t& e) { e.SubscriptionState = SUB_UNSUBSCRIBE; }, 1, SUB_UNSUB_NOAUTH_PENDING, true},
        {"server back after a restart",
         [](blf_t& e) {
             // An active entry only 1 s into its 3600 s would stay active through the pass.
             // Reaching SUB_NOAUTH_PENDING in one pass shows that PresenceServerBack itself had
             // already reset the entry.
             e.SubscriptionState = SUB_ACTIVE;
             presenceServerLost[0] = true;
             PresenceServerBack(0);
         },
         1, SUB_NOAUTH_PENDING, false},
    };
    for (const auto& c : cases) {
        blf_t& e = BlfRuntimeTable[0];
        e.SubscribeCallId = QStringLiteral("C_302");
        e.SubscribeExpires = 3600;
        e.SubscribeSentAt = now;
        e.Unsubscribing = false;
        // Back-off left over from an earlier row would lengthen the wait in the pending row, which
        // allows for just 2 s.
        resubscribeDelay[0] = 0;
        resubscribeNotBefore[0] = 0;
        sipAccounts[0].sendQueue.clear();
        // C_302 is also the entry's SubscribeCallId and the Call-ID in both NOTIFY texts, which
        // ties entry, dialog and message together.
        subscriptionDialogs[0] = {QStringLiteral("C_302"), QStringLiteral("srv"), QStringLiteral("sip:127.0.0.1")};
        c.arrange(e);
        now += c.seconds;
        sipPresenceAgent.PollingPresence();
        EXPECT_EQ(state(), c.expectedState) << c.what;
        EXPECT_EQ(subscriptionDialogs[0].EstablishedFor(e), c.dialogKept) << c.what;
    }
}

TEST_F(SubscriptionMachine, TheSendTickRenewsInsideTheDialogUntilTheServerForgetsIt)
{
    setEntries(1);
    blf_t& e = BlfRuntimeTable[0];
    // Builds the server's answer by copying the identifying headers from the request that was
    // really sent, so that the answer matches it. The text goes straight to ParseSipMessage with
    // the server's endpoint as sender, not through the socket, so its effect can be checked as
    // soon as reply returns.
    const auto reply = [this](const std::string& request, const std::string& status, const std::string& extra) {
        const auto header = [&request](const std::string& name) {
            // Searching from the preceding line break finds the name only at the start of a line.
            // A header that is absent adds nothing to the answer.
            const std::size_t at = request.find("\r\n" + name);
            return at == std::string::npos ? std::string()
                                           : request.substr(at + 2, request.find("\r\n", at + 2) - at - 2) + "\r\n";
        };
        const std::string m = "SIP/2.0 " + status + "\r\n" + header("Via:") + header("From:") + header("To:") +
                              header("Call-Id:") + header("Cseq:") + extra + "Content-Length: 0\r\n\r\n";
        ParseSipMessage(0, server.endpoint(), m.data(), static_cast<long>(m.size()));
    };
    // The pass only queues the entry; the send tick is what puts the SUBSCRIBE on the wire, where
    // the test server picks it up.
    const auto pollAndSend = [this] {
        sipPresenceAgent.PollingPresence();
        sipPresenceAgent.SendQueuedSubscriptions(0);
        return server.receive();
    };
    const auto callIdOf = [](const std::string& m) {
        const std::size_t at = m.find("Call-Id: ");
        return m.substr(at + 9, m.find("\r\n", at) - at - 9);
    };

    // The first SUBSCRIBE opens the dialog; its 200 carries the server's tag.
    std::string first = pollAndSend();
    ASSERT_EQ(first.rfind("SUBSCRIBE sip:302@127.0.0.1 SIP/2.0\r\n", 0), 0u) << first;
    const std::string callId = callIdOf(first);
    const std::string target = "sip:127.0.0.1:" + std::to_string(server.port);
    std::string ok = first;
    // The 19 characters replaced are the bracketed address. The request line carries the same
    // address without brackets, so the search skips it and reaches the header.
    ok.replace(ok.find("<sip:302@127.0.0.1>"), 19, "<sip:302@127.0.0.1>;tag=srv");
    reply(ok, "200 OK", "Expires: 3600\r\nContact: <" + target + ">\r\n");
    ASSERT_EQ(state(), SUB_ACTIVE);

    // Half the grant later: the renewal goes to the server's Contact with the
    // same Call-ID and both tags.
    now += 1801;
    // Three passes are needed: this one finds the renewal due and sets SUB_EXPIRING, the second
    // goes to SUB_START, and the one inside pollAndSend queues the request.
    sipPresenceAgent.PollingPresence();
    sipPresenceAgent.PollingPresence();
    std::string renewal = pollAndSend();
    ASSERT_EQ(renewal.rfind("SUBSCRIBE " + target + " SIP/2.0\r\n", 0), 0u) << renewal;
    EXPECT_EQ(callIdOf(renewal), callId);
    EXPECT_NE(renewal.find("To: \"302\"<sip:302@127.0.0.1>;tag=srv\r\n"), std::string::npos) << renewal;
    // The whole From line of the first request, the client's own tag included, must reappear
    // unchanged, or the server could not match the renewal to the dialog.
    const std::size_t from = first.find("From: ");
    EXPECT_NE(renewal.find(first.substr(from, first.find("\r\n", from) - from)), std::string::npos) << renewal;

    // Challenged: the authorised renewal stays in the dialog too.
    reply(renewal, "407 Proxy Authentication Required",
          "Proxy-Authenticate: Digest realm=\"127.0.0.1\", nonce=\"n7\", qop=\"auth\"\r\n");
    std::string authorised = pollAndSend();
    ASSERT_EQ(authorised.rfind("SUBSCRIBE " + target + " SIP/2.0\r\n", 0), 0u) << authorised;
    EXPECT_EQ(callIdOf(authorised), callId);
    // The digest covers the request address, so uri has to name the same target as the request
    // line, not the extension's address.
    EXPECT_NE(authorised.find("uri=\"" + target + "\""), std::string::npos) << authorised;

    // The server no longer knows the subscription: a new dialog.
    reply(authorised, "481 Subscription does not exist", "");
    // A 481 restarts the entry at once, without waiting for a time-out. The fresh request goes to
    // the extension again with a new Call-ID and no tag in To.
    EXPECT_EQ(state(), SUB_START);
    std::string fresh = pollAndSend();
    ASSERT_EQ(fresh.rfind("SUBSCRIBE sip:302@127.0.0.1 SIP/2.0\r\n", 0), 0u) << fresh;
    EXPECT_NE(callIdOf(fresh), callId);
    EXPECT_NE(fresh.find("To: \"302\"<sip:302@127.0.0.1>\r\n"), std::string::npos) << fresh;
    EXPECT_EQ(e.SubscriptionState, SUB_NOAUTH_PENDING);
}

TEST_F(SubscriptionMachine, TenTimeoutsGiveUp)
{
    setEntries(1);
    int timeouts = 0;
    // Each attempt takes two passes, one to queue and one to time out, so ten attempts and the
    // final step to SUB_IDLE need 21. The limit of 40 only stops a loop that would never give up.
    for (int pass = 0; pass < 40 && state() != SUB_IDLE; ++pass) {
        sipPresenceAgent.PollingPresence();
        // A send time of 0 marks an entry that is queued but not yet sent. The test stands in for
        // the send tick by emptying the queue and setting the time; without that the entry would
        // never time out.
        if (state() == SUB_NOAUTH_PENDING && BlfRuntimeTable[0].SubscribeSentAt == 0) {
            sipAccounts[0].sendQueue.clear();
            BlfRuntimeTable[0].SubscribeSentAt = now;
            ++timeouts;
        }
        now += 5;
    }
    EXPECT_EQ(timeouts, 10);
    EXPECT_EQ(state(), SUB_IDLE);
    // The tenth time-out logs the failure in place of the ordinary time-out line, hence one and
    // nine.
    EXPECT_EQ(loggedCount(QStringLiteral("PollingPresence: Subscription FAILED. Too many timeouts. (BLF EXT: 302)")), 1);
    EXPECT_EQ(loggedCount(QStringLiteral("PollingPresence: Subscribe without authorization timeout. (BLF EXT: 302)")), 9);
}

TEST_F(SubscriptionMachine, OnlySipPresenceEntriesAreDriven)
{
    // A second account monitored through CSTA: its entries keep their
    // monitoring steps.
    accountCount = 2;
    sipAccounts[1] = sipAccounts[0];
    // The copied account must not share the first one's socket number.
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
    // Entry 2 names no account and lands in the queue of the selected one, in table order. Two
    // entries are queued by the pass, yet the send timer is requested only once.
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
            // A new Call-ID for each attempt makes the NOTIFY below belong to the current
            // subscription and not to an earlier one.
            e.SubscribeCallId = QStringLiteral("C%1").arg(second);
            e.SubscriptionState = SUB_ACTIVE;
            e.SubscribeExpires = 3600;
            e.SubscribeSentAt = now;
            // Seconds since the start, so the gaps between neighbours are the back-off as the
            // server would see it.
            restarts.push_back(now - start);
            onNotifyMessage(QStringLiteral("NOTIFY sip:201@127.0.0.1 SIP/2.0\r\nCall-ID: ") + e.SubscribeCallId +
                            QStringLiteral("\r\nSubscription-State: pending\r\n\r\n"));
            EXPECT_EQ(state(), SUB_EXPIRED);
        }
        now += 1;
    }
    // Not every second or two: 2, 4, 8, 16 s apart.
    ASSERT_GE(restarts.size(), 4u);
    // Besides the back-off, each restart takes one more pass to be queued. Waits of 2, 4, 8 and 16
    // s thus put the attempts at about 0, 3, 8, 17 and 34 s, five within the 40 s.
    EXPECT_LE(restarts.size(), 6u);
    // Comparing two gaps takes three attempts, so the loop starts at 2.
    for (std::size_t i = 2; i < restarts.size(); ++i)
        EXPECT_GT(restarts[i] - restarts[i - 1], restarts[i - 1] - restarts[i - 2]) << i;
}

TEST_F(SubscriptionMachine, SendTickPacesTheQueueByTen)
{
    setEntries(25);
    for (int i = 0; i < 25; ++i)
        BlfRuntimeTable[i].SubscriptionState = SUB_NOAUTH_PENDING;
    // The entry keeps its place in the queue but no longer needs a request when its turn comes.
    BlfRuntimeTable[3].SubscriptionState = SUB_ACTIVE; // moved on while it waited
    for (int i = 0; i < 25; ++i)
        sipAccounts[0].sendQueue.push_back(i);
    const int sizes[] = {10, 10, 5};
    int received = 0;
    for (int tick = 0; tick < 3; ++tick) {
        host.clear();
        sipPresenceAgent.SendQueuedSubscriptions(0);
        // The queue shrinks from 25 to 15, 5 and 0. Entry 3 counts towards the first ten although
        // nothing is sent for it.
        EXPECT_EQ(static_cast<int>(sipAccounts[0].sendQueue.size()), 25 - 10 * tick - sizes[tick]);
        // The timer is requested again only while entries remain, and timerArmed has to agree with
        // that.
        EXPECT_EQ(host.count(PresenceTimer::Send, 0), tick < 2 ? 1 : 0) << tick;
        EXPECT_EQ(sipAccounts[0].timerArmed, tick < 2);
    }
    while (!server.receive(200).empty())
        ++received;
    EXPECT_EQ(received, 24);
    // Even the skipped entry has its send time set to the current clock when it leaves the queue;
    // only its state stays as it was. That is why 24 messages arrive for 25 entries.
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
    // Without this check, the comparison above would also hold if the socket had been invalid from
    // the start.
    EXPECT_GE(socket, 0);
    // The socket still serves the next message to the real server.
    sipAccounts[0].RegServer = QStringLiteral("127.0.0.1");
    // A different entry is used, so the 303 in the received request proves that it comes from this
    // second send.
    BlfRuntimeTable[1].SubscriptionState = SUB_NOAUTH_PENDING;
    sipAccounts[0].sendQueue = {1};
    sipPresenceAgent.SendQueuedSubscriptions(0);
    EXPECT_EQ(server.receive().rfind("SUBSCRIBE sip:303@127.0.0.1 SIP/2.0\r\n", 0), 0u);
}
