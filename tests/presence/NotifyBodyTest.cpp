// NOTIFY bodies of each type, from fixtures, malformed ones included, and
// what onNotifyMessage makes of a whole NOTIFY.
#include "PresenceTestSupport.h"

#include "presence/NotifyBody.h"

namespace {

// Idle told by one terminated dialog instead of by no dialog at all; both forms must give
// BLF_READY.
const char* kIdle =
    "<?xml version=\"1.0\"?>\n<dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\" version=\"1\" state=\"full\" "
    "entity=\"sip:302@127.0.0.1\"><dialog id=\"615293b33c62dec073e05d9421e9f48b\" direction=\"recipient\">"
    "<state>terminated</state></dialog></dialog-info>";

// An empty argument gives a well-formed document without dialogs, which is a case of its own
// below.
std::string DialogInfo(const std::string& dialogs)
{
    return "<?xml version=\"1.0\"?><dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\" version=\"2\" "
           "state=\"full\" entity=\"sip:302@127.0.0.1\">" +
           dialogs + "</dialog-info>";
}

// The default direction is that of the called side. It matters for "early": a recipient is
// ringing, while an initiator already counts as being in a call.
std::string Dialog(const std::string& state, const std::string& direction = "recipient")
{
    return "<dialog id=\"padi-1\" call-id=\"abc\" direction=\"" + direction + "\"><state>" + state +
           "</state><remote><identity>sip:303@127.0.0.1</identity></remote></dialog>";
}

// An empty note leaves the element out altogether, and tuples = 0 gives a document that says
// nothing about the basic status.
std::string Pidf(const std::string& basic, const std::string& note, int tuples = 1)
{
    std::string t;
    for (int i = 0; i < tuples; ++i)
        t += "<tuple id=\"t" + std::to_string(i) + "\"><status><basic>" + basic + "</basic></status></tuple>";
    return "<?xml version=\"1.0\"?><presence xmlns=\"urn:ietf:params:xml:ns:pidf\" entity=\"sip:302@a\">" + t +
           (note.empty() ? std::string() : "<note>" + note + "</note>") + "</presence>";
}

// The substatus is "online" whatever the argument, so an expected result other than ready can come
// only from the status attribute. The cpim-pidf case uses the same body.
std::string Xpidf(const std::string& status)
{
    return "<?xml version=\"1.0\"?><presence><presentity uri=\"sip:302@a\"/><atom id=\"1\"><address uri=\"sip:302@a\">"
           "<status status=\"" + status + "\"/><msnsubstatus substatus=\"online\"/></address></atom></presence>";
}

struct BodyCase {
    const char* what;
    const char* type;
    std::string body;
    // The state in force before the body arrives. Where a body is not understood, or says nothing
    // about the state, the expected presence repeats this value.
    int before;
    bool understood;
    int presence;
    int forced; // -1: not set
    // Null means the text is not checked; an empty string is a real expectation, as for the
    // document without dialogs.
    const char* log;
};

} // namespace

