// Ending the program while a box is open: a termination request (the signal
// or its platform call) or a close of the main window ends every modal loop
// above it, the main window shuts down once, and nothing starts or registers
// afterwards. Everything runs through the real main window, run modally as
// the program runs it.
#include "ConsoleTestSupport.h"

#include "console/CTarnixDlg.h"
#include "platform/MessageBox.h"
#include "platform/ModalLoops.h"
#include "platform/TerminationRequest.h"
#include "sipengine/EngineHost.h"
#include "sipengine/TimerIds.h"

#include <QApplication>
#include <QTimer>

#include <csignal>

namespace {

// Runs the main window with two accounts and ends the program at a chosen moment, then checks what
// the recorded SDK calls and the modal loop count say about the shutdown. Most tests queue a
// zero-delay timer and then let a box open, so the timer fires inside the box's own loop. A count
// of 2 in loopsAtRequest therefore means the main window's loop plus the box's. The SDK counters
// are compared after the block holding the window has ended, when its shutdown must be complete.
// The last test opens no box and calls the close and the timer handler directly.
class MainWindowShutdown : public MainWindowTest {
protected:
    // Two accounts are needed so that a test can tell a shutdown that stops after the first
    // account from one that goes on to build the second.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        addAccount(QStringLiteral("200"));
        addAccount(QStringLiteral("201"));
    }
    // The modal loops running when the request arrived.
    int loopsAtRequest = -1;
    // Requests termination as soon as the next modal loop runs.
    void requestTerminationInNextLoop()
    {
        // The timer cannot fire until an event loop runs, so the caller must open its box right
        // afterwards. If no loop runs, loopsAtRequest keeps its -1 and the test fails.
        QTimer::singleShot(0, [this] {
            loopsAtRequest = RunningModalLoops();
            RequestTermination();
        });
    }
};

} // namespace

TEST_F(MainWindowShutdown, TerminationClosesTheAboutBoxAndShutsDownOnce)
{
    bool aboutReturned = false;
    int registered = 0;
    {
        CTarnixDlg dlg;
        const int result = runModal(dlg, {}, [&] {
            // Sampled after the start-up and before the request, as the baseline that must not
            // grow during the shutdown.
            registered = sdk->count("registerServer");
            // The real signal, delivered through the termination handler.
            OnTerminationRequest({});
            QTimer::singleShot(0, [this] {
                loopsAtRequest = RunningModalLoops();
                ::raise(SIGTERM);
            });
            // This call blocks until the box's loop ends, so the flag below is set only if the
            // termination really unwound the box.
            dlg.OnAbout();
            aboutReturned = true;
        });
        EXPECT_EQ(result, IDCANCEL);
    }
    EXPECT_TRUE(aboutReturned);
    EXPECT_EQ(loopsAtRequest, 2) << "the request arrived while the About box ran above the main window";
    EXPECT_TRUE(TerminationRequested());
    EXPECT_GE(registered, 1) << "the start-up registered the accounts";
    EXPECT_EQ(sdk->count("unInitialize"), sdk->count("initialize")) << "the shutdown released every instance";
    EXPECT_EQ(sdk->count("registerServer"), registered) << "nothing registered after the shutdown";
    EXPECT_EQ(RunningModalLoops(), 0);
}

TEST_F(MainWindowShutdown, TerminationAnswersAMessageBoxAndNoLaterBoxWaits)
{
    // An empty hook lets the box run its own modal loop, which the queued request needs in order
    // to fire.
    SetMessageBoxHook({}); // the real box
    int answer = 0, later = 0;
    {
        CTarnixDlg dlg;
        runModal(dlg, {}, [&] {
            requestTerminationInNextLoop();
            answer = ::MessageBox(dlg.GetSafeHwnd(), QStringLiteral("Still there?"), QStringLiteral("Question"),
                                  MB_OKCANCEL);
            // The request has already been handled here, so this box must return by itself;
            // nothing in the test would answer it.
            later = ::MessageBox(dlg.GetSafeHwnd(), QStringLiteral("Once more?"), QStringLiteral("Question"),
                                 MB_OKCANCEL);
        });
    }
    EXPECT_EQ(loopsAtRequest, 2);
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_EQ(later, IDCANCEL) << "after the request no box waits for an answer";
    // Without this check the comparison below would also pass with 0 calls on both sides.
    EXPECT_GE(sdk->count("initialize"), 1);
    EXPECT_EQ(sdk->count("unInitialize"), sdk->count("initialize"));
}

