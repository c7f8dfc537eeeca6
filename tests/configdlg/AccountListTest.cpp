// The account list's working copy and its editor: BLF references follow
// their accounts through insert, delete and moves; the editor's checks as a
// table; what a new and an edited account show and store; the page's list
// commands.
#include "ConfigTestSupport.h"

#include "configdlg/CAccount.h"
#include "configdlg/CeditAccount.h"
#include "configdlg/LocalAddresses.h"
#include "controls/CGdipButton.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/EditedAccounts.h"
#include "foundation/TranslatedTexts.h"
#include "platform/NetworkInterfaces.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

// Accounts A..E (ports 6000 + 2i, 6001 + 2i) and two BLF entries per
// account, referring to it by position + 1 in dial and monitor fields.
void MakeAccounts(int n)
{
    editedAccounts.count = n;
    for (int i = 0; i < n; ++i) {
        SIPAccount& a = editedAccounts.records[i];
        // Clears what an earlier case left in the record, so that each case starts from the same
        // values.
        a = SIPAccount{};
        a.Name = QString(QChar('A' + i));
        a.Ext = QString::number(200 + i);
        a.LocalSipPort = 6000 + 2 * i;
        a.MonitorSipPort = 6001 + 2 * i;
    }
    // One entry for each account and a last one for the default account: with n = 5 there are six
    // entries, and Targets() starts out as "ABCDE-".
    BlfConfigTable.count = n + 1;
    for (int i = 0; i < n; ++i) {
        BlfConfigTable.entries[i].DialAccountId = i + 1;
        BlfConfigTable.entries[i].MonitorAccountId = i + 1;
    }
    BlfConfigTable.entries[n].DialAccountId = 0; // the default account
    BlfConfigTable.entries[n].MonitorAccountId = -1;
}

// The name of the account each BLF entry refers to ("-" default, "?" none).
QString Targets()
{
    QString out;
    for (int i = 0; i < BlfConfigTable.count; ++i) {
        // References count from 1, so 3 means records[2]; 0 and below mean no particular account.
        // For a real reference the dial and monitor fields must agree, since both have to follow
        // the account.
        const int ref = BlfConfigTable.entries[i].DialAccountId;
        if (ref > 0) {
            EXPECT_EQ(ref, BlfConfigTable.entries[i].MonitorAccountId);
        }
        out += ref <= 0 ? QStringLiteral("-") : ref > editedAccounts.count ? QStringLiteral("?")
                                                                         : editedAccounts.records[ref - 1].Name;
    }
    return out;
}

QString Names()
{
    // The order of the working copy as one string, so a single comparison checks both the count
    // and the positions.
    QString out;
    for (int i = 0; i < editedAccounts.count; ++i)
        out += editedAccounts.records[i].Name;
    return out;
}

} // namespace

// Runs each operation on a fresh set of five accounts and compares the order of the accounts and
// the target of every BLF entry. An entry must keep its account, not its number, and falls back to
// no account when that account is deleted.
TEST(EditedAccountsTest, BlfReferencesFollowTheirAccounts)
{
    struct Case {
        const char* operation;
        int row;
        const char* names;   // accounts after the operation
        const char* targets; // what the BLF entries of A..E and the default entry point at
    };
    // In the first case C moves from position 2 to 1, so its entry must change from 3 to 2. Left
    // at 3 it would name D. No expected target contains "?", so an entry that points at the
    // inserted account or past the end fails the case.
    const Case cases[] = {
        {"delete", 1, "ACDE", "A-CDE-"},    // entries of B lose their account
        {"delete", 4, "ABCD", "ABCD--"},
        {"delete", 0, "BCDE", "-BCDE-"},
        {"up", 2, "ACBDE", "ABCDE-"},       // move C up: entries keep C
        {"down", 0, "BACDE", "ABCDE-"},
        {"insert", 1, "AB?CDE", "ABCDE-"},  // new account after B
        {"insert", -1, "ABCDE?", "ABCDE-"},
        {"insert", 4, "ABCDE?", "ABCDE-"},
        {"insert", 0, "A?BCDE", "ABCDE-"},
    };
    // A swap takes the upper of the two rows, so moving row 2 up is a swap at row 1, and moving
    // row 0 down is a swap at row 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.row));
        MakeAccounts(5);
        const QString op = c.operation;
        if (op == "delete")
            ASSERT_TRUE(DeleteEditedAccount(c.row));
        else if (op == "up")
            ASSERT_TRUE(SwapEditedAccounts(c.row - 1));
        else if (op == "down")
            ASSERT_TRUE(SwapEditedAccounts(c.row));
        else {
            // The result is the position of the new record. Row -1 stands for no selection and
            // appends, as the expected names show.
            const int at = InsertEditedAccount(c.row);
            ASSERT_GE(at, 0);
            editedAccounts.records[at].Name = "?";
        }
        EXPECT_EQ(Names(), c.names);
        // The entries of the original accounts in their original order.
        EXPECT_EQ(Targets(), c.targets);
    }
    // The limits: a single account has no neighbour to swap with, row 1 is already past its end,
    // and a full list reports -1 instead of a position.
    MakeAccounts(1);
    EXPECT_FALSE(SwapEditedAccounts(0));
    EXPECT_FALSE(DeleteEditedAccount(1));
    MakeAccounts(MAX_ACCOUNTS);
    EXPECT_EQ(InsertEditedAccount(-1), -1) << "26 accounts are the most";
}

