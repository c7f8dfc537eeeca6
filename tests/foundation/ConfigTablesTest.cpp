// The configuration tables the settings load reads: tabs, BLF pages and
// entries in every order, accounts, audio profiles and codecs.
#include "SettingsTestDb.h"

#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ConfigTables.h"
#include "foundation/SIPAccount.h"

#include <QFileInfo>

#include <string>
#include <vector>

namespace {

// Column types matter to the tests: SQLite stores '1' in an INTEGER column as the number 1, but
// keeps 'true', 'yes' and an empty string as text. BLFPages.ID is no key, so a page number may
// repeat or be NULL, which a primary key would refuse or replace.
const char* kSchema = R"(
CREATE TABLE Tab (ID INTEGER PRIMARY KEY, Name TEXT, Type INTEGER, Enabled INTEGER);
CREATE TABLE BLFPages (ID INTEGER, Name TEXT, Enabled INTEGER);
CREATE TABLE BLF (ID INTEGER PRIMARY KEY AUTOINCREMENT, Label TEXT, Label2 TEXT, Ext TEXT,
  MonitorAccountId INTEGER, DialAccountId INTEGER, PickupEnabled INTEGER, SpyEnabled INTEGER,
  DialEver BOOL, MonitorMode INTEGER, ShowExt INTEGER, ShowLabel INTEGER, ShowLabel2 INTEGER,
  GridPosX INTEGER, GridPosY INTEGER, GridBLFPageID INTEGER, DialMode INTEGER, ForcedStatus INTEGER);
CREATE TABLE Account (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Ext TEXT, RegServer TEXT, Login TEXT,
  Password TEXT, Proxy TEXT, Accept INTEGER, ServerSipPort INTEGER, LocalSipPort INTEGER, ProxySipPort INTEGER,
  BindIP TEXT, MonitorSipPort INTEGER, MonitorOnly INTEGER, Domain TEXT, DistinctiveRing TEXT, RegisterName TEXT);
CREATE TABLE Audio (Type INTEGER, InputId INTEGER, InputName TEXT, InputLevel INTEGER, Outputid INTEGER,
  OutputName TEXT, OutputLevel INTEGER, EchoCancel INTEGER, AGC INTEGER, VAD INTEGER, NoiseReduction INTEGER,
  Enabled INTEGER, HandleHook BOOL, SelectedStart INTEGER DEFAULT 0);
CREATE TABLE Codec (Id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Bandwidth INTEGER, Enabled INTEGER);
)";

// The loaders fill process-wide tables and counters, which outlive a single test, so each test
// starts from the reset in SetUp. BlfRuntimeTable, blfPages and sipAccounts are not cleared there;
// only the counts go back to 0, so entries at or beyond a count may be left from an earlier test.
class ConfigTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppSettings = BuiltInSettings();
        tabCount = codecCount = accountCount = blfRuntimeCount = 0;
        tabBlfEnabled = tabContactEnabled = tabRecentEnabled = tabBrowserEnabled = 0;
        audioDeviceType = 0;
        for (auto& p : audioProfiles)
            p = AudioProfile();
        config = work.path("Config.sqlite");
        // Tests rely on empty tables here: automatic ids start at 1, and several expectations name
        // rows by the order they were inserted.
        RunSql(config, kSchema);
    }
    // Gives each load its own connection, opened after the test's inserts and closed before its
    // checks. It is a template so that it takes both a plain loader and a lambda that passes a
    // sort order. A failed open leaves only this function, so the calling test still goes on to
    // its own checks.
    template <typename Loader>
    void Run(Loader load)
    {
        CSQLiteDB db;
        ASSERT_TRUE(db.open(config));
        load(db);
        db.close();
    }
    // The arguments are pasted into the SQL text, so none may contain a single quote. The ID is
    // left to the table, which makes insertion order the ID order.
    void AddBlf(const std::string& ext, const std::string& label = "", const std::string& label2 = "",
                const std::string& monitorMode = "1")
    {
        RunSql(config, "INSERT INTO BLF (Label, Label2, Ext, MonitorMode) VALUES ('" + label + "', '" + label2 + "', '"
                           + ext + "', '" + monitorMode + "');");
    }
    // Reads only the first blfRuntimeCount entries, because those behind them can be leftovers of
    // a longer load.
    std::vector<QString> RuntimeExts() const
    {
        std::vector<QString> v;
        for (int i = 0; i < blfRuntimeCount; ++i)
            v.push_back(BlfRuntimeTable[i].Ext);
        return v;
    }

    TempWorkDir work;
    QString config;
};

