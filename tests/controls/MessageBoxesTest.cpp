// The themed message box's results and layout, every line of a text shown
// whole, pictures fitted to their place, and the progress box driven from
// another thread.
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
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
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
    // Runs the message box and the progress box for real and checks their results, geometry and
    // painted pixels. Each test gets a temporary folder as current directory, with the theme
    // pictures under relative paths, so a picture has to be changed or removed before the box that
    // loads it is made. Alerts run modally through runWith, which acts on them from inside their
    // own loop; progress boxes are created without a loop and read directly. The text tests add a
    // skin with blue text and find the lines by colour. Folder, skin and translated texts are
    // shared by the whole process.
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
    // The old directory comes back before dir is destroyed, so the folder is no longer the current
    // one when it is removed.
    void TearDown() override { QDir::setCurrent(oldCwd); }

    // Runs the box modally and acts on it once its loop runs.
    static int runWith(MessageAlert& box, const std::function<void(MessageAlert&)>& act)
    {
        // The timer fires only once DoModal runs its loop. The references stay valid because
        // DoModal blocks until then; act has to end the box, or the call does not return.
        QTimer::singleShot(0, &box, [&] { act(box); });
        return box.DoModal();
    }
    static void key(QWidget* w, int k)
    {
        // The event goes straight to the widget, so the test needs neither focus nor an active
        // window.
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    QTemporaryDir dir;
    QString oldCwd;
};

// The box's text in pure blue on a light background, so its pixels can be told apart.
class TextLinesTest : public MessageBoxesTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first for the folder and theme; the skin has to be in place before
        // a test makes its box.
        MessageBoxesTest::SetUp();
        SkinLook skin;
        skin.background = QColor(250, 250, 250);
        skin.text = QColor(0, 0, 255);
        ControlsContext::SetSkin(skin);
    }
    void TearDown() override
    {
        ControlsContext::SetSkin(SkinLook());
        MessageBoxesTest::TearDown();
    }
    // The background (250, 250, 250) fails on red and pure blue passes. An edge pixel mixed half
    // and half, about (125, 125, 252), does not count.
    static bool isText(QRgb px) { return qBlue(px) > 180 && qRed(px) < 120; }
    // The bands of rows that hold text pixels inside an area of a picture of the box.
    static std::vector<std::pair<int, int>> textLines(const QImage& img, const QRect& area)
    {
        // Each band is a first and last row, both included: text in rows 10 to 12 and 20 to 21
        // gives (10, 12) and (20, 21). The area has to start inside the picture, as only its far
        // ends are clipped.
        std::vector<std::pair<int, int>> bands;
        for (int y = area.top(); y <= area.bottom() && y < img.height(); ++y) {
            bool found = false;
            for (int x = area.left(); x <= area.right() && x < img.width() && !found; ++x)
                found = isText(img.pixel(x, y));
            if (!found)
                continue;
            // A row directly below the last band extends it; an empty row between them starts a
            // new one.
            if (!bands.empty() && bands.back().second == y - 1)
                bands.back().second = y;
            else
                bands.emplace_back(y, y);
        }
        return bands;
    }
    static QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

} // namespace

TEST_F(MessageBoxesTest, AlertResultsForOkEnterEscapeCancelAndClose)
{
    struct Case {
        const char* name;
        std::function<void(MessageAlert&)> act;
        int expected;
    };
    // Each act gives one kind of input, and the box itself must turn it into a result. Enter sent
    // to the message text must count like Enter sent to the box.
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
        // A new box for each case, so no result is carried over from the one before.
        MessageAlert box("Question", "Really?");
        EXPECT_EQ(runWith(box, c.act), c.expected) << c.name;
    }
}

TEST_F(MessageBoxesTest, AlertShowsCaptionTextAndThemedButtons)
{
    MessageAlert box("Log Saved to File", "/tmp/log/2026_12_17.log");
    // The handle and the button's look are taken while the box is up, and compared after it has
    // ended.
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
    // Two buttons of 90 make the 180 that is centred; the top is the box height less the margin of
    // 7 and the button height of 24.
    EXPECT_EQ(ok, QRect((box.width() - 180) / 2, box.height() - 7 - 24, 90, 24));
    EXPECT_EQ(cancel, ok.translated(90, 0));
    EXPECT_EQ(at(okLook, 2, 2), QColor(10, 20, 30)) << "the TabSmallOFF picture";
}

