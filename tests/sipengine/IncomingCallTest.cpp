// Incoming calls: the admission matrix, the peers an INVITE is taken from,
// the offered line, the answering machine, and the caller's name and company
// details from the busy-lamp field, the address book and the web lookup.
#include "EngineTestSupport.h"

#include "foundation/CSQLiteDB.h"
#include "platform/NetworkInterfaces.h"

#include <arpa/inet.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

using Args = std::vector<std::string>;

// Drives the engine with made-up INVITE events and checks what comes out at four places: the calls
// recorded by the fake SDK, the events told to the recording host, the fields in sipLines, and the
// rows of the Recent table. A test sets the global settings and occupies lines first, then calls
// incoming(), which hands the event to sipEngine.parseSIPEvent. Lines, settings and operatorStatus
// are globals, so tests that loop over cases reset what an earlier case left behind. Caller names
// are also tested directly through SetNewRecordName, and web lookups finish on a worker whose
// answer arrives through the event loop.
class IncomingCallTest : public AccountEngineTest {
protected:
    void SetUp() override
    {
        AccountEngineTest::SetUp();
        initAccounts(2);
        // The accounts are marked as registered by hand, so these tests need no registrar traffic.
        for (int i = 0; i < 2; ++i)
            sipAccounts[i].regState = REG_REGISTERED;
    }

    // Session numbers are chosen by the test so that each call can be recognised later in a line
    // or in the SDK arguments. The default signaling is empty and gives the peer check no Via to
    // judge; tests of that check pass a whole message. A failed ASSERT here leaves just this
    // helper, and the calling test goes on.
    void incoming(int session, const char* caller = "sip:0301234@127.0.0.1", const char* name = "",
                  const std::string& signaling = std::string(), int account = 0)
    {
        SipEventParameters* e = sdk->makeEvent(3, session, caller, name);
        e->signaling = signaling;
        ASSERT_TRUE(sipEngine.parseSIPEvent(e, account));
    }

    // Writes to the path the settings name at this moment, so a test that wants a second address
    // book must change Contact_dbServer before calling this. The schema has to run before the
    // rows.
    void createAddressBook(const QByteArray& rowsSql)
    {
        const QString path = AppSettings.Contact_dbServer;
        execFile(path, QV_SOURCE_DIR "/resources/db/AddressBook/10-schema.sql");
        exec(path, rowsSql);
    }

    // Gives -1 when no line rings.
    int ringingLine() const { return sipEngine.findRingingLine(); }
};

