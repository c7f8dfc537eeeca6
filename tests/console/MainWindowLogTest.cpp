// The log window as the real main window runs it: shown by the main window's
// Log command, it takes input while the main window runs modally, keeps a
// row limit also when none is configured, and frees the entries still queued
// for it when it goes with the main window.
#include "ConsoleTestSupport.h"

#include "console/CTarnixDlg.h"
#include "console/LogRuntime.h"
#include "foundation/AppLog.h"
#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTreeWidget>
#include <QWindow>

#include <thread>

namespace {

// Counts the times the window system blocked a window for a modal one.
class BlockWatch : public QObject {
public:
    int blocked = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::WindowBlocked)
            ++blocked;
        return false;
    }
};

class MainWindowLog : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        folder.setSetting(QStringLiteral("APPLogOnStart"), QStringLiteral("1"));
        folder.setSetting(QStringLiteral("APPLogMenuShow"), QStringLiteral("1"));
        folder.setSetting(QStringLiteral("APPLogMaxEntries"), QStringLiteral("0"));
    }
    static void watch(QWidget* w, BlockWatch& watcher)
    {
        w->winId(); // its window exists before it is shown
        w->installEventFilter(&watcher);
        w->windowHandle()->installEventFilter(&watcher);
    }
};

} // namespace

TEST_F(MainWindowLog, TheLogCommandShowsAWindowTheModalMainWindowDoesNotBlock)
{
    BlockWatch logWatch, strayWatch;
    bool shown = false;
    int rows = -1;
    {
        CTarnixDlg dlg;
        runModal(dlg, {}, [&] {
            ASSERT_NE(logRuntime, nullptr);
            watch(logRuntime, logWatch);
            // A window without the main window as its owner, for contrast.
            QDialog stray;
            stray.setWindowFlags(Qt::Window);
            watch(&stray, strayWatch);
            stray.show();

            dlg.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_LOG_ENABLE, BN_CLICKED), 0);
            pumpUntil([] { return logRuntime->isVisible(); });
            shown = logRuntime->isVisible();
            AppLog(QStringLiteral("LogTest"), QStringLiteral("entry while the main window runs"));
            rows = logRuntime->AllList()->topLevelItemCount();
            stray.hide();
            dlg.PostMessage(WM_CLOSE);
        });
    }
    EXPECT_TRUE(shown);
    EXPECT_GE(rows, 1);
    EXPECT_EQ(logWatch.blocked, 0) << "the log window takes input while the main window runs modally";
    EXPECT_GT(strayWatch.blocked, 0) << "a window the main window does not own is blocked";
}

TEST_F(MainWindowLog, WithoutAConfiguredLimitTheListIsStillCapped)
{
    CTarnixDlg dlg;
    dlg.Create();
    dlg.OnTimer(0); // IDT_STARTUP
    ASSERT_NE(logRuntime, nullptr);
    EXPECT_EQ(logRuntime->parentWidget(), &dlg) << "the main window owns its log window";
    ASSERT_EQ(logRuntime->MaxEntries(), LogRuntime::DEFAULT_MAX_ENTRIES);
    logRuntime->OnClear();
    for (int i = 0; i < LogRuntime::DEFAULT_MAX_ENTRIES; ++i)
        AppLog(QStringLiteral("LogTest"), QString::number(i));
    EXPECT_EQ(logRuntime->AllList()->topLevelItemCount(), LogRuntime::DEFAULT_MAX_ENTRIES);
    AppLog(QStringLiteral("LogTest"), QStringLiteral("one more"));
    ASSERT_EQ(logRuntime->AllList()->topLevelItemCount(), 1) << "a full list is emptied";
    EXPECT_EQ(logRuntime->AllList()->topLevelItem(0)->text(0), QStringLiteral("001"));
    EXPECT_EQ(logRuntime->AllList()->topLevelItem(0)->text(3), QStringLiteral("one more"));
    dlg.OnClose();
}

TEST_F(MainWindowLog, EntriesStillQueuedWhenTheWindowGoesAreFreed)
{
    // Texts made at run time share their data with the copies AppLog posts:
    // once every copy is freed, each is the only holder of its data again.
    const QString tag = QStringLiteral("Worker") + QString::number(7);
    const QString text = QStringLiteral("queued ") + QString::number(42);
    {
        CTarnixDlg dlg;
        dlg.Create();
        dlg.OnTimer(0); // IDT_STARTUP
        ASSERT_NE(logRuntime, nullptr);
        std::thread worker([&] {
            for (int i = 0; i < 3; ++i)
                AppLog(tag, text); // posts and returns
        });
        worker.join();
        ASSERT_FALSE(tag.isDetached()) << "the entries wait in the log window's queue";
        dlg.OnClose();
    }
    EXPECT_EQ(logRuntime, nullptr);
    EXPECT_TRUE(tag.isDetached());
    EXPECT_TRUE(text.isDetached());
}
