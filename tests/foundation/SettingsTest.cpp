// The settings load: reading rules, clamps, derived fields and secrets.
#include "SettingsTestDb.h"
#include "LogCapture.h"

#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/LoadSettings.h"
#include "foundation/OperatorStatus.h"

#include <QFile>

#include <climits>
#include <functional>

namespace {

// Checks the settings load through a small Settings table in a temporary working folder. SetUp
// restores the globals and creates the empty table, Set adds rows, and Load reads them into the
// global AppSettings, where the tests look at the result. The globals outlive a load, so tests
// that load more than once put them back to built-in values in between. A separate test at the end
// compares the known setting names with the seed script in the source tree.
class SettingsLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The globals keep what an earlier test in the same process loaded, so each test starts by
        // replacing them.
        AppSettings = BuiltInSettings();
        operatorStatus = 0;
        config = work.path("Config.sqlite");
        RunSql(config, "CREATE TABLE Settings (Name TEXT, Val TEXT);");
    }
    void Set(const std::string& name, const std::string& value)
    {
        // Name and value are pasted into the SQL, so neither may contain a single quote; the
        // secrets test binds its quoted password instead.
        RunSql(config, "INSERT INTO Settings VALUES ('" + name + "', '" + value + "');");
    }
    void Load() { LoadSettings(config); }

    // Also the working directory while a test runs, restored when the fixture is destroyed.
    TempWorkDir work;
    QString config;
};

TEST_F(SettingsLoad, EmptyTableKeepsEveryBuiltInValue)
{
    const AppSettingsRecord builtIn = BuiltInSettings();
    Load();
    // 0 lies outside the 2 to 16 that stored values are held to, so the clamp must not touch a
    // setting without a row.
    EXPECT_EQ(AppSettings.MaxLineButton, 0);
    EXPECT_EQ(AppSettings.BLFRingAlertDelay, 10);
    // In milliseconds, while a stored value counts seconds; the built-in value must not be
    // multiplied again.
    EXPECT_EQ(AppSettings.QueuePollingTime, 10000);
    EXPECT_EQ(AppSettings.STUNPort, 3478);
    EXPECT_EQ(AppSettings.RTPPortMin, -1);
    EXPECT_EQ(AppSettings.MaxContacts, 40000);
    EXPECT_TRUE(AppSettings.SyncContactListOnDialDigit);
    EXPECT_TRUE(AppSettings.RingbackEnabled);
    EXPECT_EQ(AppSettings.sipKeepAliveEnabled, 1);
    EXPECT_EQ(AppSettings.Contact_dbServer, builtIn.Contact_dbServer);
    EXPECT_TRUE(AppSettings.Contact_dbServer.endsWith("/AddressBook.sqlite"));
    EXPECT_EQ(AppSettings.userAgent, "qvm-" + ProductVersionText());
    EXPECT_EQ(AppSettings.presenceUserAgent, "qvm-sa-" + ProductVersionText());
    EXPECT_EQ(operatorStatus, 0);
}

// One stored row, the condition that must hold after loading it, and the rule it shows for the
// failure message.
struct RuleCase {
    const char* key;
    const char* value;
    std::function<bool()> check;
    const char* what;
};

