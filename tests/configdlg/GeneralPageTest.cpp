// The General page: what it shows from the stored and in-memory settings,
// what its save writes (Account, Settings, Tab and the language), and that a
// save that fails part-way leaves the tables and memory as they were.
#include "ConfigTestSupport.h"

#include "configdlg/CAccount.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ConfigTables.h"
#include "foundation/EditedAccounts.h"
#include "foundation/SIPAccount.h"
#include "foundation/TranslatedTexts.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

namespace {

// Drives the page through its control ids and WM_COMMAND, as its buttons would. SendMessage
// returns after the command has been handled, so a test can check the result on the next line.
class GeneralPageTest : public ConfigTest {
protected:
    QComboBox* combo(CAccount& page, int id) { return qobject_cast<QComboBox*>(page.GetDlgItem(id)); }
    QLineEdit* edit(CAccount& page, int id) { return qobject_cast<QLineEdit*>(page.GetDlgItem(id)); }
    void click(CAccount& page, int id) { page.SendMessage(WM_COMMAND, id, 0); }
    void save(CAccount& page) { page.SendMessage(WM_COMMAND, IDOK, 0); }
};

} // namespace

TEST_F(GeneralPageTest, ShowsEditsAndSavesEveryRow)
{
    exec("Config.sqlite", "INSERT INTO Account (Name, Ext, RegServer, Login, Password, LocalSipPort, MonitorSipPort, "
                          "ServerSipPort) VALUES ('Desk', '201', 'old.example', 'u201', '', 5060, 5061, 5060)");
    exec("Config.sqlite", "UPDATE Settings SET Val = '1000' WHERE Name = 'MaxLastCall'");
    // The rows above were written straight into the file, so memory has to be loaded again before
    // the page is created from it.
    reload();
    CAccount page;
    page.Create();

    // Start values.
    EXPECT_EQ(combo(page, CAccount::IDC_CALLS)->currentText(), "1000");
    EXPECT_EQ(combo(page, CAccount::IDC_THEME)->currentText(), AppSettings.Theme);
    EXPECT_EQ(combo(page, CAccount::IDC_LINES)->currentText(), QString::number(AppSettings.MaxLineButton));
    EXPECT_EQ(combo(page, CAccount::IDC_LANGUAGE)->currentText(), TranslatedTexts.languageName);
    EXPECT_EQ(page.IsOn(CAccount::IDC_CALL_WAITING), AppSettings.CallWaitingEnabled != 0);
    EXPECT_TRUE(page.GetDlgItem(CAccount::IDC_KEYBOARD)->isHidden());
    ASSERT_EQ(page.AccountList()->topLevelItemCount(), 1);

    // Edits: an account changed in the working copy, switches, lists, texts.
    editedAccounts.records[0].RegServer = "new.example";
    editedAccounts.records[0].Password = "Pa55";
    // The starting state comes from the copied program folder, so the expected value is derived
    // from it: a switch that was on must be stored as "0" after one click.
    const bool popupWas = page.IsOn(CAccount::IDC_POPUP);
    click(page, CAccount::IDC_POPUP);
    click(page, CAccount::IDC_TAB_BROWSER);
    const bool browserOn = page.IsOn(CAccount::IDC_TAB_BROWSER);
    edit(page, CAccount::IDC_BROWSER_URL)->setText("https://intranet.example/");
    combo(page, CAccount::IDC_CALLS)->setCurrentText("500");
    combo(page, CAccount::IDC_LINES)->setCurrentText("6");
    combo(page, CAccount::IDC_ALERT_MODE)->setCurrentIndex(1);
    edit(page, CAccount::IDC_RING_DELAY)->setText("7");
    click(page, CAccount::IDC_PREFIX);
    edit(page, CAccount::IDC_PREFIX_OUTBOUND)->setText("0");
    // The flag is already true before any save, so the assertion after the save shows only that
    // nothing failed; the stored rows below prove that something was written.
    EXPECT_TRUE(page.LastSaveSucceeded());
    save(page);
    ASSERT_TRUE(page.LastSaveSucceeded()) << logs.join('\n').toStdString();
    EXPECT_TRUE(page.isHidden()) << "the save leaves the page as it was";

    const QStringList account = rows("Config.sqlite", "SELECT Name, RegServer, Password, LocalSipPort FROM Account");
    // The expected text is made with the program's own scramble, because the Account table holds
    // the password scrambled while the working copy has it in clear.
    QString scrambled = "Pa55";
    CSQLiteDB::scramble(scrambled);
    EXPECT_EQ(account, QStringList{"Desk|new.example|" + scrambled + "|5060"});
    EXPECT_EQ(setting("AutoPopupOnCall"), popupWas ? "0" : "1");
    EXPECT_EQ(setting("BrowserURL"), "https://intranet.example/");
    EXPECT_EQ(setting("MaxLastCall"), "500");
    EXPECT_EQ(setting("MaxLineButton"), "6");
    EXPECT_EQ(setting("LineRingAlertMode"), "1");
    EXPECT_EQ(setting("LineRingAlertDelay"), "7");
    EXPECT_EQ(setting("PrefixOutbound"), "0");
    EXPECT_EQ(value("Config.sqlite", "SELECT Enabled FROM Tab WHERE Name = 'Browser'"), browserOn ? "1" : "0");
    EXPECT_EQ(value("Language.sqlite", "SELECT Val FROM Settings WHERE Name = 'Language'"),
              combo(page, CAccount::IDC_LANGUAGE)->currentText());
    // Memory follows: the runtime accounts keep their password in clear.
    ASSERT_EQ(accountCount, 1);
    EXPECT_EQ(sipAccounts[0].RegServer, "new.example");
    EXPECT_EQ(sipAccounts[0].Password, "Pa55");
    EXPECT_EQ(AppSettings.MaxLineButton, 6);
    EXPECT_EQ(tabBrowserEnabled, browserOn ? 1 : 0);
}