TEST_F(ConfigTables, TabsTakeTenRowsAndSetFlagsOfEnabledKnownTypes)
{
    // Row 1 has type 5, row 2 type 1, row 3 type 2 but disabled, and rows 4 to 11 type 7. Row 11
    // is one more than the table takes, so the last entry kept has ID 10.
    for (int i = 1; i <= 11; ++i)
        RunSql(config, "INSERT INTO Tab VALUES (" + std::to_string(i) + ", 'T" + std::to_string(i) + "', "
                           + (i == 1 ? "5" : i == 2 ? "1" : i == 3 ? "2" : "7") + ", " + (i == 3 ? "0" : "1") + ");");
    Run(LoadTabTable);
    EXPECT_EQ(tabCount, 10);
    EXPECT_EQ(tabEntries[0].Type, 5);
    EXPECT_EQ(tabEntries[9].ID, 10);
    EXPECT_EQ(tabContactEnabled, 1);  // Type 1 enabled
    EXPECT_EQ(tabRecentEnabled, 0);   // Type 2 disabled
    EXPECT_EQ(tabBlfEnabled, 0);
    EXPECT_EQ(tabBrowserEnabled, 0);
}

TEST_F(ConfigTables, BlfPagesIgnoreRowsOutsideTheTenPages)
{
    // Valid pages are 0 to 9, so 10 and -1 fall just outside either end. Page 3 comes twice and
    // the later row wins, leaving it named Second and disabled.
    RunSql(config, "INSERT INTO BLFPages VALUES (10, 'Ten', '1'), (-1, 'Minus', '1'), (NULL, 'Null', '1'),"
                   " (3, 'First', '1'), (3, 'Second', '0'), (0, 'Front', '1');");
    Run(LoadBlfPages);
    EXPECT_EQ(blfPages[0].Name, QByteArray("Front"));
    EXPECT_TRUE(blfPages[0].Enabled);
    EXPECT_EQ(blfPages[3].Name, QByteArray("Second"));
    EXPECT_FALSE(blfPages[3].Enabled);
    // Pages without a row still carry their own index as ID, with an empty name and disabled.
    for (int i : {1, 2, 4, 9}) {
        EXPECT_EQ(blfPages[i].ID, i);
        EXPECT_TRUE(blfPages[i].Name.isEmpty());
        EXPECT_FALSE(blfPages[i].Enabled);
    }
}

TEST_F(ConfigTables, BlfEntriesFollowEverySortOrder)
{
    // Ext, Label and Label2 each sort differently from the insertion order, so no expected list
    // can come out right by using the wrong column.
    AddBlf("100", "b", "z");
    AddBlf("9", "c", "y");
    AddBlf("abc", "a", "x");
    AddBlf("10", "d", "w");
    AddBlf("Abb", "e", "v");
    // Orders 0 and 4 go by extension, with the non-numeric ones first and the rest by value: 9,
    // 10, 100, where text order would give 10, 100, 9. Order 1 follows Label (a to e), 2 follows
    // Label2 (v to z) and 3 the ID.
    const struct {
        int sortBy;
        std::vector<QString> exts;
    } cases[] = {
        {0, {"Abb", "abc", "9", "10", "100"}},
        {4, {"Abb", "abc", "9", "10", "100"}},
        {1, {"abc", "100", "9", "10", "Abb"}},
        {2, {"Abb", "10", "abc", "9", "100"}},
        {3, {"100", "9", "abc", "10", "Abb"}},
        {7, {"100", "9", "abc", "10", "Abb"}}, // no clause: the table's own order
    };
    for (const auto& c : cases) {
        Run([&](CSQLiteDB& db) { LoadBlfRuntimeTable(db, c.sortBy); });
        EXPECT_EQ(RuntimeExts(), c.exts) << "BLFSortBy " << c.sortBy;
    }
    EXPECT_EQ(BlfOrderClause(7), QString());
}