// One incoming call for each combination of operator status, do-not-disturb, call waiting, busy
// lines and call limit. Each case must end in exactly one outcome: ringing, 486, a forward, or the
// answering machine.
TEST_F(IncomingCallTest, AdmissionMatrix)
{
    enum Busy { Idle, Connected, NotePending, AfterHangup, AllHeld, ThreeBusy, TwoBusy };
    enum Outcome { Ring, Refuse, Forward, Machine };
    struct Case { int status; int dnd; int callWaiting; Busy busy; int maxCalls; Outcome outcome; };
    // Some rows worked through. With call waiting 0 one connected call means refusal; with 1 the
    // new call rings beside it. Status 1 with dnd 1 rings when idle but is refused during a call,
    // while dnd 2 rings there too. A limit of 2 still lets a call ring with two lines busy and
    // refuses it with three; a limit of 0 does not restrict, so three busy lines still ring.
    const Case cases[] = {
        {0, 0, 1, Idle, -1, Ring},         {0, 0, 0, Connected, -1, Refuse},
        {0, 0, 0, NotePending, -1, Refuse}, {0, 0, 0, AfterHangup, -1, Refuse},
        {0, 0, 1, Connected, -1, Ring},    {0, 0, 1, AllHeld, -1, Refuse},
        {1, 0, 1, Idle, -1, Refuse},       {1, 1, 1, Idle, -1, Ring},
        {1, 1, 1, Connected, -1, Refuse},  {1, 2, 1, Connected, -1, Ring},
        {3, 0, 1, Idle, -1, Forward},      {3, 1, 1, Idle, -1, Ring},
        {3, 1, 1, Connected, -1, Forward}, {4, 0, 1, Idle, -1, Machine},
        {4, 0, 1, Connected, -1, Refuse},  {4, 0, 1, AllHeld, -1, Refuse},
        {4, 1, 1, Idle, -1, Ring},         {2, 0, 1, Idle, -1, Ring},
        {0, 0, 1, ThreeBusy, 2, Refuse},   {0, 0, 1, TwoBusy, 2, Ring},
        {0, 0, 1, ThreeBusy, 0, Ring},
    };
    ForwardNumber = QStringLiteral("0800111");
    // Counting up from 1000 keeps the new call's session apart from those of the calls put on the
    // lines, which are 0, 1 and 10 to 13.
    int session = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << " dnd " << c.dnd << " cw " << c.callWaiting
                                        << " busy " << c.busy << " max " << c.maxCalls);
        // Calls from the case before would otherwise still occupy lines and change the busy count.
        // The SDK record, host events and Recent rows are emptied for the same reason: the checks
        // below expect exactly one row and look at counts.
        for (SIPLine& l : sipLines)
            l.reset();
        sdk->clearCalls();
        host.events.clear();
        exec(callLog.databasePath(), "DELETE FROM Recent");
        operatorStatus = c.status;
        AppSettings.DND_Status = c.dnd;
        AppSettings.CallWaitingEnabled = c.callWaiting;
        AppSettings.MaxCallsActive = c.maxCalls;
        // Written in every round, so the one AfterHangup case does not leak into the next. That
        // case has no call on any line; this flag alone makes the engine refuse.
        busyAfterHangup = c.busy == AfterHangup;
        if (c.busy == Connected)
            putCall(0, LINE_CONNECT, 1);
        if (c.busy == NotePending)
            putCall(0, LINE_NOTES, 0);
        if (c.busy == AllHeld)
            for (int line = 0; line < 4; ++line)
                putCall(line, LINE_HOLD, 10 + line);
        if (c.busy == ThreeBusy || c.busy == TwoBusy)
            for (int line = 0; line < (c.busy == ThreeBusy ? 3 : 2); ++line)
                putCall(line, LINE_CONNECT, 10 + line);

        incoming(++session);

        const auto recent = rows("Recent");
        switch (c.outcome) {
        case Ring:
            ASSERT_GE(ringingLine(), 0);
            EXPECT_EQ(sipLines[ringingLine()].sessionId, session);
            EXPECT_TRUE(host.events.contains("ringerControl 1 0"));
            ASSERT_EQ(recent.size(), 1);
            EXPECT_EQ(recent[0]["Direction"], "1");
            // A sum of zero means that none of the three was called: a ringing call is left
            // untouched in the SDK until somebody acts on it.
            EXPECT_EQ(sdk->count("rejectCall") + sdk->count("forwardCall") + sdk->count("answerCall"), 0);
            break;
        case Refuse:
            EXPECT_EQ(ringingLine(), -1);
            // 486 is SIP's "Busy Here". The session in the arguments proves that the new call was
            // turned away and not the one already on a line.
            EXPECT_EQ(sdk->lastArgs("rejectCall"), (Args{"1", std::to_string(session), "486"}));
            ASSERT_EQ(recent.size(), 1);
            EXPECT_EQ(recent[0]["CallState"], "2");
            EXPECT_EQ(rejectedCallRecord.sessionId, session);
            break;
        case Forward:
            EXPECT_EQ(ringingLine(), -1);
            // The bare number 0800111 has become a full SIP address with a host part before it
            // reaches the SDK.
            EXPECT_EQ(sdk->lastArgs("forwardCall"), (Args{"1", std::to_string(session), "sip:0800111@127.0.0.1"}));
            ASSERT_EQ(recent.size(), 1);
            EXPECT_EQ(recent[0]["CallState"], "3");
            break;
        case Machine:
            EXPECT_EQ(sdk->lastArgs("answerCall"), (Args{"1", std::to_string(session), "0"}));
            EXPECT_EQ(sipLines[0].machineAnswered, 1);
            // Notes that the engine itself muted the microphone for the greeting.
            // AnsweringMachineLeavesAMutedMicrophoneAlone covers the opposite case, where this
            // stays 0.
            EXPECT_EQ(sipLines[0].micMutedForMachine, 1);
            EXPECT_TRUE(host.events.contains("muteMicrophone 1"));
            EXPECT_TRUE(host.events.contains(QStringLiteral("playGreeting %1 0").arg(session)));
            ASSERT_EQ(recent.size(), 1);
            EXPECT_EQ(recent[0]["Direction"], "1");
            break;
        }
        // The events built by makeEvent must be released on all four routes, also when the call is
        // refused or forwarded early.
        EXPECT_EQ(sdk->liveEvents(), 0);
    }
}