TEST(NotifyBody, Interpretation)
{
    // Rules to read from the table: with several dialogs the last one decides, so confirmed
    // followed by terminated is ready, and a dialog without a state counts as ended. The content
    // type is compared without its parameters and without regard to case. In pidf an open status
    // is refined by the note, so "On the phone" gives BLF_CONNECT.
    const BodyCase cases[] = {
        {"idle dummy dialog", "application/dialog-info+xml", kIdle, BLF_CONNECT, true, BLF_READY, -1,
         "application/dialog-info+xml: terminated"},
        {"no dialog", "application/dialog-info+xml", DialogInfo(""), BLF_ALERT, true, BLF_READY, -1, ""},
        {"early, callee", "application/dialog-info+xml", DialogInfo(Dialog("early")), 0, true, BLF_ALERT, -1,
         "application/dialog-info+xml: early"},
        {"early, caller", "application/dialog-info+xml", DialogInfo(Dialog("early", "initiator")), 0, true,
         BLF_CONNECT, -1, nullptr},
        {"Trying in capitals", "application/dialog-info+xml", DialogInfo(Dialog("Trying", "initiator")), 0, true,
         BLF_ALERT, -1, "application/dialog-info+xml: Trying"},
        {"proceeding", "application/dialog-info+xml", DialogInfo(Dialog("proceeding")), 0, true, BLF_ALERT, -1,
         nullptr},
        {"confirmed", "application/dialog-info+xml", DialogInfo(Dialog("confirmed")), 0, true, BLF_CONNECT, -1,
         nullptr},
        {"the last dialog decides", "application/dialog-info+xml",
         DialogInfo(Dialog("confirmed") + Dialog("terminated")), 0, true, BLF_READY, -1, nullptr},
        {"a dialog without state", "application/dialog-info+xml",
         DialogInfo(Dialog("confirmed") + "<dialog id=\"x\"/>"), 0, true, BLF_READY, -1, nullptr},
        {"charset parameter", "application/dialog-info+xml;charset=UTF-8", DialogInfo(Dialog("confirmed")), 0, true,
         BLF_CONNECT, -1, nullptr},
        {"type in other letters", "Application/Dialog-Info+XML", DialogInfo(Dialog("confirmed")), 0, true,
         BLF_CONNECT, -1, nullptr},
        {"wrong root", "application/dialog-info+xml", "<presence/>", BLF_CONNECT, false, BLF_CONNECT, -1, nullptr},
        {"broken XML", "application/dialog-info+xml", "<dialog-info><dialog><state>early", BLF_CONNECT, false,
         BLF_CONNECT, -1, nullptr},
        {"empty body", "application/dialog-info+xml", "", BLF_CONNECT, false, BLF_CONNECT, -1, nullptr},
        {"unknown type", "text/plain", DialogInfo(Dialog("confirmed")), BLF_READY, false, BLF_READY, -1, nullptr},
        {"pidf open, do not disturb", "application/pidf+xml", Pidf("open", "Do Not Disturb"), 0, true, BLF_READY,
         FORCED_DND, "application/pidf+xml: Do Not Disturb"},
        {"pidf open, on the phone", "application/pidf+xml", Pidf("open", "On the phone"), 0, true, BLF_CONNECT, -1,
         nullptr},
        {"pidf open, ringing", "application/pidf+xml", Pidf("open", "ringing"), 0, true, BLF_ALERT, -1, nullptr},
        {"pidf open, away", "application/pidf+xml", Pidf("open", "away"), 0, true, BLF_READY, FORCED_AWAY, nullptr},
        {"pidf closed keeps the forced status", "application/pidf+xml", Pidf("closed", "available"), BLF_READY, true,
         BLF_UNKNOWN, -1, "application/pidf+xml: available"},
        {"pidf without tuples keeps the state", "application/pidf+xml", Pidf("open", "", 0), BLF_CONNECT, true,
         BLF_CONNECT, -1, "application/pidf+xml: empty note"},
        {"pidf basic without text", "application/pidf+xml", Pidf("", ""), BLF_READY, true, BLF_UNKNOWN, -1, nullptr},
        {"xpidf inuse", "application/xpidf+xml", Xpidf("inuse"), 0, true, BLF_CONNECT, -1,
         "application/xpidf+xml: inuse"},
        {"xpidf closed", "application/xpidf+xml", Xpidf("closed"), 0, true, BLF_UNKNOWN, -1, nullptr},
        {"xpidf open", "application/xpidf+xml", Xpidf("open"), 0, true, BLF_READY, -1, nullptr},
        {"xpidf status only in the text", "application/xpidf+xml",
         "<?xml version=\"1.0\"?><presence><atom><note status=\"busy now\"/></atom></presence>", 0, true, BLF_CONNECT,
         -1, "application/xpidf+xml: busy"},
        {"xpidf without any status", "application/xpidf+xml", "<presence><atom/></presence>", 0, true, BLF_READY, -1,
         "application/xpidf+xml: No status found"},
        {"cpim-pidf inuse", "application/cpim-pidf+xml", Xpidf("inuse"), 0, true, BLF_CONNECT, -1, nullptr},
        {"cpim-pidf without status attribute", "application/cpim-pidf+xml",
         "<presence><atom><address><status/></address></atom></presence>", 0, true, BLF_READY, -1,
         "application/cpim-pidf+xml: empty status"},
        {"cpim-pidf without address", "application/cpim-pidf+xml", "<presence><atom/></presence>", BLF_CONNECT, false,
         BLF_CONNECT, -1, nullptr},
    };
    for (const BodyCase& c : cases) {
        const NotifyBodyResult r =
            InterpretNotifyBody(QString::fromLatin1(c.type), QByteArray::fromStdString(c.body), c.before);
        EXPECT_EQ(r.understood, c.understood) << c.what;
        // A result that sets no presence leaves the old state in place, so the old state is what
        // gets compared.
        EXPECT_EQ(r.presenceSet ? r.presence : c.before, c.presence) << c.what;
        // "Keeps the forced status" is expressed by forcedSet being false, which maps to -1 here.
        EXPECT_EQ(r.forcedSet ? r.forced : -1, c.forced) << c.what;
        if (c.log) {
            EXPECT_EQ(r.log, QString::fromLatin1(c.log)) << c.what;
        }
    }
}

