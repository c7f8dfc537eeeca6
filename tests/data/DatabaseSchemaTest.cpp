// The built databases of the program folder hold every table and column the
// console reads and writes: each statement the console runs must prepare on
// the shipped file, and the layout the upgrade would add is already there.
#include "DataTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using datatest::Db;
using datatest::RunDir;

namespace {

// Pairs one SQL text with the database it must prepare on. Both members point at string literals,
// which live for the whole program, so the arrays below can hold them without copies.
struct Statement {
    // Base name with no folder or extension; DbPath() adds both, so an entry marked "Config" is
    // tried on Config.sqlite in the program folder.
    const char* db;
    // Keep to one statement per entry: PrepareError() compiles the first statement of the text, so
    // anything after its semicolon would go unchecked. The ? parameters stay unbound, which
    // preparing allows.
    const char* sql;
};

// Kept without an ORDER BY so that it can stand as an entry of its own and also take the sort
// clauses of the BLF order test. It ends right after the table name, so an appended clause has to
// start with a space; without one, "BLF" and "ORDER" would run together into one word.
const char* const kBlfSelect =
    "SELECT ID, Label, Label2, Ext, MonitorAccountId, DialAccountId, PickupEnabled, SpyEnabled, DialEver, "
    "MonitorMode, ShowExt, ShowLabel, ShowLabel2, GridPosX, GridPosY, GridBLFPageID, DialMode, ForcedStatus FROM BLF";

// The entries are prepared and not run, so the DELETE and UPDATE texts leave the shipped rows
// alone. Preparing reports a missing table or column, a syntax error, or an INSERT whose value
// count differs from its column count; it can't report broken constraints or wrong values. SQLite
// ignores case in column names, so Id and ID are the same column. By default it also reads an
// unknown double-quoted name as a text literal, so in the translation queries it is the bare
// English beside the quoted one that proves the column exists.
const Statement kStatements[] = {
    // Settings, tabs and the configuration tables loaded at start.
    {"Config", "SELECT Name, Val FROM Settings"},
    {"Config", "SELECT Name, Val FROM Settings WHERE Name = 'DbVersion'"},
    {"Config", "SELECT Val FROM Settings WHERE Name = ?"},
    {"Config", "UPDATE Settings SET Val = ? WHERE Name = ?"},
    {"Config", "INSERT INTO Settings (Name, Val) VALUES (?, ?)"},
    {"Config", "SELECT ID, Name, Type, Enabled FROM Tab ORDER BY ID"},
    {"Config", "SELECT Name, Enabled FROM Tab WHERE Name = 'Browser'"},
    {"Config", "UPDATE Tab SET Enabled = ? WHERE Name='Recent';"},
    {"Config", "SELECT ID, Name, Enabled FROM BLFPages ORDER BY ID ASC"},
    {"Config", kBlfSelect},
    {"Config", "SELECT ID, Label, Label2, Ext, MonitorAccountId, DialAccountId, PickupEnabled, SpyEnabled, DialEver, "
               "MonitorMode, ShowExt, ShowLabel, ShowLabel2, GridPosX, GridPosY, GridBLFPageID, DialMode FROM BLF "
               "ORDER BY ID"},
    {"Config", "DELETE FROM BLF"},
    {"Config", "INSERT INTO BLF (Label, Label2, Ext, MonitorAccountId, DialAccountId, PickupEnabled, SpyEnabled, "
               "DialEver, MonitorMode, ShowExt, ShowLabel, ShowLabel2, GridPosX, GridPosY, GridBLFPageID, DialMode) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"},
    {"Config", "UPDATE BLF SET ForcedStatus = ? WHERE ID = ?"},
    {"Config", "UPDATE BLF SET GridPosX = ?, GridPosY = ? WHERE ID = ?"},
    {"Config", "SELECT Server, Port, Username, Password, Catalogs, Method, Filter FROM BLFSync"},
    {"Config", "DELETE FROM BLFSync"},
    {"Config", "INSERT INTO BLFSync (Method, Server, Port, Username, Password, Catalogs, Filter) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)"},
    {"Config", "SELECT Enabled, Server, Port, Username, Password, Catalogs FROM AsteriskAutoSync"},
    {"Config", "SELECT ID, Name, Ext, RegServer, Login, Password, Proxy, Accept, ServerSipPort, LocalSipPort, "
               "ProxySipPort, BindIP, MonitorSipPort, MonitorOnly, Domain, DistinctiveRing, RegisterName FROM Account "
               "ORDER BY ID"},
    {"Config", "DELETE FROM Account"},
    {"Config", "INSERT INTO Account (Ext, RegServer, Name, Login, Password, Domain, Proxy, Accept, ServerSipPort, "
               "LocalSipPort, ProxySipPort, BindIP, MonitorSipPort, MonitorOnly, DistinctiveRing, RegisterName) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"},
    {"Config", "SELECT Type, InputId, InputName, InputLevel, Outputid, OutputName, OutputLevel, EchoCancel, AGC, VAD, "
               "NoiseReduction, Enabled, HandleHook FROM Audio ORDER BY Type"},
    {"Config", "SELECT Type FROM Audio WHERE SelectedStart = 1 AND Enabled = 1"},
    {"Config", "UPDATE Audio SET SelectedStart = 0"},
    {"Config", "UPDATE Audio SET SelectedStart = 1 WHERE Type = ?"},
    {"Config", "UPDATE Audio SET InputLevel = ? WHERE Type = ?"},
    {"Config", "UPDATE Audio SET OutputLevel = ? WHERE Type = ?"},
    {"Config", "DELETE FROM Audio"},
    {"Config", "INSERT INTO Audio (Type, Enabled, InputId, InputName, InputLevel, Outputid, OutputName, OutputLevel, "
               "EchoCancel, AGC, NoiseReduction, VAD, HandleHook) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"},
    {"Config", "SELECT Id, Name, Bandwidth, Enabled FROM Codec ORDER BY Id ASC;"},
    {"Config", "DELETE FROM Codec"},
    {"Config", "INSERT INTO Codec (Name, Bandwidth, Enabled) VALUES (?, ?, ?)"},
    {"Config", "SELECT Username, Password FROM Users WHERE Username = ?"},
    {"Config", "SELECT PollingCheckNotes, SavedNote FROM Notes"},
    {"Config", "SELECT WritingTimeOut FROM Notes"},
    {"Config", "UPDATE Notes SET SavedNote = ?"},
    {"ConfigDefault", "SELECT Name, Val FROM Settings"},
    // Call log, archive, messages and operator status.
    {"Runtime", "SELECT ID, Direction, CallerID, PhoneNumber, StartTime, Duration, CallState, DestinationNumber, "
                "DestinationID, Notes FROM Recent"},
    {"Runtime", "SELECT ID, Direction, CallerID, PhoneNumber, StartTime, Duration, CallState, DestinationNumber, "
                "DestinationID, Notes FROM Recent WHERE ID = '1'"},
    {"Runtime", "SELECT Direction, CallerID, PhoneNumber, StartTime, Duration, CallState, DestinationNumber, Notes "
                "FROM Recent ORDER BY StartTime"},
    {"Runtime", "SELECT Notes FROM Recent WHERE ID = ?"},
    {"Runtime", "SELECT PhoneNumber, Notes FROM Recent WHERE ID = ?"},
    {"Runtime", "UPDATE Recent SET Notes = ? WHERE ID = ?"},
    {"Runtime", "UPDATE Recent SET Active = '0' WHERE Active <> '0'"},
    {"Runtime", "SELECT MAX (Id) FROM Recent"},
    {"Runtime", "INSERT INTO Offline SELECT * FROM Recent WHERE Id < ?"},
    {"Runtime", "DELETE FROM Recent WHERE Id < ?"},
    {"Runtime", "INSERT INTO Recent (Direction, PhoneNumber, CallerID, DestinationNumber, DestinationID, StartTime, "
                "Ext, Notes, Active) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"},
    {"Runtime", "INSERT INTO Recent (Direction, PhoneNumber, CallerID, CallState, DestinationNumber, DestinationID, "
                "StartTime, EndTime, Duration, Ext, Notes, Active) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"},
    {"Runtime", "SELECT StartTime, Notes FROM Recent WHERE Active = ? AND Ext = ?"},
    {"Runtime", "UPDATE Recent SET CallState = ?, EndTime = ?, Duration = ?, Notes = ? "
                "WHERE Active = ? AND Ext = ? AND StartTime = ?"},
    {"Runtime", "UPDATE Recent SET DestinationNumber = ?, DestinationID = ?, Notes = ? WHERE Active = ? AND Ext = ?"},
    {"Runtime", "SELECT Id FROM Recent WHERE Active = ? AND Ext = ?"},
    {"Runtime", "UPDATE Recent SET PhoneNumber = ?, CallerID = ? WHERE Active = ?"},
    {"Runtime", "SELECT * FROM MessageBox WHERE VALID = '1' ORDER BY Date DESC"},
    {"Runtime", "INSERT INTO MessageBox (Read, Number, Name, Date, File) VALUES (?, ?, ?, ?, ?)"},
    {"Runtime", "UPDATE MessageBox SET Read = '0' WHERE ID = '1'"},
    {"Runtime", "DELETE FROM MessageBox WHERE ID = '1'"},
    {"Runtime", "UPDATE OperatorStatus SET Status = ? WHERE OperatorID = ?"},
    // Translations.
    {"Language", "SELECT Val FROM Settings where Name = 'Language'"},
    {"Language", "SELECT Name, Val FROM Settings WHERE Name = ?"},
    {"Language", "SELECT * FROM Translate_Runtime"},
    {"Language", "SELECT Term, \"English\", English FROM Translate_Runtime"},
    {"Language", "SELECT Term, \"English\", English FROM Translate_Config"},
    // The local address book.
    {"AddressBook", "SELECT ID, Name, SecondName, Company, Department, PhoneNumber, Source FROM Contact"},
    {"AddressBook", "SELECT Company, Department, JobTitle, Notes, AdditionalLabel1, AdditionalNumber1, "
                    "AdditionalLabel2, AdditionalNumber2, AdditionalLabel3, AdditionalNumber3, AdditionalLabel4, "
                    "AdditionalNumber4, AdditionalLabel5, AdditionalNumber5 FROM Contact WHERE ID = ?"},
    {"AddressBook", "SELECT ID, Name, SecondName, Company, Department, JobTitle, PhoneNumber, Notes, "
                    "AdditionalLabel1, AdditionalNumber1, AdditionalLabel2, AdditionalNumber2, AdditionalLabel3, "
                    "AdditionalNumber3, AdditionalLabel4, AdditionalNumber4, AdditionalLabel5, AdditionalNumber5, "
                    "LastUpdate FROM Contact WHERE LastUpdate > ?"},
    {"AddressBook", "SELECT Name, SecondName, Company, PhoneNumber, Department, JobTitle, Notes, AdditionalNumber1, "
                    "AdditionalNumber2, AdditionalNumber3 FROM Contact WHERE ID=?;"},
    {"AddressBook", "SELECT PhoneNumber, Name, SecondName, Company, Department, JobTitle, Notes, AdditionalLabel1, "
                    "AdditionalNumber1, AdditionalLabel2, AdditionalNumber2, AdditionalLabel3, AdditionalNumber3, "
                    "AdditionalLabel4, AdditionalNumber4, AdditionalLabel5, AdditionalNumber5 FROM Contact"},
    {"AddressBook", "SELECT Name, SecondName, Company, PhoneNumber FROM Contact"},
    {"AddressBook", "SELECT COUNT(*) AS NUM FROM Contact"},
    {"AddressBook", "INSERT INTO Contact (Name, SecondName, PhoneNumber, Company, JobTitle, Department, Notes, "
                    "AdditionalLabel1, AdditionalNumber1, AdditionalLabel2, AdditionalNumber2, AdditionalLabel3, "
                    "AdditionalNumber3, AdditionalLabel4, AdditionalNumber4, AdditionalLabel5, AdditionalNumber5, "
                    "LastUpdate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, datetime('now','localtime'))"},
    {"AddressBook", "DELETE FROM Contact WHERE ID=?"},
    {"AddressBook", "DELETE FROM Contact"},
    {"AddressBook", "INSERT INTO Additional (IDContact, Label, Number) VALUES (?, ?, ?)"},
};

// Points at the copy in the program folder, not at the freshly built file that BuiltDatabase()
// gives. DbPath("Runtime") yields RunDir() followed by "/Runtime.sqlite". Existence is not checked
// here; that shows when a Db opens the path.
QString DbPath(const char* name)
{
    return RunDir() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".sqlite");
}

} // namespace

