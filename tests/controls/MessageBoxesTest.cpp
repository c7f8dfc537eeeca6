// The themed message box's results and layout, and the progress box driven
// from another thread.
#include "ControlFixtures.h"
#include "LogCapture.h"

#include "controls/CGdipButton.h"
#include "controls/ControlsContext.h"
#include "foundation/TranslatedTexts.h"
#include "controls/MessageAlert.h"
#include "controls/MessageProgressBar.h"
#include "foundation/AppSettings.h"
#include "platform/WindowMessages.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace testfx;

namespace {

// A program folder with a theme holding TabSmallOFF (90 x 24) as the current directory.
class MessageBoxesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        AppSettings.Theme = "Default";
        QDir().mkpath("theme/Default/images");
        QImage img(90, 24, QImage::Format_ARGB32);
        img.fill(QColor(10, 20, 30));
        ASSERT_TRUE(img.save("theme/Default/TabSmallOFF.png"));
        ASSERT_TRUE(img.save("theme/Default/images/MessageAlert.png"));
    }
    void TearDown() override { QDir::setCurrent(oldCwd); }

    // Runs the box modally and acts on it once its loop runs.
    static int runWith(MessageAlert& box, const std::function<void(MessageAlert&)>& act)
    {
        QTimer::singleShot(0, &box, [&] { act(box); });
        return box.DoModal();
    }
    static void key(QWidget* w, int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    QTemporaryDir dir;
    QString oldCwd;
};

} // namespace