TEST(NotifyBody, OnlyTheBodyIsParsed)
{
    // The body begins after the first blank line; an "<?xml" inside a header must not be taken for
    // its start.
    EXPECT_EQ(MessageBody(QStringLiteral("NOTIFY sip:a SIP/2.0\r\nX-Note: <?xml no\r\n\r\n<a/>")), QByteArray("<a/>"));
    // Without a blank line there is no body, even though header text is present.
    EXPECT_TRUE(MessageBody(QStringLiteral("NOTIFY sip:a SIP/2.0\r\nCall-ID: 1\r\n")).isEmpty());
}

namespace {

// Sets up one table entry that is known by two Call-IDs: C1 for the current subscription and P1
// for the one it replaced. Presence starts as unknown so that any change a message makes can be
// seen.
class NotifyMessage : public PresenceTest {
protected:
    void SetUp() override
    {
        PresenceTest::SetUp();
        BlfRuntimeTable[1].SubscribeCallId = QStringLiteral("C1");
        BlfRuntimeTable[1].PrevSubscribeCallId = QStringLiteral("P1");
        BlfRuntimeTable[1].SubscriptionState = SUB_ACTIVE;
        BlfRuntimeTable[1].PresenceState = BLF_UNKNOWN;
    }
    // Builds a whole message. An empty state or type leaves that header out, which is how the
    // tests make a NOTIFY that lacks it.
    static QString notify(const QString& callId, const QString& state, const QString& type, const std::string& body)
    {
        QString m = QStringLiteral("NOTIFY sip:201@127.0.0.1:5070 SIP/2.0\r\nCall-ID: ") + callId + QStringLiteral("\r\n");
        if (!state.isEmpty())
            m += QStringLiteral("Subscription-State: ") + state + QStringLiteral("\r\n");
        if (!type.isEmpty())
            m += QStringLiteral("Content-Type: ") + type + QStringLiteral("\r\n");
        return m + QStringLiteral("\r\n") + QString::fromStdString(body);
    }
};

} // namespace