TEST_F(MessageBoxesTest, AlertWithoutThemePictureKeepsUsableButtons)
{
    QFile::remove("theme/Default/TabSmallOFF.png");
    // Listening starts before the box is made, so entries written while its buttons load are
    // caught too.
    LogCapture log;
    MessageAlert box("Caption", "Text");
    EXPECT_EQ(runWith(box, [](MessageAlert& b) { key(&b, Qt::Key_Escape); }), IDCANCEL);
    const QRect ok = box.GetDlgItem(IDOK)->geometry();
    EXPECT_GT(ok.width(), 0);
    EXPECT_GT(ok.height(), 0);
    const auto lines = log.entries("LoadTheme");
    ASSERT_EQ(lines.size(), 2u) << "one entry per button";
    EXPECT_EQ(lines[0].second, "File Not Found: TabSmallOFF");
    // Only the button picture was removed; MessageAlert.png is still there and must show.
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
    // A send from another thread waits for the box's thread to handle it, so this thread has to
    // keep processing events and cannot simply join.
    std::thread worker([&] {
        // 65536 + 200 is 0x100C8, whose low 16 bits are 0xC8, or 200.
        rangeResult = SendMessage(h, WM_PROGRESS_RANGE, 0, 65536 + 200); // only the low 16 bits count
        step = 1;
        posResult = SendMessage(h, WM_PROGRESS_POS, 150, 0);
        step = 2;
    });
    // The loop is bounded by its rounds, each handling events for about 5 ms at most, and ends
    // early once both sends have returned.
    for (int i = 0; i < 5000 && step < 2; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    // Joined before the ASSERT, since leaving the test with a joinable std::thread would terminate
    // the program.
    worker.join();
    ASSERT_EQ(step.load(), 2);
    // Both results started as 0, so a 1 can only come from the handled message.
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
    // Skin and texts are set before the box is made. The empty Cancel text is the counter-case to
    // "Yes".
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
    // The picture is 90 x 24, so its middle is (45, 12); 3 pixels are allowed for the shapes of
    // the letters.
    EXPECT_NEAR(text.center().x(), 45, 3) << "centred on the picture";
    EXPECT_NEAR(text.center().y(), 12, 3);
    EXPECT_FALSE(blueBox(cancel).isValid()) << "an empty translation: the picture alone";
    // Put back because later tests in the same process would otherwise get this font and caption.
    ControlsContext::SetSkin(SkinLook());
    TranslatedTexts.t_ok.clear();
}

TEST_F(TextLinesTest, ATwoLineQuestionShowsBothLinesWhole)
{
    MessageAlert box("Barge in", "Barge in on the call of 201?\nBoth parties will hear you.");
    QImage look;
    QRect text;
    runWith(box, [&](MessageAlert& b) {
        look = shot(&b);
        text = b.GetDlgItem(MessageAlert::IDC_MESSAGE)->geometry();
        b.EndDialog(IDOK);
    });
    EXPECT_TRUE(box.rect().contains(text)) << "the text lies inside the box";
    // Everything blue in the box is the text: two lines, each ending inside its place.
    const auto lines = textLines(look, box.rect());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_GE(lines[0].first, text.top());
    // Strictly less, so at least one row stays free below the last text row.
    EXPECT_LT(lines[1].second, text.bottom()) << "the second line is not cut at the bottom";
    // The two lines hold different letters, so 3 rows of difference are allowed; a second line cut
    // by more than that fails.
    EXPECT_GE(lines[1].second - lines[1].first, lines[0].second - lines[0].first - 3) << "both lines of full height";
    // The buttons stay below the text.
    EXPECT_GT(box.GetDlgItem(IDOK)->geometry().top(), text.bottom());
}

TEST_F(TextLinesTest, ALineWiderThanTheScreenWrapsWithinIt)
{
    // 80 words joined by spaces make 549 characters without a line break, so any second line must
    // come from wrapping.
    QStringList words;
    for (int i = 0; i < 80; ++i)
        words << QString("word%1").arg(i);
    MessageAlert box("Caption", words.join(' '));
    QImage look;
    runWith(box, [&](MessageAlert& b) {
        look = shot(&b);
        b.EndDialog(IDOK);
    });
    EXPECT_LE(box.width(), screenArea().width());
    EXPECT_LE(box.height(), screenArea().height());
    const QRect text = box.GetDlgItem(MessageAlert::IDC_MESSAGE)->geometry();
    EXPECT_TRUE(box.rect().contains(text));
    const auto lines = textLines(look, box.rect());
    ASSERT_GE(lines.size(), 2u) << "wrapped";
    EXPECT_LT(lines.back().second, text.bottom());
    // The right-most text pixel stays inside the box.
    int right = 0;
    for (int y = 0; y < look.height(); ++y)
        for (int x = 0; x < look.width(); ++x)
            if (isText(look.pixel(x, y)))
                right = std::max(right, x);
    // QRect::right() is the last column inside, so right + 1 is the first one outside.
    EXPECT_LT(right, text.right() + 1);
}

TEST_F(TextLinesTest, AProgressTextOfTwoLinesStaysAboveTheBar)
{
    MessageProgressBar box("Presence", "Unsubscribing 120 extensions\nPlease wait...");
    ASSERT_TRUE(box.Create());
    const QRect text = box.GetDlgItem(MessageProgressBar::IDC_TEXT)->geometry();
    const QRect bar = box.ProgressBar()->geometry();
    EXPECT_GT(bar.top(), text.bottom());
    EXPECT_TRUE(box.rect().contains(bar));
    // Only the text's own area is searched, so the colours of the bar cannot be counted as a line.
    const auto lines = textLines(shot(&box), text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_LT(lines[1].second, text.bottom());
}

TEST_F(MessageBoxesTest, PicturesLargerThanTheirPlaceAreScaledToFit)
{
    // Left half red, right half green: a picture cut instead of scaled shows no green.
    auto write = [](const QString& path, QSize size) {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(QColor(255, 0, 0));
        // The temporary painter is gone at the end of this statement, before the image is saved.
        // Taking the width less its half also covers the last column of an odd width.
        QPainter(&img).fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), QColor(0, 255, 0));
        return img.save(path);
    };
    struct Case {
        QSize picture, shown;
    };
    // The place is 32 x 32 and the proportions are kept: 40 x 200 shrinks to a height of 32 and a
    // width of 40 * 32 / 200 = 6.4, so 6. The 20 x 10 picture fits already and is not enlarged.
    const Case cases[] = {{{128, 64}, {32, 16}}, {{40, 200}, {6, 32}}, {{20, 10}, {20, 10}}, {{32, 32}, {32, 32}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(write("theme/Default/images/MessageAlert.png", c.picture));
        ASSERT_TRUE(write("theme/Default/images/ConfigRestart.png", c.picture));
        MessageAlert alert("Caption", "Text");
        // The box ends at once, but the object lives on, so its picture label can still be read
        // below.
        runWith(alert, [](MessageAlert& b) { b.EndDialog(IDOK); });
        MessageProgressBar progress("Caption", "Text");
        ASSERT_TRUE(progress.Create());
        for (QLabel* label : {static_cast<QLabel*>(alert.GetDlgItem(MessageAlert::IDC_PICTURE)),
                              static_cast<QLabel*>(progress.GetDlgItem(MessageProgressBar::IDC_PICTURE))}) {
            const QImage shown = label->pixmap().toImage();
            EXPECT_EQ(shown.size(), c.shown) << c.picture.width() << " x " << c.picture.height();
            EXPECT_EQ(label->size(), QSize(32, 32));
            // The last column must be green and the first one red; a picture cut at the right
            // would be red at both ends.
            EXPECT_GT(qGreen(shown.pixel(shown.width() - 1, shown.height() / 2)), 200) << "the right half is shown";
            EXPECT_GT(qRed(shown.pixel(0, shown.height() / 2)), 200);
        }
    }
}
