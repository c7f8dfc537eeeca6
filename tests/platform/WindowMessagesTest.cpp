// Window messages, timers, control ids and dialogs of the platform layer.
#include "platform/CDialog.h"
#include "platform/CWindow.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Checks the platform layer's windows, timers, control ids, dialogs and message boxes from the
// thread that creates them. Posted messages, sends from a worker and timer ticks arrive only while
// that thread processes events, so these tests trigger something, pump, and then read what was
// recorded. RecordingWindow keeps that record: its WM_USER + 1 handler and OnTimer note what came
// in, and the handler also notes the thread it ran on.
class RecordingWindow : public CWindow {
public:
    std::vector<UINT_PTR> timers;
    std::vector<std::pair<UINT, WPARAM>> messages;
    std::thread::id handledOn;
    RecordingWindow()
    {
        OnMessage(WM_USER + 1, [this](WPARAM w, LPARAM l) {
            messages.push_back({WM_USER + 1, w});
            handledOn = std::this_thread::get_id();
            // The sum lets a sender tell a handled message from a refused one: 40 and 2 give 42,
            // while a dead window gives 0.
            return static_cast<LRESULT>(w + l);
        });
    }
    void OnTimer(UINT_PTR id) override
    {
        timers.push_back(id);
        // Tests that expect exactly one entry in timers, and the id unarmed afterwards, rely on
        // this kill.
        KillTimer(id); // one-shot, as the main window's timers are
    }
};

// Checks the condition before each round and gives up after 2000 rounds, each sleeping at least 1
// ms. Running out is not reported, so callers must assert the outcome themselves.
void pumpUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

} // namespace

TEST(WindowMessages, PostFromWorkerIsHandledOnTheWindowThread)
{
    RecordingWindow w;
    HWND h = w.GetSafeHwnd();
    std::thread worker([h] {
        for (WPARAM i = 0; i < 50; ++i)
            EXPECT_TRUE(PostMessage(h, WM_USER + 1, i, 0));
    });
    // Joining before pumping works because a post does not wait for its handler; all 50 messages
    // are queued by now.
    worker.join();
    pumpUntil([&] { return w.messages.size() == 50; });
    // Must stop the test on a mismatch, since the loop below indexes up to 49.
    ASSERT_EQ(w.messages.size(), 50u);
    for (WPARAM i = 0; i < 50; ++i)
        EXPECT_EQ(w.messages[i].second, i) << "posted messages keep their order";
    EXPECT_EQ(w.handledOn, std::this_thread::get_id());
}

TEST(WindowMessages, SendAcrossThreadsBlocksForTheResult)
{
    RecordingWindow w;
    HWND h = w.GetSafeHwnd();
    // -1 means no answer yet; neither the handled result 42 nor the refused result 0 can be
    // mistaken for it.
    std::atomic<LRESULT> result{-1};
    std::thread worker([&] { result = SendMessage(h, WM_USER + 1, 40, 2); });
    // Pumping has to come before the join: the worker stays blocked in SendMessage until this
    // thread handles the message, so joining first would deadlock.
    pumpUntil([&] { return result.load() != -1; });
    worker.join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_EQ(w.handledOn, std::this_thread::get_id());
    // On its own thread a send runs at once.
    EXPECT_EQ(SendMessage(h, WM_USER + 1, 1, 1), 2);
}

TEST(WindowMessages, DeadHandlesRefuseMessages)
{
    HWND h;
    {
        RecordingWindow w;
        h = w.GetSafeHwnd();
        EXPECT_TRUE(IsWindow(h));
    }
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_USER + 1, 0, 0));
    EXPECT_EQ(SendMessage(h, WM_USER + 1, 1, 1), 0);
    EXPECT_FALSE(PostMessage(nullptr, WM_USER + 1, 0, 0));
}

TEST(WindowMessages, SenderIsReleasedWhenTheWindowDiesFirst)
{
    // Whether the worker's message is queued before or after the window goes,
    // the sender gets 0 and nothing runs on the dead window.
    for (int round = 0; round < 20; ++round) {
        auto* w = new RecordingWindow;
        HWND h = w->GetSafeHwnd();
        std::atomic<bool> started{false};
        std::atomic<LRESULT> result{-1};
        std::thread worker([&] {
            started = true;
            result = SendMessage(h, WM_USER + 1, 40, 2);
        });
        // Waits only until the worker is about to send, not until the message is queued, so the
        // delete can fall on either side of it.
        while (!started)
            std::this_thread::yield();
        delete w;
        QCoreApplication::processEvents();
        worker.join();
        EXPECT_EQ(result.load(), 0);
    }
}

TEST(WindowTimers, RearmReplacesPeriodAndKillStops)
{
    RecordingWindow w;
    EXPECT_EQ(w.TimerPeriod(7), -1);
    // A period far beyond the pump's limit: had the second SetTimer not replaced it, no tick would
    // arrive in time.
    w.SetTimer(7, 60000);
    EXPECT_TRUE(w.IsTimerArmed(7));
    w.SetTimer(7, 20);
    EXPECT_EQ(w.TimerPeriod(7), 20) << "arming an armed id replaces its period";
    pumpUntil([&] { return !w.timers.empty(); });
    ASSERT_EQ(w.timers.size(), 1u);
    EXPECT_EQ(w.timers[0], 7u);
    EXPECT_FALSE(w.IsTimerArmed(7));
    EXPECT_FALSE(w.KillTimer(7)) << "killing an unarmed id does nothing";
}

