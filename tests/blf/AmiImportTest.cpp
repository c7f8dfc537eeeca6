// The import from a manager interface, against a loopback peer scripted from
// real transcripts: hints of the chosen contexts with odd lines among them,
// names from the stored caller name, the SIP peer and the IAX2 peer, replies
// split and interleaved with events and stale replies, a refused login and a
// peer that closes mid-reply. Nothing reaches the table unless the whole
// exchange succeeded.
#include "ScriptedAmiPeer.h"

#include "blf/AmiImport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Three lines are there to be left out when ext-local is chosen: the one starting with a star, the
// one with twenty digits, and 201@ext-local-two, whose context merely begins with the chosen name.
// The first two appear in no expected list at all.
const char* kHints =
    "Response: Follows\r\nPrivilege: Command\r\nActionID: $ID\r\n"
    "\n    -= Registered Asterisk Dial Plan Hints =-\n"
    "                 201@ext-local           : SIP/201               State:Idle            Watchers  0\n"
    "                 202@ext-local           : SIP/202               State:InUse           Watchers  1\n"
    "                 203@ext-local           : IAX2/203              State:Unavailable     Watchers  0\n"
    "                 204@other               : SIP/204               State:Idle            Watchers  0\n"
    "        *8201@ext-local          : Custom:DND201         State:Idle            Watchers  0\n"
    "    12345678901234567890@ext-local : SIP/x               State:Idle            Watchers  0\n"
    "                 201@ext-local-two       : SIP/201               State:Idle            Watchers  0\n"
    "----------------\n- 7 hints registered\n--END COMMAND--\r\n\r\n";

// The telephone system as the good transcript shows it.
std::vector<std::string> goodPeer(const ScriptedAmiPeer::Request& r)
{
    const std::string action = r.at("action");
    // The event comes before the reply, and the reply breaks inside the word Success, so the
    // client has to pass over events and join pieces before it can judge the login.
    if (action == "Login")
        return {"Event: FullyBooted\r\nPrivilege: system,all\r\nStatus: Fully Booted\r\n\r\n",
                "Response: Succ", "ess\r\nActionID: $ID\r\nMessage: Authentication accepted\r\n\r\n"};
    if (action == "Events")
        return {"Response: Success\r\nActionID: $ID\r\nEvents: Off\r\n\r\n"};
    // This has to stand before the general Command branch further down, which would otherwise
    // answer the hints request with the details of peer 203.
    if (action == "Command" && r.at("command") == "core show hints") {
        // The stale reply also says Success but carries another ActionID. A client that did not
        // compare ids would take it for the hints reply and find no extensions.
        const std::string hints = kHints;
        // Cut in the middle of a line, with a stale reply and an event first.
        return {"Response: Success\r\nActionID: stale-1\r\nMessage: old\r\n\r\n",
                "Event: PeerStatus\r\nPrivilege: system,all\r\nPeer: SIP/202\r\nPeerStatus: Reachable\r\n\r\n",
                hints.substr(0, 200), hints.substr(200)};
    }
    if (action == "DBGet") {
        // The Success reply holds no name. The name comes in the DBGetResponse event that follows,
        // after an unrelated VarSet event that must not be mistaken for it.
        if (r.at("family") == "AMPUSER/201")
            return {"Response: Success\r\nActionID: $ID\r\nEventList: start\r\nMessage: Result will follow\r\n\r\n",
                    "Event: VarSet\r\nPrivilege: dialplan,all\r\nVariable: X\r\nValue: 1\r\n\r\n",
                    "Event: DBGetResponse\r\nFamily: AMPUSER/201\r\nKey: cidname\r\nVal: Ann Smith\r\nActionID: $ID\r\n\r\n",
                    "Event: DBGetComplete\r\nActionID: $ID\r\nEventList: Complete\r\nListItems: 1\r\n\r\n"};
        // The error for 202 and 203 means that no name is stored, not that the import failed.
        // Their names have to come from the other sources.
        return {"Response: Error\r\nActionID: $ID\r\nMessage: Database entry not found\r\n\r\n"};
    }
    if (action == "SIPshowpeer") {
        // The name is the quoted part of Callerid: "Bob Jones" <202> becomes Bob Jones.
        if (r.at("peer") == "202")
            return {"Response: Success\r\nActionID: $ID\r\nChanneltype: SIP\r\nObjectName: 202\r\n"
                    "Callerid: \"Bob Jones\" <202>\r\nStatus: OK (5 ms)\r\n\r\n"};
        // 203 is an IAX2 peer, so the SIP question fails for it and leaves its name to the Command
        // branch below.
        return {"Response: Error\r\nActionID: $ID\r\nMessage: Peer " + r.at("peer") + " not found.\r\n\r\n"};
    }
    // Here the text arrives as Output lines within an ordinary reply, unlike the hints, which come
    // as raw lines closed by END COMMAND. The client must read both forms.
    if (action == "Command")
        return {"Response: Success\r\nActionID: $ID\r\nMessage: Command output follows\r\n"
                "Output: \r\nOutput:   Name         : 203\r\nOutput:   Callerid     : \"Cid Iax\" <203>\r\n\r\n"};
    if (action == "Logoff")
        return {"Response: Goodbye\r\nActionID: $ID\r\nMessage: Thanks for all the fish.\r\n\r\n", "<close>"};
    return {"Response: Error\r\nActionID: $ID\r\nMessage: Invalid/unknown command\r\n\r\n"};
}

AmiImportSource source(int port, const QString& contexts = QStringLiteral("ext-local"))
{
    return AmiImportSource{QStringLiteral("127.0.0.1"), QString::number(port), QStringLiteral("admin"),
                           QStringLiteral("secret"), contexts};
}

