// The busy-lamp field inside the real main window, started in a private copy
// of the program folder with BLF rows in its Config.sqlite: the panel shows
// the lamps, a click dials through the recording SDK, the ring timer redraws
// and re-arms, and a lamp moved by hand is saved at shutdown.
#include "blf/CBlfLamp.h"
#include "blf/cBLFContainer.h"
#include "common/FakeSipSdk.h"
#include "common/ProgramFolderFixture.h"
#include "console/CTarnixDlg.h"
#include "controls/MessageAlert.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/SIPAccount.h"
#include "platform/MessageBox.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>

#include <sqlite3.h>

namespace {

// Each test starts a real CTarnixDlg on its own program folder and works the panel through the
// global blfContainer, by mouse clicks or by calling its handlers and timers directly. Results are
// read from BlfRuntimeTable, from the calls FakeSipSdk recorded, or from Config.sqlite after
// OnClose. Rows and settings must be written before start(), which loads them; useAccount() comes
// after it and frees every line. Lines, accounts, hooks and flags are global, so SetUp and
// TearDown put them back.
class MainWindowBlf : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Plain message boxes are answered with OK at once, so none of them can stop a test. The
        // themed MessageAlert is answered separately in the barge-in test.
        SetMessageBoxHook([](const QString&, const QString&, UINT) { return IDOK; });
        shutdownStarted = false;
        windowPlaced = false;
        blfGridChanged = false;
        for (SIPLine& l : sipLines)
            l.reset();
        // The IDs 11 to 13 differ from the indexes 0 to 2, and the last row has MonitorMode 0, so
        // it starts as BLF_RESET.
        exec("DELETE FROM BLF;"
             "INSERT INTO BLF (ID, Ext, Label, MonitorMode, DialMode, ShowExt, ShowLabel) VALUES "
                     "(11, '201', 'Ann', 1, 1, 1, 1), (12, '202', 'Bob', 1, 1, 1, 1), (13, '203', 'Cid', 0, 1, 1, 1);");
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        // The drag tests install a lambda that refers to a local variable of the test body. That
        // variable is gone by now, so the lambda must not be called again.
        SetBlfPointerSource({});
        accountCount = 0;
        sipEngine.handles[0] = 0;
    }
    // Opens the database by its full path, as this fixture does not change the working directory
    // itself. SQLite expects the name in UTF-8.
    void exec(const char* sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QDir(folder.path()).filePath("Config.sqlite").toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // One registered account on the recording SDK, every line free.
    static void useAccount()
    {
        accountCount = 1;
        sipAccounts[0].RegServer = QStringLiteral("pbx.example");
        sipAccounts[0].ServerSipPort = 5060;
        sipAccounts[0].regState = REG_REGISTERED;
        sipEngine.handles[0] = 21;
        selectedAccount = 0;
        for (SIPLine& l : sipLines)
            l.reset();
    }
    void start(CTarnixDlg& dlg)
    {
        dlg.Create();
        // The startup timer is fired by hand, so the panel and its rows are there without waiting
        // for the event loop.
        dlg.OnTimer(IDT_STARTUP);
        // The operator brings the window up from the task bar, maximised as
        // the console starts on a desk screen.
        dlg.setWindowState(Qt::WindowMaximized);
        dlg.show();
        // Pending show and resize events are handled here, since the tests read visibility and
        // geometry straight afterwards.
        QCoreApplication::processEvents();
    }

    ProgramFolderFixture folder;
};

} // namespace