// Checks the editor's rules without opening a window. The ports are judged before the name and the
// name before the extension, so input with several mistakes reports only the first kind.
TEST(EditedAccountsTest, CheckFieldsDecidesInOrderPortsNameExtension)
{
    MakeAccounts(2); // A: 6000/6001, B: 6002/6003
    struct Case {
        const char* name;
        const char* ext;
        const char* server;
        const char* proxy;
        const char* local;
        const char* monitor;
        // The row being edited, whose own ports do not count as taken; -1 for a new account, which
        // must avoid the ports of all others. Thus 6000/6001 is accepted for row 0 but rejected
        // for row 1.
        int own;
        bool digitsOnly;
        CeditAccount::Validation expected;
    };
    using V = CeditAccount::Validation;
    // An empty server or proxy port is accepted, an empty local port is not. With digitsOnly the
    // extension must be digits with a value other than zero: "0" and "000" fail, while "0012"
    // passes in spite of its leading zeros.
    const Case cases[] = {
        {"N", "201", "5060", "", "7000", "7001", -1, false, V::FieldsValid},
        {"N", "201", "", "", "7000", "7000", -1, false, V::PortsRejected},      // equal
        {"N", "201", "", "", "0", "7001", -1, false, V::PortsRejected},         // zero
        {"N", "201", "", "", "", "7001", -1, false, V::PortsRejected},          // empty
        {"N", "201", "", "", "65536", "7001", -1, false, V::PortsRejected},     // above 65535
        {"N", "201", "", "", "7000", "6002", -1, false, V::PortsRejected},      // B's local port
        {"N", "201", "", "", "6001", "7001", -1, false, V::PortsRejected},      // A's monitor port
        {"N", "201", "", "", "6000", "6001", 0, false, V::FieldsValid},         // A's own ports
        {"N", "201", "", "", "6000", "6001", 1, false, V::PortsRejected},
        {"N", "201", "70000", "", "7000", "7001", -1, false, V::PortsRejected}, // server port
        {"N", "201", "", "99999", "7000", "7001", -1, false, V::PortsRejected}, // proxy port
        {"", "", "", "", "7000", "7000", -1, false, V::PortsRejected},          // ports first
        {"", "", "", "", "7000", "7001", -1, false, V::NameRejected},
        {"N", "", "", "", "7000", "7001", -1, false, V::ExtensionRejected},
        {"N", "12a", "", "", "7000", "7001", -1, false, V::FieldsValid},
        {"N", "12a", "", "", "7000", "7001", -1, true, V::ExtensionRejected},
        {"N", "0", "", "", "7000", "7001", -1, true, V::ExtensionRejected},
        {"N", "000", "", "", "7000", "7001", -1, true, V::ExtensionRejected},
        {"N", "", "", "", "7000", "7001", -1, true, V::ExtensionRejected},
        {"N", "0012", "", "", "7000", "7001", -1, true, V::FieldsValid},
    };
    for (const Case& c : cases) {
        // Names the failing row by its input, as all rows share the same check below.
        SCOPED_TRACE(std::string(c.name) + "/" + c.ext + "/" + c.local + "/" + c.monitor + "/" + c.server + "/" +
                     c.proxy + " own " + std::to_string(c.own));
        const CeditAccount::Fields f{c.name, c.ext, c.server, c.proxy, c.local, c.monitor};
        EXPECT_EQ(CeditAccount::CheckFields(f, c.own, c.digitsOnly), c.expected);
    }
    EXPECT_EQ(CeditAccount::ValidationText(V::PortsRejected), "Invalid SIP Ports");
    EXPECT_EQ(CeditAccount::ValidationText(V::NameRejected), "Invalid Account Name");
    EXPECT_EQ(CeditAccount::ValidationText(V::ExtensionRejected), "Invalid Extension");
}

class AccountEditorTest : public ConfigTest {};

