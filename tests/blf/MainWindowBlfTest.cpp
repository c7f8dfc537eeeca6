// The busy-lamp field inside the real main window, started in a private copy
// of the program folder with BLF rows in its Config.sqlite: the panel shows
// the lamps, a click dials through the recording SDK, the ring timer redraws
// and re-arms, and a lamp moved by hand is saved at shutdown.
#include "blf/BlfTypes.h"
#include "blf/CBlfLamp.h"
#include "blf/cBLFContainer.h"
#include "common/FakeSipSdk.h"
#include "common/ProgramFolderFixture.h"
#include "console/CTarnixDlg.h"
#include "console/TimerIds.h"
#include "foundation/AppSettings.h"
#include "platform/MessageBox.h"
#include "sipengine/SIPAccount.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

#include <sqlite3.h>

namespace {

class MainWindowBlf : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        SetMessageBoxHook([](const QString&, const QString&, UINT) { return IDOK; });
        shutdownStarted = false;
        windowPlaced = false;
        blfGridChanged = false;
        for (SIPLine& l : sipLines)
            l.reset();
        exec("DELETE FROM BLF;"
             "INSERT INTO BLF (ID, Ext, Label, MonitorMode, DialMode, ShowExt, ShowLabel) VALUES "
                     "(11, '201', 'Ann', 1, 1, 1, 1), (12, '202', 'Bob', 1, 1, 1, 1), (13, '203', 'Cid', 0, 1, 1, 1);");
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        SetBlfPointerSource({});
        accountCount = 0;
        sipEngine.handles[0] = 0;
    }
    void exec(const char* sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QDir(folder.path()).filePath("Config.sqlite").toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    void start(CTarnixDlg& dlg)
    {
        dlg.Create();
        dlg.OnTimer(IDT_STARTUP);
        // The operator brings the window up from the task bar, maximised as
        // the console starts on a desk screen.
        dlg.setWindowState(Qt::WindowMaximized);
        dlg.show();
        QCoreApplication::processEvents();
    }

    ProgramFolderFixture folder;
};

} // namespace

TEST_F(MainWindowBlf, PanelShowsTheLampsAndAClickDials)
{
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

    // One registered account on the recording SDK.
    accountCount = 1;
    sipAccounts[0].RegServer = QStringLiteral("pbx.example");
    sipAccounts[0].ServerSipPort = 5060;
    sipAccounts[0].regState = REG_REGISTERED;
    sipEngine.handles[0] = 21;
    selectedAccount = 0;
    for (SIPLine& l : sipLines)
        l.reset(); // free lines, as once the account has registered
    sdk.clearCalls();
    QTest::mouseClick(blfContainer->Lamp(1), Qt::LeftButton);

    ASSERT_EQ(sdk.count("call"), 1);
    EXPECT_EQ(sdk.lastArgs("call").at(0), "21");
    EXPECT_EQ(sdk.lastArgs("call").at(1), "sip:202@pbx.example");
    EXPECT_EQ(sipLines[0].number, "202");

    // The ring timer redraws ringing lamps and runs again while one rings.
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        BlfRuntimeTable[0].PresenceState = BLF_ALERT;
        BlfRuntimeTable[0].RingingSince = std::time(nullptr) - 60;
    }
    AppSettings.BLFRingAlertMode = 1;
    dlg.OnTimer(IDT_BLF_RING);
    EXPECT_EQ(dlg.TimerPeriod(IDT_BLF_RING), 1000);
    BlfRuntimeTable[0].PresenceState = BLF_READY;
    dlg.OnTimer(IDT_BLF_RING);
    EXPECT_EQ(dlg.TimerPeriod(IDT_BLF_RING), -1);

    dlg.OnClose();
}

TEST_F(MainWindowBlf, LampMovedByHandIsSavedAtShutdown)
{
    folder.setSetting("BLFSortBy", "4");
    folder.setSetting("BLFCompact_Y", "0");
    CTarnixDlg dlg;
    start(dlg);
    ASSERT_NE(blfContainer, nullptr);
    ASSERT_EQ(AppSettings.BLFSortBy, 4);
    CBlfLamp* lamp = blfContainer->Lamp(0);
    ASSERT_TRUE(lamp && lamp->isVisible());
    BlfPointer pointer{lamp->mapToGlobal(lamp->rect().center()), true};
    SetBlfPointerSource([&] { return pointer; });
    blfContainer->OnLampPressed(BlfPress::Left, lamp);
    for (int tick = 0; tick < 5; ++tick)
        blfContainer->OnTimer(IDT_BLF_DRAG);
    ASSERT_TRUE(blfContainer->IsDraggingLamp());
    // To row 0 of the first empty column: an empty cell of another column.
    int column = 0;
    for (int i = 0; i < blfRuntimeCount; ++i)
        column = std::max(column, BlfRuntimeTable[i].GridPosX + 1);
    ASSERT_LT(column, blfContainer->Layout().columns) << "the panel shows a free column";
    const QString before = QStringLiteral("%1,%2").arg(BlfRuntimeTable[1].GridPosX).arg(BlfRuntimeTable[1].GridPosY);
    const BlfPanelLayout& l = blfContainer->Layout();
    const QPoint target(l.gapX / 2 + (blfContainer->Theme().lampWidth + l.gapX) * column + 30, l.gapY + 30);
    blfContainer->OnMouseMove(true, target, 0);
    blfContainer->OnLButtonUp();
    EXPECT_EQ(BlfRuntimeTable[0].GridPosX, column);
    EXPECT_EQ(BlfRuntimeTable[0].GridPosY, 0);
    EXPECT_TRUE(blfGridChanged);

    dlg.OnClose();
    EXPECT_EQ(folder.query("Config.sqlite", "SELECT GridPosX || ',' || GridPosY FROM BLF WHERE ID = 11"), QStringLiteral("%1,0").arg(column));
    EXPECT_EQ(folder.query("Config.sqlite", "SELECT GridPosX || ',' || GridPosY FROM BLF WHERE ID = 12"), before);
}