TEST(DatabaseSchema, EveryStatementOfTheConsolePreparesOnTheShippedFiles)
{
    // The texts are literals in this file, so a query changed in the console has to be changed in
    // kStatements too, or this loop goes on testing the old one.
    for (const Statement& s : kStatements) {
        // Opened read-only through the default argument. SQLite still prepares INSERT, UPDATE and
        // DELETE on such a connection, because it refuses a write only when the statement runs.
        // The connection closes at the end of each pass.
        Db db(DbPath(s.db));
        // A database that can't be opened ends the test at once, since no result on it would mean
        // anything. The check below is an EXPECT instead, so one run reports every statement that
        // fails.
        ASSERT_TRUE(db.IsOpen()) << DbPath(s.db).toStdString();
        // Success is an empty text, and Qt compares a null and an empty QString as equal. On a
        // mismatch the SQLite message is printed along with the database and the statement.
        EXPECT_EQ(db.PrepareError(QLatin1String(s.sql)), QString()) << s.db << ": " << s.sql;
    }
}

TEST(DatabaseSchema, EveryBlfOrderOfTheLoadPrepares)
{
    Db db(DbPath("Config"));
    // Multiplying by 1 makes SQLite sort text as numbers: extensions "100" and "20" come out as
    // 20, 100, where plain text order would put "100" first. Text that doesn't start with a number
    // counts as 0, so the second sort key, Ext itself, settles the order among such rows.
    for (const char* order : {" ORDER BY 1*Ext, Ext ASC", " ORDER BY Label ASC", " ORDER BY Label2 ASC",
                              " ORDER BY 1*ID, ID ASC", ""})
        EXPECT_EQ(db.PrepareError(QLatin1String(kBlfSelect) + QLatin1String(order)), QString()) << order;
}

