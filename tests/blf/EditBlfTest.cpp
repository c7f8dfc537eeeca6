// The Edit BLF dialog: consecutive extensions keep their width, "More" adds a
// run of entries after the selected one, edit mode changes only its entry.
#include "blf/CeditBLF.h"
#include "common/ProgramFolderFixture.h"
#include "controls/CGdipButton.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/EditedAccounts.h"
#include "foundation/SIPAccount.h"

#include <QLineEdit>
#include <QComboBox>

#include <gtest/gtest.h>

#include <memory>

// The extension arithmetic is checked on its own first, then CeditBLF is driven without a user: a
// test fills line edits, sends button commands, reads the buttons through ToggleState and, after
// IDOK, compares BlfConfigTable. The dialog takes the index of the selected entry (-1 for none)
// and then 1 to add or 0 to edit. It works on global tables, so SetUp rebuilds two known entries
// before each dialog test and TearDown empties both account lists.
TEST(EditBlf, ConsecutiveExtensionsKeepTheirWidth)
{
    struct Case {
        const char* ext;
        int k;
        const char* result; // empty: refused
    } cases[] = {
        {"200", 2, "202"}, {"0099", 1, "0100"}, {"0099", 0, "0099"}, {"000", 1, "001"},
        {"099", 1, "100"}, {"999", 1, ""},      {"12a", 1, ""},      {"", 0, ""},
        {"0100", 2, "0102"}, {"99999999999999999999", 0, "99999999999999999999"},
    };
    // "0099" plus 1 is padded back to four digits as "0100", while "999" plus 1 would need a
    // fourth digit and is refused. A step of 0 returns even a twenty-digit number unchanged,
    // though no 64-bit integer could hold it.
    for (const Case& c : cases)
        EXPECT_EQ(BlfConsecutiveExt(QString::fromLatin1(c.ext), c.k), QString::fromLatin1(c.result))
            << c.ext << " + " << c.k;
}

