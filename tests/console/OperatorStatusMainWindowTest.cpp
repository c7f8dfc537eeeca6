// The operator's status applied by the real main window: the forward
// control's tooltip and blinking, the status text of the
// contacts tab, SIP call forwarding, the calls ringing at that moment (moved
// to the do-not-disturb number or hung up) and the status stored in
// Runtime.sqlite, the forward number as typed.
#include "ConsoleTestSupport.h"

#include "common/LoopbackManager.h"
#include "common/MariaDbRunner.h"
#include "common/PumpUntil.h"
#include "common/WriteTransactions.h"
#include "presence/ManagerLink.h"

#include "console/CTarnixDlg.h"
#include "contacts/cContact.h"
#include "controls/CGdipLine.h"
#include "foundation/AppSettings.h"
#include "foundation/OperatorStatus.h"
#include "foundation/TranslatedTexts.h"
#include "presence/OperatorStatusStore.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

#include <memory>

namespace {

// Runs the start-up of a real main window without waiting for its timer, then changes the
// operator's status through apply() and looks at the window, the recorded SDK calls and the
// database. The lines, the settings and operatorStatus are globals that outlive the window, so a
// test has to put back what it changed in them.
class OperatorStatusMainWindow : public MainWindowTest {
protected:
    void TearDown() override
    {
        // A test that closes the window itself leaves dlg null, so the close is not repeated. The
        // window has to go before the base class takes down what it was built on.
        if (dlg)
            dlg->OnClose();
        dlg.reset();
        operatorStatus = 0;
        MainWindowTest::TearDown();
    }
    // The account and the answering-machine mode are stored before the window exists, because the
    // start-up step reads them. Killing the start-up timer and calling its handler directly runs
    // that step once, at a known moment.
    void start(const QString& answeringMachineMode = QStringLiteral("2"))
    {
        addAccount(QStringLiteral("200"));
        folder.setSetting(QStringLiteral("AM_Mode"), answeringMachineMode);
        dlg = std::make_unique<CTarnixDlg>();
        dlg->Create();
        dlg->KillTimer(IDT_STARTUP);
        dlg->OnTimer(IDT_STARTUP);
        ASSERT_NE(sipEngine.handleOf(0), 0);
        ASSERT_NE(contactTab, nullptr);
        selectedAccount = 0;
    }
    void ringOnLines(std::initializer_list<int> lines)
    {
        for (SIPLine& l : sipLines)
            l.reset();
        int session = 30;
        for (int line : lines) {
            sipLines[line].state = LINE_ALERT_IN;
            sipLines[line].sessionId = ++session;
            sipLines[line].account = 0;
        }
        sdk->clearCalls();
    }
    // Sets the global as well as passing the status, so that code reading either one sees the same
    // value.
    void apply(int status)
    {
        operatorStatus = status;
        dlg->SetOperatorStatus(status);
    }
    CGdipLine* indicator() const { return qobject_cast<CGdipLine*>(dlg->GetDlgItem(IDC_FORWARD_INDICATOR)); }
    // A missing field gives a text that matches no expected status, so the comparison fails with a
    // readable message instead of a null pointer being used.
    QString statusText() const
    {
        auto* field = qobject_cast<QLineEdit*>(contactTab->GetDlgItem(cContact::IDC_STATUS_TEXT));
        return field ? field->text() : QStringLiteral("<no field>");
    }
    QString stored()
    {
        return folder.query(QStringLiteral("Runtime.sqlite"),
                            QStringLiteral("SELECT Status FROM OperatorStatus WHERE OperatorID = ''"));
    }

    std::unique_ptr<CTarnixDlg> dlg;
};

} // namespace