TEST_F(ConfigTables, BlfRowFieldsAndPresenceReset)
{
    // The values are positional and must keep the column order of the schema. Extension 201 is the
    // lowest of the four, so under sort order 0 this row lands in slot 0, which the checks below
    // read.
    RunSql(config, "INSERT INTO BLF VALUES (42, 'Anna', 'Desk', '201', '2', '-1', '1', 'true', 'yes', '1', '1', '0',"
                   " '1', '3', '4', '7', '2', '1');");
    // Monitor modes 0, 2 and empty all load as 0 with presence BLF_RESET; only the row with mode 1
    // starts as BLF_UNKNOWN.
    AddBlf("202", "", "", "0");
    AddBlf("203", "", "", "2");
    AddBlf("204", "", "", "");
    // Leftovers of an earlier subscription are planted in the slot the first row will take. The
    // load must replace them with state 0, ten retries and no call id, or the new entry would
    // inherit them.
    BlfRuntimeTable[0].SubscriptionState = 6;
    BlfRuntimeTable[0].RetriesLeft = 1;
    BlfRuntimeTable[0].SubscribeCallId = "old";
    BlfRuntimeTable[0].Provisioned = true;
    Run([](CSQLiteDB& db) { LoadBlfRuntimeTable(db, 0); });
    ASSERT_EQ(blfRuntimeCount, 4);
    const blf_t& e = BlfRuntimeTable[0];
    EXPECT_EQ(e.ID, 42);
    EXPECT_EQ(e.Label, "Anna");
    EXPECT_EQ(e.Label2, "Desk");
    EXPECT_EQ(e.MonitorAccountId, 2);
    EXPECT_EQ(e.DialAccountId, -1);
    EXPECT_TRUE(e.PickupEnabled);
    EXPECT_FALSE(e.SpyEnabled); // "true" is not "1"
    EXPECT_FALSE(e.DialEver);   // "yes" is not "1"
    EXPECT_EQ(e.MonitorMode, 1);
    EXPECT_EQ(e.PresenceState, BLF_UNKNOWN);
    EXPECT_TRUE(e.ShowExt);
    EXPECT_FALSE(e.ShowLabel);
    EXPECT_TRUE(e.ShowLabel2);
    EXPECT_EQ(e.GridPosX, 3);
    EXPECT_EQ(e.GridPosY, 4);
    EXPECT_EQ(e.DialMode, 2);
    EXPECT_EQ(e.ForcedStatus, 1);
    EXPECT_EQ(e.SubscriptionState, 0);
    EXPECT_EQ(e.RetriesLeft, 10);
    EXPECT_TRUE(e.SubscribeCallId.isEmpty());
    EXPECT_TRUE(BlfEntryHasTableRow(e));
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(BlfRuntimeTable[i].MonitorMode, 0) << i;
        EXPECT_EQ(BlfRuntimeTable[i].PresenceState, BLF_RESET) << i;
    }
}

TEST_F(ConfigTables, BlfTableStopsAtCapacityAndEmptyTableKeepsTheCount)
{
    Run([](CSQLiteDB& db) { LoadBlfRuntimeTable(db, 0); });
    EXPECT_EQ(blfRuntimeCount, 0);
    // Makes 1200 rows, 200 more than fit. Because extensions sort by value, the last slot, 999,
    // must hold "1000".
    std::string sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                      "INSERT INTO BLF (Ext, MonitorMode) SELECT i, '1' FROM n;";
    RunSql(config, sql);
    Run([](CSQLiteDB& db) { LoadBlfRuntimeTable(db, 0); });
    EXPECT_EQ(blfRuntimeCount, 1000);
    EXPECT_EQ(BlfRuntimeTable[999].Ext, "1000");
    // Without the table the query itself fails, unlike the empty table above, which is a
    // successful read of zero rows.
    RunSql(config, "DROP TABLE BLF;");
    Run([](CSQLiteDB& db) { LoadBlfRuntimeTable(db, 0); });
    EXPECT_EQ(blfRuntimeCount, 1000); // a failed statement keeps the count
}

