// Datagrams reaching a presence socket: answers, challenges, 423, NOTIFY
// requests matched and unmatched, the server's OPTIONS, and senders other than
// the presence server.
#include "PresenceTestSupport.h"

#include "presence/SipMessageParser.h"

namespace {

// Feeds datagrams straight into the parser, while replies travel over real loopback sockets to the
// server peer. The entries differ on purpose: 0 waits for the answer to its SUBSCRIBE, 1 has a
// current and a replaced subscription, and 2 has no identifiers at all.
class SipMessageParser : public PresenceTest {
protected:
    void SetUp() override
    {
        // The base must come first, because it clears the table filled below and picks the port
        // that openAccountSocket binds.
        PresenceTest::SetUp();
        openAccountSocket();
        BlfRuntimeTable[0].SubscribeCallId = QStringLiteral("C0_302");
        BlfRuntimeTable[0].FromTag = QStringLiteral("F0");
        BlfRuntimeTable[0].SubscriptionState = SUB_NOAUTH_PENDING;
        BlfRuntimeTable[0].RetriesLeft = 3;
        BlfRuntimeTable[1].SubscribeCallId = QStringLiteral("C1_303");
        // The Call-ID of the subscription that C1_303 replaced. Its NOTIFYs are still answered
        // with 200, but they set up no dialog.
        BlfRuntimeTable[1].PrevSubscribeCallId = QStringLiteral("P1_303");
        BlfRuntimeTable[1].FromTag = QStringLiteral("F1");
        BlfRuntimeTable[1].ContactHeader = QStringLiteral("Contact: <sip:201@127.0.0.1:5070>\r\n");
    }
    void parse(const std::string& m, UdpEndpoint from = {})
    {
        // Port 0 stands for "not given" and is replaced by the server's endpoint, the one sender
        // the parser listens to.
        if (from.port == 0)
            from = server.endpoint();
        ParseSipMessage(0, from, m.data(), static_cast<long>(m.size()));
    }
    // An empty callId or fromTag leaves that header out altogether. Each header in extra must end
    // with its own line break, as Content-Length follows directly. The To tag is "srv", which the
    // dialog test expects back as the remote tag.
    static std::string answer(const std::string& status, const std::string& callId, const std::string& fromTag,
                              const std::string& cseq, const std::string& extra = {})
    {
        std::string m = "SIP/2.0 " + status + "\r\nVia: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK-x\r\n";
        if (!fromTag.empty())
            m += "From: \"201\"<sip:201@127.0.0.1>;tag=" + fromTag + "\r\n";
        m += "To: <sip:302@127.0.0.1>;tag=srv\r\n";
        if (!callId.empty())
            m += "Call-ID: " + callId + "\r\n";
        return m + "CSeq: " + cseq + "\r\n" + extra + "Content-Length: 0\r\n\r\n";
    }
    // Here the server is the sender, so its tag S stands in From and the console's F1 in To, the
    // reverse of answer(). An empty callId still leaves a Call-ID header, only without a value.
    static std::string notify(const std::string& callId, const std::string& extra = {})
    {
        return "NOTIFY sip:201@127.0.0.1:5070 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKn\r\n"
               "To: <sip:201@127.0.0.1>;tag=F1\r\nFrom: <sip:303@127.0.0.1>;tag=S\r\nCall-ID: " +
               callId + "\r\nCSeq: 2 NOTIFY\r\nEvent: dialog\r\nSubscription-State: active;expires=3600\r\n" + extra +
               "Content-Length: 0\r\n\r\n";
    }
};

} // namespace