// The start-up upgrade adds these columns to files of older versions; the
// shipped files have them, so each ALTER TABLE fails at the prepare step.
TEST(DatabaseSchema, ShippedFilesAlreadyHaveEveryColumnTheUpgradeAdds)
{
    // Only the table and column names decide the result. The types and defaults written here are
    // not compared with the shipped ones, so a column with a different DEFAULT would still pass.
    const Statement upgrades[] = {
        {"Config", "ALTER TABLE Audio ADD HandleHook BOOL"},
        {"Config", "ALTER TABLE Account ADD RegisterName TEXT"},
        {"Config", "ALTER TABLE Account ADD DistinctiveRing TEXT"},
        {"Config", "ALTER TABLE Account ADD Domain TEXT"},
        {"Config", "ALTER TABLE BLF ADD DialEver BOOL"},
        {"Config", "ALTER TABLE BLF ADD ForcedStatus INTEGER DEFAULT 0"},
        {"Config", "ALTER TABLE BLF ADD GridPosX INTEGER DEFAULT -1"},
        {"Config", "ALTER TABLE BLF ADD GridPosY INTEGER DEFAULT -1"},
        {"Config", "ALTER TABLE BLF ADD GridBLFPageID INTEGER DEFAULT -1"},
        {"Config", "ALTER TABLE BLF ADD DialMode INTEGER DEFAULT 1"},
        {"AddressBook", "ALTER TABLE Contact ADD AdditionalLabel5 TEXT"},
        {"AddressBook", "ALTER TABLE Contact ADD AdditionalNumber5 TEXT"},
    };
    for (const Statement& s : upgrades) {
        Db db(DbPath(s.db));
        // SQLite puts the column name after this text, as in "duplicate column name: HandleHook",
        // hence the prefix match. If the column were absent, the prepare would succeed and return
        // an empty text, which fails here; a missing table gives another message and fails as
        // well.
        EXPECT_TRUE(db.PrepareError(QLatin1String(s.sql)).startsWith(QLatin1String("duplicate column name")))
            << s.sql;
    }
}