// Takes one editor through a rejected and then an accepted OK. The rejected one must leave both
// the dialog and the working copy usable, because the same editor goes on to store the account.
TEST_F(AccountEditorTest, NewAccountSuggestsPortsAndStoresDefaults)
{
    MakeAccounts(3);
    // Row 0 is selected and the account is new, so the record is expected at row 1.
    CeditAccount editor(nullptr, 0, 1, 3);
    editor.Create();
    EXPECT_EQ(editor.Box(CeditAccount::IDC_SERVER_PORT)->text(), "5060");
    // The suggested pair must be free; MakeAccounts(3) has handed out 6000 to 6005.
    EXPECT_EQ(editor.Box(CeditAccount::IDC_LOCAL_PORT)->text(), "5066");
    EXPECT_EQ(editor.Box(CeditAccount::IDC_MONITOR_PORT)->text(), "5067");
    EXPECT_EQ(editor.Box(CeditAccount::IDC_PASSWORD)->echoMode(), QLineEdit::Password);
    // Bad port first: the editor stays open and says so.
    editor.Box(CeditAccount::IDC_LOCAL_PORT)->setText("6002");
    // 6002 is the local port of B, so OK has to be refused and no record added.
    editor.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(alerts, QStringList{"Edit Account Error: Invalid SIP Ports"});
    EXPECT_EQ(editedAccounts.count, 3);

    editor.Box(CeditAccount::IDC_LOCAL_PORT)->setText("5066");
    editor.Box(CeditAccount::IDC_NAME)->setText("New");
    editor.Box(CeditAccount::IDC_EXT)->setText("300");
    editor.Box(CeditAccount::IDC_PASSWORD)->setText("s3cret");
    // An emptied server port is stored as 5060, whereas the proxy port, which the test never fills
    // in, is stored as 0.
    editor.Box(CeditAccount::IDC_SERVER_PORT)->clear();
    editor.SendMessage(WM_COMMAND, IDOK, 0);
    ASSERT_EQ(editor.result(), IDOK);
    EXPECT_EQ(Names(), "ANewBC") << "inserted after the selected row";
    const SIPAccount& a = editedAccounts.records[1];
    EXPECT_EQ(a.ServerSipPort, 5060);
    EXPECT_EQ(a.ProxySipPort, 0);
    EXPECT_EQ(a.BindIP, "0.0.0.0");
    EXPECT_EQ(a.DistinctiveRing, "");
    EXPECT_EQ(a.Password, "s3cret");
    EXPECT_EQ(a.MonitorOnly, 0);
}

// Opens a record whose address and melody no longer exist, then confirms it unchanged. The lists
// fall back to their first choice, and OK writes that fallback into the record in place of the old
// values.
TEST_F(AccountEditorTest, EditShowsTheRecordAndForgetsGoneAddressesAndMelodies)
{
    MakeAccounts(2);
    // Editing stores into the same record and moves none, so this reference also shows the result
    // after OK.
    SIPAccount& b = editedAccounts.records[1];
    b.BindIP = "192.0.2.77"; // not an address of this machine
    b.DistinctiveRing = "gone.wav";
    b.ProxySipPort = 0;
    b.Accept = 5;
    b.MonitorOnly = 1;
    CeditAccount editor(nullptr, 1, 0, 0);
    editor.Create();
    EXPECT_EQ(editor.windowTitle(), TranslatedTexts.t_account_edit);
    EXPECT_EQ(editor.Box(CeditAccount::IDC_PROXY_PORT)->text(), "") << "a proxy port of 0 shows empty";
    EXPECT_EQ(editor.List(CeditAccount::IDC_MONITOR_METHOD)->currentText(), "CSTA");
    EXPECT_EQ(editor.List(CeditAccount::IDC_IP)->currentIndex(), 0);
    EXPECT_EQ(editor.List(CeditAccount::IDC_RING)->currentText(), "Default");
    EXPECT_TRUE(editor.MonitorOnlyOn());
    editor.SendMessage(WM_COMMAND, IDOK, 0);
    ASSERT_EQ(editor.result(), IDOK);
    EXPECT_EQ(b.BindIP, "0.0.0.0");
    EXPECT_EQ(b.DistinctiveRing, "");
    // The value set before the editor opened has to survive the OK.
    EXPECT_EQ(b.Accept, 5);
}