TEST(WindowTimers, PeriodsAreKeptWithinTheSystemBounds)
{
    // Requests are clamped to 10..0x7FFFFFFF, so 5 becomes 10 and 0xFFFFFFFF becomes 0x7FFFFFFF.
    // TimerPeriod reports -1 for an unarmed id, so an armed period must stay positive.
    const struct {
        UINT asked;
        int armed;
    } cases[] = {{0, 10}, {5, 10}, {10, 10}, {1000, 1000}, {0x7FFFFFFFu, 0x7FFFFFFF}, {0xFFFFFFFFu, 0x7FFFFFFF}};
    RecordingWindow w;
    for (const auto& c : cases) {
        w.SetTimer(9, c.asked);
        EXPECT_EQ(w.TimerPeriod(9), c.armed) << c.asked;
        EXPECT_TRUE(w.IsTimerArmed(9)) << "a period out of bounds never leaves the timer unarmed";
    }
    w.KillTimer(9);
}

TEST(WindowMessages, ParametersOfMessagesDroppedWithTheirWindowAreReleased)
{
    // Static so that the lambda can use it without a capture; cleared because it outlives a single
    // run of the test.
    static std::vector<std::pair<WPARAM, LPARAM>> released;
    released.clear();
    {
        RecordingWindow w;
        w.SetMessageRelease(WM_USER + 1, [](WPARAM wp, LPARAM lp) { released.push_back({wp, lp}); });
        // Handled: the handler owns the parameters, nothing is released.
        EXPECT_TRUE(PostMessage(w.GetSafeHwnd(), WM_USER + 1, 1, 10));
        QCoreApplication::processEvents();
        EXPECT_TRUE(released.empty());
        // Still queued when the window dies: released once each.
        EXPECT_TRUE(PostMessage(w.GetSafeHwnd(), WM_USER + 1, 2, 20));
        EXPECT_TRUE(PostMessage(w.GetSafeHwnd(), WM_USER + 2, 3, 30)); // no release registered
    }
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0], (std::pair<WPARAM, LPARAM>{2, 20}));
}

TEST(WindowTimers, PeriodicUntilKilled)
{
    class Periodic : public CWindow {
    public:
        int ticks = 0;
        void OnTimer(UINT_PTR id) override
        {
            if (++ticks == 3)
                KillTimer(id);
        }
    } w;
    w.SetTimer(3, 1);
    pumpUntil([&] { return w.ticks >= 3 && !w.IsTimerArmed(3); });
    EXPECT_EQ(w.ticks, 3);
}

TEST(WindowTimers, ArmedFromAnotherThread)
{
    RecordingWindow w;
    // The worker has ended before the pump starts, so the tick can only come through the window
    // thread's event loop.
    std::thread worker([&] { w.SetTimer(79, 1); });
    worker.join();
    pumpUntil([&] { return !w.timers.empty(); });
    ASSERT_EQ(w.timers.size(), 1u);
    EXPECT_EQ(w.timers[0], 79u);
}

TEST(ControlIds, LookupByIdAndPointAndCommandRouting)
{
    CWindow parent;
    parent.resize(200, 100);
    auto* button = new QPushButton("Go", &parent);
    button->setGeometry(10, 10, 50, 20);
    int clicked = 0;
    parent.RouteClicks(button, 2142);
    parent.OnCommandId(2142, [&] { ++clicked; });
    auto* child = new CWindow(&parent, 3217);
    child->setGeometry(100, 10, 50, 20);

    EXPECT_EQ(parent.GetDlgItem(2142), button);
    EXPECT_EQ(parent.GetDlgItemWnd(3217), child);
    EXPECT_EQ(parent.GetDlgItem(9999), nullptr);
    parent.show();
    // The button covers x 10 to 59 and the child x 100 to 149, both y 10 to 29. The third point
    // lies in neither and gives null, not the parent.
    EXPECT_EQ(parent.ChildWindowFromPoint(QPoint(20, 15)), button);
    EXPECT_EQ(parent.ChildWindowFromPoint(QPoint(110, 15)), child);
    EXPECT_EQ(parent.ChildWindowFromPoint(QPoint(5, 90)), nullptr);

    button->click();
    EXPECT_EQ(clicked, 1);
    child->NotifyParent(BN_CLICKED); // no handler: ignored
    EXPECT_EQ(clicked, 1);
}

TEST(Dialogs, ModalRunEndsWithTheResultAndInitialisesOnce)
{
    class Dlg : public CDialog {
    public:
        int inits = 0;
        BOOL OnInitDialog() override
        {
            ++inits;
            // The zero timer defers the command until events are processed again, after
            // OnInitDialog has returned.
            QTimer::singleShot(0, this, [this] { SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
            return TRUE;
        }
    } dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.inits, 1);

    // OnInitDialog does not run again for the second DoModal, so its timer is not set either;
    // without this one the loop would have nothing to end it.
    QTimer::singleShot(0, &dlg, [&] { dlg.EndDialog(77); });
    EXPECT_EQ(dlg.DoModal(), 77);
    EXPECT_EQ(dlg.inits, 1);
}

TEST(MessageBoxes, HookAnswersAndSeesTheTexts)
{
    QString seen;
    SetMessageBoxHook([&](const QString& text, const QString& caption, UINT type) {
        seen = caption + "|" + text;
        // The low four bits hold the button set; masking drops icon and other flags before the
        // comparison.
        return (type & 0x0F) == MB_OKCANCEL ? IDCANCEL : IDOK;
    });
    EXPECT_EQ(MessageBox(nullptr, "Application Already Running", "Error", MB_OK), IDOK);
    EXPECT_EQ(seen, "Error|Application Already Running");
    EXPECT_EQ(MessageBox(nullptr, "t", "c", MB_OKCANCEL), IDCANCEL);
    // The hook refers to the local string seen, so it must be removed before the test returns.
    SetMessageBoxHook({});
}
