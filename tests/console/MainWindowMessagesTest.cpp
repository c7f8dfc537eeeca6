// The console's own window messages as the real main window receives them:
// each message routed to the main window has its effect, the handlers that
// own their parameters free them (also when the window dies before handling
// them), and every other message reaches the default processing.
#include "ConsoleTestSupport.h"

#include "console/CTarnixDlg.h"
#include "foundation/AppSettings.h"
#include "foundation/ConfigTables.h"
#include "platform/WindowMessages.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/TimerIds.h"
#include "sipengine/UsbDevices.h"

#include <QCoreApplication>

#include <malloc.h>

#include <functional>
#include <vector>

namespace {

// The real main window; it only notes which messages reach the default
// processing.
class ObservedMainWindow : public CTarnixDlg {
public:
    // Messages in order of arrival, repeats included. deliver empties it first, so it describes
    // one delivery at a time.
    std::vector<UINT> reachedDefault;
    // Notes the message and then passes it on with its result unchanged, so the window behaves as
    // it would without the observer.
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        reachedDefault.push_back(msg);
        return CTarnixDlg::DefWindowProc(msg, wParam, lParam);
    }
    bool reached(UINT msg) const
    {
        return std::find(reachedDefault.begin(), reachedDefault.end(), msg) != reachedDefault.end();
    }
};

class MainWindowMessages : public MainWindowTest {
protected:
    // The account is added before the window is created and started, because the start-up step
    // builds the SDK instances from the accounts.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        addAccount(QStringLiteral("200"));
        dlg = std::make_unique<ObservedMainWindow>();
        dlg->Create();
        // Create arms the start-up timer. It is stopped and the step run by hand, so that it runs
        // once, here, and not again while a test pumps events.
        dlg->KillTimer(IDT_STARTUP);
        dlg->OnTimer(IDT_STARTUP);
        ASSERT_NE(sipEngine.handleOf(0), 0) << "the account has its SDK instance";
        // Set after Create, which loads the settings and could overwrite an earlier value.
        AppSettings.KeyboardMode_DNA = true;
    }
    void TearDown() override
    {
        // A test may already have closed and released the window itself, in which case dlg is null
        // here.
        if (dlg)
            dlg->OnClose();
        dlg.reset();
        MainWindowTest::TearDown();
    }
    // A call of account 0 on a line.
    static void putCall(int line, int state, int session)
    {
        // Writes straight into the shared line table without any SDK call. The session number is
        // what the checks later find as the second argument, at(1), of answerCall, hold or hangUp.
        SIPLine& l = sipLines[line];
        l.state = state;
        l.sessionId = session;
        l.account = 0;
    }
    // Posts the message and handles the queue, so the effect can be checked on return. A message
    // that the handler posts in turn may need further pumping. The record is cleared first, so
    // reached answers for this delivery only.
    void deliver(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        dlg->reachedDefault.clear();
        ASSERT_TRUE(PostMessage(mainWindowHandle, msg, wParam, lParam));
        QCoreApplication::processEvents();
    }
    // The record is created with new and nobody here deletes it: ownership passes with the message
    // to the window, which frees it in the handler or when it dies with the message still queued.
    static JabraEventRecord* jabra(int event, int value)
    {
        return new JabraEventRecord{7, event, static_cast<std::uint8_t>(value)};
    }
    std::unique_ptr<ObservedMainWindow> dlg;
};

// One row of the table. The loop runs arrange, then lParam, then the delivery, then check.
struct MessageCase {
    const char* name;
    // May be empty, as may check; the loop tests both before calling them.
    std::function<void()> arrange;
    UINT msg;
    WPARAM wParam;
    // A function rather than a value, so that a headset record is allocated only when its case
    // runs and is handed over once. It is called without a test, so it must always be set.
    std::function<LPARAM()> lParam;
    bool reachesDefault;
    std::function<void(FakeSipSdk&)> check;
};

} // namespace