// Builds the expected list straight from the interface table, in its order, leaving out zero
// addresses and duplicates, and compares it with what listLocalAddresses() put into the shared
// array.
TEST_F(AccountEditorTest, LocalAddressesAreTheInterfaceAddresses)
{
    QStringList expected;
    for (const Ipv4AddressRow& row : Ipv4AddressTable())
        if (row.address != 0 && !expected.contains(QString::fromStdString(Ipv4ToText(row.address))))
            expected << QString::fromStdString(Ipv4ToText(row.address));
    listLocalAddresses();
    QStringList listed;
    for (int i = 0; i < localAddressCount; ++i)
        listed << localAddresses[i];
    // The array holds at most LocalAddressCapacity entries, so a machine with more addresses is
    // compared only up to there.
    EXPECT_EQ(listed, expected.mid(0, LocalAddressCapacity));
    // Some Linux systems give this address to their own host name in the hosts file, so it would
    // point to a name lookup rather than the interfaces.
    EXPECT_FALSE(listed.contains("127.0.1.1"));
}

class AccountListPageTest : public ConfigTest {
protected:
    void TearDown() override
    {
        // The runner is set on the class, not on a page, so without this it would stay in place
        // for later tests.
        CAccount::SetEditorRunner({});
        ConfigTest::TearDown();
    }
    // The tests below expect 2 for a disabled button and 0 for one that can be used. The id must
    // belong to a CGdipButton, as the cast is not checked.
    int ButtonState(CAccount& page, int id) { return qobject_cast<CGdipButton*>(page.GetDlgItem(id))->GetState(); }
};

// Drives one page through adding, moving, deleting and filling up the list; each part starts from
// the selection and the order the part before it left.
TEST_F(AccountListPageTest, CommandsEditTheWorkingCopyAndRenumberTheBlf)
{
    // Set before Create(), after which the working copy is expected to be empty and only Add
    // usable.
    accountCount = 0;
    CAccount page;
    page.Create();
    ASSERT_EQ(editedAccounts.count, 0);
    EXPECT_EQ(ButtonState(page, CAccount::IDC_EDIT), 2);
    EXPECT_EQ(ButtonState(page, CAccount::IDC_ADD), 0);

    // The editor adds records the way the real one does.
    CAccount::SetEditorRunner([](int position, int isNew, int) {
        if (!isNew)
            return static_cast<int>(IDOK);
        // Relies on the page not opening the editor for a full list, where the insertion gives -1.
        // The name follows from the count after the insertion: the first record is A, the third C.
        const int at = InsertEditedAccount(position);
        editedAccounts.records[at].Name = QString(QChar('A' + editedAccounts.count - 1));
        return static_cast<int>(IDOK);
    });
    for (int i = 0; i < 3; ++i)
        page.OnAdd();
    EXPECT_EQ(Names(), "ABC");
    EXPECT_EQ(page.SelectedRow(), 2) << "the new row is selected";
    EXPECT_EQ(page.AccountList()->topLevelItemCount(), 3);

    // The entries are set up only now, when the three accounts they refer to exist.
    BlfConfigTable.count = 3;
    for (int i = 0; i < 3; ++i)
        BlfConfigTable.entries[i].DialAccountId = BlfConfigTable.entries[i].MonitorAccountId = i + 1;
    page.SelectRow(0);
    page.OnUp(); // nothing to move
    EXPECT_EQ(Names(), "ABC");
    EXPECT_EQ(ButtonState(page, CAccount::IDC_UP), 2);
    // A and B change places, so A's reference goes from 1 to 2 and B's from 2 to 1; read through
    // the new order, the entries still give "ABC".
    page.OnDown();
    EXPECT_EQ(Names(), "BAC");
    EXPECT_EQ(page.SelectedRow(), 1);
    EXPECT_EQ(Targets(), "ABC") << "the entries of each account followed it";

    // The selection moved down with A, so A at row 1 is the account to delete. Its entry then
    // refers to no account, and the references of B and C are 1 and 2.
    alertAnswer = 2; // Cancel keeps the account
    page.OnDelete();
    EXPECT_EQ(Names(), "BAC");
    alertAnswer = 1;
    page.OnDelete();
    EXPECT_EQ(Names(), "BC");
    EXPECT_EQ(Targets(), "-BC");
    EXPECT_EQ(page.SelectedRow(), -1);
    EXPECT_EQ(alerts.last(), TranslatedTexts.t_account_delete + ": " + TranslatedTexts.t_account_delete_text);

    // 26 accounts: Add is disabled and does nothing.
    while (editedAccounts.count < MAX_ACCOUNTS)
        page.OnAdd();
    // Brings the rows and the button states up to date with the full working copy before they are
    // checked.
    page.FillAccountList();
    page.UpdateListButtons();
    EXPECT_EQ(ButtonState(page, CAccount::IDC_ADD), 2);
    // Neither adding nor a double click may change the number of accounts now.
    page.OnAdd();
    page.OnDblclkAccount();
    EXPECT_EQ(editedAccounts.count, MAX_ACCOUNTS);
}
