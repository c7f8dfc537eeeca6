// The BLF page of the configuration dialog: its save (settings and BLF rows in
// one transaction, every entry keeping its row, ID and forced status), the
// switches that reach memory only with the save, list editing with its menu,
// the CSV import that never empties the table on a failure, and, through the
// real main window, the BLF rows that follow their accounts when an account
// is deleted on the General page and an imported list on the panel after the
// restart.
#include "ConfigTestSupport.h"

#include "blf/BlfImportDialog.h"
#include "blf/BlfStore.h"
#include "blf/BrowseBLFs.h"
#include "blf/CBLFSync.h"
#include "blf/CBlfLamp.h"
#include "blf/CeditBLF.h"
#include "blf/cBLFContainer.h"
#include "common/FakeSipSdk.h"
#include "common/PumpUntil.h"
#include "common/SlapdRunner.h"
#include "configdlg/CAccount.h"
#include "configdlg/CConfigRestart.h"
#include "configdlg/CconfigBLF.h"
#include "configdlg/CconfigDlg.h"
#include "console/CTarnixDlg.h"
#include "controls/CGdipButton.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/EditedAccounts.h"
#include "foundation/ProcessRules.h"
#include "foundation/SIPAccount.h"
#include "platform/TerminationRequest.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Runs the BLF page and its two import dialogs on seven fixed entries, with IDs 11 to 17 and
// extensions 201 to 207. The in-memory BlfConfigTable is the state they share: the page and the
// imports change it, and the page's save carries it to the database. Import dialogs take their
// file and their confirmation from replaceable functions, so no question waits for a user. The
// file chooser and the progress delay are static, which is why TearDown has to restore them.
class BlfPageTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        // IDs differ from list positions and the forced statuses vary, so a save that renumbers
        // rows or resets statuses shows up. Nothing is reloaded here: creating the page brings
        // these rows into BlfConfigTable, and tests without a page call LoadBlfConfigTable
        // themselves.
        exec("Config.sqlite", "DELETE FROM BLF; INSERT INTO BLF (ID, Ext, Label, MonitorMode, DialAccountId, "
                              "MonitorAccountId, ForcedStatus, GridPosX, GridPosY) VALUES "
                              "(11, '201', 'Ann', 1, 0, -1, 2, 0, 0), (12, '202', 'Bob', 1, 1, 1, 0, 1, 0), "
                              "(13, '203', 'Cid', 0, -1, -1, 3, -1, -1), (14, '204', 'Dan', 1, 0, 0, 1, -1, -1), "
                              "(15, '205', 'Eve', 1, 0, 0, 0, -1, -1), (16, '206', 'Fay', 1, 0, 0, 0, -1, -1), "
                              "(17, '207', 'Gus', 1, 0, 0, 0, -1, -1);");
        BlfImportDialog::progressDelayMs = 0;
    }
    void TearDown() override
    {
        BlfImportDialog::SetFileChooser({});
        BlfImportDialog::progressDelayMs = -1;
        ConfigTest::TearDown();
    }
    static QStringList listRows(CconfigBLF& page)
    {
        QStringList out;
        for (int i = 0; i < page.List()->topLevelItemCount(); ++i)
            out << page.List()->topLevelItem(i)->text(1);
        return out;
    }
    // Sends the click through the dialog's command dispatch, with the control id in the low word
    // and BN_CLICKED in the high word, so the wiring of the button is tested along with its
    // handler.
    static void click(CDialog& d, int id) { d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // The counter gives each call its own file name, so a second file does not overwrite the
    // first. The QFile closes on return, which flushes the bytes before a dialog opens the path.
    QString csv(const QByteArray& bytes)
    {
        const QString path = temp.filePath(QStringLiteral("in%1.csv").arg(++files));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Deletes its directory when the fixture is destroyed, so the paths from csv() are good for
    // one test only.
    QTemporaryDir temp;
    int files = 0;
};

} // namespace

