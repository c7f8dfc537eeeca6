// A call that begins to ring is drawn on its line with the next paint of the
// real main window, without waiting for the ring-refresh tick.
#include "ConsoleTestSupport.h"

#include "console/CTarnixDlg.h"
#include "controls/CGdipLine.h"
#include "foundation/OperatorStatus.h"
#include "platform/WindowMessages.h"
#include "platform/sipsdk/PortSIP.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"

#include <QCoreApplication>
#include <QTest>

namespace {

class RingingLineDraw : public MainWindowTest {};

TEST_F(RingingLineDraw, AnIncomingCallIsDrawnRingingBeforeTheRefreshTick)
{
    addAccount(QStringLiteral("200"));
    folder.setSetting(QStringLiteral("AutoPopupOnCall"), QStringLiteral("0"));
    CTarnixDlg dlg;
    dlg.Create();
    dlg.KillTimer(IDT_STARTUP);
    dlg.OnTimer(IDT_STARTUP);
    dlg.show();
    const int handle = sipEngine.handleOf(0);
    ASSERT_NE(handle, 0);
    operatorStatus = 0;
    sdk->deliver(handle, sdk->makeEvent(PortSIP::SIP_REGISTER_SUCCESS));
    ASSERT_TRUE(pumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; }));
    CGdipLine* button = dlg.LineButton(0);
    ASSERT_NE(button, nullptr);
    // Everything the start-up and the registration asked for is painted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QCoreApplication::processEvents();
    const int freeLook = button->GetState();

    // The event handled as the dispatch handles it, the tick taken away at once.
    dlg.SendMessage(WM_SIP_EVENT,
                    reinterpret_cast<WPARAM>(sdk->makeEvent(PortSIP::SIP_INVITE_INCOMING, 41, "sip:201@192.0.2.1", "Carol")),
                    0);
    ASSERT_EQ(sipLines[0].state, LINE_ALERT_IN);
    ASSERT_TRUE(dlg.IsTimerArmed(IDT_RING_REFRESH));
    dlg.KillTimer(IDT_RING_REFRESH);
    EXPECT_TRUE(pumpUntil([&] { return button->GetState() != freeLook; }, 1000));
}

} // namespace