// Covers stored values that have no matching entry in their list: the call count falls back to a
// listed number, while the theme shows no choice and keeps its name.
TEST_F(GeneralPageTest, CallsListAndThemeKeepWhatTheyCannotShow)
{
    struct Case {
        const char* stored;
        const char* shown;
    };
    // 200 and 2000 are shown as stored, but 300 and 100 both come up as 2000. There is no reload
    // between the cases, so the page must fetch this value from the database while it is created.
    for (const Case c : {Case{"300", "2000"}, Case{"100", "2000"}, Case{"200", "200"}, Case{"2000", "2000"}}) {
        SCOPED_TRACE(c.stored);
        exec("Config.sqlite", QString("UPDATE Settings SET Val = '%1' WHERE Name = 'MaxLastCall'").arg(c.stored));
        CAccount page;
        page.Create();
        EXPECT_EQ(combo(page, CAccount::IDC_CALLS)->currentText(), c.shown);
    }
    // A theme whose folder is gone: nothing chosen, and the save keeps the name.
    AppSettings.Theme = "Vanished";
    CAccount page;
    page.Create();
    EXPECT_EQ(combo(page, CAccount::IDC_THEME)->currentIndex(), -1);
    save(page);
    ASSERT_TRUE(page.LastSaveSucceeded());
    EXPECT_EQ(setting("Theme"), "Vanished");
}

TEST_F(GeneralPageTest, CallWaitingAndScreenChangeMemoryAtOnceOnly)
{
    CAccount page;
    page.Create();
    // Both values are taken before the clicks, since each click is expected to change AppSettings
    // straight away.
    const int waiting = AppSettings.CallWaitingEnabled;
    const int screen = AppSettings.ScreenMode;
    click(page, CAccount::IDC_CALL_WAITING);
    click(page, CAccount::IDC_SCREEN);
    EXPECT_NE(AppSettings.CallWaitingEnabled, waiting);
    EXPECT_NE(AppSettings.ScreenMode, screen);
    EXPECT_EQ(setting("CallWaitingEnabled"), QString::number(waiting)) << "nothing is stored before the save";
    // The busy delay is hidden exactly while call waiting is on. isHidden works here although the
    // page was never shown, whereas isVisible would be false either way.
    EXPECT_EQ(page.GetDlgItem(CAccount::IDC_BUSY_DELAY)->isHidden(), AppSettings.CallWaitingEnabled != 0);
}

TEST_F(GeneralPageTest, FailedSaveRollsBackEverythingAndKeepsMemory)
{
    exec("Config.sqlite", "INSERT INTO Account (Name, Ext, RegServer, LocalSipPort, MonitorSipPort) "
                          "VALUES ('Desk', '201', 'old.example', 5060, 5061)");
    // The database refuses a write half-way through the save.
    exec("Config.sqlite", "CREATE TRIGGER refuse BEFORE UPDATE ON Settings WHEN NEW.Name = 'ScreenHeight' "
                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    reload();
    CAccount page;
    page.Create();
    editedAccounts.records[0].RegServer = "new.example";
    combo(page, CAccount::IDC_LINES)->setCurrentText("3");
    // Still the old number: choosing 3 in the list does not touch AppSettings before a save, so
    // this is the value that must survive in both the file and memory.
    const int lines = AppSettings.MaxLineButton;
    save(page);
    EXPECT_FALSE(page.LastSaveSucceeded());
    // RAISE(ABORT) undoes only the statement that hit the trigger. Account changes and settings
    // written earlier in the same save go back only if the save rolls back its whole transaction.
    EXPECT_EQ(rows("Config.sqlite", "SELECT Name, RegServer FROM Account"), QStringList{"Desk|old.example"});
    EXPECT_EQ(setting("MaxLineButton"), QString::number(lines));
    EXPECT_EQ(sipAccounts[0].RegServer, "old.example");
    EXPECT_EQ(AppSettings.MaxLineButton, lines);
    // This text comes from the trigger, so finding it in the log shows that the save failed for
    // the intended reason.
    EXPECT_TRUE(logs.join('\n').contains("disk full"));
}

// A Qt dialog normally takes Return as its default button and Escape as reject, which would save
// or hide a page that is embedded in the configuration dialog.
TEST_F(GeneralPageTest, EnterAndEscapeInThePageNeitherSaveNorHide)
{
    CAccount page;
    page.Create();
    // The page has to be visible first, or the check that Escape did not hide it would mean
    // nothing.
    page.show();
    // An unsaved change makes an unwanted save noticeable: the stored line count would become 5.
    combo(page, CAccount::IDC_LINES)->setCurrentText("5");
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        // The keys go to both a list and a text field, as each kind of widget handles them in its
        // own way before passing them on to the page.
        QTest::keyClick(page.AccountList(), static_cast<Qt::Key>(key));
        QTest::keyClick(edit(page, CAccount::IDC_BROWSER_REGEXP), static_cast<Qt::Key>(key));
    }
    EXPECT_TRUE(page.isVisible());
    EXPECT_NE(setting("MaxLineButton"), "5");
}