TEST_F(ConfigTables, AccountsRegisterNameExpiryPasswordAndCapacity)
{
    // The plain text holds a quote and a character that scrambles to a terminator, so the
    // scrambled value is bound as a parameter below; pasted into the statement, either could end
    // the text early.
    QString scrambled = QStringLiteral("pa'sZs"); // 'Z' scrambles to a terminator
    CSQLiteDB::scramble(scrambled);
    CSQLiteDB db;
    ASSERT_TRUE(db.open(config));
    db.execute("INSERT INTO Account (Name, Ext, Login, Password, Accept, ServerSipPort, RegisterName) "
               "VALUES ('One', '201', 'log1', ?, '3', '5070', NULL)",
               {scrambled});
    db.execute("INSERT INTO Account (Name, Ext, Login, RegisterName) VALUES ('Two', '202', 'log2', '')");
    db.execute("INSERT INTO Account (Name, Ext, Login, RegisterName) VALUES ('Three', '203', 'log3', 'reg3')");
    db.close();
    // An expiry of 0 means the default of 3600 seconds, and other values are raised to at least
    // 30: 10 and 29 both give 30, while 45 stays.
    const struct {
        int configured;
        int expected;
    } cases[] = {{0, 3600}, {10, 30}, {29, 30}, {45, 45}};
    for (const auto& c : cases) {
        // The settings must be in place before the load, which copies them into each account.
        // Repeated loads still count 3 accounts, so a load replaces the list and does not append
        // to it.
        AppSettings.AccountRegExpiration = c.configured;
        AppSettings.TransportType = 2;
        Run(LoadAccountTable);
        ASSERT_EQ(accountCount, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(sipAccounts[i].regExpires, c.expected) << c.configured;
            EXPECT_EQ(sipAccounts[i].presenceExpires, c.expected) << c.configured;
            EXPECT_EQ(sipAccounts[i].transport, 2);
        }
    }
    EXPECT_EQ(sipAccounts[0].Password, "pa'sZs");
    EXPECT_EQ(sipAccounts[0].Accept, 3);
    EXPECT_EQ(sipAccounts[0].ServerSipPort, 5070);
    EXPECT_EQ(sipAccounts[0].RegisterName, "log1"); // null: the Login column
    EXPECT_EQ(sipAccounts[1].RegisterName, "log2"); // empty: the record's Login
    EXPECT_EQ(sipAccounts[2].RegisterName, "reg3");

    // Adds rows 4 to 27, which makes 27 accounts for 26 places. Index 25 is therefore A26, and A27
    // is left out.
    RunSql(config, "WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM n WHERE i < 27) "
                   "INSERT INTO Account (Name, Login) SELECT 'A' || i, 'l' || i FROM n;");
    Run(LoadAccountTable);
    EXPECT_EQ(accountCount, 26);
    EXPECT_EQ(sipAccounts[25].Name, "A26");
}

TEST_F(ConfigTables, AudioLevelsClampTypesAndStartDevice)
{
    AppSettings.MaxInputAudioLevel = 100;
    // Row 0 has levels beyond both ends: 150 comes down to 100 and -20 up to 0. All four rows are
    // marked as start device, but type 1 is disabled and 7 is out of range, so the choice is
    // between 0 and 2, and the later row wins.
    RunSql(config, "INSERT INTO Audio (Type, InputLevel, OutputLevel, Enabled, HandleHook, SelectedStart) VALUES"
                   " (0, 150, -20, '1', NULL, 1),"
                   " (1, 50, 50, '0', '1', 1),"
                   " (7, 10, 10, '1', '1', 1),"
                   " (2, 70, 70, '1', '1', 1);");
    // Set beforehand so that the 0 expected from the NULL column has to come from the load.
    audioProfiles[0].HandleHook = 1;
    Run(LoadAudioTable);
    EXPECT_EQ(audioProfiles[0].InputLevel, 100);
    EXPECT_EQ(audioProfiles[0].OutputLevel, 0);
    EXPECT_EQ(audioProfiles[0].Enabled, 1);
    EXPECT_EQ(audioProfiles[0].HandleHook, 0); // null column: 0
    EXPECT_EQ(audioProfiles[1].Enabled, 0);
    EXPECT_EQ(audioProfiles[1].HandleHook, 1);
    EXPECT_EQ(audioDeviceType, 2); // the last enabled row marked SelectedStart; 7 is no device

    // With the minimum above the maximum, the maximum wins: a stored 50 ends at 40, not 60.
    AppSettings.MinInputAudioLevel = 60;
    AppSettings.MaxInputAudioLevel = 40;
    Run(LoadAudioTable);
    EXPECT_EQ(audioProfiles[0].InputLevel, 40);
    EXPECT_EQ(audioProfiles[1].InputLevel, 40);

    RunSql(config, "UPDATE Audio SET SelectedStart = 0;");
    // Cleared first, because the earlier loads left 2 here; with no row marked, the load must
    // leave it at 0.
    audioDeviceType = 0;
    Run(LoadAudioTable);
    EXPECT_EQ(audioDeviceType, 0);
}

