// The start-up steps of this subsystem on a copy of the built program folder:
// upgrade, check, settings, tables and translations load without a logged
// failure, and a second start changes nothing.
#include "SettingsTestDb.h"
#include "LogCapture.h"

#include "foundation/AppSettings.h"
#include "foundation/ConfigTables.h"
#include "foundation/DatabaseInit.h"
#include "foundation/LoadSettings.h"
#include "foundation/ProcessRules.h"
#include "foundation/SIPAccount.h"
#include "foundation/TranslatedTexts.h"
#include "platform/MessageBox.h"

#include <QFile>
#include <QDir>

namespace {

// Copies the built databases into a temporary working folder and runs the start-up sequence there
// twice, leaving the build's own files alone. Each round upgrades, checks, loads the settings and
// then the language, with its own log capture around it. The results land in process-wide globals,
// which are read after the second round. Hooks count message boxes and turn a program exit into a
// test failure.
void CopyDatabases(const QString& from, const QString& to)
{
    // QFile::copy does not create folders, so the nested target must exist first.
    QDir().mkpath(to + "/restore/db");
    for (const char* name : {"Config.sqlite", "Runtime.sqlite", "Language.sqlite", "ConfigDefault.sqlite",
                             "AddressBook.sqlite", "restore/db/Config.sqlite", "restore/db/Runtime.sqlite",
                             "restore/db/Language.sqlite"})
        ASSERT_TRUE(QFile::copy(from + "/" + name, to + "/" + name)) << name;
}

std::string Describe(const std::vector<LogCapture::Entry>& entries)
{
    std::string s;
    for (const auto& e : entries)
        s += e.first.toStdString() + ": " + e.second.toStdString() + "\n";
    return s;
}

TEST(SettingsProgramFolder, StartUpLoadsEverythingWithoutALoggedFailure)
{
    TempWorkDir work;
    CopyDatabases(QStringLiteral(QV_TEST_RUN_DIR), work.root());
    AppSettings = BuiltInSettings();
    TranslatedTexts = TranslatedTextsRecord();
    int boxes = 0;
    SetMessageBoxHook([&](const QString&, const QString&, UINT) {
        ++boxes;
        return IDOK;
    });
    SetProcessExitHook([](int) { ADD_FAILURE() << "the start-up ended the program"; });

    for (int start = 0; start < 2; ++start) {
        // Lives for one round only, so entries of the first start cannot count against the second.
        LogCapture log;
        // Back to built-in values, so the second round has to load its settings afresh.
        AppSettings = BuiltInSettings();
        EXPECT_TRUE(UpgradeDb(true));
        EXPECT_TRUE(InitializeDb());
        LoadSettings("Config.sqlite");
        LoadLanguageDb("Language.sqlite");
        EXPECT_TRUE(log.entries().empty()) << "start " << start << "\n" << Describe(log.entries());
    }
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(AppSettings.Theme, "Default");
    EXPECT_EQ(AppSettings.userAgent, BuiltInSettings().userAgent);
    EXPECT_EQ(AppSettings.presenceUserAgent, BuiltInSettings().presenceUserAgent);
    EXPECT_GE(AppSettings.MaxLineButton, 2);
    EXPECT_EQ(AppSettings.Contact_dbServer, DefaultAddressBookPath());
    EXPECT_EQ(MaxLastCall, 200);
    EXPECT_EQ(tabCount, 4);
    EXPECT_GT(codecCount, 0);
    EXPECT_EQ(TranslatedTexts.languageName, "English");
    EXPECT_EQ(TranslatedTexts.t_ok, "OK");
    EXPECT_EQ(TranslatedTexts.t_move_down, "Move down");
    for (int i = 0; i < tabCount; ++i)
        EXPECT_FALSE(tabEntries[i].Name.isEmpty()) << i;

    // This hook refers to the local counter, so it must be removed before the test returns.
    SetMessageBoxHook({});
    SetProcessExitHook({});
}

} // namespace