TEST_F(BlfPageTest, SaveKeepsRowsAndForcedStatusesAndWritesEverySetting)
{
    // Two settings rows are removed to make the save insert them, and the sort value 7 has no
    // matching combo entry.
    exec("Config.sqlite", "DELETE FROM Settings WHERE Name IN ('BLFSpacing', 'BargeinSuffix');"
                          "UPDATE Settings SET Val = '7' WHERE Name = 'BLFSortBy';");
    reload();
    ASSERT_EQ(AppSettings.BLFSortBy, 7);
    CconfigBLF page;
    page.Create();
    page.show();
    EXPECT_EQ(listRows(page), (QStringList{"201", "202", "203", "204", "205", "206", "207"}));
    // With no entry for 7 the combo has no selection. The save must not take this -1 for a choice;
    // the stored 7 has to survive.
    EXPECT_EQ(qobject_cast<QComboBox*>(page.GetDlgItem(CconfigBLF::IDC_SORT))->currentIndex(), -1);
    EXPECT_EQ(page.ButtonState(CconfigBLF::IDC_GRID_IMPORT), 2) << "the grid import needs the grid order";

    // The second and the fifth row deleted, the new third row moved up, one
    // entry edited in memory.
    page.SelectRows({1, 4});
    click(page, CconfigBLF::IDC_DELETE);
    EXPECT_EQ(listRows(page), (QStringList{"201", "203", "204", "206", "207"}));
    page.SelectRows({2});
    click(page, CconfigBLF::IDC_UP);
    EXPECT_EQ(listRows(page), (QStringList{"201", "204", "203", "206", "207"}));
    // The selection follows the moved entry from row 2 to row 1, so pressing the button again
    // would move the same entry.
    EXPECT_EQ(page.SelectedRows(), QList<int>{1});
    // Changed in the table and not in the list widget: the save takes its entries from
    // BlfConfigTable.
    BlfConfigTable.entries[0].Label = QStringLiteral("Anna");
    // Twenty digits go in and fifteen are kept, both in the database and in AppSettings.
    qobject_cast<QLineEdit*>(page.GetDlgItem(CconfigBLF::IDC_PICKUP_PREFIX))->setText(QString(20, QLatin1Char('9')));
    qobject_cast<QLineEdit*>(page.GetDlgItem(CconfigBLF::IDC_BARGEIN_SUFFIX))->setText(QStringLiteral("#"));

    ASSERT_TRUE(page.SaveSettings());
    // IDs 12 and 15 are gone and the others keep theirs, although 204 now stands before 203 in the
    // list. Each forced status stays with its ID, for example 3 with 13.
    EXPECT_EQ(rows("Config.sqlite", "SELECT ID, Ext, Label, ForcedStatus, DialAccountId, GridPosX FROM BLF ORDER BY ID"),
              (QStringList{"11|201|Anna|2|0|0", "13|203|Cid|3|-1|-1", "14|204|Dan|1|0|-1", "16|206|Fay|0|0|-1",
                           "17|207|Gus|0|0|-1"}));
    struct Case {
        const char* name;
        QString value;
    } cases[] = {
        {"BLFSortBy", "7"},            // no selection keeps the stored value, not -1
        {"BLFSpacing", "0"},           // a missing row is inserted
        {"BargeinSuffix", "#"},
        {"PickupPrefix", QString(15, QLatin1Char('9'))},
        {"BLFStateManualOverride", QString::number(AppSettings.BLFStateManualOverride)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setting(c.name), c.value) << c.name;
    EXPECT_EQ(AppSettings.PickupPrefix, QString(15, QLatin1Char('9')));

    // A failing statement stores nothing at all.
    exec("Config.sqlite", "CREATE TRIGGER refuse BEFORE INSERT ON BLF BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Clears the slot behind the last entry before count++ makes it part of the table. Having no
    // row yet, the new entry needs an insert, which sets off the trigger.
    BlfConfigTable.entries[BlfConfigTable.count] = blf_t();
    BlfConfigTable.entries[BlfConfigTable.count++].Ext = QStringLiteral("999");
    BlfConfigTable.entries[0].Label = QStringLiteral("lost");
    qobject_cast<QLineEdit*>(page.GetDlgItem(CconfigBLF::IDC_BARGEIN_SUFFIX))->setText(QStringLiteral("*"));
    EXPECT_FALSE(page.SaveSettings());
    EXPECT_EQ(setting("BargeinSuffix"), "#");
    EXPECT_EQ(AppSettings.BargeinSuffix, "#");
    // The table in memory says "lost" at this point, but the row still has the label from the
    // successful save.
    EXPECT_EQ(rows("Config.sqlite", "SELECT Label FROM BLF WHERE ID = 11"), QStringList{"Anna"});
}

TEST_F(BlfPageTest, SwitchesReachMemoryOnlyWithTheSave)
{
    // The switches start from known zeros, so the clicks below lead to predictable values.
    exec("Config.sqlite", "UPDATE Settings SET Val = '0' WHERE Name IN ('BLFAllowBargeIn', 'BLFStateManualOverride',"
                          " 'BLFAllowPickUp'); UPDATE Settings SET Val = '0' WHERE Name = 'BLFRingAlertMode';");
    reload();
    CconfigBLF page;
    page.Create();
    page.show();
    EXPECT_FALSE(page.GetDlgItem(CconfigBLF::IDC_PICKUP_PREFIX)->isVisible()) << "pickup off hides its rows";
    EXPECT_FALSE(page.GetDlgItem(CconfigBLF::IDC_DELAY)->isVisible()) << "alert off hides the delay";
    // Measured while the delay row is hidden. Showing that row must push the controls below it
    // down by one row, 35 pixels, and not leave them overlapping.
    const int hiddenTop = page.GetDlgItem(CconfigBLF::IDC_SHOW_EXT)->y();
    qobject_cast<QComboBox*>(page.GetDlgItem(CconfigBLF::IDC_ALERT))->setCurrentIndex(1);
    EXPECT_TRUE(page.GetDlgItem(CconfigBLF::IDC_DELAY)->isVisible());
    EXPECT_EQ(page.GetDlgItem(CconfigBLF::IDC_SHOW_EXT)->y() - hiddenTop, 35);

    click(page, CconfigBLF::IDC_BARGEIN);
    // This switch has more than two states: the first click goes from 0 to 1 and the second to 2.
    // The pending value is read from the page, since AppSettings still holds 0.
    click(page, CconfigBLF::IDC_OVERRIDE);
    EXPECT_EQ(page.OverrideValue(), 1);
    click(page, CconfigBLF::IDC_OVERRIDE);
    EXPECT_EQ(page.OverrideValue(), 2);
    EXPECT_EQ(AppSettings.BLFAllowBargeIn, 0) << "nothing changes before the save";
    EXPECT_EQ(AppSettings.BLFStateManualOverride, 0);
    // The row is visible although AppSettings.BLFAllowBargeIn is still 0, so the layout follows
    // the page's own pending state.
    EXPECT_TRUE(page.GetDlgItem(CconfigBLF::IDC_BARGEIN_PREFIX)->isVisible());

    ASSERT_TRUE(page.SaveSettings());
    EXPECT_EQ(AppSettings.BLFAllowBargeIn, 1);
    EXPECT_EQ(AppSettings.BLFStateManualOverride, 2);
    EXPECT_EQ(setting("BLFAllowBargeIn"), "1");
    EXPECT_EQ(setting("BLFRingAlertMode"), "1");
}

TEST_F(BlfPageTest, ListButtonsAndMenuFollowTheSelection)
{
    CconfigBLF page;
    page.Create();
    page.show();
    // The caller owns the menu that BuildListMenu returns, so the unique_ptr frees it after the
    // command ids are read. A fresh menu is built per call because its content depends on the
    // selection at that moment.
    auto menuCommands = [&page] {
        std::unique_ptr<QMenu> menu(page.BuildListMenu());
        QList<int> ids;
        for (QAction* a : menu->actions())
            ids << a->data().toInt();
        return ids;
    };
    using C = CconfigBLF;
    // Button state 0 is enabled and 2 is disabled; with seven entries, index 6 is the last row.
    // For two selected rows the buttons and the menu differ: the menu still offers Edit and both
    // moves, so those commands must check the selection themselves.
    struct Case {
        QList<int> selected;
        int add, edit, del, up, down;
        QList<int> menu;
    } cases[] = {
        {{}, 0, 2, 2, 2, 2, {C::ID_ADD}},
        {{0}, 0, 0, 0, 2, 0, {C::ID_ADD, C::ID_EDIT, C::ID_DELETE, C::ID_MOVE_DOWN}},
        {{6}, 0, 0, 0, 0, 2, {C::ID_ADD, C::ID_EDIT, C::ID_DELETE, C::ID_MOVE_UP}},
        {{2, 4}, 2, 2, 0, 2, 2, {C::ID_ADD, C::ID_EDIT, C::ID_DELETE, C::ID_MOVE_UP, C::ID_MOVE_DOWN}},
    };
    for (const Case& c : cases) {
        page.SelectRows(c.selected);
        EXPECT_EQ(page.ButtonState(C::IDC_ADD), c.add);
        EXPECT_EQ(page.ButtonState(C::IDC_EDIT), c.edit);
        EXPECT_EQ(page.ButtonState(C::IDC_DELETE), c.del);
        EXPECT_EQ(page.ButtonState(C::IDC_UP), c.up);
        EXPECT_EQ(page.ButtonState(C::IDC_DOWN), c.down);
        EXPECT_EQ(menuCommands(), c.menu);
    }
    // A move from the menu while two rows are selected does nothing.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(C::ID_MOVE_UP, BN_CLICKED), 0);
    // Rows 2 and 4 are still selected from the last case.
    EXPECT_EQ(listRows(page).first(), "201");
    // Declining the delete question keeps the rows.
    alertAnswer = IDCANCEL;
    // The answer set above is what the delete question gets, so two selected rows survive the
    // click and the count stays at seven.
    click(page, C::IDC_DELETE);
    EXPECT_EQ(BlfConfigTable.count, 7);

    // A double click beside the rows adds an entry at the end (Edit BLF).
    QTimer answer;
    // The edit dialog is modal, so a timer inside the event loop has to fill it in. IDOK is
    // posted, not sent, which lets this callback return before the dialog closes.
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* edit = qobject_cast<CeditBLF*>(QApplication::activeModalWidget())) {
            qobject_cast<QLineEdit*>(edit->GetDlgItem(IDC_EBLF_EXT))->setText(QStringLiteral("299"));
            PostMessage(edit->GetSafeHwnd(), WM_COMMAND, IDOK, 0);
        }
    });
    answer.start(10);
    // Cutting the table to two entries leaves empty space below the rows, so a double click three
    // pixels above the bottom edge hits no item and means "add".
    BlfConfigTable.count = 2;
    page.FillBlfList();
    QWidget* viewport = page.List()->viewport();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() / 2, viewport->height() - 3));
    ASSERT_TRUE(PumpUntil([] { return BlfConfigTable.count == 3; }, 5000));
    answer.stop();
    EXPECT_EQ(listRows(page).last(), "299");
    // The new entry is appended as row 2, after rows 0 and 1, and becomes the selection.
    EXPECT_EQ(page.SelectedRows(), QList<int>{2});
}