TEST_F(SettingsLoad, ReadingRulesAndClamps)
{
    // A reference, not a copy: the conditions capture it and so see the values of the latest load.
    const AppSettingsRecord& s = AppSettings;
    // The labels name the reading rules. "set=1" can only switch a flag on, while "=1" writes the
    // flag either way, so "2" clears RingbackEnabled, which is on by default. "=1" compares the
    // text, so "01" does not count, whereas "nz" takes a number other than 0, so "7" does. Numbers
    // are read first and limited afterwards: "abc" reads as 0 and is then raised to 2 for
    // MaxLineButton. PickupPrefix keeps the first 15 of its 20 characters.
    const RuleCase cases[] = {
        {"MaxLineButton", "1", [&] { return s.MaxLineButton == 2; }, "raised to 2"},
        {"MaxLineButton", "40", [&] { return s.MaxLineButton == 16; }, "lowered to 16"},
        {"MaxLineButton", "abc", [&] { return s.MaxLineButton == 2; }, "no digits read 0, raised to 2"},
        {"MaxLineButton", "  7xyz", [&] { return s.MaxLineButton == 7; }, "leading blanks, digits up to the first other"},
        {"MaxContacts", "99999", [&] { return s.MaxContacts == 40000; }, "capped at 40000"},
        {"USBDevicePollingTime", "10", [&] { return s.USBDevicePollingTime == 50; }, "at least 50"},
        {"QueuePollingTime", "7", [&] { return s.QueuePollingTime == 7000; }, "seconds times 1000"},
        {"SIPKeepAliveTimer", "0", [&] { return s.SIPKeepAliveTimer == 0 && s.sipKeepAliveEnabled == 0; }, "0 turns keep-alive off"},
        {"SIPKeepAliveTimer", "-5", [&] { return s.SIPKeepAliveTimer == -5 && s.sipKeepAliveEnabled == 0; }, "negative turns keep-alive off"},
        {"SIPKeepAliveTimer", "30", [&] { return s.SIPKeepAliveTimer == 30 && s.sipKeepAliveEnabled == 1; }, "positive keeps it on"},
        {"KR_TCP_Manager", "0", [&] { return !s.KR_TCP_Manager; }, "set=1 leaves the flag"},
        {"KR_TCP_Manager", "1", [&] { return s.KR_TCP_Manager; }, "set=1 sets it"},
        {"LocalHoldEnabled", "01", [&] { return !s.LocalHoldEnabled; }, "=1 is exact"},
        {"LocalHoldEnabled", "1", [&] { return s.LocalHoldEnabled; }, "=1"},
        {"RingbackEnabled", "2", [&] { return !s.RingbackEnabled; }, "=1 clears on any other value"},
        {"BusyToneEnabled", "0", [&] { return !s.BusyToneEnabled; }, "nz"},
        {"FailoverModeSIPAccounts", "7", [&] { return s.FailoverModeSIPAccounts; }, "nz"},
        {"DialDigitOnly", "2", [&] { return s.DialDigitOnly == 0; }, "int =1"},
        {"DialDigitOnly", "1", [&] { return s.DialDigitOnly == 1; }, "int =1"},
        {"Contact_dbType", "SQLServer", [&] { return s.Contact_dbType == DbTypeLocal; }, "case-sensitive"},
        {"Contact_dbType", "sqlserver", [&] { return s.Contact_dbType == DbTypeSqlServer; }, "sqlserver"},
        {"Contact_dbType", "ldap", [&] { return s.Contact_dbType == DbTypeLdap; }, "ldap"},
        {"OpStatus_dbType", "ldap", [&] { return s.OpStatus_dbType == DbTypeLocal; }, "no ldap for the status"},
        {"OpStatus_dbType", "mysql", [&] { return s.OpStatus_dbType == DbTypeMySql; }, "mysql"},
        {"DND_Status", "2", [&] { return s.DND_Status == 0; }, "2 reads 0"},
        {"DND_Status", "1", [&] { return s.DND_Status == 1; }, "1 stays"},
        {"PickupPrefix", "12345678901234567890", [&] { return s.PickupPrefix == "123456789012345"; }, "text 15"},
        {"KR_ServerAddr", "manager.example", [&] { return s.KR_ServerAddr == QByteArray("manager.example"); }, "ANSI text"},
        {"BLFSortBy", "-3", [&] { return s.BLFSortBy == -3; }, "sign"},
        {"STUNPort", "99999999999", [&] { return s.STUNPort == INT_MAX; }, "saturates"},
        {"FWDRemoteDeActivationCode", "#21#",
         [&] { return s.FWDRemoteDeActivationCode == "#21#" && s.VMRemoteDeActivationCode.isEmpty()
                      && s.fwdActivationCode.isEmpty() && s.vmActivationCode.isEmpty(); },
         "fills only its own code"},
    };
    for (const RuleCase& c : cases) {
        // Resets the record and the table, so a value or row left by an earlier case cannot
        // satisfy a later check.
        AppSettings = BuiltInSettings();
        RunSql(config, "DELETE FROM Settings;");
        Set(c.key, c.value);
        Load();
        EXPECT_TRUE(c.check()) << c.key << " = '" << c.value << "': " << c.what;
    }
}