TEST_F(MessageBoxesTest, AlertResultsForOkEnterEscapeCancelAndClose)
{
    struct Case {
        const char* name;
        std::function<void(MessageAlert&)> act;
        int expected;
    };
    const Case cases[] = {
        {"OK button", [](MessageAlert& b) { mouse(b.GetDlgItem(IDOK), QEvent::MouseButtonPress);
                                            mouse(b.GetDlgItem(IDOK), QEvent::MouseButtonRelease); }, IDOK},
        {"Cancel button", [](MessageAlert& b) { mouse(b.GetDlgItem(IDCANCEL), QEvent::MouseButtonPress);
                                                mouse(b.GetDlgItem(IDCANCEL), QEvent::MouseButtonRelease); }, IDCANCEL},
        {"Enter", [](MessageAlert& b) { key(&b, Qt::Key_Return); }, IDOK},
        {"Enter on a child", [](MessageAlert& b) { key(b.GetDlgItem(MessageAlert::IDC_MESSAGE), Qt::Key_Enter); }, IDOK},
        {"Escape", [](MessageAlert& b) { key(&b, Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](MessageAlert& b) { b.close(); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        MessageAlert box("Question", "Really?");
        EXPECT_EQ(runWith(box, c.act), c.expected) << c.name;
    }
}

TEST_F(MessageBoxesTest, AlertShowsCaptionTextAndThemedButtons)
{
    MessageAlert box("Log Saved to File", "/tmp/log/2026_12_17.log");
    HWND seen = nullptr;
    QImage okLook;
    runWith(box, [&](MessageAlert& b) {
        seen = alertWindowHandle;
        okLook = shot(b.GetDlgItem(IDOK));
        b.EndDialog(IDOK);
    });
    EXPECT_EQ(seen, box.GetSafeHwnd());
    EXPECT_EQ(box.windowTitle(), "Log Saved to File");
    EXPECT_EQ(box.GetDlgItemText(MessageAlert::IDC_MESSAGE), "/tmp/log/2026_12_17.log");
    EXPECT_EQ(box.GetDlgItem(MessageAlert::IDC_MESSAGE)->geometry(), QRect(46, 16, 340, 14));
    EXPECT_FALSE(static_cast<QLabel*>(box.GetDlgItem(MessageAlert::IDC_PICTURE))->pixmap().isNull());
    // The two buttons touch, centred, 7 pixels above the bottom, in the picture's size.
    const QRect ok = box.GetDlgItem(IDOK)->geometry();
    const QRect cancel = box.GetDlgItem(IDCANCEL)->geometry();
    EXPECT_EQ(ok, QRect((box.width() - 180) / 2, box.height() - 7 - 24, 90, 24));
    EXPECT_EQ(cancel, ok.translated(90, 0));
    EXPECT_EQ(at(okLook, 2, 2), QColor(10, 20, 30)) << "the TabSmallOFF picture";
}

TEST_F(MessageBoxesTest, AlertWithoutThemePictureKeepsUsableButtons)
{
    QFile::remove("theme/Default/TabSmallOFF.png");
    LogCapture log;
    MessageAlert box("Caption", "Text");
    EXPECT_EQ(runWith(box, [](MessageAlert& b) { key(&b, Qt::Key_Escape); }), IDCANCEL);
    const QRect ok = box.GetDlgItem(IDOK)->geometry();
    EXPECT_GT(ok.width(), 0);
    EXPECT_GT(ok.height(), 0);
    const auto lines = log.entries("LoadTheme");
    ASSERT_EQ(lines.size(), 2u) << "one entry per button";
    EXPECT_EQ(lines[0].second, "File Not Found: TabSmallOFF");
    EXPECT_FALSE(static_cast<QLabel*>(box.GetDlgItem(MessageAlert::IDC_PICTURE))->pixmap().isNull());
}

TEST_F(MessageBoxesTest, ProgressRangeAndPositionFromAnotherThread)
{
    MessageProgressBar box("Presence", "Unsubscribing...");
    ASSERT_TRUE(box.Create());
    EXPECT_EQ(progressWindowHandle, box.GetSafeHwnd());
    EXPECT_EQ(box.windowTitle(), "Presence");
    EXPECT_EQ(box.GetDlgItemText(MessageProgressBar::IDC_TEXT), "Unsubscribing...");
    EXPECT_EQ(box.showDelay, 1000);

    const HWND h = box.GetSafeHwnd();
    std::atomic<int> step{0};
    std::atomic<LRESULT> rangeResult{0}, posResult{0};
    std::thread worker([&] {
        rangeResult = SendMessage(h, WM_PROGRESS_RANGE, 0, 65536 + 200); // only the low 16 bits count
        step = 1;
        posResult = SendMessage(h, WM_PROGRESS_POS, 150, 0);
        step = 2;
    });
    for (int i = 0; i < 5000 && step < 2; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    worker.join();
    ASSERT_EQ(step.load(), 2);
    EXPECT_EQ(rangeResult.load(), 1);
    EXPECT_EQ(posResult.load(), 1);
    EXPECT_EQ(box.ProgressBar()->minimum(), 0);
    EXPECT_EQ(box.ProgressBar()->maximum(), 200);
    EXPECT_EQ(box.ProgressBar()->value(), 150);

    // On the box's own thread a send acts at once; a maximum of 65536 becomes 0.
    SendMessage(h, WM_PROGRESS_RANGE, 0, 65536);
    EXPECT_EQ(box.ProgressBar()->maximum(), 0);
    SendMessage(h, WM_PROGRESS_RANGE, 0, 10);
    SendMessage(h, WM_PROGRESS_POS, 25, 0);
    EXPECT_EQ(box.ProgressBar()->value(), 10) << "beyond the range: its end";
}

TEST_F(MessageBoxesTest, ButtonCaptionsAreTheTranslatedTextsInTheSkinsTabFont)
{
    SkinLook skin;
    skin.tabFont = {"Arial", 140, 0, 0, 255}; // drawn 4 points smaller
    ControlsContext::SetSkin(skin);
    TranslatedTexts.t_ok = "Yes";
    TranslatedTexts.t_cancel = "";
    MessageAlert box("Caption", "Text");
    QImage ok, cancel;
    runWith(box, [&](MessageAlert& b) {
        ok = shot(b.GetDlgItem(IDOK));
        cancel = shot(b.GetDlgItem(IDCANCEL));
        b.EndDialog(IDCANCEL);
    });
    const QRect text = blueBox(ok);
    ASSERT_TRUE(text.isValid()) << "the OK caption";
    EXPECT_NEAR(text.center().x(), 45, 3) << "centred on the picture";
    EXPECT_NEAR(text.center().y(), 12, 3);
    EXPECT_FALSE(blueBox(cancel).isValid()) << "an empty translation: the picture alone";
    ControlsContext::SetSkin(SkinLook());
    TranslatedTexts.t_ok.clear();
}