TEST_F(BlfPageTest, CsvImportThatFailsNeverEmptiesTheTable)
{
    // There is no page in this test to load the seven entries, and the count checks need them in
    // memory.
    LoadBlfConfigTable();
    // Three ways to find nothing: a header whose "extension" lacks the capital E of the good file
    // below, an empty file, and a path where no file exists. The second and third have the same
    // bytes and differ only in the readable flag.
    struct Case {
        QByteArray bytes;
        bool readable;
    } bad[] = {{"extension,Label1,Label2\r\n300,X,Y\r\n", true}, {"", true}, {"", false}};
    for (const Case& c : bad) {
        BrowseBLFs dialog(7, {});
        // Would agree to a replacement, so a question asked by mistake would go through and also
        // leave a trace in alerts.
        dialog.confirm = [this](const QString& caption, const QString& text) {
            alerts << caption + ": " + text;
            return IDOK;
        };
        dialog.Create();
        dialog.show();
        const QString path = c.readable ? csv(c.bytes) : temp.filePath("missing.csv");
        // The path is captured by value because the static chooser keeps the function after this
        // loop pass has ended.
        BlfImportDialog::SetFileChooser([path](QWidget*, const QString&, bool) { return path; });
        // The delete switch is on before the file is read. This is the dangerous case: deleting
        // first and parsing afterwards would leave an empty table.
        click(dialog, BlfImportDialog::IDC_IMP_DELETE);
        click(dialog, BlfImportDialog::IDC_IMP_BROWSE);
        EXPECT_TRUE(dialog.FoundText().contains(": 0\n")) << dialog.FoundText().toStdString();
        click(dialog, IDOK);
        EXPECT_EQ(BlfConfigTable.count, 7) << c.bytes.toStdString();
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays and says so";
    }
    EXPECT_TRUE(alerts.isEmpty()) << "nothing was asked: nothing was to be replaced";
    // At least one message per bad file; the dialog may report the same file more than once, at
    // browsing and again at OK.
    EXPECT_GE(boxes.count("Error Parsing .CSV File"), 3);

    // A good file with the delete switch: asked, then replaced in one go.
    BrowseBLFs dialog(7, {});
    dialog.confirm = [](const QString&, const QString&) { return IDOK; };
    dialog.Create();
    // Loads the file without the chooser, so the function left from the loop plays no part.
    ASSERT_TRUE(dialog.LoadFile(csv("Extension,Label1,Label2\r\n300,New,\r\n203,Cid,Again\r\n")));
    click(dialog, BlfImportDialog::IDC_IMP_DELETE);
    click(dialog, IDOK);
    EXPECT_EQ(dialog.result(), IDOK);
    // The seven old entries are gone, not merged: 203 was configured before, but it is here as the
    // second row of the file, with the Label2 given there.
    ASSERT_EQ(BlfConfigTable.count, 2);
    EXPECT_EQ(BlfConfigTable.entries[0].Ext, "300");
    EXPECT_EQ(BlfConfigTable.entries[1].Label2, "Again");
}

