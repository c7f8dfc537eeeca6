// A call that begins to ring is drawn on its line with the next paint of the
// real main window, without waiting for the ring-refresh tick, and before its
// Recent row is written.
#include "ConsoleTestSupport.h"

#include "console/CTarnixDlg.h"
#include "controls/CGdipLine.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/OperatorStatus.h"
#include "platform/WindowMessages.h"
#include "platform/sipsdk/PortSIP.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"

#include <QCoreApplication>
#include <QTest>

#include <sqlite3.h>

namespace {

class RingingLineDraw : public MainWindowTest {
protected:
    // The registered console on show; the free look of line 0's button.
    int showRegistered(CTarnixDlg& dlg)
    {
        addAccount(QStringLiteral("200"));
        folder.setSetting(QStringLiteral("AutoPopupOnCall"), QStringLiteral("0"));
        dlg.Create();
        dlg.KillTimer(IDT_STARTUP);
        dlg.OnTimer(IDT_STARTUP);
        dlg.show();
        const int handle = sipEngine.handleOf(0);
        EXPECT_NE(handle, 0);
        operatorStatus = 0;
        sdk->deliver(handle, sdk->makeEvent(PortSIP::SIP_REGISTER_SUCCESS));
        EXPECT_TRUE(pumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; }));
        // Everything the start-up and the registration asked for is painted.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        QCoreApplication::processEvents();
        return dlg.LineButton(0)->GetState();
    }
    // The event handled as the dispatch handles it.
    void ring(CTarnixDlg& dlg)
    {
        dlg.SendMessage(WM_SIP_EVENT,
                        reinterpret_cast<WPARAM>(sdk->makeEvent(PortSIP::SIP_INVITE_INCOMING, 41, "sip:201@192.0.2.1", "Carol")),
                        0);
    }
};

TEST_F(RingingLineDraw, AnIncomingCallIsDrawnRingingBeforeTheRefreshTick)
{
    CTarnixDlg dlg;
    const int freeLook = showRegistered(dlg);
    CGdipLine* button = dlg.LineButton(0);
    ring(dlg);
    ASSERT_EQ(sipLines[0].state, LINE_ALERT_IN);
    ASSERT_TRUE(dlg.IsTimerArmed(IDT_RING_REFRESH));
    dlg.KillTimer(IDT_RING_REFRESH); // the tick taken away at once
    EXPECT_TRUE(pumpUntil([&] { return button->GetState() != freeLook; }, 1000));
}

// The look of line 0 when the call log opened the runtime database to write
// the Recent row (-1: not opened).
CGdipLine* g_watchedButton = nullptr;
int g_lookAtRecentWrite = -1;

TEST_F(RingingLineDraw, TheRingingLineIsOnScreenBeforeItsRecentRowIsWritten)
{
    CTarnixDlg dlg;
    const int freeLook = showRegistered(dlg);
    g_watchedButton = dlg.LineButton(0);
    g_lookAtRecentWrite = -1;
    CSQLiteDB::SetBeforeOpenHook([](const QString& path) {
        if (path.endsWith(QStringLiteral("Runtime.sqlite")) && g_lookAtRecentWrite < 0)
            g_lookAtRecentWrite = g_watchedButton->GetState();
    });
    ring(dlg);
    CSQLiteDB::SetBeforeOpenHook(nullptr);
    ASSERT_EQ(sipLines[0].state, LINE_ALERT_IN);
    EXPECT_NE(g_lookAtRecentWrite, -1) << "the Recent row was not written";
    EXPECT_NE(g_lookAtRecentWrite, freeLook) << "the line was still drawn free when its Recent row was written";
    // The row is there all the same.
    CSQLiteDB db;
    ASSERT_TRUE(db.open(QStringLiteral("Runtime.sqlite")));
    ASSERT_TRUE(db.prepare(QStringLiteral("SELECT COUNT(*) FROM Recent WHERE Direction = '1' AND Active = '41'")));
    ASSERT_EQ(sqlite3_step(db.getStmt()), SQLITE_ROW);
    EXPECT_EQ(db.columnText(0), QStringLiteral("1"));
    db.finalize();
    db.close();
}

} // namespace