// The Recent row depends on the SDK accepting the rejection. With -3 from rejectCall the failure
// is logged and no row claims that the call was refused.
TEST_F(IncomingCallTest, RefusalThatFailsRecordsNothing)
{
    operatorStatus = 1;
    sdk->setResult("rejectCall", -3);
    incoming(2000);
    EXPECT_TRUE(rows("Recent").isEmpty());
    EXPECT_TRUE(logged("refuseCall: PortSIP_rejectCall failed"));
}

TEST_F(IncomingCallTest, CallThatCannotBeForwardedIsTurnedAwayAsBusy)
{
    // Neither an empty forward target nor a failed forward leaves the caller
    // ringing unseen: both get 486 and a rejected-call row.
    operatorStatus = 3;
    AppSettings.DND_Status = 0;
    struct Case { const char* target; int forwardResult; const char* log; };
    const Case cases[] = {
        {"", 0, "onSIPCallIncoming: No forward target: call refused"},
        {"0800111", -1, "onSIPCallIncoming: PortSIP_forwardCall failed: call refused"},
    };
    int session = 2100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        exec(callLog.databasePath(), "DELETE FROM Recent");
        sdk->clearCalls();
        ForwardNumber = QString::fromLatin1(c.target);
        sdk->setResult("forwardCall", c.forwardResult);
        incoming(++session);
        EXPECT_EQ(ringingLine(), -1);
        // The empty target is paired with result 0 and never reaches forwardCall; the failing case
        // tries it once. The result column can therefore stand in for the expected number of
        // attempts.
        EXPECT_EQ(sdk->count("forwardCall"), c.forwardResult == 0 ? 0 : 1);
        EXPECT_EQ(sdk->lastArgs("rejectCall"), (Args{"1", std::to_string(session), "486"}));
        const auto recent = rows("Recent");
        ASSERT_EQ(recent.size(), 1);
        EXPECT_EQ(recent[0]["CallState"], "2");
        EXPECT_TRUE(logged(c.log));
    }
}

TEST_F(IncomingCallTest, OfferedLineRingsWithItsTimers)
{
    AppSettings.AutoPopupOnCall = 1;
    AppSettings.AutoLogOffTimeout = 15;
    // A leftover value from an earlier call on this line. Offering the new call must set it back
    // to 0, as checked below.
    sipLines[0].inbound = 1;
    incoming(3000, "sip:0301234@127.0.0.1", "Ann Smith", std::string(), 1);
    const SIPLine& l = sipLines[0];
    EXPECT_EQ(l.state, LINE_ALERT_IN);
    EXPECT_EQ(l.account, 1);
    EXPECT_EQ(l.inbound, 0);
    // The test clock nowMs counts milliseconds, the line keeps whole seconds.
    EXPECT_EQ(l.callTime, nowMs / 1000);
    EXPECT_EQ(l.incomingTime, l.callTime);
    EXPECT_EQ(l.displayName, QStringLiteral("Ann Smith"));
    EXPECT_EQ(timerPeriod(IDT_RING_REFRESH), 10);
    // The setting is in seconds and the timer in milliseconds: 15 becomes 15000.
    EXPECT_EQ(timerPeriod(IDT_AUTO_LOGOFF), 15000);
    EXPECT_TRUE(host.events.contains("CloseScreenSaver"));
    EXPECT_TRUE(host.events.contains("BringToFront"));
    EXPECT_TRUE(host.events.contains("ringerControl 1 1"));
}