// Flattens the pairs to "ext=name" strings, so that one comparison checks extensions, names and
// order, and a failure prints readable text.
QStringList describe(const QList<BlfImportPair>& pairs)
{
    QStringList out;
    for (const BlfImportPair& p : pairs)
        out << p.ext + "=" + p.name;
    return out;
}

} // namespace

TEST(AmiImport, HintsOfTheChosenContextsWithOddLinesSkipped)
{
    // The result follows the order of the chosen contexts, not of the lines: "other; ext-local"
    // gives 204 first. With no context chosen every context counts, and 201, which stands in two
    // of them, is still listed once.
    struct Case {
        QString contexts;
        QStringList exts;
    } cases[] = {
        {"ext-local", {"201", "202", "203"}},
        {"other; ext-local", {"204", "201", "202", "203"}},
        {"other; ;ext-local", {"204"}}, // an empty piece ends the list
        {"", {"201", "202", "203", "204"}},
    };
    QList<QByteArray> output;
    // The whole transcript goes in, with its reply headers, title, rule and footer, so the parser
    // also has to pass over lines that are no hints.
    for (const QByteArray& line : QByteArray(kHints).split('\n'))
        output << line;
    for (const Case& c : cases) {
        QStringList got;
        for (const QString& e : ParseAmiHints(output, SplitAmiContexts(c.contexts)))
            got << e;
        EXPECT_EQ(got, c.exts) << c.contexts.toStdString();
    }
}

TEST(AmiImport, NamesComeFromEachSourceAndTheMergeIsByExtension)
{
    ScriptedAmiPeer peer(goodPeer);
    QList<BlfImportPair> pairs;
    QString error;
    int lastProgress = 0;
    // The callback keeps the last value it was given, which must end at 3, the number of
    // extensions found.
    ASSERT_TRUE(FetchAmiExtensions(source(peer.port()), pairs, &error, [&](int p, int) { lastProgress = p; }))
        << error.toStdString();
    // Each name proves a different source: 201 comes from the database, 202 from the SIP peer and
    // 203 from the IAX2 peer.
    EXPECT_EQ(describe(pairs), (QStringList{"201=Ann Smith", "202=Bob Jones", "203=Cid Iax"}));
    EXPECT_EQ(lastProgress, 3);
    const std::vector<std::string> actions = peer.actions();
    EXPECT_EQ(actions.front(), "Login admin");
    // A successful import has to log off as its last action instead of just dropping the
    // connection.
    EXPECT_EQ(actions.back(), "Logoff");

    auto table = std::make_unique<BlfConfigTableRecord>();
    table->count = 1;
    table->entries[0].Ext = QStringLiteral("202");
    table->entries[0].Label = QStringLiteral("Old");
    // The ID marks the configured row. If the merge replaced the entry instead of updating its
    // label, the 7 would be lost.
    table->entries[0].ID = 7;
    BlfImportOptions options;
    options.MonitorMode = 1;
    MergeAmiPairs(*table, pairs, options);
    // One entry was there and three pairs came in. 202 matches and is updated in place, while 201
    // and 203 are added, which makes 3.
    ASSERT_EQ(table->count, 3);
    EXPECT_EQ(table->entries[0].Label, "Bob Jones");
    EXPECT_EQ(table->entries[0].ID, 7);
    EXPECT_EQ(table->entries[1].Ext, "203") << "the last extension found comes first";
    EXPECT_EQ(table->entries[2].Ext, "201");
    // Added entries take their settings from the options: MonitorMode is the 1 set above.
    EXPECT_EQ(table->entries[2].MonitorMode, 1);
    EXPECT_FALSE(table->entries[2].ShowLabel2);
}

TEST(AmiImport, RefusedLoginAndBrokenRepliesGiveNothing)
{
    // Each script spoils one step and leaves the others to goodPeer, so the exchange gets as far
    // as that step and fails there.
    struct Case {
        const char* name;
        ScriptedAmiPeer::Script script;
    } cases[] = {
        {"wrong secret",
         [](const ScriptedAmiPeer::Request& r) -> std::vector<std::string> {
             if (r.at("action") == "Login")
                 return {"Response: Error\r\nActionID: $ID\r\nMessage: Authentication failed (not accepted)\r\n\r\n"};
             return goodPeer(r);
         }},
        {"closed mid-reply",
         [](const ScriptedAmiPeer::Request& r) -> std::vector<std::string> {
             if (r.at("action") == "Command")
                 return {std::string(kHints).substr(0, 300), "<close>"};
             return goodPeer(r);
         }},
        {"line without end",
         [](const ScriptedAmiPeer::Request& r) -> std::vector<std::string> {
             if (r.at("action") == "Events")
                 return {"Response: Success\r\nActionID: $ID\r\nEvents: " + std::string(5000, 'x')};
             return goodPeer(r);
         }},
    };
    for (const Case& c : cases) {
        ScriptedAmiPeer peer(c.script);
        QList<BlfImportPair> pairs;
        QString error;
        EXPECT_FALSE(FetchAmiExtensions(source(peer.port()), pairs, &error)) << c.name;
        // A failed fetch has to give all three signs: false, no pairs and a text for the user.
        EXPECT_TRUE(pairs.isEmpty()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    int unused = 0;
    {
        // The peer lives only in this block. Once it is gone its port number is left over for the
        // connection attempt below.
        ScriptedAmiPeer gone(goodPeer);
        unused = gone.port();
    }
    QList<BlfImportPair> pairs;
    // The null pointer also shows that a caller may do without the error text, even when the fetch
    // fails.
    EXPECT_FALSE(FetchAmiExtensions(source(unused), pairs, nullptr)) << "nobody listens";
    EXPECT_FALSE(FetchAmiExtensions(source(0), pairs, nullptr)) << "no port";
}