namespace {

class EditBlfDialog : public ::testing::Test {
protected:
    // One program folder serves all tests of the suite, so whatever a test changes in it stays for
    // the next one.
    static void SetUpTestSuite() { folder = std::make_unique<ProgramFolderFixture>(); }
    static void TearDownTestSuite() { folder.reset(); }
    void SetUp() override
    {
        AppSettings = BuiltInSettings();
        // Entries 100/E0 and 101/E1 sit in grid column 3, which tells them apart from added
        // entries, whose column is -1.
        BlfConfigTable.count = 2;
        for (int i = 0; i < 2; ++i) {
            blf_t& e = BlfConfigTable.entries[i];
            e = blf_t();
            e.Ext = QString::number(100 + i);
            e.Label = QStringLiteral("E%1").arg(i);
            e.GridPosX = 3;
            e.GridPosY = i;
        }
    }
    void TearDown() override
    {
        editedAccounts.count = 0;
        accountCount = 0;
    }
    // The configuration dialog's working copy of the accounts.
    static void editAccounts(const QStringList& names)
    {
        // Only the count and the names are set; the other fields of the records keep what they
        // had.
        editedAccounts.count = int(names.size());
        for (int i = 0; i < names.size(); ++i)
            editedAccounts.records[i].Name = names[i];
    }
    // The id must belong to a line edit: for any other control the cast gives null, and the
    // callers use the result at once.
    static QLineEdit* edit(CeditBLF& d, int id) { return qobject_cast<QLineEdit*>(d.GetDlgItem(id)); }
    // The command goes straight to the dialog and not through a mouse event on the button, so the
    // dialog itself has to ignore a button it has disabled.
    static void click(CeditBLF& d, int id) { d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static std::unique_ptr<ProgramFolderFixture> folder;
};
std::unique_ptr<ProgramFolderFixture> EditBlfDialog::folder;

} // namespace

TEST_F(EditBlfDialog, MoreAddsARunAfterTheSelectedEntry)
{
    editAccounts({"Main"});
    // Entry 0 is selected, so the new run has to land at index 1 and push 101 to the end.
    CeditBLF d(nullptr, 0, 1);
    d.Create();
    EXPECT_EQ(d.ToggleState(IDC_EBLF_MORE), 2) << "no extension yet";
    // For the option buttons 0 is the set state: in the edit test ShowLabel is true, shows as 0,
    // and is cleared by a click. Read that way, a new entry opens with pickup on and spy off.
    // State 2 means disabled.
    EXPECT_EQ(d.ToggleState(IDC_EBLF_PICKUP), 0);
    EXPECT_EQ(d.ToggleState(IDC_EBLF_SPY), 1);
    edit(d, IDC_EBLF_EXT)->setText("0099");
    EXPECT_EQ(d.ToggleState(IDC_EBLF_MORE), 0);
    click(d, IDC_EBLF_MORE);
    EXPECT_EQ(d.ToggleState(IDC_EBLF_MORE), 1);
    EXPECT_FALSE(edit(d, IDC_EBLF_COUNT)->isHidden());
    edit(d, IDC_EBLF_COUNT)->setText("3");
    edit(d, IDC_EBLF_LABEL)->setText("Reception");
    click(d, IDOK);
    // Two entries plus a run of three. The first new one keeps the typed label and the others get
    // _1 and _2 appended.
    ASSERT_EQ(BlfConfigTable.count, 5);
    const char* exts[] = {"100", "0099", "0100", "0101", "101"};
    const char* labels[] = {"E0", "Reception", "Reception_1", "Reception_2", "E1"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(BlfConfigTable.entries[i].Ext, exts[i]) << i;
        EXPECT_EQ(BlfConfigTable.entries[i].Label, labels[i]) << i;
    }
    EXPECT_TRUE(BlfConfigTable.entries[2].Label2.isEmpty());
    EXPECT_EQ(BlfConfigTable.entries[2].GridPosX, -1);
    EXPECT_EQ(BlfConfigTable.entries[2].DialMode, 1);
}

TEST_F(EditBlfDialog, RunStopsWhereTheExtensionWouldGrow)
{
    // With no entry selected the run goes to the end of the table, from index 2 on.
    CeditBLF d(nullptr, -1, 1);
    d.Create();
    edit(d, IDC_EBLF_EXT)->setText("98");
    click(d, IDC_EBLF_MORE);
    edit(d, IDC_EBLF_COUNT)->setText("5");
    click(d, IDOK);
    // Five were asked for, but after 98 and 99 the next would be 100, one digit longer. Two are
    // added, giving 4 and not 7.
    ASSERT_EQ(BlfConfigTable.count, 4);
    EXPECT_EQ(BlfConfigTable.entries[2].Ext, "98");
    EXPECT_EQ(BlfConfigTable.entries[3].Ext, "99");
}

TEST_F(EditBlfDialog, LettersAddOneEntryAndEmptyExtensionKeepsTheDialogOpen)
{
    CeditBLF d(nullptr, -1, 1);
    d.Create();
    click(d, IDOK);
    EXPECT_EQ(BlfConfigTable.count, 2) << "no extension: nothing added";
    edit(d, IDC_EBLF_EXT)->setText("12a");
    EXPECT_EQ(d.ToggleState(IDC_EBLF_MORE), 2);
    click(d, IDC_EBLF_MORE);
    EXPECT_EQ(d.ToggleState(IDC_EBLF_MORE), 2) << "a disabled More does nothing";
    // A single entry takes the extension as typed, so "12a" is accepted here although it cannot
    // start a run.
    click(d, IDOK);
    ASSERT_EQ(BlfConfigTable.count, 3);
    EXPECT_EQ(BlfConfigTable.entries[2].Ext, "12a");
}

TEST_F(EditBlfDialog, EditModeChangesOnlyItsEntry)
{
    // References count from 1 in this table, so 2 means account "B", the same number as its place
    // in the list below.
    BlfConfigTable.entries[1].MonitorAccountId = 2;
    BlfConfigTable.entries[1].ShowLabel = true;
    // The lists offer the accounts as the configuration dialog edits them,
    // not the accounts the console runs with.
    accountCount = 1;
    sipAccounts[0].Name = QStringLiteral("Running");
    editAccounts({"A", "B"});
    CeditBLF d(nullptr, 1, 0);
    d.Create();
    EXPECT_EQ(d.ToggleState(IDC_EBLF_MORE), 2) << "never in edit mode";
    for (int id : {IDC_EBLF_MONITOR_ACCOUNT, IDC_EBLF_DIAL_ACCOUNT}) {
        const QComboBox* accounts = qobject_cast<QComboBox*>(d.GetDlgItem(id));
        // Two accounts plus the leading item, which stands at index 0, the reference for the
        // selected account.
        ASSERT_EQ(accounts->count(), 3);
        EXPECT_EQ(accounts->itemText(1), "A");
        EXPECT_EQ(accounts->itemText(2), "B");
    }
    EXPECT_EQ(qobject_cast<QComboBox*>(d.GetDlgItem(IDC_EBLF_MONITOR_ACCOUNT))->currentIndex(), 2);
    EXPECT_EQ(d.ToggleState(IDC_EBLF_SHOW_LABEL), 0);
    click(d, IDC_EBLF_SHOW_LABEL);
    edit(d, IDC_EBLF_EXT)->setText("555");
    click(d, IDOK);
    // The entry is replaced in place, so the count stays at two.
    ASSERT_EQ(BlfConfigTable.count, 2);
    const blf_t& e = BlfConfigTable.entries[1];
    EXPECT_EQ(e.Ext, "555");
    EXPECT_FALSE(e.ShowLabel);
    EXPECT_EQ(e.MonitorAccountId, 2);
    EXPECT_EQ(e.GridPosX, 3) << "the grid position stays";
    EXPECT_EQ(e.GridPosY, 1);
    EXPECT_EQ(BlfConfigTable.entries[0].Ext, "100");
}