TEST(DatabaseSchema, ColumnOrdersReadByPosition)
{
    Db runtime(DbPath("Runtime"));
    // Kept in a variable because it is also the yardstick for Offline. INSERT INTO Offline SELECT
    // * pairs columns by position, not by name: with PhoneNumber and CallerID swapped in one
    // table, the copy would still succeed and store each value under the wrong heading.
    const QStringList recent = runtime.Columns(QStringLiteral("Recent"));
    // The whole list is compared, so an added, missing or moved column fails, even one at the end.
    EXPECT_EQ(recent, (QStringList{"ID", "Direction", "PhoneNumber", "CallerID", "StartTime", "EndTime", "Duration",
                                   "CallState", "DestinationNumber", "DestinationID", "Ext", "Notes", "Active"}));
    // Whole Recent rows are copied into the archive.
    EXPECT_EQ(runtime.Columns(QStringLiteral("Offline")), recent);
    // SELECT * on MessageBox returns the values in this order, with VALID at index 6. The
    // console's INSERT names just the five middle columns, so ID and VALID must be filled in by
    // the table itself.
    EXPECT_EQ(runtime.Columns(QStringLiteral("MessageBox")),
              (QStringList{"ID", "Read", "Number", "Name", "Date", "File", "VALID"}));
    EXPECT_EQ(runtime.Columns(QStringLiteral("OperatorStatus")), (QStringList{"OperatorID", "Status"}));

    // The language list offers the columns from the third one on.
    Db language(DbPath("Language"));
    // Both translation tables must start with the same layout, so each gets the same checks.
    for (const QString& table : {QStringLiteral("Translate_Runtime"), QStringLiteral("Translate_Config")}) {
        const QStringList columns = language.Columns(table);
        // Has to come before the indexing below, because reading columns[2] from a shorter list
        // would be out of range. More than three columns is fine: further languages may follow
        // English.
        ASSERT_GE(columns.size(), 3) << table.toStdString();
        // The name of the first column is left open; just its place counts, as it keeps Term at
        // index 1.
        EXPECT_EQ(columns[1], QStringLiteral("Term"));
        // English must be the first language. A helper column put in at index 2 would be offered
        // as a language and push English to index 3.
        EXPECT_EQ(columns[2], QStringLiteral("English"));
    }
    EXPECT_EQ(language.Columns(QStringLiteral("Settings")), (QStringList{"Name", "Val"}));
}

