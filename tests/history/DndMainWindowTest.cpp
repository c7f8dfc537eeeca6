// The do-not-disturb dialog and the answering-machine configuration reached
// from the real main window, started in a private copy of the program folder:
// the forward control opens the dialog, the operator chooses a status and
// confirms, and the window, the Settings rows and the operator status follow.
#include "DndTestSupport.h"

#include "common/FakeSipSdk.h"
#include "common/ProgramFolderFixture.h"
#include "common/PumpUntil.h"
#include "configdlg/CLogin.h"
#include "console/CTarnixDlg.h"
#include "controls/CGdipButton.h"
#include "foundation/OperatorStatus.h"
#include "history/CConfigAM.h"
#include "history/CConfigAM_Activation.h"
#include "history/CForward.h"
#include "platform/MessageBox.h"
#include "sipengine/DoNotDisturb.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// The window works on process-wide state such as sipLines, operatorStatus and AppSettings, so a
// private program folder alone does not isolate a test. SetUp and TearDown both reset that state:
// the first guards against what ran before, the second against what this test leaves behind.
class DndMainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Answers message boxes with OK at once, so none can block a test; a test that cares about
        // the question installs its own hook over this one.
        SetMessageBoxHook([](const QString&, const QString&, UINT) { return IDOK; });
        shutdownStarted = false;
        windowPlaced = false;
        for (SIPLine& l : sipLines)
            l.reset();
        ResetDndState();
    }
    void TearDown() override
    {
        // Has to go before the next test: a hook set inside a test body may capture that body's
        // locals by reference, and they no longer exist here.
        SetMessageBoxHook({});
        for (SIPLine& l : sipLines)
            l.reset();
        ResetDndState();
    }
    // Brings the window up without waiting for real time: the startup timer's handler is called
    // directly after Create. Showing the window and processing the pending events comes last,
    // because click() refuses a control that is not visible.
    void start(CTarnixDlg& dlg)
    {
        dlg.Create();
        dlg.OnTimer(IDT_STARTUP);
        dlg.setWindowState(Qt::WindowMaximized);
        dlg.show();
        QCoreApplication::processEvents();
    }
    // Reads the row from the database file rather than from AppSettings, so an expectation on it
    // proves that the value was written to disk.
    QString setting(const char* name)
    {
        return folder.query("Config.sqlite",
                            QStringLiteral("SELECT Val FROM Settings WHERE Name = '%1'").arg(QLatin1String(name)));
    }

    ProgramFolderFixture folder;
};

// Sends a real mouse click to the control with this id. A failed ASSERT leaves only this helper,
// not the test that called it, so the caller's later lines still run.
void click(QWidget* parent, int id)
{
    QWidget* control = CWndFromWidget(parent)->GetDlgItem(id);
    ASSERT_NE(control, nullptr) << id;
    ASSERT_TRUE(control->isVisible()) << id;
    QTest::mouseClick(control, Qt::LeftButton);
}

} // namespace

TEST_F(DndMainWindow, TheForwardControlOpensTheDialogAndOkAppliesTheStatus)
{
    FakeSipSdk sdk;
    CTarnixDlg dlg;
    start(dlg);
    // Without this check, the armed timer expected further down could be left over from startup
    // instead of coming from the new status.
    ASSERT_FALSE(dlg.IsTimerArmed(IDT_FWD_BLINK));

    bool opened = false;
    // Registered before the click, since the expectations right after the click need the dialog to
    // have been opened, operated and closed by then.
    WhenModalDialog<CForward>([&](CForward* box) {
        opened = true;
        // Available shows only the switch; leaving it shows the other modes.
        click(box, CForward::IDC_STANDARD);
        click(box, CForward::IDC_TRANSFER);
        auto* number = qobject_cast<QComboBox*>(box->GetDlgItem(CForward::IDC_FORWARD_NUMBER));
        number->setEditText(QStringLiteral("4711"));
        click(box, IDOK);
    });
    click(&dlg, IDC_FORWARD_INDICATOR);

    EXPECT_TRUE(opened);
    EXPECT_EQ(operatorStatus, 3);
    // The number typed in the box must reach both the global in memory and the Settings row.
    EXPECT_EQ(ForwardNumber, "4711");
    EXPECT_EQ(setting("ForwardNumber"), "4711");
    // The status in force is 3 while the DND_Status row stays "0": the choice made in this dialog
    // changes operatorStatus without being stored under that setting.
    EXPECT_EQ(setting("DND_Status"), "0");
    EXPECT_TRUE(dlg.IsTimerArmed(IDT_FWD_BLINK));

    // Back to available: the blinking stops.
    WhenModalDialog<CForward>([&](CForward* box) {
        // The same switch works both ways: it left available in the first round and returns to it
        // here.
        click(box, CForward::IDC_STANDARD);
        click(box, IDOK);
    });
    click(&dlg, IDC_FORWARD_INDICATOR);
    EXPECT_EQ(operatorStatus, 0);
    EXPECT_FALSE(dlg.IsTimerArmed(IDT_FWD_BLINK));
}