TEST_F(SipMessageParser, AnswersMoveTheMatchingEntry)
{
    // Either the Call-ID or the From tag is enough to find the entry. A 200 or 202 to a SUBSCRIBE
    // makes it active when Expires is above 0 and idle when it is 0 or absent. A 404 fails the
    // entry, whereas 403, 500 and 180 leave its state alone and only log.
    const struct {
        const char* name;
        std::string datagram;
        int entry;
        int state;
        int expires;
        // Null where the row checks no log line.
        const char* log;
    } cases[] = {
        {"200 with expiry", answer("200 OK", "C0_302", "F0", "1 SUBSCRIBE", "Expires: 3600\r\n"), 0, SUB_ACTIVE, 3600,
         "Parse SIP Message: Subscribe OK. Call-ID: C0_302"},
        {"202 found by the From tag alone", answer("202 Accepted", "changed-by-proxy", "F0", "1 SUBSCRIBE",
                                                   "Expires: 600\r\n"), 0, SUB_ACTIVE, 600, nullptr},
        {"200 with Expires 0", answer("200 OK", "C0_302", "F0", "1 SUBSCRIBE", "Expires: 0\r\n"), 0, SUB_IDLE, 0,
         "Parse SIP Message: Unsubscribe OK. BLF EXT: 302"},
        {"200 without Expires", answer("200 OK", "C0_302", "", "1 SUBSCRIBE"), 0, SUB_IDLE, 0, nullptr},
        {"Min-Expires is not Expires", answer("200 OK", "C0_302", "", "1 SUBSCRIBE", "Min-Expires: 60\r\n"), 0,
         SUB_IDLE, 0, nullptr},
        {"200 to an OPTIONS", answer("200 OK", "C0_302", "F0", "1 OPTIONS", "Expires: 3600\r\n"), 0,
         SUB_NOAUTH_PENDING, 0, nullptr},
        {"404", answer("404 Not Found", "C0_302", "F0", "1 SUBSCRIBE"), 0, SUB_FAILED, 0,
         "Parse SIP Message: Subscription FAILED. Ext not found. (BLF EXT: 302)"},
        {"403", answer("403 Forbidden", "C0_302", "F0", "1 SUBSCRIBE"), 0, SUB_NOAUTH_PENDING, 0,
         "Parse SIP Message: Subscription FAILED. Forbidden."},
        {"500", answer("500 Oops", "C0_302", "F0", "1 SUBSCRIBE"), 0, SUB_NOAUTH_PENDING, 0,
         "Parse SIP Message: Subscription FAILED. Internal Server Error."},
        {"180", answer("180 Ringing", "C0_302", "F0", "1 SUBSCRIBE"), 0, SUB_NOAUTH_PENDING, 0,
         "Parse SIP Message: Subscription FAILED. Message not currently handled."},
        // An answer that lacks both its Call-ID and its From tag is no
        // entry's answer, even of an entry whose values are empty too.
        {"no Call-ID, no From tag", answer("200 OK", "", "", "1 SUBSCRIBE", "Expires: 3600\r\n"), 2, SUB_START, 0,
         nullptr},
    };
    for (const auto& c : cases) {
        // The rows share entry 0, so the outcome of one must not become the starting point of the
        // next.
        BlfRuntimeTable[0].SubscriptionState = SUB_NOAUTH_PENDING;
        BlfRuntimeTable[0].SubscribeExpires = 0;
        BlfRuntimeTable[0].RetriesLeft = 3;
        // Entry 2 has an empty Call-ID and tag. Comparing those with an answer that lacks both
        // would match, and the state would move away from SUB_START.
        BlfRuntimeTable[2].SubscriptionState = SUB_START;
        logs.clear();
        // Moving the clock for each row, to 1000007 in the first, proves that the time stamp
        // checked below comes from this answer and not from an earlier one.
        now += 7;
        parse(c.datagram);
        const blf_t& e = BlfRuntimeTable[c.entry];
        EXPECT_EQ(e.SubscriptionState, c.state) << c.name;
        EXPECT_EQ(e.SubscribeExpires, c.expires) << c.name;
        // These two states end an accepted request, which restores the retries and stamps the
        // time. For the rows left pending, failed or at the start, neither is checked.
        if (c.state == SUB_ACTIVE || c.state == SUB_IDLE) {
            EXPECT_EQ(e.RetriesLeft, kSubscribeRetries) << c.name;
            EXPECT_EQ(e.SubscribeSentAt, now.load()) << c.name;
        }
        if (c.log) {
            EXPECT_TRUE(logged(QString::fromLatin1(c.log))) << c.name << "\n" << logs.join('\n').toStdString();
        }
    }
}