TEST_F(MainWindowBlf, PanelShowsTheLampsAndAClickDials)
{
    // Declared before the dialog and so destroyed after it: the recorder is still there while the
    // window is taken down.
    FakeSipSdk sdk;
    CTarnixDlg dlg;
    start(dlg);
    ASSERT_NE(blfContainer, nullptr);
    ASSERT_EQ(blfRuntimeCount, 3);
    ASSERT_TRUE(blfContainer->isVisible());
    EXPECT_GT(blfContainer->width(), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(blfContainer->Lamp(i), nullptr);
        EXPECT_TRUE(blfContainer->Lamp(i)->isVisible()) << i;
    }
    EXPECT_EQ(BlfRuntimeTable[0].Ext, "201");
    EXPECT_EQ(BlfRuntimeTable[2].PresenceState, BLF_RESET);

    useAccount();
    // Drops whatever was recorded during startup, so that the single "call" counted below comes
    // from the click.
    sdk.clearCalls();
    QTest::mouseClick(blfContainer->Lamp(1), Qt::LeftButton);

    ASSERT_EQ(sdk.count("call"), 1);
    EXPECT_EQ(sdk.lastArgs("call").at(0), "21");
    EXPECT_EQ(sdk.lastArgs("call").at(1), "sip:202@pbx.example");
    EXPECT_EQ(sipLines[0].number, "202");

    // The ring timer redraws ringing lamps and runs again while one rings.
    {
        // The braces release the lock before the timer handler runs. std::mutex is not recursive,
        // so a handler that locked it on this thread would hang if it were still held.
        std::lock_guard<std::mutex> guard(presenceLock);
        BlfRuntimeTable[0].PresenceState = BLF_ALERT;
        BlfRuntimeTable[0].RingingSince = std::time(nullptr) - 60;
    }
    AppSettings.BLFRingAlertMode = 1;
    dlg.OnTimer(IDT_BLF_RING);
    // The period is in milliseconds, so the timer is set to run again in a second. Once no lamp
    // rings, the handler leaves it stopped, which reads as -1.
    EXPECT_EQ(dlg.TimerPeriod(IDT_BLF_RING), 1000);
    BlfRuntimeTable[0].PresenceState = BLF_READY;
    dlg.OnTimer(IDT_BLF_RING);
    EXPECT_EQ(dlg.TimerPeriod(IDT_BLF_RING), -1);

    dlg.OnClose();
}

namespace {

// Pixels of the text colour inside the rectangle a text line of style takes
// on the lamp's picture.
int textPixels(const QImage& lamp, const BlfTextStyle& style, const QString& text)
{
    const QFontMetrics metrics(style.font);
    // The rectangle is cut to the picture, so pixelColor is not asked for a point outside it. A
    // text wholly outside leaves an empty box, and the count is 0.
    const QRect box = QRect(style.X, style.Y, metrics.horizontalAdvance(text), metrics.height()) & lamp.rect();
    const QColor colour(style.R, style.G, style.B);
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = lamp.pixelColor(x, y);
            // Adds one when the three channel differences together stay below 40, which lets
            // slightly blended edges count. Against white, a pixel of 245, 245, 245 differs by 30
            // and counts; one of 240, 240, 240 differs by 45 and does not.
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                         std::abs(c.blue() - colour.blue()) < 40;
        }
    return n;
}

} // namespace

TEST_F(MainWindowBlf, LampOfAPlainRowShowsItsExtensionAndLabel)
{
    // Rows as an operator adds them by hand: every other column at its default.
    exec("DELETE FROM BLF;"
         "INSERT INTO BLF (Ext, Label) VALUES ('201', 'Colleague 201');"
         "INSERT INTO BLF (Ext, Label, ShowExt, ShowLabel) VALUES ('202', 'Colleague 202', 0, 0);");
    CTarnixDlg dlg;
    start(dlg);
    ASSERT_NE(blfContainer, nullptr);
    ASSERT_EQ(blfRuntimeCount, 2);
    const BlfTheme& theme = blfContainer->Theme();
    // With a lamp width of zero there would be no picture to search, so the test stops here if the
    // theme gave none.
    ASSERT_GT(theme.lampWidth, 0);
    for (int i = 0; i < 2; ++i) {
        const blf_t& e = BlfRuntimeTable[i];
        CBlfLamp* lamp = blfContainer->Lamp(i);
        ASSERT_TRUE(lamp && lamp->isVisible()) << i;
        const QImage shot = lamp->grab().toImage();
        // The expectation follows the extension and not the index, so it holds in whichever order
        // the rows are loaded. Row 202 has both flags at 0 and is the counterpart that must show
        // no text.
        const bool shown = e.Ext == "201";
        // More than five matching pixels are required, so a few stray ones of a similar colour do
        // not pass for text.
        EXPECT_EQ(textPixels(shot, theme.ext, e.Ext) > 5, shown) << e.Ext.toStdString();
        EXPECT_EQ(textPixels(shot, theme.label1, e.Label) > 5, shown) << e.Label.toStdString();
    }
    dlg.OnClose();
}

