// Database start-up: upgrade, check and restore, exit path, open calls,
// archive cut-off and compaction.
#include "SettingsTestDb.h"
#include "LogCapture.h"

#include "foundation/AppSettings.h"
#include "foundation/DatabaseInit.h"
#include "foundation/OperatorNotice.h"
#include "foundation/ProcessRules.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>

#include <string>
#include <vector>

namespace {

// Id grows with each call, so a higher Id means a newer call; the archive tests depend on this
// order.
const char* kRecentColumns = "(Id INTEGER PRIMARY KEY AUTOINCREMENT, PhoneNumber TEXT, Notes TEXT, Active TEXT)";

// Builds small databases by hand in a temporary folder, so each test knows every row and column
// that the start-up code finds.
class DatabaseStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppSettings = BuiltInSettings();
        // A global that outlives the test. Zero makes sure that a later 100 or 200 was really set
        // by InitializeDb.
        MaxLastCall = 0;
        // The sink gets the caption first, while Box stores the text first; the order is swapped
        // here on purpose.
        SetOperatorNoticeSink([this](const QString& caption, const QString& text) { boxes.push_back({text, caption}); });
        SetProcessExitHook([this](int code) { exitCodes.push_back(code); });
    }
    void TearDown() override
    {
        // The hooks hold a pointer to this fixture and must not outlive it.
        SetOperatorNoticeSink({});
        SetProcessExitHook({});
    }
    // A complete program folder of an older version.
    void MakeDatabases()
    {
        // DbVersion '0' makes the file older than the current layout, and BLF, Account and Audio
        // lack the columns that the upgrade adds. The BLF row is there to show which values
        // existing rows receive. The files must not exist yet, or CREATE TABLE fails.
        RunSql(work.path("Config.sqlite"),
               "CREATE TABLE Settings (Name TEXT, Val TEXT);"
               "INSERT INTO Settings VALUES ('DbVersion', '0'), ('MaxLastCall', '200'), ('Theme', 'Mine');"
               "CREATE TABLE BLF (ID INTEGER PRIMARY KEY, Label TEXT, Ext TEXT);"
               "INSERT INTO BLF (Label, Ext) VALUES ('Anna', '201');"
               "CREATE TABLE Account (ID INTEGER PRIMARY KEY, Name TEXT);"
               "CREATE TABLE Audio (Type INTEGER);");
        RunSql(work.path("Runtime.sqlite"), std::string("CREATE TABLE Recent ") + kRecentColumns + ";"
                                                "CREATE TABLE Offline (Id INTEGER, PhoneNumber TEXT, Notes TEXT, Active TEXT);");
        RunSql(work.path("Language.sqlite"),
               "CREATE TABLE Settings (Name TEXT, Val TEXT); CREATE TABLE Translate_Runtime (Term TEXT, Val TEXT);");
        // The defaults cover three cases: ShowLogo is missing in Config.sqlite, Theme is there
        // with another value, and Odd holds an apostrophe that must survive being copied.
        RunSql(work.path("ConfigDefault.sqlite"),
               "CREATE TABLE Settings (Name TEXT, Val TEXT);"
               "INSERT INTO Settings VALUES ('ShowLogo', '1'), ('Theme', 'Default'), ('Odd', 'it''s'), ('DbVersion', '0');");
        RunSql(work.path("AddressBook.sqlite"),
               "CREATE TABLE Contact (ID INTEGER PRIMARY KEY, Name TEXT, SecondName TEXT, Company TEXT, PhoneNumber TEXT);");
    }
    void AddRecentRows(int count)
    {
        // The query below starts from the row 1 whatever the limit is, so a count of 0 would still
        // insert one call.
        if (count == 0)
            return;
        // One statement produces the numbers 1 to count; for 3 it adds Ids 1, 2 and 3 with the
        // numbers n1, n2 and n3, all closed.
        RunSql(work.path("Runtime.sqlite"), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                                + std::to_string(count)
                                                + ") INSERT INTO Recent (Id, PhoneNumber, Active) SELECT i, 'n' || i, '0' FROM n;");
    }
    int Count(const char* db, const std::string& sql) { return QueryInt(work.path(db), sql); }

    struct Box {
        QString text;
        QString caption;
    };
    TempWorkDir work;
    std::vector<Box> boxes;
    std::vector<int> exitCodes;
};