TEST_F(BlfPageTest, RepositoryThatFailsChangesNothingAndThePasswordIsStoredScrambled)
{
    SlapdRunner slapd;
    // Starts a local directory server with 20 people. Its port is known only after the start, so
    // the dialogs read it from slapd.port().
    ASSERT_TRUE(slapd.start(SlapdRunner::People(20), QStringLiteral("adminpw"))) << slapd.error().toStdString();
    LoadBlfConfigTable();
    // Choosing index 1 switches the dialog to LDAP, which also brings up the filter field checked
    // below. The password is a parameter because it is what separates the failing run from the
    // working one.
    auto fill = [&](CBLFSync& d, const QString& password) {
        qobject_cast<QComboBox*>(d.GetDlgItem(CBLFSync::IDC_METHOD))->setCurrentIndex(1);
        d.SetText(CBLFSync::IDC_SERVER, QStringLiteral("127.0.0.1"));
        d.SetText(CBLFSync::IDC_PORT, QString::number(slapd.port()));
        d.SetText(CBLFSync::IDC_USER, SlapdRunner::adminDn());
        d.SetText(CBLFSync::IDC_PASSWORD, password);
        d.SetText(CBLFSync::IDC_CATALOGS, SlapdRunner::baseDn());
    };
    {
        // This dialog is gone before the next one opens, so what the second shows must come from
        // the BLFSync row.
        CBLFSync dialog(7, {});
        dialog.confirm = [](const QString&, const QString&) { return IDOK; };
        dialog.Create();
        dialog.show();
        EXPECT_TRUE(dialog.GetDlgItem(CBLFSync::IDC_FILTER)->isHidden()) << "nothing stored: the manager interface";
        // The server is reachable but rejects the bind, so the import fails after the dialog's
        // fields have been accepted.
        fill(dialog, QStringLiteral("wrong"));
        EXPECT_FALSE(dialog.GetDlgItem(CBLFSync::IDC_FILTER)->isHidden()) << "LDAP has a filter";
        click(dialog, BlfImportDialog::IDC_IMP_DELETE);
        // The number behind the colon tells how many entries the delete switch would remove, here
        // the whole table.
        EXPECT_EQ(dialog.DeletedText().section(": ", 1), "7");
        click(dialog, IDOK);
        EXPECT_TRUE(dialog.isVisible()) << "a failed import keeps the dialog open";
        EXPECT_EQ(BlfConfigTable.count, 7) << "and the table whole, delete switch or not";
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_TRUE(boxes.last().startsWith("LDAP binding Fail")) << boxes.last().toStdString();
        EXPECT_TRUE(logs.contains("StartGetBLFList: Import from LDAP Source failed"));
    }
    // The connection settings are stored even though the import failed, in a single row with
    // Method 1 for LDAP.
    const QStringList stored = rows("Config.sqlite", "SELECT Method, Port, Password FROM BLFSync");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].startsWith("1|" + QString::number(slapd.port()) + "|"));
    EXPECT_FALSE(stored[0].contains("wrong")) << "the password is not kept in clear";

    CBLFSync again(7, {});
    again.confirm = [](const QString&, const QString&) { return IDOK; };
    again.Create();
    // Stored in a reversible form: the password just used comes back readable in the field.
    EXPECT_EQ(qobject_cast<QLineEdit*>(again.GetDlgItem(CBLFSync::IDC_PASSWORD))->text(), "wrong");
    EXPECT_EQ(qobject_cast<QComboBox*>(again.GetDlgItem(CBLFSync::IDC_METHOD))->currentIndex(), 1);
    // Only the password is replaced. Server, port, user and catalogue come from storage, so a
    // successful import also proves that they were kept.
    again.SetText(CBLFSync::IDC_PASSWORD, QStringLiteral("adminpw"));
    click(again, IDOK);
    EXPECT_EQ(again.result(), IDOK);
    // The delete switch is not clicked this time, so the 20 people join the 7 entries.
    EXPECT_EQ(BlfConfigTable.count, 7 + 20) << "appended to the configured entries";
}