TEST_F(ConfigTables, CodecsTakeTheFirstHundredById)
{
    // Rows go in from Id 120 down to 1, so the expected order is by Id and not by insertion. An
    // odd i gives an even Id and '1', an even i gives 'yes', which counts as disabled. Among Ids 1
    // to 100 that leaves the 50 even ones enabled.
    RunSql(config, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
                   "INSERT INTO Codec (Id, Name, Bandwidth, Enabled) SELECT 121 - i, 'C' || (121 - i), 64000, "
                   "CASE WHEN i % 2 THEN '1' ELSE 'yes' END FROM n;");
    Run(LoadCodecTable);
    EXPECT_EQ(codecCount, 100);
    EXPECT_EQ(codecEntries[0].Id, 1);
    EXPECT_EQ(codecEntries[99].Name, "C100");
    EXPECT_EQ(codecEntries[0].Bandwidth, 64000);
    int enabled = 0;
    for (int i = 0; i < codecCount; ++i)
        enabled += codecEntries[i].Enabled ? 1 : 0;
    EXPECT_EQ(enabled, 50);
}

} // namespace

// Read before the application starts: only a readable Tab table that enables
// no browser tab says the start may skip what the web engine needs.
TEST(ConfigBrowserTab, OnlyAReadableTableWithoutAnEnabledBrowserTabSaysNo)
{
    struct Case {
        const char* name;
        const char* sql; // nullptr: no file at all
        bool may;
    };
    // Doubt counts as yes: a missing file or table gives true, and false needs a Tab table that
    // was read and has no enabled row of type 3. The type decides, not the name, as the row called
    // Web shows. Its columns have no declared type, so '1' stays text there and must count as
    // enabled too.
    const Case cases[] = {
        {"no file", nullptr, true},
        {"no Tab table", "CREATE TABLE Settings (Name TEXT, Val TEXT);", true},
        {"browser disabled", "CREATE TABLE Tab (ID INTEGER, Name TEXT, Type INTEGER, Enabled INTEGER);"
                             "INSERT INTO Tab VALUES (1, 'BLF', 0, 1), (4, 'Browser', 3, 0);",
         false},
        {"browser enabled", "CREATE TABLE Tab (ID INTEGER, Name TEXT, Type INTEGER, Enabled INTEGER);"
                            "INSERT INTO Tab VALUES (1, 'BLF', 0, 1), (4, 'Browser', 3, 1);",
         true},
        {"enabled as text", "CREATE TABLE Tab (ID, Name, Type, Enabled);"
                            "INSERT INTO Tab VALUES (4, 'Web', 3, '1');",
         true},
        {"no browser row", "CREATE TABLE Tab (ID INTEGER, Name TEXT, Type INTEGER, Enabled INTEGER);"
                           "INSERT INTO Tab VALUES (1, 'BLF', 0, 1);",
         false},
    };
    for (const Case& c : cases) {
        // A new directory for each case keeps one case's file from being found by the next, which
        // matters most for the case without a file.
        TempWorkDir work;
        const QString path = work.path("Config.sqlite");
        if (c.sql)
            RunSql(path, c.sql);
        EXPECT_EQ(ConfigMayShowBrowserTab(path), c.may) << c.name;
        // SQLite's default open creates a missing database, so the absence of the file is checked
        // after the call.
        if (!c.sql) {
            EXPECT_FALSE(QFileInfo::exists(path)) << "the look must not create the file";
        }
    }
}