TEST_F(SettingsLoad, TextsKeepTheirFieldSize)
{
    const std::string longText(600, 'x');
    Set("PlayMessage", longText);
    Set("BrowserURL", longText);
    Set("Theme", longText);
    Load();
    EXPECT_EQ(AppSettings.PlayMessage.size(), 600);
    EXPECT_EQ(AppSettings.BrowserURL.size(), 600);
    // Theme is cut from 600 to 254 units, while the other two texts keep their full length.
    EXPECT_EQ(AppSettings.Theme.size(), 254);
}

TEST_F(SettingsLoad, ShowPhoneOffHidesNotesAndQueue)
{
    // Both rows ask for the panes to be shown, so the zeros below come from ShowPhone being 0.
    Set("ShowNotes", "1");
    Set("ShowRemoteQueue", "1");
    Set("ShowPhone", "0");
    Load();
    EXPECT_EQ(AppSettings.ShowNotes, 0);
    EXPECT_EQ(AppSettings.ShowRemoteQueue, 0);
}

TEST_F(SettingsLoad, AddressBookPathTakenOnlyWhenNotLocal)
{
    const QString builtIn = AppSettings.Contact_dbServer;
    // Only the whole words count as local: "Local.sqlite" begins like one but is taken as a path.
    const struct {
        const char* value;
        bool taken;
    } cases[] = {{"localhost", false}, {"local", false}, {"", false}, {"Local.sqlite", true}, {"/data/ab.sqlite", true}};
    for (const auto& c : cases) {
        AppSettings = BuiltInSettings();
        RunSql(config, "DELETE FROM Settings;");
        Set("Contact_dbServer", c.value);
        Load();
        EXPECT_EQ(AppSettings.Contact_dbServer, c.taken ? QString(c.value) : builtIn) << c.value;
        // The separate path global must follow the setting in every case, also when the row was
        // ignored.
        EXPECT_EQ(addressBookPath, AppSettings.Contact_dbServer);
    }
}

TEST_F(SettingsLoad, SqlServerSourceGetsConnectionStringWithoutCredentials)
{
    Set("Contact_dbType", "sqlserver");
    Set("Contact_dbServer", "db01");
    Set("Contact_dbCatalog", "Phones");
    // User name and password are stored so that the exact comparison below shows they stay out of
    // the connection string.
    Set("Contact_dbUsername", "sa");
    Set("Contact_dbPassword", "pw");
    Load();
    EXPECT_EQ(AppSettings.contactConnectionString,
              "Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=Phones;Data Source=db01;");

    // Clears the string built by the first load; otherwise it could be mistaken for a result of
    // the second.
    AppSettings = BuiltInSettings();
    // Changes the type alone: server and catalog stay filled in, yet a MySQL source gets no
    // connection string.
    RunSql(config, "UPDATE Settings SET Val = 'mysql' WHERE Name = 'Contact_dbType';");
    Load();
    EXPECT_TRUE(AppSettings.contactConnectionString.isEmpty());
}

TEST_F(SettingsLoad, AppNameMakesTheUserAgents)
{
    Set("AppName", "Desk");
    Load();
    // The stored name takes the place of the default "qvm" in both agents.
    EXPECT_EQ(AppSettings.userAgent, "Desk-" + ProductVersionText());
    EXPECT_EQ(AppSettings.presenceUserAgent, "Desk-sa-" + ProductVersionText());
}