namespace {

// Adds what a run through the real main window needs: three accounts, BLF entries tied to them,
// and a hook that counts restarts in place of performing them. The termination request,
// shutdownStarted, the SIP handles and the account count are process-wide, so they are put back
// for the tests that follow.
class BlfThroughMainWindow : public BlfPageTest {
protected:
    void SetUp() override
    {
        BlfPageTest::SetUp();
        // A restart in an earlier test may have left the request and the shutdown flag set, and
        // the main window must start without them.
        ResetTerminationRequest();
        shutdownStarted = false;
        SetRestartHook([this] {
            ++restarts;
            return TRUE;
        });
        CConfigRestart::progressDelayMs = 0;
        // DialAccountId is an account's position, not its database id: Ann uses 1 (B), Bob 2 (C)
        // and Cid 0 (A). Deleting A must therefore shift the first two down and detach the third.
        exec("Config.sqlite",
             "DELETE FROM Account; INSERT INTO Account (Name, Ext, Login, RegisterName, Password, RegServer, "
             "ServerSipPort, LocalSipPort, MonitorSipPort, ProxySipPort, Accept, MonitorOnly, BindIP) VALUES "
             "('A', '101', '101', '101', '', 'pbx-a.invalid', 5060, 0, 0, 0, 0, 0, '0.0.0.0'),"
             "('B', '102', '102', '102', '', 'pbx-b.invalid', 5060, 0, 0, 0, 0, 0, '0.0.0.0'),"
             "('C', '103', '103', '103', '', 'pbx-c.invalid', 5060, 0, 0, 0, 0, 0, '0.0.0.0');"
             "DELETE FROM BLF; INSERT INTO BLF (ID, Ext, Label, MonitorMode, DialMode, ShowExt, ShowLabel, "
             "DialAccountId, MonitorAccountId) VALUES (21, '201', 'Ann', 0, 1, 1, 1, 1, 1), "
             "(22, '202', 'Bob', 0, 1, 1, 1, 2, 2), (23, '203', 'Cid', 0, 1, 1, 1, 0, 0);");
        reload();
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it has to go before the fixture is destroyed.
        SetRestartHook({});
        CConfigRestart::progressDelayMs = -1;
        ResetTerminationRequest();
        shutdownStarted = false;
        accountCount = 0;
        for (int& h : sipEngine.handles)
            h = 0;
        BlfPageTest::TearDown();
    }
    // Every account registered on the recording SDK, every line free.
    static void registerAccounts()
    {
        // Gives the accounts different non-zero handles, 31, 32 and so on; TearDown uses 0 for an
        // account without one. Account 0 becomes the selected one.
        for (int a = 0; a < accountCount; ++a) {
            sipAccounts[a].regState = REG_REGISTERED;
            sipEngine.handles[a] = 31 + a;
        }
        selectedAccount = 0;
        for (SIPLine& l : sipLines)
            l.reset();
    }
    int restarts = 0;
};

} // namespace