TEST(DatabaseSchema, DatabasesAndSpareCopiesAreOwnerOnly)
{
    // Paths relative to the program folder: five installed files, then three spare copies. The
    // folder is not scanned, so a new database is covered only once it is added here.
    const QStringList files = {"Config.sqlite", "Runtime.sqlite", "Language.sqlite", "AddressBook.sqlite",
                               "ConfigDefault.sqlite", "restore/db/Config.sqlite", "restore/db/Runtime.sqlite",
                               "restore/db/Language.sqlite"};
    for (const QString& name : files) {
        const QFileInfo info(RunDir() + QLatin1Char('/') + name);
        // Needed before the mask test: a missing file has no permission bits to report and could
        // pass it.
        ASSERT_TRUE(info.isFile()) << name.toStdString();
        // The mask drops the owner's bits, so modes 0600 and 0400 both pass, while 0640 leaves
        // ReadGroup set and fails. This matters because Config has password columns in Account,
        // BLFSync and Users, which other local users must not be able to read.
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                        QFile::WriteOther | QFile::ExeOther),
                  QFile::Permissions()) << name.toStdString();
    }
}

TEST(DatabaseSchema, SpareCopiesHaveTheLayoutOfTheInstalledFiles)
{
    // Covers the databases that have a copy under restore/db.
    for (const char* name : {"Config", "Runtime", "Language"}) {
        Db installed(DbPath(name));
        Db spare(RunDir() + QStringLiteral("/restore/db/") + QLatin1String(name) + QStringLiteral(".sqlite"));
        ASSERT_TRUE(spare.IsOpen()) << name;
        // Guards the comparison below, since two empty schemas would count as equal.
        EXPECT_FALSE(spare.Schema().isEmpty()) << name;
        // Compares the SQL text of the tables, so a different default fails just as a missing
        // column does, and so does a column added by ALTER TABLE to one side only. Rows are left
        // out, as the console changes them in the installed file while it runs. Schema() sorts by
        // table name, so the order in which the tables were created makes no difference.
        EXPECT_EQ(spare.Schema(), installed.Schema()) << name;
    }
}