TEST_F(DatabaseStart, MissingRuntimeIsRestoredFromTheSpareCopyWithOneBox)
{
    MakeDatabases();
    QDir().mkpath(work.path("restore/db"));
    // Moving the file does two things at once: the original is missing and the spare copy exists.
    ASSERT_TRUE(QFile::rename(work.path("Runtime.sqlite"), work.path("restore/db/Runtime.sqlite")));
    // The upgrade checks the files first: the copy is in place before it runs.
    EXPECT_TRUE(UpgradeDb(true));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(InitializeDb());
    // Still one box: InitializeDb checks the files again but finds the restored copy in order.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error occurred loading the runtime db.\nA new runtime db was created.");
    EXPECT_EQ(boxes[0].caption, "Error load runtime db");
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_EQ(Count("Runtime.sqlite", "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Recent'"), 1);
    // The restored file holds phone numbers and notes of calls, so neither the group nor others
    // may read it.
    EXPECT_EQ(QFile::permissions(work.path("Runtime.sqlite")) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST_F(DatabaseStart, MissingDatabaseWithoutCopyEndsTheProgram)
{
    const struct {
        const char* file;
        const char* text;
        const char* caption;
    } cases[] = {
        {"Config.sqlite", "Error occurred loading the configuration db.\nPlease reinstall the application.",
         "Error load configuration db"},
        {"Runtime.sqlite", "Error occurred loading the runtime db.\nPlease reinstall the application.", "Error load runtime db"},
        {"Language.sqlite", "Error occurred loading the language db.\nPlease reinstall the application.",
         "Error load language db"},
    };
    // Each round starts from a full set with one file taken away. There is no restore folder in
    // this test, so nothing can stand in for it.
    for (const auto& c : cases) {
        MakeDatabases();
        boxes.clear();
        exitCodes.clear();
        ASSERT_TRUE(QFile::remove(work.path(c.file)));
        EXPECT_FALSE(InitializeDb()) << c.file;
        ASSERT_EQ(boxes.size(), 1u) << c.file;
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].caption, c.caption);
        EXPECT_EQ(exitCodes, std::vector<int>{1});
        // SQLite creates a missing file when it opens one by default. An empty file left here
        // would hide at the next start that the database is missing.
        EXPECT_FALSE(QFile::exists(work.path(c.file)));
        // The set must be gone before MakeDatabases creates the same tables again.
        for (const char* f : {"Config.sqlite", "Runtime.sqlite", "Language.sqlite", "AddressBook.sqlite", "ConfigDefault.sqlite"})
            QFile::remove(work.path(f));
    }
}

TEST_F(DatabaseStart, UpgradeMergesMissingSettingsAndColumnsOnceAndIsQuietTheSecondTime)
{
    MakeDatabases();
    EXPECT_TRUE(UpgradeDb(true));
    const QString config = work.path("Config.sqlite");
    EXPECT_EQ(QueryText(config, "SELECT Val FROM Settings WHERE Name = 'ShowLogo'"), "1");
    // A setting that the user already has wins over the default of the same name.
    EXPECT_EQ(QueryText(config, "SELECT Val FROM Settings WHERE Name = 'Theme'"), "Mine");
    EXPECT_EQ(QueryText(config, "SELECT Val FROM Settings WHERE Name = 'Odd'"), "it's");
    // DbVersion is the exception to that rule: the row exists with '0' and has to be raised, or
    // the file would count as old at every start.
    EXPECT_EQ(QueryText(config, "SELECT Val FROM Settings WHERE Name = 'DbVersion'"),
              std::to_string(CurrentDbLayoutVersion()));
    // In SQLite, joining with NULL gives NULL, so this one comparison also fails if any of the
    // four new columns was left without a value in the old row.
    EXPECT_EQ(QueryText(config, "SELECT DialMode || ':' || ForcedStatus || ':' || GridPosX || ':' || GridBLFPageID FROM BLF"),
              "1:0:-1:-1");
    EXPECT_EQ(QueryText(config, "SELECT COUNT(*) FROM pragma_table_info('Account') WHERE name IN ('RegisterName', "
                                "'DistinctiveRing', 'Domain')"),
              "3");
    EXPECT_EQ(QueryText(config, "SELECT COUNT(*) FROM pragma_table_info('Audio') WHERE name = 'HandleHook'"), "1");
    // The pattern matches the fifth column of each of the two Additional series, so 2 means that
    // both were added up to their end.
    EXPECT_EQ(QueryText(work.path("AddressBook.sqlite"),
                        "SELECT COUNT(*) FROM pragma_table_info('Contact') WHERE name LIKE 'Additional%5'"),
              "2");

    const int rows = Count("Config.sqlite", "SELECT COUNT(*) FROM Settings");
    // Capturing starts after the first run, so just the second one has to be silent.
    LogCapture log;
    EXPECT_TRUE(UpgradeDb(true));
    EXPECT_EQ(Count("Config.sqlite", "SELECT COUNT(*) FROM Settings"), rows);
    // The message reads the first log entry, which is allowed because the framework evaluates it
    // just when the assertion fails, and then the list is not empty.
    EXPECT_TRUE(log.entries().empty()) << log.entries().front().first.toStdString() << ": "
                                       << log.entries().front().second.toStdString();
}