TEST_F(SettingsLoad, AnsweringMachineOnStartMakesTheOperatorNotAvailable)
{
    Set("AM_OnStart", "1");
    Load();
    EXPECT_EQ(operatorStatus, 1);

    AppSettings = BuiltInSettings();
    // Not part of AppSettings, so resetting the record leaves it at 1 from the first load.
    operatorStatus = 0;
    RunSql(config, "UPDATE Settings SET Val = '0' WHERE Name = 'AM_OnStart';");
    Load();
    EXPECT_EQ(operatorStatus, 0);
}

TEST_F(SettingsLoad, LaterRowWinsUnknownAndNullNamesIgnored)
{
    // The table has no unique constraint, so a name can occur twice; the row read last decides,
    // here 3.
    Set("BLFSortBy", "1");
    Set("BLFSortBy", "3");
    Set("NoSuchKey", "9");
    // A NULL name makes the row count for nothing, while a NULL value under a known name reads as
    // an empty text.
    RunSql(config, "INSERT INTO Settings VALUES (NULL, '5'); INSERT INTO Settings VALUES ('Theme', NULL);");
    Load();
    EXPECT_EQ(AppSettings.BLFSortBy, 3);
    EXPECT_EQ(AppSettings.Theme, QString());
}

TEST_F(SettingsLoad, SecretsAreReadScrambledOrLegacyClearAndNeverLogged)
{
    const QString stored = SecretToStored("s3cr'et");
    EXPECT_NE(stored, "s3cr'et");
    EXPECT_EQ(SecretFromStored(stored), "s3cr'et");
    // The second secret holds a letter beyond ASCII and a character of two UTF-16 units; both must
    // survive the round trip.
    for (const QString& secret : {QStringLiteral("Zed"), QStringLiteral("p\u00e4ss \U0001F511")})
        EXPECT_EQ(SecretFromStored(SecretToStored(secret)), secret);
    EXPECT_EQ(SecretFromStored(SecretToStored(QString())), QString());

    // Bound as a parameter, as the configuration pages store it.
    CSQLiteDB db;
    ASSERT_TRUE(db.open(config));
    db.execute("INSERT INTO Settings VALUES ('AP_Password', ?)", {stored});
    db.close();
    // Stored without scrambling, next to a scrambled secret, so one load has to handle both forms.
    Set("Contact_dbPassword", "legacy-clear");

    // Installed after the rows are written, so it records the load alone.
    LogCapture log;
    Load();
    EXPECT_EQ(AppSettings.AP_Password, "s3cr'et");
    EXPECT_EQ(AppSettings.Contact_dbPassword, "legacy-clear");
    for (const auto& e : log.entries()) {
        EXPECT_FALSE(e.second.contains("s3cr'et"));
        EXPECT_FALSE(e.second.contains("legacy-clear"));
    }
}

TEST_F(SettingsLoad, MissingTableKeepsBuiltInsAndLogsThePrepare)
{
    RunSql(config, "DROP TABLE Settings;");
    LogCapture log;
    Load();
    EXPECT_EQ(AppSettings.MaxLineButton, 0);
    // A built-in value other than 0: a record that was merely zeroed would pass the line above but
    // not this one.
    EXPECT_EQ(AppSettings.BLFCompact_Y, 1);
    bool logged = false;
    // Looks for this one entry and allows others beside it.
    for (const auto& e : log.entries())
        logged = logged || (e.first == "prepare" && e.second == "SQL error prepare: SELECT Name, Val FROM Settings");
    EXPECT_TRUE(logged);
}

TEST(SettingsKeys, EveryKeyIsSeededInTheDefaultSettingsRows)
{
    QFile f(QStringLiteral(QV_SOURCE_DIR "/resources/db/Config/20-settings.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString seed = QString::fromUtf8(f.readAll());
    // Matches the key with its opening bracket, both quotes and the comma, so a longer key
    // containing it does not count. The seed rows must therefore keep exactly this spacing.
    for (const QString& key : SettingKeyNames())
        EXPECT_TRUE(seed.contains("('" + key + "',")) << key.toStdString();
}

} // namespace
