// Golden texts of every message the presence agent composes.
#include "PresenceTestSupport.h"

#include "presence/PresenceMessages.h"

#include <QRegularExpression>

namespace {

// The branch of a composed message (new for every request).
QString BranchOf(const QString& m)
{
    // The line end must follow the sixteen letters or digits directly, so a branch of another
    // length, or a Via line with more parameters after the branch, does not match.
    const auto match = QRegularExpression(QStringLiteral(";branch=z9hG4bK-([A-Za-z0-9]{16})\r\n")).match(m);
    // Without a match the result is empty. A branch of 15 characters, for example, leaves the
    // expected text without those characters, so the comparison of whole messages fails there.
    return match.hasMatch() ? match.captured(1) : QString();
}

class PresenceMessages : public PresenceTest {};

} // namespace

// With neither credentials nor a dialog, ComposeSubscribe also changes its arguments: the entry
// gets a new From tag and Call-ID, its old Call-ID becomes the previous one, and the account's
// counter advances. The expected text is therefore built after the call, from the values the call
// stored.
TEST_F(PresenceMessages, SubscribeWithoutCredentialsOpensANewDialog)
{
    SIPAccount& a = sipAccounts[0];
    a.Domain = QStringLiteral("pbx.example");
    a.MonitorSipPort = 5070;
    blf_t& e = BlfRuntimeTable[0];
    e.SubscribeCallId = QStringLiteral("old_302");
    // The counter is advanced before it is written, so 6 here appears as Cseq 7 in the first
    // message, and the second message leaves it at 8.
    a.cseq = 6;

    const QString m = ComposeSubscribe(e, a, false);
    // The tag and Call-ID are random, so only their form can be checked. These two checks stop the
    // test on failure because the expected text is put together from both values.
    ASSERT_EQ(e.FromTag.size(), 32);
    ASSERT_TRUE(e.SubscribeCallId.endsWith(QLatin1String("_302")));
    // 32 random characters plus the four of "_302".
    EXPECT_EQ(e.SubscribeCallId.size(), 36);
    EXPECT_EQ(e.PrevSubscribeCallId, QStringLiteral("old_302"));
    const QString expected =
        QStringLiteral("SUBSCRIBE sip:302@pbx.example SIP/2.0\r\n"
                       "From: \"201\"<sip:201@pbx.example>;tag=") + e.FromTag +
        QStringLiteral("\r\nTo: \"302\"<sip:302@pbx.example>\r\n"
                       "Contact: <sip:201@127.0.0.1:5070>\r\n"
                       "Call-Id: ") + e.SubscribeCallId +
        QStringLiteral("\r\nCseq: 7 SUBSCRIBE\r\n"
                       "Event: dialog\r\n"
                       "Accept: application/dialog-info+xml\r\n"
                       "Expires: 3600\r\n"
                       "User-Agent: qvm-sa-1.0.0.0\r\n"
                       "Allow: INVITE,ACK,CANCEL,BYE,OPTIONS,INFO,PRACK,UPDATE,SUBSCRIBE,NOTIFY,MESSAGE,REGISTER,REFER\r\n"
                       "Supported: replaces,timer,100rel,from-change,norefersub\r\n"
                       "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK-") + BranchOf(m) +
        QStringLiteral("\r\nContent-Length: 0\r\n\r\n");
    // The whole text is compared, so the order of the headers and spellings such as "Call-Id" and
    // "Cseq" are fixed too, although SIP itself ignores case in header names.
    EXPECT_EQ(m, expected);
    // The entry keeps the complete line with its line end. ComposeNotifyReply takes a Contact in
    // this same form and adds no line end to it.
    EXPECT_EQ(e.ContactHeader, QStringLiteral("Contact: <sip:201@127.0.0.1:5070>\r\n"));

    // A second one: another tag, another Call-ID, the first kept as previous.
    const QString firstCallId = e.SubscribeCallId, firstTag = e.FromTag;
    // The returned text is not needed here; what counts is what the call does to the entry and the
    // counter.
    ComposeSubscribe(e, a, false);
    EXPECT_NE(e.SubscribeCallId, firstCallId);
    EXPECT_NE(e.FromTag, firstTag);
    EXPECT_EQ(e.PrevSubscribeCallId, firstCallId);
    EXPECT_EQ(a.cseq, 8);
}