TEST_F(DatabaseStart, UnforcedUpgradeOfACurrentFileOnlyTouchesTheAddressBook)
{
    MakeDatabases();
    // Makes the configuration look up to date while it still lacks the ShowLogo setting; the
    // missing row shows later that the merge was skipped.
    RunSql(work.path("Config.sqlite"), "UPDATE Settings SET Val = '" + std::to_string(CurrentDbLayoutVersion()) +
                                           "' WHERE Name = 'DbVersion';");
    EXPECT_TRUE(UpgradeDb(false));
    // QueryText gives this marker when the query finds no row.
    EXPECT_EQ(QueryText(work.path("Config.sqlite"), "SELECT Val FROM Settings WHERE Name = 'ShowLogo'"), "<none>");
    // The address book is a file of its own and gets its columns even when DbVersion is current.
    EXPECT_EQ(QueryText(work.path("AddressBook.sqlite"),
                        "SELECT COUNT(*) FROM pragma_table_info('Contact') WHERE name = 'AdditionalLabel5'"),
              "1");
}

TEST_F(DatabaseStart, LegacyContactsAreMovedOnce)
{
    MakeDatabases();
    // Three old contacts for three rules: an apostrophe with a number of 24 digits and a NULL
    // name, a contact without a number, and a plain one.
    RunSql(work.path("Runtime.sqlite"),
           "CREATE TABLE Contact (Name TEXT, SecondName TEXT, Company TEXT, PhoneNumber TEXT);"
           "INSERT INTO Contact VALUES ('O''Brien', NULL, 'Acme', '123456789012345678901234'),"
           " ('NoNumber', 'x', 'y', NULL), ('Bea', 'B', NULL, '555');");
    UpgradeDb(true);
    // The second run must find nothing to move; if the old table were still there, the contacts
    // would be doubled.
    UpgradeDb(true);
    const QString book = work.path("AddressBook.sqlite");
    // Two of three: the contact without a number is left out.
    EXPECT_EQ(QueryInt(book, "SELECT COUNT(*) FROM Contact"), 2);
    // The 24 digits are cut to the first 20.
    EXPECT_EQ(QueryText(book, "SELECT PhoneNumber FROM Contact WHERE Name = 'O''Brien'"), "12345678901234567890");
    EXPECT_EQ(QueryText(book, "SELECT SecondName FROM Contact WHERE Name = 'O''Brien'"), "");
    EXPECT_EQ(QueryText(work.path("Runtime.sqlite"), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Contact'"), "0");
}

TEST_F(DatabaseStart, ArchiveKeepsTheNewestCallsAndClosesOpenRows)
{
    // The cut-off lies at the newest Id minus the limit, and that row is still kept. With 250
    // calls and a limit of 200, Ids 50 to 250 stay, which is 201 rows, and 49 move to Offline.
    // With a limit of 100, 149 move. With 150 calls the cut-off falls below the first Id and
    // nothing moves.
    const struct {
        int rows;
        const char* maxLastCall; // nullptr: NULL value
        int offline;
        int firstKept;
    } cases[] = {
        {250, "200", 49, 50},
        {150, "200", 0, 1},
        {0, "200", 0, 0},
        {250, nullptr, 49, 50}, // null: 200
        {250, "0", 49, 50},     // unusable: 200
        {250, "100", 149, 150},
    };
    for (const auto& c : cases) {
        for (const char* f : {"Config.sqlite", "Runtime.sqlite", "Language.sqlite", "AddressBook.sqlite", "ConfigDefault.sqlite"})
            QFile::remove(work.path(f));
        MakeDatabases();
        AddRecentRows(c.rows);
        // The value is put in quotes unless it is NULL, so that the database really holds NULL and
        // not a text.
        RunSql(work.path("Config.sqlite"), std::string("UPDATE Settings SET Val = ") +
                                               (c.maxLastCall ? std::string("'") + c.maxLastCall + "'" : "NULL") +
                                               " WHERE Name = 'MaxLastCall';");
        // The newest call is the open one, since it is never archived here and can be checked in
        // Recent afterwards.
        if (c.rows > 0)
            RunSql(work.path("Runtime.sqlite"), "UPDATE Recent SET Active = '123' WHERE Id = " + std::to_string(c.rows) + ";");
        EXPECT_TRUE(InitializeDb());
        EXPECT_EQ(Count("Runtime.sqlite", "SELECT COUNT(*) FROM Offline"), c.offline) << c.rows;
        EXPECT_EQ(Count("Runtime.sqlite", "SELECT COUNT(*) FROM Recent"), c.rows - c.offline) << c.rows;
        // Without rows MIN(Id) is NULL, so there is nothing to compare.
        if (c.rows > 0) {
            EXPECT_EQ(Count("Runtime.sqlite", "SELECT MIN(Id) FROM Recent"), c.firstKept);
            EXPECT_EQ(Count("Runtime.sqlite", "SELECT COUNT(*) FROM Recent WHERE Active <> '0'"), 0);
        }
    }
    // Left over from the last case, whose usable value of 100 must replace the 200 used for the
    // cases before it.
    EXPECT_EQ(MaxLastCall, 100);
}

TEST_F(DatabaseStart, MissingMaxLastCallRowIsLoggedAndFailedCopyDeletesNothing)
{
    MakeDatabases();
    AddRecentRows(250);
    RunSql(work.path("Config.sqlite"), "DELETE FROM Settings WHERE Name = 'MaxLastCall';");
    // The archive table no longer fits the rows to be copied, so the insert fails. The calls may
    // be deleted just after a successful copy, or they would be lost.
    RunSql(work.path("Runtime.sqlite"), "DROP TABLE Offline; CREATE TABLE Offline (OnlyOne TEXT);");
    LogCapture log;
    EXPECT_TRUE(InitializeDb());
    EXPECT_EQ(MaxLastCall, 200);
    // All 250 are still there, although 49 of them are beyond the default limit of 200.
    EXPECT_EQ(Count("Runtime.sqlite", "SELECT COUNT(*) FROM Recent"), 250);
    bool noRow = false, noCopy = false;
    for (const auto& e : log.entries()) {
        noRow = noRow || (e.first == "InitializeDb" && e.second == "MaxLastCall setted to default: db problem");
        noCopy = noCopy || (e.first == "InitializeDb" && e.second == "Insert Offline call not completed");
    }
    EXPECT_TRUE(noRow);
    EXPECT_TRUE(noCopy);
}

} // namespace

// Every database file of the program folder is compacted at start: the pages
// freed by deleted rows are given back, in each file.
TEST_F(DatabaseStart, EveryDatabaseFileIsCompactedAtStart)
{
    MakeDatabases();
    // The address book is found through these settings and not by a fixed name, so they must point
    // to the file in the test folder.
    AppSettings.Contact_dbType = DbTypeLocal;
    AppSettings.Contact_dbServer = work.path("AddressBook.sqlite");
    // Each row holds 200 random bytes as 400 hex characters, so 2000 rows take about 800000 bytes,
    // or some 195 pages of 4096 bytes. DELETE puts these pages on the free list and does not
    // shrink the file.
    const std::string filler = "CREATE TABLE Filler (Text TEXT);"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                               " INSERT INTO Filler SELECT hex(randomblob(200)) FROM n;"
                               "DELETE FROM Filler;";
    const char* files[] = {"Config.sqlite", "Runtime.sqlite", "Language.sqlite", "AddressBook.sqlite"};
    for (const char* f : files) {
        RunSql(work.path(f), filler);
        // Makes sure that there is something to give back; otherwise the check for 0 at the end
        // would prove nothing.
        ASSERT_GT(Count(f, "PRAGMA freelist_count"), 100) << f;
    }
    EXPECT_TRUE(InitializeDb());
    for (const char* f : files)
        EXPECT_EQ(Count(f, "PRAGMA freelist_count"), 0) << f;
}