TEST_F(DndMainWindow, AWaitingMessageOpensTheMessagesPageAndIsAcknowledged)
{
    FakeSipSdk sdk;
    CTarnixDlg dlg;
    start(dlg);
    dlg.SetMessageWaiting(true);
    int page = -1;
    WhenModalDialog<CForward>([&](CForward* box) {
        // Read while the box is open; the initial -1 makes the test fail if the dialog never
        // appears.
        page = dndPage;
        click(box, IDCANCEL);
    });
    click(&dlg, IDC_FORWARD_INDICATOR);
    EXPECT_EQ(page, 1);
    // Opening the dialog is enough to acknowledge the message, even though it was cancelled, and
    // cancelling leaves the operator status at 0.
    EXPECT_FALSE(dlg.IsMessageWaiting());
    EXPECT_EQ(operatorStatus, 0);
}

TEST_F(DndMainWindow, SimpleModeSwitchesWithoutTheDialogAndTheLoginGuardsAvailable)
{
    // Written before the window is created, so that its startup already finds them.
    folder.setSetting("AM_Mode", "1");
    folder.setSetting("DoLoginAtOperatorAvailable", "1");
    FakeSipSdk sdk;
    CTarnixDlg dlg;
    start(dlg);
    click(&dlg, IDC_FORWARD_INDICATOR);
    EXPECT_EQ(operatorStatus, 1);
    EXPECT_TRUE(dlg.IsTimerArmed(IDT_FWD_BLINK));

    // Back to available asks for the login; without it the status stays.
    bool asked = false;
    WhenModalDialog<CLogin>([&](CLogin* login) {
        asked = true;
        login->EndDialog(IDCANCEL);
    });
    click(&dlg, IDC_FORWARD_INDICATOR);
    EXPECT_TRUE(asked);
    EXPECT_EQ(operatorStatus, 1);
}

TEST_F(DndMainWindow, TheLastActiveAgentIsAskedBeforeLeaving)
{
    folder.setSetting("AM_Mode", "1");
    FakeSipSdk sdk;
    CTarnixDlg dlg;
    start(dlg);
    remoteAgentCount = 1;
    QStringList asked;
    int answer = IDCANCEL;
    SetMessageBoxHook([&](const QString& text, const QString& caption, UINT) {
        // Both variables are captured by reference: the questions pile up in asked, and changing
        // answer later changes the reply without a new hook.
        asked << caption + ": " + text;
        return answer;
    });
    click(&dlg, IDC_FORWARD_INDICATOR);
    EXPECT_EQ(asked, QStringList{"Attenzione: Sei l'ultimo degli operatori attivi, il Posto Operatore non sarà più "
                                 "presidiato"});
    EXPECT_EQ(operatorStatus, 0) << "Cancel keeps the operator available";
    answer = IDOK;
    click(&dlg, IDC_FORWARD_INDICATOR);
    EXPECT_EQ(operatorStatus, 1);
    // With three agents the two clicks take the status from 1 to 0 and back to 1. The second one
    // leaves available again, yet asked stays at the two earlier questions, one cancelled and one
    // confirmed.
    remoteAgentCount = 3;
    click(&dlg, IDC_FORWARD_INDICATOR);
    click(&dlg, IDC_FORWARD_INDICATOR);
    EXPECT_EQ(asked.size(), 2) << "with other agents active nothing is asked";
    EXPECT_EQ(operatorStatus, 1);
    // ResetDndState does not touch this count, so it is put back here to keep it out of later
    // tests.
    remoteAgentCount = -1;
}

TEST_F(DndMainWindow, TheMenuOpensTheAnsweringMachineConfiguration)
{
    folder.setSetting("AM_Mode", "2");
    FakeSipSdk sdk;
    CTarnixDlg dlg;
    start(dlg);
    bool opened = false;
    WhenModalDialog<CConfigAM>([&](CConfigAM* box) {
        opened = true;
        // The choice has to be sent before OK, which closes the box and stores it; "always" ends
        // up as 4 in AM_Activation.
        box->Activation()->SendMessage(WM_COMMAND, MAKEWPARAM(CConfigAM_Activation::IDC_ALWAYS, BN_CLICKED), 0);
        box->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    // The entry is among the window's menu actions.
    bool offered = false;
    for (QAction* action : dlg.actions())
        if (action->text() == QLatin1String("Answering Machine")) {
            offered = true;
            action->trigger();
        }
    ASSERT_TRUE(offered);
    // Waits up to 8 seconds while events are processed, so the dialog need not open within
    // trigger() itself.
    ASSERT_TRUE(PumpUntil([&] { return opened; }, 8000));
    EXPECT_EQ(setting("AM_Activation"), "4");
}

TEST_F(DndMainWindow, AnUnlimitedRecordingRunsUntilTheCallerHangsUp)
{
    FakeSipSdk sdk;
    CTarnixDlg dlg;
    start(dlg);
    SIPLine& line = sipLines[0];
    // Sets up by hand a connected call that the machine answered three hours (10800 seconds) ago,
    // so no real call or waiting is needed.
    line.state = LINE_CONNECT;
    line.machineAnswered = 1;
    line.messageFile = QStringLiteral("caller");
    line.callTime = std::time(nullptr) - 3 * 3600;

    // A limit of 0 means no limit: the poll leaves the old call alone and keeps its timer armed
    // for the next check.
    amRecordLimit = 0;
    dlg.OnTimer(IDT_AM_POLL);
    EXPECT_EQ(line.machineAnswered, 1);
    EXPECT_TRUE(dlg.IsTimerArmed(IDT_AM_POLL));

    // The same call is now far beyond the limit, so a single poll ends the machine's part in it.
    amRecordLimit = 30;
    dlg.OnTimer(IDT_AM_POLL);
    EXPECT_EQ(line.machineAnswered, 0);
}