// The microphone was already muted before the machine answered. The engine must not mute it again,
// nor mark the mute as its own.
TEST_F(IncomingCallTest, AnsweringMachineLeavesAMutedMicrophoneAlone)
{
    operatorStatus = 4;
    host.micMuted = true;
    incoming(3100);
    EXPECT_EQ(sipLines[0].machineAnswered, 1);
    EXPECT_EQ(sipLines[0].micMutedForMachine, 0);
    EXPECT_FALSE(host.events.contains("muteMicrophone 1"));
}

TEST_F(IncomingCallTest, InviteIsTakenOnlyFromTheRegistrarOrProxy)
{
    // The three messages differ in their topmost Via, which names the hop that sent the request.
    // The proxy's uses the short header name "v", TCP and no port. The last one has the registrar
    // in its second Via, which must not count: the top entry is 192.0.2.66.
    const std::string fromRegistrar =
        "INVITE sip:200@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK1\r\nCSeq: 1 INVITE\r\n\r\n";
    const std::string fromProxy =
        "INVITE sip:200@127.0.0.1 SIP/2.0\r\nv: SIP/2.0/TCP proxy.example;branch=z9hG4bK2\r\nCSeq: 1 INVITE\r\n\r\n";
    const std::string fromElsewhere =
        "INVITE sip:200@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.66:5060;branch=z9hG4bK3\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:5060\r\nCSeq: 1 INVITE\r\n\r\n";
    sipAccounts[0].Proxy = QStringLiteral("proxy.example");

    incoming(4000, "sip:0301234@127.0.0.1", "", fromElsewhere);
    EXPECT_EQ(ringingLine(), -1);
    // 403 is SIP's "Forbidden". Unlike a 486 for a busy operator, this refusal leaves no row in
    // Recent.
    EXPECT_EQ(sdk->lastArgs("rejectCall"), (Args{"1", "4000", "403"}));
    EXPECT_TRUE(rows("Recent").isEmpty());
    EXPECT_TRUE(logged("onSIPCallIncoming: INVITE from outside the registrar and proxy refused"));

    incoming(4001, "sip:0301234@127.0.0.1", "", fromRegistrar);
    EXPECT_EQ(sipLines[0].sessionId, 4001);
    incoming(4002, "sip:0301234@127.0.0.1", "", fromProxy);
    EXPECT_EQ(sipLines[1].sessionId, 4002);

    // Without registrar and proxy any peer may call.
    sipAccounts[0].RegServer.clear();
    sipAccounts[0].Proxy.clear();
    incoming(4003, "sip:0301234@127.0.0.1", "", fromElsewhere);
    EXPECT_EQ(sipLines[2].sessionId, 4003);
}

TEST_F(IncomingCallTest, InviteNamingTheRegistrarButSentFromElsewhereIsRefused)
{
    // The sender wrote the registrar's address as its Via host; the stack
    // noted the real source in "received".
    const std::string spoofedHost =
        "INVITE sip:200@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK4;received=192.0.2.66\r\n"
        "CSeq: 1 INVITE\r\n\r\n";
    // The sender is the Via host and added a "received" of its own.
    const std::string spoofedReceived =
        "INVITE sip:200@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.66:5060;received=127.0.0.1;branch=z9hG4bK5\r\n"
        "CSeq: 1 INVITE\r\n\r\n";
    // The proxy named by host name, its address noted by the stack.
    const std::string registrarByName =
        "INVITE sip:200@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP localhost:5060;branch=z9hG4bK6;received=127.0.0.1\r\n"
        "CSeq: 1 INVITE\r\n\r\n";

    incoming(4010, "sip:0301234@127.0.0.1", "", spoofedHost);
    EXPECT_EQ(ringingLine(), -1);
    EXPECT_EQ(sdk->lastArgs("rejectCall"), (Args{"1", "4010", "403"}));
    incoming(4011, "sip:0301234@127.0.0.1", "", spoofedReceived);
    EXPECT_EQ(ringingLine(), -1);
    EXPECT_EQ(sdk->lastArgs("rejectCall"), (Args{"1", "4011", "403"}));
    EXPECT_TRUE(rows("Recent").isEmpty());

    // Set after the first two calls, so those were measured against the registrar alone.
    sipAccounts[0].Proxy = QStringLiteral("localhost");
    incoming(4012, "sip:0301234@127.0.0.1", "", registrarByName);
    EXPECT_EQ(sipLines[0].sessionId, 4012);
}