TEST_F(MainWindowMessages, EachMessageOfTheRegistryHasItsEffect)
{
    const auto none = [] { return LPARAM{0}; };
    const std::vector<MessageCase> cases = {
        {"off hook while a call rings answers it with the device that spoke",
         [] {
             putCall(1, LINE_ALERT_IN, 41);
             hookDevice = 1;
         },
         WM_HOOK_STATE, 1, none, true,
         [](FakeSipSdk& sdk) {
             EXPECT_EQ(sdk.lastArgs("answerCall").at(1), "41");
             EXPECT_EQ(audioDeviceType, 1);
         }},
        {"off hook with no device that spoke runs Enter, which answers the last ringing line",
         [] {
             putCall(0, LINE_ALERT_IN, 50);
             putCall(2, LINE_ALERT_IN, 52);
         },
         WM_HOOK_STATE, 1, none, true,
         [](FakeSipSdk& sdk) { EXPECT_EQ(sdk.lastArgs("answerCall").at(1), "52"); }},
        {"off hook while a call is connected runs Enter: the call is held, the ringing one answered",
         [] {
             putCall(0, LINE_CONNECT, 60);
             putCall(1, LINE_ALERT_IN, 61);
             hookDevice = 0;
         },
         WM_HOOK_STATE, 1, none, true,
         [](FakeSipSdk& sdk) {
             EXPECT_EQ(sdk.lastArgs("hold").at(1), "60");
             EXPECT_EQ(sdk.lastArgs("answerCall").at(1), "61");
         }},
        {"off hook without the keyboard commands answers nothing",
         [] {
             putCall(1, LINE_ALERT_IN, 62);
             AppSettings.KeyboardMode_DNA = false;
         },
         WM_HOOK_STATE, 1, none, true, [](FakeSipSdk& sdk) { EXPECT_EQ(sdk.count("answerCall"), 0); }},
        {"on hook hangs the connected call up", [] { putCall(2, LINE_CONNECT, 70); }, WM_HOOK_STATE, 0, none, true,
         [](FakeSipSdk& sdk) { EXPECT_EQ(sdk.lastArgs("hangUp").at(1), "70"); }},
        {"on hook hangs an outgoing call up", [] { putCall(3, LINE_TRYING, 71); }, WM_HOOK_STATE, 0, none, true,
         [](FakeSipSdk& sdk) { EXPECT_EQ(sdk.lastArgs("hangUp").at(1), "71"); }},
        {"hook toggle without a device does nothing", [] { putCall(0, LINE_ALERT_IN, 80); }, WM_HOOK_TOGGLE, 0,
         none, true, [](FakeSipSdk& sdk) { EXPECT_EQ(sdk.count("answerCall"), 0); }},
        {"hook toggle takes a held call back",
         [] {
             putCall(1, LINE_HOLD, 81);
             hookDevice = 2;
         },
         WM_HOOK_TOGGLE, 0, none, true, [](FakeSipSdk& sdk) { EXPECT_EQ(sdk.lastArgs("unHold").at(1), "81"); }},
        {"hook toggle hangs the connected call up",
         [] {
             putCall(1, LINE_CONNECT, 82);
             hookDevice = 0;
         },
         WM_HOOK_TOGGLE, 0, none, true, [](FakeSipSdk& sdk) { EXPECT_EQ(sdk.lastArgs("hangUp").at(1), "82"); }},
        {"headset off hook becomes a hook message of this window", {}, WM_JABRA_EVENT, 0,
         [] { return reinterpret_cast<LPARAM>(jabra(1, 1)); }, false,
         [](FakeSipSdk&) {
             // Event 1 with value 1 sets the off-hook state. The hook message is posted by the
             // handler, so it may still be waiting when deliver returns; the armed follow-up timer
             // is the sign that it was handled.
             EXPECT_EQ(jabraOffHook.load(), 1);
             EXPECT_TRUE(pumpUntil([] { return mainDialog->IsTimerArmed(IDT_HOOK_FOLLOWUP); }))
                 << "the posted WM_HOOK_STATE arrived";
         }},
        {"headset flash toggles hold", {}, WM_JABRA_EVENT, 0, [] { return reinterpret_cast<LPARAM>(jabra(3, 0)); },
         false,
         [](FakeSipSdk&) {
             // The flag was reset to 0 before the case, so one flash turns it to 1 and leaves the
             // off-hook state alone.
             EXPECT_EQ(jabraHoldToggle.load(), 1);
             EXPECT_EQ(jabraOffHook.load(), 0);
         }},
        {"headset mute and online set their states only", {}, WM_JABRA_EVENT, 0,
         [] { return reinterpret_cast<LPARAM>(jabra(18, 1)); }, false,
         [](FakeSipSdk& sdk) {
             EXPECT_EQ(jabraOnline.load(), 1);
             EXPECT_EQ(sdk.count("muteMicrophone"), 0);
         }},
        {"a USB-phone key goes to the default processing", {}, WM_EUSB_EVENT, 4096 + 5, [] { return LPARAM{1}; },
         true, {}},
        {"the log, progress and contact messages are not the main window's", {}, WM_LOG_ENTRY, 0, none, true, {}},
        {"progress range", {}, WM_PROGRESS_RANGE, 0, [] { return LPARAM{100}; }, true, {}},
        {"progress position", {}, WM_PROGRESS_POS, 5, none, true, {}},
        {"contact focus", {}, WM_CONTACT_FOCUS, 0, none, true, {}},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The lines and flags are globals shared by all cases. A ringing call left on a line would
        // be answered by the next off-hook case.
        for (int i = 0; i < MAX_LINES; ++i)
            sipLines[i].reset();
        hookDevice = -1;
        jabraOffHook = jabraHoldToggle = jabraOnline = 0;
        AppSettings.KeyboardMode_DNA = true;
        sdk->clearCalls();
        // Stopped before the delivery, so that finding it armed afterwards proves that this case
        // armed it.
        dlg->KillTimer(IDT_HOOK_FOLLOWUP);
        dlg->KillTimer(IDT_CLICK_GUARD);
        dlg->OnTimer(IDT_CLICK_GUARD); // a new click, not a second one
        if (c.arrange)
            c.arrange();
        deliver(c.msg, c.wParam, c.lParam());
        EXPECT_EQ(dlg->reached(c.msg), c.reachesDefault);
        if (c.msg == WM_HOOK_STATE) {
            EXPECT_EQ(dlg->TimerPeriod(IDT_HOOK_FOLLOWUP), 200) << "every hook change arms its follow-up";
        }
        if (c.check)
            c.check(*sdk);
    }
}