TEST_F(MainWindowShutdown, TerminationDuringTheStartupLoginStartsNoEngine)
{
    folder.setSetting(QStringLiteral("DoLoginAtStartup"), QStringLiteral("1"));
    {
        CTarnixDlg dlg;
        // The request is queued before the start-up, so the first loop to run above the main
        // window, here the login's, delivers it.
        const int result = runModal(dlg, [&] { requestTerminationInNextLoop(); }, {});
        EXPECT_EQ(result, IDCANCEL);
    }
    EXPECT_EQ(loopsAtRequest, 2) << "the login ran above the main window";
    EXPECT_TRUE(shutdownStarted);
    EXPECT_EQ(sdk->count("initialize"), 0);
    EXPECT_EQ(sdk->count("registerServer"), 0);
}

TEST_F(MainWindowShutdown, TerminationDuringTheSetUserErrorBuildsAndRegistersNothingMore)
{
    // The failing call makes the first account's start-up raise an error box, which holds the
    // start-up between the two accounts.
    sdk->setResult("setUser", -1);
    SetMessageBoxHook({}); // the real error box
    {
        CTarnixDlg dlg;
        runModal(dlg, [&] { requestTerminationInNextLoop(); }, {});
    }
    EXPECT_EQ(loopsAtRequest, 2) << "the SetUser Error box ran above the main window";
    // The single call belongs to the first account, which was initialised before its setUser
    // failed.
    EXPECT_EQ(sdk->count("initialize"), 1) << "the second account was not built after the shutdown";
    EXPECT_EQ(sdk->count("registerServer"), 0);
}

TEST_F(MainWindowShutdown, ClosingTheMainWindowClosesTheBoxAboveIt)
{
    bool aboutReturned = false;
    {
        CTarnixDlg dlg;
        runModal(dlg, {}, [&] {
            QTimer::singleShot(0, [&] {
                loopsAtRequest = RunningModalLoops();
                // Posting queues the message instead of handling it inside this timer callback, so
                // the callback returns before the close begins.
                dlg.PostMessage(WM_CLOSE);
            });
            dlg.OnAbout();
            aboutReturned = true;
        });
    }
    EXPECT_EQ(loopsAtRequest, 2);
    EXPECT_TRUE(aboutReturned);
    // The box must close because of the main window alone, without the program-wide termination
    // flag.
    EXPECT_FALSE(TerminationRequested());
    EXPECT_TRUE(shutdownStarted);
    EXPECT_GE(sdk->count("initialize"), 1);
    EXPECT_EQ(sdk->count("unInitialize"), sdk->count("initialize"));
}

TEST_F(MainWindowShutdown, StartupTimersAfterTheCloseStartNothing)
{
    CTarnixDlg dlg;
    dlg.Create();
    dlg.OnClose();
    // Taken after the close, so that only work started by the three timers below could change it.
    const int initialisedBefore = sdk->count("initialize");
    dlg.OnTimer(IDT_STARTUP);
    dlg.OnTimer(IDT_PRESENCE_START);
    dlg.OnTimer(IDT_REREGISTER(0));
    EXPECT_EQ(logRuntime, nullptr) << "no child window was made";
    EXPECT_EQ(sdk->count("initialize"), initialisedBefore);
    EXPECT_EQ(sdk->count("registerServer"), 0);
}