TEST_F(BlfThroughMainWindow, LampsKeepTheirAccountsAndShowTheImportedListAfterTheRestart)
{
    FakeSipSdk sdk;
    SlapdRunner slapd;
    // With 300 people in the directory, an import that ignores the filter would be obvious in the
    // two-entry result.
    ASSERT_TRUE(slapd.start(SlapdRunner::People(300), QStringLiteral("adminpw"))) << slapd.error().toStdString();
    // 201 is already configured and must be updated in place; 204 is new and must be added.
    const QString list = csv("Extension,Label1,Label2\r\n201,Ann Imported,\r\n204,Dora,Desk\r\n");
    BlfImportDialog::SetFileChooser([list](QWidget*, const QString&, bool) { return list; });
    {
        CTarnixDlg dlg;
        dlg.Create();
        // Runs the startup step directly, without waiting for the window's timer.
        dlg.OnTimer(IDT_STARTUP);
        ASSERT_EQ(accountCount, 3);
        // Steps run 0, 1, 10, 11, 2, 3, 4: delete an account and open the CSV import, accept it,
        // open the directory import, fill it in, confirm the configuration, confirm the restart. A
        // step advances only when the expected dialog is the active modal one.
        int step = 0;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (step == 0 && qobject_cast<CconfigDlg*>(modal)) {
                auto* general = static_cast<CAccount*>(configPages[CONFIG_TAB_GENERAL]);
                auto* blf = static_cast<CconfigBLF*>(configPages[CONFIG_TAB_BLF]);
                auto* config = static_cast<CconfigDlg*>(modal);
                // Queued so that the timer's slot returns first. The import opens a modal loop of
                // its own, and a QTimer does not fire again while its slot is still running, so a
                // direct call would stop the driver.
                QMetaObject::invokeMethod(modal, [general, blf, config] {
                    // The account goes before the import, so the entries must already have their
                    // shifted positions when the CSV list is merged in.
                    general->SelectRow(0);
                    general->OnDelete();
                    config->SendMessage(WM_COMMAND, CconfigDlg::IDC_BLF, 0);
                    blf->OnBnClickedCsvImport();
                }, Qt::QueuedConnection);
                step = 1;
            } else if (step == 1) {
                if (auto* import = qobject_cast<BrowseBLFs*>(modal)) {
                    import->SendMessage(WM_COMMAND, MAKEWPARAM(BlfImportDialog::IDC_IMP_BROWSE, BN_CLICKED), 0);
                    // Browsing was sent and has finished by now, so the list is loaded when the
                    // posted IDOK arrives.
                    PostMessage(import->GetSafeHwnd(), WM_COMMAND, IDOK, 0);
                    step = 10;
                }
            } else if (step == 10 && qobject_cast<CconfigDlg*>(modal)) {
                // Reached once the CSV dialog has closed and the configuration dialog is active
                // again; the page pointer is fetched afresh from its slot.
                auto* blf = static_cast<CconfigBLF*>(configPages[CONFIG_TAB_BLF]);
                QMetaObject::invokeMethod(modal, [blf] { blf->OnBnClickedExternalImport(); }, Qt::QueuedConnection);
                step = 11;
            } else if (step == 11) {
                if (auto* sync = qobject_cast<CBLFSync*>(modal)) {
                    qobject_cast<QComboBox*>(sync->GetDlgItem(CBLFSync::IDC_METHOD))->setCurrentIndex(1);
                    sync->SetText(CBLFSync::IDC_SERVER, QStringLiteral("127.0.0.1"));
                    sync->SetText(CBLFSync::IDC_PORT, QString::number(slapd.port()));
                    sync->SetText(CBLFSync::IDC_USER, SlapdRunner::adminDn());
                    sync->SetText(CBLFSync::IDC_PASSWORD, QStringLiteral("adminpw"));
                    sync->SetText(CBLFSync::IDC_CATALOGS, SlapdRunner::baseDn());
                    // An LDAP "or" filter that lets through two of the 300 people.
                    sync->SetText(CBLFSync::IDC_FILTER, QStringLiteral("(|(telephoneNumber=5001)(telephoneNumber=5002))"));
                    PostMessage(sync->GetSafeHwnd(), WM_COMMAND, IDOK, 0);
                    step = 2;
                }
            } else if (step == 2 && qobject_cast<CconfigDlg*>(modal)) {
                PostMessage(static_cast<CconfigDlg*>(modal)->GetSafeHwnd(), WM_COMMAND, IDOK, 0);
                step = 3;
            } else if (step == 3) {
                if (auto* prompt = qobject_cast<CConfigRestart*>(modal)) {
                    PostMessage(prompt->GetSafeHwnd(), WM_COMMAND, IDOK, 0);
                    step = 4;
                }
            }
        });
        driver.start(10);
        QTimer safety;
        // If a step gets stuck, this rejects the open modal dialogs one after another after 15
        // seconds. OnConfiguration then returns and the test fails on step, where it would
        // otherwise hang.
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [] {
            while (QWidget* modal = QApplication::activeModalWidget())
                QMetaObject::invokeMethod(modal, "reject");
        });
        safety.start(15000);
        // Does not return until the dialogs are closed, so the driver does its work from within
        // this call.
        dlg.OnConfiguration();
        driver.stop();
        safety.stop();
        EXPECT_EQ(step, 4) << logs.join('\n').toStdString();
        EXPECT_EQ(restarts, 1);
        PumpUntil([&dlg] { return !dlg.isVisible(); }, 5000);
        dlg.OnClose();
    }
    // With A deleted, Ann goes from 1 to 0, Bob from 2 to 1 and Cid from 0 to -1. Ann keeps ID 21
    // and her account and takes only the new label; imported entries get new IDs and no account.
    EXPECT_EQ(rows("Config.sqlite", "SELECT ID, Ext, Label, DialAccountId FROM BLF ORDER BY ID"),
              (QStringList{"21|201|Ann Imported|0", "22|202|Bob|1", "23|203|Cid|-1", "24|204|Dora|-1",
                           "25|5001|Person 1|-1", "26|5002|Person 2|-1"}));

    // The next start: the panel shows the imported list, and every lamp dials
    // through the account it was set for.
    ResetTerminationRequest();
    // Both windows live in one process, so the flags a real restart would clear are reset by hand
    // before the second start.
    shutdownStarted = false;
    reload();
    CTarnixDlg next;
    next.Create();
    next.OnTimer(IDT_STARTUP);
    next.setWindowState(Qt::WindowMaximized);
    // isVisible() on a lamp is true only once its parents are shown, so the window is shown and
    // its events handled before the lamps are checked.
    next.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(accountCount, 2);
    ASSERT_NE(blfContainer, nullptr);
    ASSERT_EQ(blfRuntimeCount, 6);
    QStringList shown;
    for (int i = 0; i < blfRuntimeCount; ++i) {
        CBlfLamp* lamp = blfContainer->Lamp(i);
        ASSERT_TRUE(lamp && lamp->isVisible()) << i;
        shown << BlfRuntimeTable[i].Ext + " " + BlfRuntimeTable[i].Label;
    }
    EXPECT_EQ(shown, (QStringList{"201 Ann Imported", "202 Bob", "203 Cid", "204 Dora", "5001 Person 1",
                                  "5002 Person 2"}));

    registerAccounts();
    // After the deletion position 0 is B and position 1 is C, so 201 dials through pbx-b and 202
    // through pbx-c. Cid has -1 and goes out through the selected account, position 0, again
    // pbx-b.
    const QString expected[3] = {"sip:201@pbx-b.invalid", "sip:202@pbx-c.invalid", "sip:203@pbx-b.invalid"};
    for (int i = 0; i < 3; ++i) {
        for (SIPLine& l : sipLines)
            l.reset();
        // Lines and recorded calls are cleared before each click, so the count of one belongs to
        // this lamp and the previous call does not occupy a line.
        sdk.clearCalls();
        QTest::mouseClick(blfContainer->Lamp(i), Qt::LeftButton);
        ASSERT_EQ(sdk.count("call"), 1) << i;
        EXPECT_EQ(QString::fromStdString(sdk.lastArgs("call").at(1)), expected[i]) << i;
    }
    next.OnClose();
}