TEST_F(NotifyMessage, RingingArmsTheRingAlertAndStampsEveryNotify)
{
    const QString type = QStringLiteral("application/dialog-info+xml");
    onNotifyMessage(notify(QStringLiteral("C1"), QStringLiteral("active;expires=3600"), type, DialogInfo(Dialog("early"))));
    EXPECT_EQ(BlfRuntimeTable[1].PresenceState, BLF_ALERT);
    // now is the test's own clock, so the stamp can be compared exactly.
    EXPECT_EQ(BlfRuntimeTable[1].RingingSince, now.load());
    EXPECT_EQ(host.count(PresenceTimer::RingAlert), 1);
    EXPECT_TRUE(logged(QStringLiteral("onNotifyMessage: application/dialog-info+xml: early. (BLF EXT: 303)")));
    // Five seconds later the same state arrives under the old Call-ID. The stamp must move
    // although the presence does not change.
    now += 5;
    onNotifyMessage(notify(QStringLiteral("P1"), QStringLiteral("active"), type, DialogInfo(Dialog("early"))));
    EXPECT_EQ(BlfRuntimeTable[1].RingingSince, now.load());
    EXPECT_EQ(BlfRuntimeTable[1].SubscriptionState, SUB_ACTIVE);
}

TEST_F(NotifyMessage, SubscriptionStateOfTheCurrentSubscription)
{
    const QString type = QStringLiteral("application/dialog-info+xml");
    const std::string body = DialogInfo(Dialog("confirmed"));
    // The subscription this entry replaced ends at the server: the current
    // one goes on, the body still counts.
    onNotifyMessage(notify(QStringLiteral("P1"), QStringLiteral("terminated;reason=timeout"), type, body));
    // P1 was terminated, which says nothing about C1, so the entry stays active while its body
    // still sets BLF_CONNECT.
    EXPECT_EQ(BlfRuntimeTable[1].SubscriptionState, SUB_ACTIVE);
    EXPECT_EQ(BlfRuntimeTable[1].PresenceState, BLF_CONNECT);

    // No Subscription-State header at all: for the current subscription this counts as expired,
    // and the logged message part is empty. The body is still used and moves the entry from
    // connected to ready.
    onNotifyMessage(notify(QStringLiteral("C1"), QString(), type, DialogInfo(Dialog("terminated"))));
    EXPECT_EQ(BlfRuntimeTable[1].SubscriptionState, SUB_EXPIRED);
    EXPECT_EQ(BlfRuntimeTable[1].PresenceState, BLF_READY);
    EXPECT_TRUE(logged(QStringLiteral("onNotifyMessage: Subscription expired. Message: . BLF ext: 303")));

    // With an unsubscribe under way, the same kind of termination is the expected end and leads to
    // SUB_IDLE, not to SUB_EXPIRED.
    BlfRuntimeTable[1].SubscriptionState = SUB_UNSUB_NOAUTH_PENDING;
    BlfRuntimeTable[1].Unsubscribing = true;
    onNotifyMessage(notify(QStringLiteral("C1"), QStringLiteral("terminated;reason=timeout"), type, body));
    EXPECT_EQ(BlfRuntimeTable[1].SubscriptionState, SUB_IDLE);
}

TEST_F(NotifyMessage, UnknownCallIdOrUnreadableBodyChangesNothing)
{
    // The body is valid and would give BLF_CONNECT, so only the unknown Call-ID can keep it from
    // having an effect.
    onNotifyMessage(notify(QStringLiteral("nobody"), QStringLiteral("active"), QStringLiteral("application/dialog-info+xml"),
                           DialogInfo(Dialog("confirmed"))));
    EXPECT_TRUE(logged(QStringLiteral("onNotifyMessage: BLF ID not found. Notify message not parsed")));
    onNotifyMessage(notify(QStringLiteral("C1"), QStringLiteral("active"), QStringLiteral("application/dialog-info+xml"),
                           "<dialog-info><dialog"));
    // A valid body again, this time without a Content-Type: it is not guessed from the content.
    onNotifyMessage(notify(QStringLiteral("C1"), QStringLiteral("active"), QString(), DialogInfo(Dialog("confirmed"))));
    // Checked once for all three messages: none may move the entry from its starting state or arm
    // the ring alert.
    EXPECT_EQ(BlfRuntimeTable[1].PresenceState, BLF_UNKNOWN);
    EXPECT_EQ(host.count(PresenceTimer::RingAlert), 0);
}