TEST_F(IncomingCallTest, RegistrarNameStandsForAllItsAddressesAsResolvedAtTheLastRegistration)
{
    std::vector<std::uint32_t> addresses = {inet_addr("10.0.0.1"), inet_addr("10.0.0.2")};
    // The resolver reads the local address list by reference, so assigning a new list below
    // changes what the name resolves to. Any other host resolves to nothing.
    sipEngine.resolveHost = [&](const std::string& host) {
        return host == "pbx.example" ? addresses : std::vector<std::uint32_t>{};
    };
    auto via = [](const char* host) {
        return std::string("INVITE sip:200@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP ") + host
               + ":5060;branch=z9hG4bK9\r\nCSeq: 1 INVITE\r\n\r\n";
    };
    // Sends account 0 a registration event, the moment at which the engine learns the registrar's
    // addresses. RegServer must be set before the first use.
    auto registered = [this] { ASSERT_TRUE(sipEngine.parseSIPEvent(sdk->makeEvent(1), 0)); };
    sipAccounts[0].RegServer = QStringLiteral("pbx.example");
    registered();

    incoming(8000, "sip:0301234@127.0.0.1", "", via("10.0.0.2")); // the second A record
    EXPECT_EQ(sipLines[0].sessionId, 8000);

    // The name moved: the next registration learns the new address only.
    addresses = {inet_addr("10.0.0.3")};
    registered();
    incoming(8001, "sip:0301234@127.0.0.1", "", via("10.0.0.2"));
    EXPECT_EQ(sdk->lastArgs("rejectCall"), (Args{"1", "8001", "403"}));
    incoming(8002, "sip:0301234@127.0.0.1", "", via("10.0.0.3"));
    EXPECT_EQ(sipLines[1].sessionId, 8002);
    // The engine outlives this test and the lambda refers to a local list, so the real resolver
    // has to be put back before the test ends.
    sipEngine.resolveHost = ResolveIpv4All;
}

TEST_F(IncomingCallTest, CallerNameSources)
{
    // The rows are built for the cases below. Two contacts share 4712, which gives "2 Contacts".
    // Two have an empty number and would be found for a caller without a number if the engine
    // searched for it. The NULL Notes of 4711 serve the company details check at the end.
    createAddressBook("INSERT INTO Contact (Name, SecondName, Company, PhoneNumber, Department, JobTitle, Notes) VALUES"
                      " ('Ann', 'Smith', 'Acme', '4711', 'Sales', 'Lead', NULL),"
                      " ('Bob', 'Jones', 'Acme', '4712', NULL, NULL, NULL),"
                      " ('Cid', 'Jones', 'Acme', '4712', NULL, NULL, NULL),"
                      " ('Dee', 'Q', NULL, '123456', NULL, NULL, NULL),"
                      " ('No', 'Number', NULL, '', NULL, NULL, NULL),"
                      " ('Also', 'None', NULL, '', NULL, NULL, NULL);");
    blfRuntimeCount = 2;
    BlfRuntimeTable[0].Ext = QStringLiteral("301");
    BlfRuntimeTable[0].Label = QStringLiteral("Front");
    BlfRuntimeTable[0].Label2 = QStringLiteral("Desk");
    // Same extension as contact Dee Q. If numbers of six characters were looked up here, the
    // result would be "Never Used".
    BlfRuntimeTable[1].Ext = QStringLiteral("123456");
    BlfRuntimeTable[1].Label = QStringLiteral("Never");
    BlfRuntimeTable[1].Label2 = QStringLiteral("Used");
    AppSettings.YP_Search = 1;
    host.lookupName = QStringLiteral("Web Name");

    const struct { const char* name; const char* number; const char* expected; } cases[] = {
        {"Real Name", "4711", "Real Name"},     // a real name stays
        {"Real Name", "unknown", "Unknown"},    // but not with an unknown number
        {"Real Name", "", "Unknown"},
        {"UNKNOWN", "301", "Front Desk"},       // the busy-lamp field
        {"", "4711", "Ann Smith"},              // one contact
        {"4712", "4712", "2 Contacts"},         // the name was only the number
        {"", "123456", "Dee Q"},                // six characters: never the busy-lamp field
        {"", "999", ""},                        // nobody knows it: the web lookup answers later
        {"", "", ""},                           // no number: no contact, no lookup
    };
    for (const auto& c : cases) {
        QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(sipEngine.SetNewRecordName(name, QString::fromLatin1(c.number), 0), QString::fromLatin1(c.expected))
            << c.name << "/" << c.number;
    }
    AppSettings.YP_Search = 0;
    QString name;
    EXPECT_EQ(sipEngine.SetNewRecordName(name, QStringLiteral("999"), 0), QString());

    // Company details of the caller: non-null columns only.
    SIPLine& l = sipLines[1];
    // Contact 4711 has NULL in Notes, so this text must survive the load, while company,
    // department and job title are filled in.
    l.contactNotes = "kept";
    sipEngine.loadCallerContact(QStringLiteral("4711"), 1);
    EXPECT_EQ(l.contactCompany, "Acme");
    EXPECT_EQ(l.contactDepartment, "Sales");
    EXPECT_EQ(l.contactJobTitle, "Lead");
    EXPECT_EQ(l.contactNotes, "kept");
    sipEngine.loadCallerContact(QStringLiteral("unknown"), 2);
    EXPECT_TRUE(sipLines[2].contactCompany.isEmpty());
}