TEST_F(MainWindowBlf, LampMovedByHandIsSavedAtShutdown)
{
    // Settings have to be in the folder before the dialog starts; the ASSERT on BLFSortBy below
    // confirms that this one was taken over.
    folder.setSetting("BLFSortBy", "4");
    folder.setSetting("BLFCompact_Y", "0");
    CTarnixDlg dlg;
    start(dlg);
    ASSERT_NE(blfContainer, nullptr);
    ASSERT_EQ(AppSettings.BLFSortBy, 4);
    CBlfLamp* lamp = blfContainer->Lamp(0);
    ASSERT_TRUE(lamp && lamp->isVisible());
    BlfPointer pointer{lamp->mapToGlobal(lamp->rect().center()), true};
    // The lambda captures by reference, so the panel reads the current value of pointer whenever
    // it asks.
    SetBlfPointerSource([&] { return pointer; });
    blfContainer->OnLampPressed(BlfPress::Left, lamp);
    // The press is followed by five ticks of the drag timer before the lamp counts as picked up.
    // Firing them by hand spares the wait.
    for (int tick = 0; tick < 5; ++tick)
        blfContainer->OnTimer(IDT_BLF_DRAG);
    ASSERT_TRUE(blfContainer->IsDraggingLamp());
    // To row 0 of the first empty column: an empty cell of another column.
    int column = 0;
    // Takes the column after the rightmost lamp: with lamps in columns 0 and 1 this gives 2, which
    // no lamp occupies.
    for (int i = 0; i < blfRuntimeCount; ++i)
        column = std::max(column, BlfRuntimeTable[i].GridPosX + 1);
    ASSERT_LT(column, blfContainer->Layout().columns) << "the panel shows a free column";
    // Noted before the drop, to show later that the neighbour's saved position has not changed.
    const QString before = QStringLiteral("%1,%2").arg(BlfRuntimeTable[1].GridPosX).arg(BlfRuntimeTable[1].GridPosY);
    const BlfPanelLayout& l = blfContainer->Layout();
    // A column starts at half a gap plus one lamp and one gap for each column before it; the 30
    // moves the point inside the cell. With a gap of 10, a lamp width of 100 and column 2, x is 5
    // + 220 + 30 = 255.
    const QPoint target(l.gapX / 2 + (blfContainer->Theme().lampWidth + l.gapX) * column + 30, l.gapY + 30);
    blfContainer->OnMouseMove(true, target, 0);
    blfContainer->OnLButtonUp();
    EXPECT_EQ(BlfRuntimeTable[0].GridPosX, column);
    EXPECT_EQ(BlfRuntimeTable[0].GridPosY, 0);
    EXPECT_TRUE(blfGridChanged);

    dlg.OnClose();
    // The file is read only after OnClose, which writes the moved positions. ID 11 is the row of
    // entry 0.
    EXPECT_EQ(folder.query("Config.sqlite", "SELECT GridPosX || ',' || GridPosY FROM BLF WHERE ID = 11"), QStringLiteral("%1,0").arg(column));
    EXPECT_EQ(folder.query("Config.sqlite", "SELECT GridPosX || ',' || GridPosY FROM BLF WHERE ID = 12"), before);
}