// Takes one window through busy, forwarding, message box and back to available, in that order, so
// each row also checks that the traces of the previous status are replaced.
TEST_F(OperatorStatusMainWindow, EachStatusShowsItselfForwardsAndIsStored)
{
    start();
    AppSettings.ForwardEnabled = true;
    AppSettings.ShowRemoteQueue = 1;
    // The count appears only in the text expected for the available status, as the 3 in "3
    // disponibile".
    remoteQueueCount = 3;
    // The leading zeros show that the number is stored as text: a numeric conversion would turn
    // 0039 into 39. For status 3 the stored value is this number and not the status code.
    AppSettings.ForwardNumber = QStringLiteral("0039");
    struct Case {
        int status;
        QString tooltip;
        QString text;
        int blink;
        const char* forwarding;
        QString stored;
    };
    const TranslatedTextsRecord& t = TranslatedTexts;
    // A blink period of -1 stands for a timer that is not running, which is expected only for the
    // available status.
    const Case cases[] = {
        {1, t.t_dnd_busy, QStringLiteral("non disponibile"), 250, "disableCallForward", QStringLiteral("1")},
        {3, t.t_dnd_redirect_calls, QStringLiteral("inoltro attivato"), 250, "enableCallForward", QStringLiteral("0039")},
        {4, t.t_dnd_message_box, QStringLiteral("segreteria attivata"), 250, "disableCallForward", QStringLiteral("4")},
        {0, t.t_dnd_ready, QStringLiteral("3 disponibile"), -1, "disableCallForward", QStringLiteral("0")},
    };
    for (const Case& c : cases) {
        // Without this, the disableCallForward recorded for status 1 would also satisfy the check
        // for status 4.
        sdk->clearCalls();
        apply(c.status);
        EXPECT_EQ(indicator()->toolTip(), c.tooltip) << c.status;
        EXPECT_EQ(statusText(), c.text) << c.status;
        EXPECT_EQ(dlg->TimerPeriod(IDT_FWD_BLINK), c.blink) << c.status;
        EXPECT_GE(sdk->count(c.forwarding), 1) << c.status;
        EXPECT_EQ(stored(), c.stored) << c.status;
        EXPECT_TRUE(indicator()->isEnabled()) << c.status;
    }
    EXPECT_EQ(indicator()->GetState(), 0);
    remoteQueueCount = 0;
}

// Goes through three situations with the same window: leaving without a do-not-disturb number,
// leaving with one, and coming back. ringOnLines() resets the lines and the recorded calls before
// each.
TEST_F(OperatorStatusMainWindow, RingingCallsAreMovedOrHungUpWhenTheOperatorLeaves)
{
    start();
    const int handle = sipEngine.handleOf(0);

    // No do-not-disturb number: both ringing calls are hung up. Their rows
    // are closed as not answered in one write transaction; the status is
    // stored in one more.
    AppSettings.AutoTransferRingingCallOnDNDNumber.clear();
    ringOnLines({1, 3});
    // The Active values 31 and 32 are the session ids that ringOnLines({1, 3}) has just given out,
    // which is how the rows belong to the ringing calls. The table is emptied first so that the
    // later count of 2 can only come from these rows.
    ASSERT_TRUE(folder.exec(QStringLiteral("Runtime.sqlite"),
                            QStringLiteral("DELETE FROM Recent; INSERT INTO Recent (Direction, PhoneNumber, StartTime, "
                                           "Ext, Active) VALUES ('1', '301', '2026-03-09 10:00:00.000', '200', '31'), "
                                           "('1', '302', '2026-03-09 10:00:00.000', '200', '32')")));
    const QString runtime = QDir(folder.path()).filePath(QStringLiteral("Runtime.sqlite"));
    // Taken after the rows are inserted, so the test's own writes are not part of the difference.
    const std::uint32_t writesBefore = WriteTransactions(runtime);
    apply(1);
    EXPECT_EQ(sdk->count("hangUp"), 2);
    EXPECT_EQ(sdk->count("answerCall"), 0);
    EXPECT_EQ(WriteTransactions(runtime) - writesBefore, 2u);
    EXPECT_EQ(folder.query(QStringLiteral("Runtime.sqlite"),
                           QStringLiteral("SELECT count(*) FROM Recent WHERE CallState = '0' AND EndTime IS NOT NULL")),
              QStringLiteral("2"));
    EXPECT_EQ(stored(), QStringLiteral("1"));

    // With one: both are answered and parked for the number, each with its
    // own one-second timer.
    AppSettings.AutoTransferRingingCallOnDNDNumber = QStringLiteral("500");
    ringOnLines({0, 2});
    apply(4);
    EXPECT_EQ(sdk->count("answerCall"), 2);
    EXPECT_EQ(sdk->count("hangUp"), 0);
    for (int line : {0, 2}) {
        EXPECT_EQ(sipLines[line].state, LINE_QUEUE) << line;
        EXPECT_EQ(sipLines[line].transferMode, TRANSFER_PARKED) << line;
        EXPECT_EQ(sipLines[line].transferTarget, QStringLiteral("sip:500@192.0.2.1")) << line;
        EXPECT_EQ(dlg->TimerPeriod(IDT_QUEUE_CALL(line)), 1000) << line;
    }
    // The SDK is addressed by the account's handle, so the first argument shows that the call was
    // answered on account 0.
    EXPECT_EQ(sdk->lastArgs("answerCall").at(0), std::to_string(handle));

    // Back to available: ringing calls are left alone.
    ringOnLines({1});
    // The do-not-disturb number is still 500 here, so the calls are left alone because of the
    // status and not for want of a number.
    apply(0);
    EXPECT_EQ(sdk->count("hangUp") + sdk->count("answerCall"), 0);
    EXPECT_EQ(sipLines[1].state, LINE_ALERT_IN);
    for (SIPLine& l : sipLines)
        l.reset();
}