TEST_F(IncomingCallTest, MissingContactTableIsLoggedAndTheWebIsAsked)
{
    // The file exists and opens, but has no Contact table: the query itself fails instead of
    // finding no row. The result must be the same as for an unknown caller.
    exec(AppSettings.Contact_dbServer, "CREATE TABLE Other (x TEXT);");
    AppSettings.YP_Search = 1;
    host.lookupName = QStringLiteral("Web Name");
    // The web answer needs a line that is still ringing to put the name on, so the call is placed
    // before the lookup starts.
    putCall(0, LINE_ALERT_IN, 77).number = QStringLiteral("4711");
    QString name;
    EXPECT_EQ(sipEngine.SetNewRecordName(name, QStringLiteral("4711"), 0), QString());
    EXPECT_TRUE(logged("SetNewRecordName: Phone Number not found in Contact"));
    // SetNewRecordName has already returned empty. The name reaches the line through the event
    // loop, which pumpUntil keeps running.
    EXPECT_TRUE(pumpUntil([] { return sipLines[0].displayName == QStringLiteral("Web Name"); }));

    // A missing address-book file is not created by the lookup.
    AppSettings.Contact_dbServer = dir.filePath(QStringLiteral("missing.sqlite"));
    name.clear();
    sipEngine.SetNewRecordName(name, QStringLiteral("4711"), 0);
    EXPECT_FALSE(QFile::exists(AppSettings.Contact_dbServer));
}

// The address book stays open between calls, yet each call reads the file as
// it is then: rows another program added, a file renamed into its place, the
// path the settings name now, and no file at all.
int g_addressBookOpens = 0;