// A dialog counts only while its Call-ID equals the entry's SubscribeCallId. The request then goes
// to the dialog's remote target, the To line carries the server's tag, and the entry's own tag and
// Call-IDs stay as they are. Only the Cseq and the branch move on.
TEST_F(PresenceMessages, RenewalAndUnsubscriptionStayInsideTheDialog)
{
    SIPAccount& a = sipAccounts[0];
    a.Domain = QStringLiteral("example");
    a.MonitorSipPort = 5070;
    a.cseq = 9;
    blf_t& e = BlfRuntimeTable[0];
    e.SubscribeCallId = QStringLiteral("C_302");
    e.PrevSubscribeCallId = QStringLiteral("P_302");
    e.FromTag = QStringLiteral("F0");
    // The three values are the Call-ID, the server's tag, which must turn up in the To line, and
    // the address that becomes the request URI, parameters included.
    SubscriptionDialog d{QStringLiteral("C_302"), QStringLiteral("srv1"),
                         QStringLiteral("sip:127.0.0.1:5060;transport=udp")};
    // The expected message is cut into head, middle and tail around the Cseq and Expires lines,
    // which differ between renewal and unsubscription. The credentials and the Via line follow the
    // tail.
    const QString head = QStringLiteral("SUBSCRIBE sip:127.0.0.1:5060;transport=udp SIP/2.0\r\n"
                                        "From: \"201\"<sip:201@example>;tag=F0\r\n"
                                        "To: \"302\"<sip:302@example>;tag=srv1\r\n"
                                        "Contact: <sip:201@127.0.0.1:5070>\r\n"
                                        "Call-Id: C_302\r\n");
    const QString middle = QStringLiteral("Event: dialog\r\n"
                                          "Accept: application/dialog-info+xml\r\n");
    const QString tail = QStringLiteral("User-Agent: qvm-sa-1.0.0.0\r\n"
                                        "Allow: INVITE,ACK,CANCEL,BYE,OPTIONS,INFO,PRACK,UPDATE,SUBSCRIBE,NOTIFY,MESSAGE,"
                                        "REGISTER,REFER\r\n"
                                        "Supported: replaces,timer,100rel,from-change,norefersub\r\n");

    // The renewal: same Call-ID and tag, the server's tag and Contact.
    QString m = ComposeSubscribe(e, a, false, &d);
    EXPECT_EQ(m, head + QStringLiteral("Cseq: 10 SUBSCRIBE\r\n") + middle + QStringLiteral("Expires: 3600\r\n") + tail +
                     QStringLiteral("Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK-") + BranchOf(m) +
                     QStringLiteral("\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_EQ(e.SubscribeCallId, QStringLiteral("C_302"));
    // Inside a dialog the Call-IDs do not shift. A shift would have put C_302 here.
    EXPECT_EQ(e.PrevSubscribeCallId, QStringLiteral("P_302"));
    EXPECT_EQ(e.FromTag, QStringLiteral("F0"));

    // The unsubscription after a challenge: the digest covers the request URI.
    e.Unsubscribing = true;
    // These three fields stand for what a challenge left in the entry. They take effect only when
    // ComposeSubscribe is called with true as its third argument.
    e.DigestAlgorithm = QStringLiteral("MD5");
    e.DigestRealm = QStringLiteral("example");
    e.DigestNonce = QStringLiteral("n1");
    m = ComposeSubscribe(e, a, true, &d);
    // The uri parameter repeats the request URI with its transport parameter, and the response is
    // computed over it, so it differs from the digest for sip:302@example further down. The string
    // ends with a line end because it is used twice, once under each authorization header.
    const QString credentials = QStringLiteral(
        "Digest username=\"201\", realm=\"example\", nonce=\"n1\", uri=\"sip:127.0.0.1:5060;transport=udp\", "
        "response=\"29ee138cb1b0ce8539b89db86ea9af53\", algorithm=MD5\r\n");
    // Unsubscribing alone turns Expires from 3600 to 0. The same credentials go out as
    // Authorization and as Proxy-Authorization, so they fit a 401 from a server as well as a 407
    // from a proxy.
    EXPECT_EQ(m, head + QStringLiteral("Cseq: 11 SUBSCRIBE\r\n") + middle + QStringLiteral("Expires: 0\r\n") + tail +
                     QStringLiteral("Authorization: ") + credentials + QStringLiteral("Proxy-Authorization: ") +
                     credentials + QStringLiteral("Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK-") + BranchOf(m) +
                     QStringLiteral("\r\nContent-Length: 0\r\n\r\n"));

    // A server that gave no Contact: the request goes to the watched address.
    d.remoteTarget.clear();
    m = ComposeSubscribe(e, a, false, &d);
    EXPECT_TRUE(m.startsWith(QLatin1String("SUBSCRIBE sip:302@example SIP/2.0\r\n")));
    // The tag is still there, so the request remains inside the dialog even though its URI is now
    // the watched address.
    EXPECT_TRUE(m.contains(QLatin1String("To: \"302\"<sip:302@example>;tag=srv1\r\n")));
    EXPECT_EQ(e.SubscribeCallId, QStringLiteral("C_302"));

    // The dialog of an earlier subscription is no dialog of this one.
    e.Unsubscribing = false;
    // P_302 is the entry's previous Call-ID, and matching that one is not enough.
    d.callId = QStringLiteral("P_302");
    m = ComposeSubscribe(e, a, false, &d);
    EXPECT_NE(e.SubscribeCallId, QStringLiteral("C_302"));
    EXPECT_NE(e.FromTag, QStringLiteral("F0"));
    EXPECT_TRUE(m.startsWith(QLatin1String("SUBSCRIBE sip:302@example SIP/2.0\r\n")));
    // This line tells the cases apart: the start of the message would be the same for a valid
    // dialog, since the remote target is already empty, but a valid dialog would have added
    // ;tag=srv1 here.
    EXPECT_TRUE(m.contains(QLatin1String("To: \"302\"<sip:302@example>\r\n")));
}

// Accept 1 watches dialogs; 2 to 4 watch presence and differ only in the body format they ask for.
TEST_F(PresenceMessages, EventAndAcceptFollowThePresenceMethod)
{
    const struct {
        int accept;
        const char* lines;
    } cases[] = {
        {1, "Event: dialog\r\nAccept: application/dialog-info+xml\r\n"},
        {2, "Event: presence\r\nAccept: application/xpidf+xml\r\n"},
        {3, "Event: presence\r\nAccept: application/pidf+xml\r\n"},
        {4, "Event: presence\r\nAccept: application/cpim-pidf+xml\r\n"},
    };
    // Every round composes a new subscription on the same entry, which does no harm because only
    // the two adjacent header lines are examined. The Accept value printed on failure names the
    // row.
    for (const auto& c : cases) {
        sipAccounts[0].Accept = c.accept;
        EXPECT_TRUE(ComposeSubscribe(BlfRuntimeTable[0], sipAccounts[0], false).contains(QLatin1String(c.lines)))
            << c.accept;
    }
}

// The answer to a challenge without a known dialog: the credentials flag by itself keeps the tag
// and Call-ID of the request that was challenged, while the request still goes to the watched
// address and its To line has no tag.
TEST_F(PresenceMessages, SubscribeWithCredentialsKeepsTheDialogAndCarriesTheDigest)
{
    SIPAccount& a = sipAccounts[0];
    a.Domain = QStringLiteral("example");
    a.MonitorSipPort = 5070;
    blf_t& e = BlfRuntimeTable[0];
    // This first request must come before the one with credentials, since it creates the tag and
    // Call-ID that the second has to keep. It also uses Cseq 1, hence the 2 expected below.
    ComposeSubscribe(e, a, false);
    const QString tag = e.FromTag, callId = e.SubscribeCallId;
    e.DigestAlgorithm = QStringLiteral("md5");
    e.DigestRealm = QStringLiteral("example");
    e.DigestNonce = QStringLiteral("abc");
    e.Unsubscribing = true;

    const QString m = ComposeSubscribe(e, a, true);
    EXPECT_EQ(e.FromTag, tag);
    EXPECT_EQ(e.SubscribeCallId, callId);
    // The algorithm is written back as the challenge spelled it, here in lower case, and is still
    // computed as MD5.
    const QString params = QStringLiteral(
        "username=\"201\", realm=\"example\", nonce=\"abc\", uri=\"sip:302@example\", "
        "response=\"bd839e914e5d52547328ea235dae7d34\", algorithm=md5");
    const QString expected =
        QStringLiteral("SUBSCRIBE sip:302@example SIP/2.0\r\n"
                       "From: \"201\"<sip:201@example>;tag=") + tag +
        QStringLiteral("\r\nTo: \"302\"<sip:302@example>\r\n"
                       "Contact: <sip:201@127.0.0.1:5070>\r\n"
                       "Call-Id: ") + callId +
        QStringLiteral("\r\nCseq: 2 SUBSCRIBE\r\n"
                       "Event: dialog\r\n"
                       "Accept: application/dialog-info+xml\r\n"
                       "Expires: 0\r\n"
                       "User-Agent: qvm-sa-1.0.0.0\r\n"
                       "Allow: INVITE,ACK,CANCEL,BYE,OPTIONS,INFO,PRACK,UPDATE,SUBSCRIBE,NOTIFY,MESSAGE,REGISTER,REFER\r\n"
                       "Supported: replaces,timer,100rel,from-change,norefersub\r\n"
                       "Authorization: Digest ") + params +
        QStringLiteral("\r\nProxy-Authorization: Digest ") + params +
        QStringLiteral("\r\nVia: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK-") + BranchOf(m) +
        QStringLiteral("\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(m, expected);

    // For an algorithm other than MD5 the response stays empty, while the name is still passed
    // back.
    e.DigestAlgorithm = QStringLiteral("SHA-256");
    EXPECT_TRUE(ComposeSubscribe(e, a, true).contains(QLatin1String("response=\"\", algorithm=SHA-256")));
}

// The test sets no Domain, so the host part of the request URI, of the From address and of the
// digest's uri must all come from RegServer.
TEST_F(PresenceMessages, AnEmptyDomainPutsTheRegistrarEverywhere)
{
    SIPAccount& a = sipAccounts[0];
    a.RegServer = QStringLiteral("10.1.2.3");
    blf_t& e = BlfRuntimeTable[0];
    e.DigestAlgorithm = QStringLiteral("MD5");
    e.DigestRealm = QStringLiteral("example");
    e.DigestNonce = QStringLiteral("abc");
    const QString m = ComposeSubscribe(e, a, true);
    EXPECT_TRUE(m.startsWith(QLatin1String("SUBSCRIBE sip:302@10.1.2.3 SIP/2.0\r\n")));
    EXPECT_TRUE(m.contains(QLatin1String("<sip:201@10.1.2.3>;tag=")));
    EXPECT_TRUE(m.contains(QLatin1String("uri=\"sip:302@10.1.2.3\"")));
    // HA2 takes the same URI.
    EXPECT_EQ(DigestResponse(e, a, QStringLiteral("sip:302@10.1.2.3")).size(), 32);
    EXPECT_TRUE(m.contains(QStringLiteral("response=\"") + DigestResponse(e, a, QStringLiteral("sip:302@10.1.2.3"))));
    a.RegServer = QStringLiteral("example");
    // The same value as in the credentials test, where the algorithm is spelled "md5": the URI,
    // realm and nonce are equal, and the case of the name does not enter the hash.
    EXPECT_EQ(DigestResponse(e, a, QStringLiteral("sip:302@example")),
              QStringLiteral("bd839e914e5d52547328ea235dae7d34"));
}

// The reply has its own fixed header order, whatever order the NOTIFY used, and copies each line
// unchanged. Both Via lines must survive in their original order, because a SIP response finds its
// way back along them from the top.
TEST_F(PresenceMessages, RepliesToANotifyCopyItsHeaders)
{
    // The line is 285 characters long, 45 plus 240, and has to come back uncut.
    const QString longVia = QStringLiteral("Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK") + QString(240, QLatin1Char('x'));
    const QString notify = QStringLiteral("NOTIFY sip:201@127.0.0.1:5070 SIP/2.0\r\n") + longVia +
                           QStringLiteral("\r\nVia: SIP/2.0/UDP 10.0.0.2;branch=z9hG4bK2\r\n"
                                          "To: <sip:201@127.0.0.1>;tag=T\r\n"
                                          "From: <sip:302@127.0.0.1>;tag=F\r\n"
                                          "CSeq: 2 NOTIFY\r\n"
                                          "Call-ID: C_302\r\n"
                                          "Content-Length: 0\r\n\r\n");
    const QString contact = QStringLiteral("Contact: <sip:201@127.0.0.1:5070>\r\n");
    EXPECT_EQ(ComposeNotifyReply(notify, true, contact),
              QStringLiteral("SIP/2.0 200 OK\r\n"
                             "From: <sip:302@127.0.0.1>;tag=F\r\n"
                             "To: <sip:201@127.0.0.1>;tag=T\r\n"
                             "Call-ID: C_302\r\n"
                             "CSeq: 2 NOTIFY\r\n"
                             "User-Agent: qvm-sa-1.0.0.0\r\n") +
                  longVia +
                  QStringLiteral("\r\nVia: SIP/2.0/UDP 10.0.0.2;branch=z9hG4bK2\r\n") + contact +
                  QStringLiteral("Content-Length: 0\r\n\r\n"));
    // The Contact is passed here as well, but a 404 leaves it out.
    EXPECT_EQ(ComposeNotifyReply(notify, false, contact),
              QStringLiteral("SIP/2.0 404 Not Found\r\n"
                             "From: <sip:302@127.0.0.1>;tag=F\r\n"
                             "To: <sip:201@127.0.0.1>;tag=T\r\n"
                             "Call-ID: C_302\r\n"
                             "CSeq: 2 NOTIFY\r\n"
                             "User-Agent: qvm-sa-1.0.0.0\r\n") +
                  longVia + QStringLiteral("\r\nVia: SIP/2.0/UDP 10.0.0.2;branch=z9hG4bK2\r\nContent-Length: 0\r\n\r\n"));

    // The compact names v, t, f and i stand for Via, To, From and Call-ID. The f line has no space
    // after its colon, which shows that lines are copied as received and not rebuilt.
    const QString compact = QStringLiteral("NOTIFY sip:201@127.0.0.1 SIP/2.0\r\nv: SIP/2.0/UDP 10.0.0.1\r\n"
                                           "t: <sip:201@a>;tag=T\r\nf:<sip:302@a>;tag=F\r\nCSeq: 3 NOTIFY\r\n"
                                           "i: C2\r\n\r\n");
    // The length header takes the compact form "l" too, although this NOTIFY carried none, while
    // the Contact keeps its long name.
    EXPECT_EQ(ComposeNotifyReply(compact, true, contact),
              QStringLiteral("SIP/2.0 200 OK\r\nf:<sip:302@a>;tag=F\r\nt: <sip:201@a>;tag=T\r\ni: C2\r\n"
                             "CSeq: 3 NOTIFY\r\nUser-Agent: qvm-sa-1.0.0.0\r\nv: SIP/2.0/UDP 10.0.0.1\r\n") +
                  contact + QStringLiteral("l: 0\r\n\r\n"));
}

// The keep-alive writes a constant Cseq of 1, yet still advances the account's counter, from 4 to
// 5. Its Call-ID is stored in the account, where an answer can be compared with it.
TEST_F(PresenceMessages, OptionsKeepAliveAndTheReplyToTheServersOptions)
{
    SIPAccount& a = sipAccounts[0];
    a.Domain = QStringLiteral("example");
    a.MonitorSipPort = 5070;
    a.cseq = 4;
    const QString m = ComposeOptionsKeepAlive(a);
    ASSERT_TRUE(a.keepAliveCallId.endsWith(QLatin1String("@127.0.0.1")));
    EXPECT_EQ(a.keepAliveCallId.size(), 64 + 10);
    EXPECT_EQ(a.cseq, 5);
    // The tag is taken from the message itself. If it does not have 32 letters or digits the
    // capture is empty, and the comparison below fails for a tag of another length.
    const auto tag = QRegularExpression(QStringLiteral(";tag=([A-Za-z0-9]{32})\r\n")).match(m).captured(1);
    EXPECT_EQ(m, QStringLiteral("OPTIONS sip:example SIP/2.0\r\n"
                                "From: <sip:201@example>;tag=") + tag +
                     QStringLiteral("\r\nTo: <sip:example>\r\n"
                                    "Contact: <sip:201@127.0.0.1:5070>\r\n"
                                    "Call-Id: ") + a.keepAliveCallId +
                     QStringLiteral("\r\nCseq: 1 OPTIONS\r\n"
                                    "Event: keep-alive\r\n"
                                    "Accept: application/sdp\r\n"
                                    "Expires: 120\r\n"
                                    "User-Agent: qvm-sa-1.0.0.0\r\n"
                                    "Allow: INVITE,ACK,CANCEL,BYE,OPTIONS,INFO,PRACK,UPDATE,SUBSCRIBE,NOTIFY,MESSAGE,REGISTER,REFER\r\n"
                                    "Max-Forwards: 70\r\n"
                                    "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK-") + BranchOf(m) +
                     QStringLiteral("\r\nContent-Length: 0\r\n\r\n"));
    // The next SUBSCRIBE shows the counter the keep-alive advanced.
    EXPECT_TRUE(ComposeSubscribe(BlfRuntimeTable[0], a, false).contains(QLatin1String("Cseq: 6 SUBSCRIBE\r\n")));

    const QString options = QStringLiteral("OPTIONS sip:201@127.0.0.1:5070 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKo\r\n"
                                           "From: <sip:ping@127.0.0.1>;tag=P\r\nTo: <sip:201@127.0.0.1>\r\n"
                                           "Call-ID: ping1\r\nCSeq: 10 OPTIONS\r\nContent-Length: 0\r\n\r\n");
    // The reply follows the order of the NOTIFY reply up to the Via line, then lists the allowed
    // methods and has no Contact.
    EXPECT_EQ(ComposeOptionsReply(options),
              QStringLiteral("SIP/2.0 200 OK\r\nFrom: <sip:ping@127.0.0.1>;tag=P\r\nTo: <sip:201@127.0.0.1>\r\n"
                             "Call-ID: ping1\r\nCSeq: 10 OPTIONS\r\nUser-Agent: qvm-sa-1.0.0.0\r\n"
                             "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKo\r\n"
                             "Allow: INVITE,ACK,CANCEL,BYE,OPTIONS,INFO,PRACK,UPDATE,SUBSCRIBE,NOTIFY,MESSAGE,REGISTER,REFER\r\n"
                             "Content-Length: 0\r\n\r\n"));
}