TEST_F(MainWindowBlf, AGestureEndsWhenThePanelLosesTheMouse)
{
    folder.setSetting("BLFSortBy", "4");
    folder.setSetting("BLFCompact_Y", "0");
    CTarnixDlg dlg;
    start(dlg);
    // The gesture is to end when the window stops being the active one, so it must be active to
    // begin with.
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(dlg.isActiveWindow());
    ASSERT_NE(blfContainer, nullptr);
    CBlfLamp* lamp = blfContainer->Lamp(0);
    ASSERT_TRUE(lamp && lamp->isVisible());
    // Taken before the first pick-up, as the cell the lamp has to return to.
    const QRect home = lamp->geometry();
    BlfPointer pointer{lamp->mapToGlobal(lamp->rect().center()), true};
    SetBlfPointerSource([&] { return pointer; });
    // The operator holds the lamp still until it comes up grey in the hand,
    // and carries it along the panel.
    const auto pickUp = [&] {
        blfContainer->OnLampPressed(BlfPress::Left, lamp);
        for (int tick = 0; tick < 5; ++tick)
            blfContainer->OnTimer(IDT_BLF_DRAG);
        ASSERT_TRUE(blfContainer->IsDraggingLamp());
        ASSERT_FALSE(lamp->isEnabled()) << "the lamp in the hand is grey";
        // Moves the lamp off its cell. Without this the later comparison with home would hold even
        // if nothing had been put back.
        lamp->move(lamp->pos() + QPoint(3, 2));
    };

    // Another window (or a box) takes the mouse.
    pickUp();
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    EXPECT_FALSE(blfContainer->IsDraggingLamp());
    EXPECT_TRUE(lamp->isEnabled()) << "the lamp is put back in its colours";
    EXPECT_EQ(lamp->geometry(), home) << "and in its cell";
    // A grab that outlived the gesture would keep sending all mouse input to the panel and leave
    // other widgets without it.
    EXPECT_NE(QWidget::mouseGrabber(), blfContainer);

    // The panel goes away under the mouse: the compact view hides it.
    QApplication::setActiveWindow(&dlg);
    pickUp();
    // The same button hides the panel and, clicked again further down, brings it back for the pan.
    QTest::mouseClick(dlg.GetDlgItem(IDC_SHOW_RIGHT_PANEL), Qt::LeftButton);
    ASSERT_FALSE(blfContainer->isVisible());
    EXPECT_FALSE(blfContainer->IsDraggingLamp());
    EXPECT_TRUE(lamp->isEnabled());
    EXPECT_NE(QWidget::mouseGrabber(), blfContainer);

    // A pan ends the same way.
    QTest::mouseClick(dlg.GetDlgItem(IDC_SHOW_RIGHT_PANEL), Qt::LeftButton);
    ASSERT_TRUE(blfContainer->isVisible());
    QApplication::setActiveWindow(&dlg);
    // A press on the background starts a pan at once, with no timer ticks as for a lamp.
    blfContainer->OnBackgroundPressed(pointer.screen);
    ASSERT_TRUE(blfContainer->IsPanning());
    QApplication::setActiveWindow(&other);
    EXPECT_FALSE(blfContainer->IsPanning());
    EXPECT_NE(QWidget::mouseGrabber(), blfContainer);
    dlg.OnClose();
}

TEST_F(MainWindowBlf, BargeInAsksOnceBeforeAnyCallIsHeld)
{
    folder.setSetting("BLFAllowBargeIn", "1");
    folder.setSetting("BargeinPrefix", "*33");
    exec("UPDATE BLF SET SpyEnabled = 1 WHERE ID = 12;");
    FakeSipSdk sdk;
    CTarnixDlg dlg;
    start(dlg);
    ASSERT_NE(blfContainer, nullptr);
    ASSERT_EQ(BlfRuntimeTable[1].Ext, "202");
    useAccount();
    // Set up after useAccount(), which resets every line. The active call gives the barge-in
    // something to hold.
    SIPLine& talking = sipLines[0];
    talking.state = LINE_CONNECT;
    talking.sessionId = 5;
    talking.account = 0;
    BlfRuntimeTable[1].PresenceState = BLF_CONNECT;

    // The operator answers every themed question as it comes up.
    int asked = 0;
    // Starts at -1, so a 0 below can only come from a question that was really asked.
    int holdsWhenAsked = -1;
    int answer = IDCANCEL;
    QTimer operatorHand;
    // The box runs its own event loop inside the click, and this timer fires within that loop. It
    // is how the test can answer while mouseClick has not yet returned.
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<MessageAlert*>(QApplication::activeModalWidget())) {
            // The timer ticks every 5 milliseconds and may find the same box again while it
            // closes. The property marks it as answered, so each box counts once.
            if (box->isVisible() && box->property("answered").isNull()) {
                box->setProperty("answered", true);
                ++asked;
                holdsWhenAsked = sdk.count("hold");
                box->EndDialog(answer);
            }
        }
    });
    operatorHand.start(5);

    sdk.clearCalls();
    QTest::mouseClick(blfContainer->Lamp(1), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(holdsWhenAsked, 0) << "asked before anything is held";
    EXPECT_TRUE(sdk.names().empty()) << "cancelled: every call stays as it was";
    EXPECT_EQ(talking.state, LINE_CONNECT);

    // The lambda reads answer by reference, so the next question gets OK. No calls need clearing,
    // as the cancelled attempt recorded none.
    answer = IDOK;
    asked = 0;
    QTest::mouseClick(blfContainer->Lamp(1), Qt::LeftButton);
    EXPECT_EQ(asked, 1) << "one question for one barge-in";
    EXPECT_EQ(holdsWhenAsked, 0);
    // The order matters: the active call is put on hold before the new one is placed.
    EXPECT_EQ(sdk.names(), (std::vector<std::string>{"hold", "call"}));
    // The configured prefix *33 is put directly in front of extension 202.
    EXPECT_EQ(sdk.lastArgs("call").at(1), "sip:*33202@pbx.example");
    operatorHand.stop();
    dlg.OnClose();
}