TEST_F(IncomingCallTest, CallerLookupsReadTheAddressBookAsItIsNow)
{
    const auto nameOf = [](const char* number) {
        QString name;
        return sipEngine.SetNewRecordName(name, QString::fromLatin1(number), 0);
    };
    createAddressBook("INSERT INTO Contact (Name, SecondName, PhoneNumber) VALUES ('Ann', 'Smith', '4711');");
    g_addressBookOpens = 0;
    // Installed after the address book was created, so that work is not counted. The suffix check
    // leaves out paths that do not end in .sqlite.
    CSQLiteDB::SetBeforeOpenHook([](const QString& path) {
        if (path.endsWith(QStringLiteral(".sqlite")))
            ++g_addressBookOpens;
    });
    EXPECT_EQ(nameOf("4711"), QStringLiteral("Ann Smith"));
    sipEngine.loadCallerContact(QStringLiteral("4711"), 0);
    // The row is added while the engine holds the file open. SQLite shows committed rows to the
    // next query on an open connection, so 4799 is found without opening again.
    exec(AppSettings.Contact_dbServer, "INSERT INTO Contact (Name, SecondName, PhoneNumber) VALUES ('Bob', 'Late', '4799');");
    EXPECT_EQ(nameOf("4799"), QStringLiteral("Bob Late"));
    CSQLiteDB::SetBeforeOpenHook(nullptr);
    EXPECT_EQ(g_addressBookOpens, 1) << "the address book is opened once for three look-ups";

    const QString replacement = dir.filePath(QStringLiteral("restored.sqlite"));
    execFile(replacement, QV_SOURCE_DIR "/resources/db/AddressBook/10-schema.sql");
    exec(replacement, "INSERT INTO Contact (Name, SecondName, PhoneNumber) VALUES ('Zed', 'Restored', '4711');");
    // The path stays the same but now leads to a different file. A connection opened earlier would
    // still see the removed one and answer "Ann Smith", so the engine has to notice the exchange.
    // Number 4799 existed only in the old file and is no longer found.
    ASSERT_TRUE(QFile::remove(AppSettings.Contact_dbServer));
    ASSERT_TRUE(QFile::rename(replacement, AppSettings.Contact_dbServer));
    EXPECT_EQ(nameOf("4711"), QStringLiteral("Zed Restored"));
    EXPECT_EQ(nameOf("4799"), QString());

    const QString first = AppSettings.Contact_dbServer;
    AppSettings.Contact_dbServer = dir.filePath(QStringLiteral("Other.sqlite"));
    createAddressBook("INSERT INTO Contact (Name, SecondName, PhoneNumber) VALUES ('Oda', 'Other', '4711');");
    EXPECT_EQ(nameOf("4711"), QStringLiteral("Oda Other"));

    // The engine may still hold the deleted file open, yet must not answer from it. Opening the
    // missing path must not create an empty database either, which SQLite does by default.
    ASSERT_TRUE(QFile::remove(AppSettings.Contact_dbServer));
    EXPECT_EQ(nameOf("4711"), QString());
    EXPECT_TRUE(logged("SetNewRecordName: Phone Number not found in Contact"));
    EXPECT_FALSE(QFile::exists(AppSettings.Contact_dbServer));
    AppSettings.Contact_dbServer = first;
    EXPECT_EQ(nameOf("4711"), QStringLiteral("Zed Restored"));
}

// An in-memory SQLite database vanishes when its connection is closed. If a lookup closed the
// connection it got from the host, the second round would find no contact.
TEST_F(IncomingCallTest, InMemoryContactCopyIsUsedWithoutClosingIt)
{
    struct MemoryHost : RecordingHost {
        CSQLiteDB* db = nullptr;
        CSQLiteDB* inMemoryContacts() override { return db; }
    } memoryHost;
    CSQLiteDB memory;
    ASSERT_EQ(memory.open(QStringLiteral(":memory:")), 1);
    memory.execute("CREATE TABLE Contact (Name TEXT, SecondName TEXT, Company TEXT, PhoneNumber TEXT,"
                   " Department TEXT, JobTitle TEXT, Notes TEXT)");
    memory.execute("INSERT INTO Contact VALUES ('Eve', 'Mem', 'RAM Ltd', '555', NULL, NULL, 'vip')");
    memoryHost.db = &memory;
    // The engine now asks this local host for the contacts. It must be given the fixture's host
    // again before memory is closed and memoryHost goes out of scope, hence the order at the end.
    SetEngineHost(&memoryHost);
    AppSettings.ContactDBinMemory = 1;

    for (int round = 0; round < 2; ++round) { // still open after the first lookup
        QString name;
        EXPECT_EQ(sipEngine.SetNewRecordName(name, QStringLiteral("555"), 0), QStringLiteral("Eve Mem"));
    }
    sipEngine.loadCallerContact(QStringLiteral("555"), 0);
    EXPECT_EQ(sipLines[0].contactCompany, "RAM Ltd");
    EXPECT_EQ(sipLines[0].contactNotes, "vip");
    SetEngineHost(&host);
    memory.close();
}