TEST_F(MainWindowMessages, SipEventsAreDispatchedAndTheirParametersFreed)
{
    // An event the dispatch does not know is still consumed and released.
    deliver(WM_SIP_EVENT, reinterpret_cast<WPARAM>(sdk->makeEvent(99)), 0);
    EXPECT_TRUE(logged(QStringLiteral("parseSIPEvent"), QStringLiteral("SIP UNKNOWN MSG: 99")));
    // The count of events made but not yet released is back at 0, so the handler released its
    // parameter even though it did not know the event.
    EXPECT_EQ(sdk->liveEvents(), 0);
    EXPECT_FALSE(dlg->reached(WM_SIP_EVENT));

    // A registration success reaches the account.
    deliver(WM_SIP_EVENT, reinterpret_cast<WPARAM>(sdk->makeEvent(1)), 0);
    // Event 1 carries the success to account 0, the one added in SetUp.
    EXPECT_EQ(sipAccounts[0].regState, 2);
    EXPECT_EQ(sdk->liveEvents(), 0);
}

TEST_F(MainWindowMessages, ParametersOfMessagesQueuedWhenTheWindowDiesAreFreed)
{
    // Nothing is pumped between the two posts and OnClose, so both messages are still queued when
    // the shutdown begins.
    ASSERT_TRUE(PostMessage(mainWindowHandle, WM_SIP_EVENT, reinterpret_cast<WPARAM>(sdk->makeEvent(99)), 0));
    ASSERT_TRUE(PostMessage(mainWindowHandle, WM_JABRA_EVENT, 0, reinterpret_cast<LPARAM>(jabra(7, 0))));
    dlg->OnClose();
    // Leaves dlg null, so TearDown does not close the window a second time.
    dlg.reset();
    EXPECT_EQ(sdk->liveEvents(), 0) << "the queued event was released with the window";
    // Handling and destruction must not both release the same event.
    EXPECT_EQ(sdk->doubleReleases, 0);
}

TEST_F(MainWindowMessages, HeadsetRecordsAreFreedByTheHandler)
{
    // Twenty thousand key events (which change nothing): were their records
    // kept, the heap would grow by more than half a megabyte.
    const auto inUse = [] { return mallinfo2().uordblks; };
    const auto burst = [] {
        for (int i = 0; i < 20000; ++i)
            PostMessage(mainWindowHandle, WM_JABRA_EVENT, 0, reinterpret_cast<LPARAM>(jabra(7, 0)));
        // The second pass picks up whatever was posted while the first one ran, so nothing from
        // the burst is left to distort the measurement.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    burst(); // the event queue grows to its size once
    // Measured after a complete burst, so the lasting growth of the queue is already in the
    // baseline and only memory kept per record would add to it.
    const size_t before = inUse();
    burst();
    const size_t after = inUse();
    // The margin is 204,800 bytes. With glibc's smallest 64-bit heap block of 32 bytes, 20,000
    // records left behind would take at least 640,000, far above it.
    EXPECT_LT(after, before + 200 * 1024) << "grew by " << (after - before) << " bytes";
}

TEST_F(MainWindowMessages, AHookWhosePieceIsMissingSaysSoOncePerRun)
{
    // (No other test of this program answers an outgoing call.)
    for (int i = 0; i < 3; ++i)
        engineHost().UpdateBusyOperatorStatus();
    // Three calls give one entry. The limit holds for the whole program run, so an earlier test
    // that reached this function would use the entry up.
    EXPECT_EQ(logs.count(QStringLiteral("UpdateBusyOperatorStatus: not available yet")), 1);
    // What exists still happens: the mute indicator follows the engine.
    engineHost().muteMicrophone(true);
    // Checked in both directions, so an indicator stuck at either value would fail.
    EXPECT_TRUE(engineHost().IsMicMuted());
    engineHost().muteMicrophone(false);
    EXPECT_FALSE(engineHost().IsMicMuted());
}