TEST_F(SipMessageParser, TheDialogComesFromThe200OrTheFirstNotify)
{
    // The expires after the closing bracket belongs to the header and not to the URI, so the
    // expected target ends at the port. Without brackets the same holds for everything from the
    // first semicolon, as in the compact row.
    const std::string contact = "Contact: <sip:127.0.0.1:5099>;expires=3600\r\n";
    const struct {
        const char* name;
        std::string datagram;
        int entry;
        // The server's tag: "srv" from the To header of a 200, "S" from the From header of a
        // NOTIFY.
        const char* remoteTag; // nullptr: no dialog known
        // Empty means that the dialog is known but no usable SIP URI came with it.
        const char* target;
    } cases[] = {
        {"200 of the current subscription",
         answer("200 OK", "C0_302", "F0", "1 SUBSCRIBE", "Expires: 3600\r\n" + contact), 0, "srv",
         "sip:127.0.0.1:5099"},
        {"NOTIFY before the 200", notify("C1_303", contact), 1, "S", "sip:127.0.0.1:5099"},
        {"compact Contact without brackets", notify("C1_303", "m: sip:127.0.0.1:5098;transport=udp\r\n"), 1, "S",
         "sip:127.0.0.1:5098"},
        {"no Contact", answer("200 OK", "C0_302", "F0", "1 SUBSCRIBE", "Expires: 3600\r\n"), 0, "srv", ""},
        {"a Contact that is no SIP URI", notify("C1_303", "Contact: <http://x>\r\n"), 1, "S", ""},
        {"NOTIFY of the replaced subscription", notify("P1_303", contact), 1, nullptr, nullptr},
        {"200 of another tag", answer("200 OK", "C0_302", "F9", "1 SUBSCRIBE", "Expires: 3600\r\n" + contact), 0,
         nullptr, nullptr},
        {"200 found by the tag alone", answer("200 OK", "proxy-made", "F0", "1 SUBSCRIBE", "Expires: 3600\r\n"), 0,
         nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // A dialog once set is not replaced, so one left by the previous row would hide what this
        // datagram does.
        for (int i = 0; i < 2; ++i)
            ForgetSubscriptionDialog(i);
        parse(c.datagram);
        const SubscriptionDialog& d = subscriptionDialogs[c.entry];
        // Finding the entry is not enough for a dialog. The 200 with tag F9 has the right Call-ID
        // and the one with "proxy-made" the right tag, but a 200 must match in both. A NOTIFY must
        // carry the current Call-ID, not the replaced one.
        if (!c.remoteTag) {
            EXPECT_FALSE(d.EstablishedFor(BlfRuntimeTable[c.entry])) << c.name;
            continue;
        }
        EXPECT_TRUE(d.EstablishedFor(BlfRuntimeTable[c.entry])) << c.name;
        EXPECT_EQ(d.remoteTag, QString::fromLatin1(c.remoteTag)) << c.name;
        EXPECT_EQ(d.remoteTarget, QString::fromLatin1(c.target)) << c.name;
    }
    // The first one that arrives holds: a later 200 does not replace it.
    parse(answer("200 OK", "C0_302", "F0", "2 SUBSCRIBE", "Expires: 3600\r\nContact: <sip:10.0.0.1>\r\n"));
    parse(answer("200 OK", "C0_302", "F0", "3 SUBSCRIBE", "Expires: 3600\r\nContact: <sip:10.0.0.2>\r\n"));
    EXPECT_EQ(subscriptionDialogs[0].remoteTarget, QStringLiteral("sip:10.0.0.1"));
    // The drains the NOTIFYs asked for belong to this test.
    QCoreApplication::processEvents();
}

TEST_F(SipMessageParser, A481EndsTheDialogOfARenewalOrAnUnsubscription)
{
    // All three rows carry the tag F0 and so reach entry 0; the Call-ID tells whether the 481
    // concerns the current subscription. If it does, the dialog is dropped, and Unsubscribing
    // decides between starting again and being done. For old_302 nothing changes.
    const struct {
        const char* name;
        const char* callId;
        bool unsubscribing;
        int state;
        bool dialogKept;
    } cases[] = {
        {"renewal: subscribed anew", "C0_302", false, SUB_START, false},
        {"unsubscription: over", "C0_302", true, SUB_IDLE, false},
        {"answer of an older request", "old_302", false, SUB_NOAUTH_PENDING, true},
    };
    for (const auto& c : cases) {
        blf_t& e = BlfRuntimeTable[0];
        e.SubscriptionState = c.unsubscribing ? SUB_UNSUB_NOAUTH_PENDING : SUB_NOAUTH_PENDING;
        e.Unsubscribing = c.unsubscribing;
        // Put in by hand as Call-ID, remote tag and remote target. The Call-ID equals that of
        // entry 0, so the dialog counts as established before the 481 arrives.
        subscriptionDialogs[0] = {QStringLiteral("C0_302"), QStringLiteral("srv"), QStringLiteral("sip:127.0.0.1")};
        parse(answer("481 Subscription does not exist", c.callId, "F0", "5 SUBSCRIBE"));
        EXPECT_EQ(e.SubscriptionState, c.state) << c.name;
        EXPECT_EQ(subscriptionDialogs[0].EstablishedFor(e), c.dialogKept) << c.name;
    }
}

TEST_F(SipMessageParser, ChallengesFillTheDigestData)
{
    parse(answer("401 Unauthorized", "C0_302", "F0", "1 SUBSCRIBE",
                 "WWW-Authenticate: Digest realm=\"example\", nonce=\"abc\", algorithm=MD5, qop=\"auth\"\r\n"));
    // Realm and nonce are stored without their quotes.
    EXPECT_EQ(BlfRuntimeTable[0].DigestRealm, QStringLiteral("example"));
    EXPECT_EQ(BlfRuntimeTable[0].DigestNonce, QStringLiteral("abc"));
    EXPECT_EQ(BlfRuntimeTable[0].DigestAlgorithm, QStringLiteral("MD5"));
    // The challenge only fills in the digest data; the state stays as it was.
    EXPECT_EQ(BlfRuntimeTable[0].SubscriptionState, SUB_NOAUTH_PENDING);

    // A 407 is answered from Proxy-Authenticate, even when a WWW-Authenticate header stands before
    // it. The parameters may come in another order than in the 401.
    parse(answer("407 Proxy Authentication Required", "C0_302", "F0", "1 SUBSCRIBE",
                 "WWW-Authenticate: Digest realm=\"wrong\", nonce=\"wrong\"\r\n"
                 "Proxy-Authenticate: Digest algorithm=\"MD5\", realm=\"proxy\", nonce=\"n2\"\r\n"));
    EXPECT_EQ(BlfRuntimeTable[0].DigestRealm, QStringLiteral("proxy"));
    EXPECT_EQ(BlfRuntimeTable[0].DigestNonce, QStringLiteral("n2"));
    // Unlike realm and nonce, the algorithm is kept as received, quotes included: a bare MD5
    // above, a quoted one here.
    EXPECT_EQ(BlfRuntimeTable[0].DigestAlgorithm, QStringLiteral("\"MD5\""));
}

TEST_F(SipMessageParser, IntervalTooBriefRaisesTheExpiryWithinABound)
{
    parse(answer("423 Interval Too Brief", "C0_302", "F0", "1 SUBSCRIBE", "Min-Expires: 1800\r\n"));
    // Min-Expires is taken as the new value, even though 1800 is below the 3600 set by SetUp.
    EXPECT_EQ(sipAccounts[0].presenceExpires, 1800);
    sipAccounts[0].presenceExpires = 3600;
    parse(answer("423 Interval Too Brief", "C0_302", "F0", "1 SUBSCRIBE"));
    // Without Min-Expires the current value is doubled, 3600 to 7200.
    EXPECT_EQ(sipAccounts[0].presenceExpires, 7200);
    // Ten more doublings of 7200 would reach 7372800, so the value has to stop at the bound on the
    // way.
    for (int i = 0; i < 10; ++i)
        parse(answer("423 Interval Too Brief", "C0_302", "F0", "1 SUBSCRIBE"));
    EXPECT_EQ(sipAccounts[0].presenceExpires, kMaxPresenceExpires);
    // A Min-Expires sent by the server passes through the same bound as the doubling.
    parse(answer("423 Interval Too Brief", "C0_302", "F0", "1 SUBSCRIBE", "Min-Expires: 999999999\r\n"));
    EXPECT_EQ(sipAccounts[0].presenceExpires, kMaxPresenceExpires);
}

TEST_F(SipMessageParser, TheKeepAliveAnswerIsRecognisedWhateverItsStatus)
{
    // The answer below also carries F0, the tag of entry 0. Its Call-ID marks it as the
    // keep-alive's, so it must not be taken for an answer to that entry, whatever its status.
    sipAccounts[0].keepAliveCallId = QStringLiteral("K@127.0.0.1");
    parse(answer("404 Not Found", "K@127.0.0.1", "F0", "1 OPTIONS"));
    EXPECT_TRUE(logged(QStringLiteral("Parse SIP Message: Subscription RCV Keep Alive.")));
    EXPECT_EQ(BlfRuntimeTable[0].SubscriptionState, SUB_NOAUTH_PENDING) << "F0 matched nothing";
}

TEST_F(SipMessageParser, NotifyOfAKnownSubscriptionIsAnsweredAndQueued)
{
    parse(notify("P1_303")); // the subscription just replaced
    parse(notify("C1_303"));
    const std::string first = server.receive();
    // rfind with position 0 looks only at the start of the string, so this tests the status line
    // as a prefix.
    EXPECT_EQ(first.rfind("SIP/2.0 200 OK\r\n", 0), 0u) << first;
    EXPECT_NE(first.find("Call-ID: P1_303\r\n"), std::string::npos);
    // Taken from the ContactHeader of the entry found, here through its replaced Call-ID.
    EXPECT_NE(first.find("Contact: <sip:201@127.0.0.1:5070>\r\n"), std::string::npos);
    EXPECT_EQ(server.receive().rfind("SIP/2.0 200 OK\r\n", 0), 0u);
    // The reply leaves through the account's own socket, the one the server sent its NOTIFY to.
    EXPECT_EQ(server.lastSender.port, sipAccounts[0].MonitorSipPort);
    {
        // presenceLock guards the queue and its flag. The size is asserted before front() is used,
        // which needs a queue that is not empty.
        std::lock_guard<std::mutex> g(presenceLock);
        ASSERT_EQ(notifyQueue.size(), 2u);
        EXPECT_TRUE(notifyQueue.front().contains(QLatin1String("P1_303")));
        // The flag stays set until a drain runs, which the recording host does not do. While it is
        // set, the second NOTIFY asks for no further drain.
        EXPECT_TRUE(notifyQueued);
    }
    // One drain for the burst, armed on the user-interface thread.
    EXPECT_TRUE(PumpUntil([&] { return host.count(PresenceTimer::NotifyDrain) > 0; }, 2000));
    // Runs whatever is still posted, so that a second drain, if one had been asked for, would show
    // in the count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(host.count(PresenceTimer::NotifyDrain), 1);
}

TEST_F(SipMessageParser, NotifyOfNoSubscriptionGets404AndIsNotQueued)
{
    // Longer than kTokenMax, so the log line must hold the first kTokenMax letters only, while the
    // reply is still a 404.
    const std::string longCallId(400, 'z');
    parse(notify(longCallId));
    const std::string reply = server.receive();
    EXPECT_EQ(reply.rfind("SIP/2.0 404 Not Found\r\n", 0), 0u) << reply;
    // The Contact comes from a matching entry, and there is none here.
    EXPECT_EQ(reply.find("Contact:"), std::string::npos);
    EXPECT_TRUE(notifyQueue.empty());
    // The logged Call-ID is cut to a sane length.
    EXPECT_TRUE(logged(QStringLiteral("Parse SIP Message: BLF ID not found: ") + QString(kTokenMax, QLatin1Char('z'))));
    // An empty Call-ID must not match the entries whose current or previous Call-ID is empty too.
    parse(notify(""));
    EXPECT_EQ(server.receive().rfind("SIP/2.0 404", 0), 0u);
}

TEST_F(SipMessageParser, TheServersOptionsAreAnswered)
{
    // The Call-ID ping1 belongs to no entry, and none is needed: an OPTIONS from the server gets a
    // 200 that repeats its CSeq.
    parse("OPTIONS sip:201@127.0.0.1:5070 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKo\r\n"
          "From: <sip:ping@127.0.0.1>;tag=P\r\nTo: <sip:201@127.0.0.1>\r\nCall-ID: ping1\r\nCSeq: 10 OPTIONS\r\n"
          "Content-Length: 0\r\n\r\n");
    const std::string reply = server.receive();
    EXPECT_EQ(reply.rfind("SIP/2.0 200 OK\r\n", 0), 0u) << reply;
    EXPECT_NE(reply.find("CSeq: 10 OPTIONS\r\n"), std::string::npos);
}

TEST_F(SipMessageParser, DatagramsFromAnyoneButThePresenceServerAreIgnored)
{
    TestUdpPeer stranger;
    // One sender has the right address with the wrong port, the other the right port with the
    // wrong address. Both parts must match for a datagram to count.
    const UdpEndpoint otherPort = stranger.endpoint();
    const UdpEndpoint otherAddress{0x7F000002u, server.port};
    for (const UdpEndpoint& from : {otherPort, otherAddress}) {
        // Each of the three would leave a trace if it were accepted: a reply and a queued NOTIFY,
        // an active entry 0, or a stored realm.
        parse(notify("C1_303"), from);
        parse(answer("200 OK", "C0_302", "F0", "1 SUBSCRIBE", "Expires: 3600\r\n"), from);
        parse(answer("401 Unauthorized", "C0_302", "F0", "1 SUBSCRIBE",
                     "WWW-Authenticate: Digest realm=\"evil\", nonce=\"n\"\r\n"),
              from);
    }
    // Proving silence costs the whole wait, so it is kept to 100 ms for each socket.
    EXPECT_TRUE(stranger.receive(100).empty());
    EXPECT_TRUE(server.receive(100).empty());
    EXPECT_TRUE(notifyQueue.empty());
    EXPECT_EQ(BlfRuntimeTable[0].SubscriptionState, SUB_NOAUTH_PENDING);
    EXPECT_TRUE(BlfRuntimeTable[0].DigestRealm.isEmpty());
}

TEST_F(SipMessageParser, ADatagramWithoutLineEndIsAnUnhandledAnswer)
{
    // With no line end there is no request line to recognise, so the text is handled as an answer
    // with an unknown status and gets the same log line as a 180.
    parse("garbage without a line end");
    EXPECT_TRUE(logged(QStringLiteral("Parse SIP Message: Subscription FAILED. Message not currently handled.")));
}