TEST_F(IncomingCallTest, SlowWebLookupNamesTheCallerOnlyWhileTheSameCallRings)
{
    AppSettings.YP_Search = 1;
    host.lookupName = QStringLiteral("Web Name");
    struct Case { const char* what; std::function<void()> meanwhile; bool named; };
    const Case cases[] = {
        {"still ringing", [] {}, true},
        {"answered meanwhile", [] { sipLines[0].state = LINE_CONNECT; }, false},
        {"freed meanwhile", [] { sipLines[0].reset(); }, false},
        {"another call on the line", [] { sipLines[0].sessionId = 6999; }, false},
    };
    int session = 6000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (SIPLine& l : sipLines)
            l.reset();
        exec(callLog.databasePath(), "DELETE FROM Recent");
        host.events.clear();
        // The lookup waits on this gate until set_value, so the test decides when the answer comes
        // and needs no sleeps. Each case gets a new one because a promise can be fulfilled once.
        std::promise<void> gate;
        host.lookupGate = gate.get_future().share();
        // The counter runs on over all cases, so the end of this lookup is recognised by a rise
        // above the value read here.
        const int done = host.lookupsDone.load();

        // The line rings at once, unnamed: the lookup runs on its worker.
        const auto start = std::chrono::steady_clock::now();
        incoming(++session, "sip:0309999@127.0.0.1");
        // The gate is still shut and is opened by this same thread further down. A lookup made
        // inside the event handling would hold up the call here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        ASSERT_EQ(ringingLine(), 0);
        EXPECT_EQ(sipLines[0].displayName, QString());

        c.meanwhile();
        gate.set_value();
        ASSERT_TRUE(pumpUntil([&] { return host.lookupsDone.load() > done; }));
        if (c.named) {
            EXPECT_TRUE(pumpUntil([] { return sipLines[0].displayName == QStringLiteral("Web Name"); }, 3000));
            EXPECT_TRUE(host.events.contains("RefreshLineDisplay 0"));
        } else {
            // Waits for the log line because the line has no name yet at this point: checking the
            // name at once would pass before the answer was even handled.
            EXPECT_TRUE(pumpUntil([this] { return logged("onReverseLookup: Caller name found too late: dropped"); }));
            EXPECT_NE(sipLines[0].displayName, QStringLiteral("Web Name"));
        }
        const auto recent = rows("Recent");
        ASSERT_EQ(recent.size(), 1);
        // The row was written without a name when the call came in. A name found in time is added
        // to it; a dropped one leaves CallerID empty.
        EXPECT_EQ(recent[0]["CallerID"].toString(), c.named ? QStringLiteral("Web Name") : QString());
        // The "too late" message of this case would otherwise satisfy the wait of the next one at
        // once.
        logs.clear();
    }
}

TEST_F(IncomingCallTest, ShutdownWaitsForARunningLookupOnlyUpToItsLimit)
{
    AppSettings.YP_Search = 1;
    host.lookupName = QStringLiteral("Never Shown");
    std::promise<void> gate;
    host.lookupGate = gate.get_future().share();
    // A short limit in milliseconds. The gate stays shut during the shutdown, so the wait has to
    // end by this limit and not by the lookup finishing.
    sipEngine.reverseLookupTimeoutMs = 100;
    const int started = host.lookupsStarted.load();
    const int done = host.lookupsDone.load();
    incoming(7000, "sip:0308888@127.0.0.1");
    ASSERT_EQ(ringingLine(), 0);
    // The shutdown meets the lookup under way, not still queued.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The counter is raised on the worker thread, so no event loop is needed here. The deadline of
    // 10 seconds is shared with the second wait below.
    while (host.lookupsStarted.load() == started && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_NE(host.lookupsStarted.load(), started);

    const auto start = std::chrono::steady_clock::now();
    sipEngine.clearAllAccounts();
    // Well above the 100 ms limit to leave room for a slow machine, yet low enough to show that
    // the shutdown did not wait for the lookup.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_TRUE(logged("ReverseLookupWorker: Lookup still running: left to end alone"));

    // The lookup ends later on its own and its answer goes nowhere.
    gate.set_value();
    while (host.lookupsDone.load() == done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The lookup uses the fixture's host and the local gate, so the test must see it finish before
    // both are destroyed.
    ASSERT_NE(host.lookupsDone.load(), done);
    // Delivers anything the finished lookup may have posted, so that the empty name below is a
    // real result and not just an unhandled event.
    QCoreApplication::processEvents();
    EXPECT_EQ(sipLines[0].displayName, QString());
}