// The operator leaves with the console's own forward control (simple
// answering-machine mode: one click, no dialog): the MariaDB store configured
// in the settings (its password stored scrambled) gets the status off the
// user-interface thread, the call-centre manager gets NOTREADY, and the
// closed status reaches the store at shutdown.
TEST_F(OperatorStatusMainWindow, TheForwardControlReachesMariaDbAndTheManager)
{
    // Declared before the window is started and still alive when it closes, since the closing
    // window writes its last status to this server.
    MariaDbRunner server;
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    // The password contains a quote, written doubled in SQL: 'pa''ss' means pa'ss. The row starts
    // at 9, a value the test never expects, so a later 0, 1 or 2 must have been written by the
    // program.
    ASSERT_TRUE(server.exec("CREATE DATABASE ops;"
                            "CREATE USER 'op'@'%' IDENTIFIED BY 'pa''ss';"
                            "GRANT ALL ON ops.* TO 'op'@'%';"
                            "CREATE TABLE ops.OperatorStatus (OperatorID VARCHAR(64), Status VARCHAR(32));"
                            "INSERT INTO ops.OperatorStatus VALUES ('ANNA', '9');"))
            << server.output().toStdString();
    LoopbackManager manager;
    folder.setSetting(QStringLiteral("OperatorID"), QStringLiteral("ANNA"));
    folder.setSetting(QStringLiteral("OpStatus_dbType"), QStringLiteral("mysql"));
    folder.setSetting(QStringLiteral("OpStatus_dbServer"), QStringLiteral("127.0.0.1:%1").arg(server.port()));
    folder.setSetting(QStringLiteral("OpStatus_dbCatalog"), QStringLiteral("ops"));
    folder.setSetting(QStringLiteral("OpStatus_dbUsername"), QStringLiteral("op"));
    folder.setSetting(QStringLiteral("OpStatus_dbPassword"), SecretToStored(QStringLiteral("pa'ss")));
    folder.setSetting(QStringLiteral("KR_TCP_Manager"), QStringLiteral("1"));
    folder.setSetting(QStringLiteral("KR_ServerAddr"), QStringLiteral("127.0.0.1"));
    folder.setSetting(QStringLiteral("KR_ServerPort"), QString::number(manager.port()));
    start(QStringLiteral("1"));
    // Shows that the stored form was turned back into the plain password, quote included, before
    // the database is blamed for a failed login.
    ASSERT_EQ(AppSettings.OpStatus_dbPassword, QStringLiteral("pa'ss"));
    const QByteArray row = "SELECT Status FROM ops.OperatorStatus WHERE OperatorID = 'ANNA'";
    // The start-up stored the loaded status.
    ASSERT_TRUE(pumpUntil([&] { return server.query(row) == "0"; }, 10000)) << server.query(row).toStdString();
    // Waits until the link has announced the extension, so the click happens with the manager
    // connected.
    ASSERT_TRUE(PumpUntil([&] { return manager.lines().contains("PHONE$200"); }));

    // The click goes through the control itself and not through apply(), so the control has to
    // choose status 1 on its own.
    QTest::mouseClick(indicator(), Qt::LeftButton);
    EXPECT_EQ(operatorStatus, 1);
    EXPECT_TRUE(pumpUntil([&] { return server.query(row) == "1"; }, 10000)) << server.query(row).toStdString();
    EXPECT_TRUE(PumpUntil([&] {
        return std::any_of(manager.lines().begin(), manager.lines().end(),
                           [](const QByteArray& l) { return l.contains("ACDStatus='NOTREADY'"); });
    }));

    // The query below does not pump or wait, so the write has to be finished when the window is
    // gone. Resetting dlg makes TearDown() skip its own close.
    dlg->OnClose();
    dlg.reset();
    EXPECT_EQ(server.query(row), "2") << "the closed status is stored before the program ends";
    // The link is stopped while the loopback manager still exists, and the settings go back to
    // their local values so that a later test does not try to reach these servers.
    StopManagerLink();
    AppSettings.KR_TCP_Manager = false;
    AppSettings.OpStatus_dbType = DbTypeLocal;
}
