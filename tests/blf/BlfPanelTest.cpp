// The BLF panel in a private copy of the program folder (its theme, its
// Config.sqlite): layout and pages, the scroll animation driven tick by tick,
// lamp drawing checked by pixels, clicks through the recording SDK, the
// forced-status menu, the gestures with an injected pointer, the page tabs,
// a redraw asked from another thread, and a theme without lamp picture.
#include "blf/BlfClick.h"
#include "blf/CBlfLamp.h"
#include "blf/cBLFContainer.h"
#include "blf/cBLFTab.h"
#include "common/FakeSipSdk.h"
#include "common/ProgramFolderFixture.h"
#include "console/CTarnixDlg.h"
#include "controls/CGdipLine.h"
#include "controls/ColorMatrix.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ConfigTables.h"
#include "foundation/SIPAccount.h"
#include "foundation/TranslatedTexts.h"
#include "platform/MessageBox.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <QPainter>
#include <QFontMetrics>
#include <memory>
#include <thread>

namespace {

// One program folder serves all tests of the suite, so database rows and theme files carry over
// from one test to the next. SetUp therefore empties the BLF table and resets the globals, and
// TearDown takes down the widgets, the hooks and the account.
class BlfPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { folder = std::make_unique<ProgramFolderFixture>(); }
    static void TearDownTestSuite() { folder.reset(); }

    void SetUp() override
    {
        // If the folder is not usable, this fatal check makes googletest skip the test body,
        // though TearDown still runs.
        ASSERT_TRUE(folder->isValid());
        AppSettings = BuiltInSettings();
        AppSettings.MaxLineButton = 4;
        // A prefix left armed by an earlier test would be put before the next number dialled.
        pendingBlfPrefix.clear();
        pendingBlfIndex = -1;
        blfGridChanged = false;
        for (SIPLine& l : sipLines)
            l.reset();
        exec("DELETE FROM BLF");
    }
    void TearDown() override
    {
        // The hooks set by the tests capture local variables by reference, and those are gone once
        // the test body has returned. They must be removed before anything can call them again.
        SetBlfPointerSource({});
        SetBlfMenuHook({});
        SetBlfConfirmHook({});
        SetMessageBoxHook({});
        // The global pointers only point to the widgets that the fixture owns. They are cleared
        // first, so code running during the destruction does not find a half-destroyed panel or
        // tab strip through them.
        blfTab = nullptr;
        blfContainer = nullptr;
        tab.reset();
        panel.reset();
        accountCount = 0;
        sipEngine.handles[0] = 0;
    }

    static void exec(const char* sql)
    {
        // Each statement has its own short connection, so none stays open when the panel or a
        // later statement uses the database.
        CSQLiteDB db;
        db.open(QStringLiteral("Config.sqlite"));
        db.execute(QString::fromUtf8(sql));
        db.close();
    }
    // n monitored, idle, dialling entries with extensions 200.. stored in table BLF and loaded.
    void loadEntries(int n, int sortBy = 0)
    {
        // Old rows are removed first, so the extensions start at 200 whatever was loaded before:
        // entry 1 is 201 and entry 2 is 202, the numbers the click test expects.
        exec("DELETE FROM BLF");
        for (int i = 0; i < n; ++i) {
            CSQLiteDB db;
            db.open(QStringLiteral("Config.sqlite"));
            db.execute(QStringLiteral("INSERT INTO BLF (Ext, Label, Label2, MonitorMode, DialMode, ShowExt, ShowLabel, "
                                      "ShowLabel2) VALUES (?, ?, ?, 1, 1, 1, 1, 1)"),
                       {QString::number(200 + i), QStringLiteral("Name %1").arg(i), QStringLiteral("Dept")});
            db.close();
        }
        // The count goes back to 0 before loading, so entries of an earlier load are not counted
        // along with the new ones.
        blfRuntimeCount = 0;
        CSQLiteDB db;
        db.open(QStringLiteral("Config.sqlite"));
        LoadBlfRuntimeTable(db, sortBy);
        db.close();
        // No presence reports arrive in these tests, so every lamp is set to ready by hand. With
        // dial mode 1 that makes a plain click dial.
        for (int i = 0; i < blfRuntimeCount; ++i)
            BlfRuntimeTable[i].PresenceState = BLF_READY;
        // The panel takes its layout from this setting, so it must match the order in which the
        // table was loaded. Value 4 stands for the manual layout with stored grid positions, while
        // 0 and 1 give the automatic one.
        AppSettings.BLFSortBy = sortBy;
    }
    void makePanel(int width, int height, bool withTabs = false)
    {
        panel = std::make_unique<cBLFContainer>();
        blfContainer = panel.get();
        // The tab strip is created before the panel, so it already exists when the panel first
        // lays out its lamps and counts its pages.
        if (withTabs) {
            tab = std::make_unique<cBLFTab>();
            blfTab = tab.get();
            tab->Create();
            tab->resize(width, 40);
            tab->show();
        }
        panel->Create();
        panel->resize(width, height);
        panel->show();
        // Showing and resizing can leave events in the queue; handling them here lets the tests
        // read a finished layout.
        QCoreApplication::processEvents();
    }
    CBlfLamp* lamp(int i) const { return panel->Lamp(i); }
    QImage shot(int i)
    {
        // Grabbing paints the lamp at once, so a value written straight into BlfRuntimeTable shows
        // without a redraw request. All pictures are brought to one pixel format, or equal colours
        // could compare as different.
        return lamp(i)->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    QRgb pictureAt(int picture, QPoint p) const
    {
        // The same point is read in the theme picture and in the lamp, which holds because the
        // picture is drawn unscaled from the lamp's top left corner.
        return panel->Theme().pictures[picture].convertToFormat(QImage::Format_ARGB32).pixel(p);
    }
    // Drives the scroll animation to its end, returning the steps' delays.
    QList<int> runScroll()
    {
        QList<int> delays;
        // The ticks are called directly, so no test waits for real time. The period is read after
        // each tick, and a stopped timer reports -1, which makes -1 the last element of a finished
        // animation. The guard ends the loop if the scrolling never stops.
        for (int guard = 0; guard < 200 && panel->IsScrolling(); ++guard) {
            panel->OnTimer(IDT_BLF_SCROLL);
            delays << panel->TimerPeriod(IDT_BLF_SCROLL);
        }
        return delays;
    }
    // One registered account on a fixed SDK handle, recorded by the fake SDK.
    void useAccount()
    {
        // A registered account with a handle other than 0 is what a call goes out on here. Its
        // server name becomes the host in the expected addresses; the port 5060 does not appear in
        // them.
        accountCount = 1;
        sipAccounts[0].RegServer = QStringLiteral("pbx.example");
        sipAccounts[0].ServerSipPort = 5060;
        sipAccounts[0].regState = REG_REGISTERED;
        sipEngine.handles[0] = 11;
        selectedAccount = 0;
    }

    static std::unique_ptr<ProgramFolderFixture> folder;
    std::unique_ptr<cBLFContainer> panel;
    std::unique_ptr<cBLFTab> tab;
};

std::unique_ptr<ProgramFolderFixture> BlfPanel::folder;

} // namespace

TEST_F(BlfPanel, AutomaticLayoutPagesAndScrollAnimation)
{
    // At 50 lamps a page, 120 entries make pages of 50, 50 and 20. Entry 50 is thus the first on
    // page 1 and stands at that page's start.
    loadEntries(120);
    makePanel(600, 520); // 120 x 52 lamps: 5 columns x 10 rows a page
    const BlfPanelLayout& l = panel->Layout();
    ASSERT_EQ(panel->Theme().lampWidth, 120);
    EXPECT_EQ(l.columns, 5);
    EXPECT_EQ(l.rows, 10);
    EXPECT_EQ(panel->PageCount(), 3);
    EXPECT_EQ(BlfRuntimeTable[50].PageIndex, 1);
    EXPECT_EQ(lamp(50)->x(), l.pageStart[1]);
    // In Qt a child of a shown parent counts as visible even when it lies outside the parent's
    // area, so this holds for a lamp on page 2.
    EXPECT_TRUE(lamp(119)->isVisible());

    panel->NextPage();
    EXPECT_TRUE(panel->IsScrolling());
    // The timer starts with 50 ms; the first step then replaces that with its own delay of 40.
    EXPECT_EQ(panel->TimerPeriod(IDT_BLF_SCROLL), 50);
    panel->NextPage();
    // The page number changes as soon as the turn begins, not when the animation ends. The second
    // call finds the panel scrolling and is dropped, so the page is 1 and not 2.
    EXPECT_EQ(panel->CurrentPage(), 1) << "no page turn while the animation runs";
    const QList<int> delays = runScroll();
    EXPECT_EQ(delays.front(), 40);
    EXPECT_EQ(delays.back(), -1);
    EXPECT_EQ(panel->ScrollOffset(), 600);
    EXPECT_EQ(lamp(50)->x(), 0) << "the lamps slide with the content";

    panel->NextPage();
    runScroll();
    panel->NextPage();
    runScroll();
    EXPECT_EQ(panel->CurrentPage(), 2) << "never past the last page";
    EXPECT_EQ(panel->ScrollOffset(), panel->Layout().lastPageStart);
    panel->ScrollToPage(7); // no such page: back to page 0
    runScroll();
    EXPECT_EQ(panel->ScrollOffset(), 0);

    panel->resize(610, 520);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->CurrentPage(), 0) << "a new size lays out again from page 0";
    EXPECT_EQ(panel->ScrollOffset(), 0);
}

TEST_F(BlfPanel, LampsDrawTheirStateBadgeAndTexts)
{
    loadEntries(4);
    makePanel(600, 520);
    const QPoint mid(60, 45); // inside the picture, below the texts
    // The table is changed after the panel was laid out, since the lamps read their state again on
    // each paint. Lamp 2 is neither monitored nor dialling and must come out grey.
    BlfRuntimeTable[1].PresenceState = BLF_CONNECT;
    BlfRuntimeTable[2].MonitorMode = 0;
    BlfRuntimeTable[2].DialMode = 0;
    BlfRuntimeTable[3].PresenceState = BLF_ALERT;
    EXPECT_EQ(shot(0).pixel(mid), pictureAt(BLF_PIC_READY, mid));
    EXPECT_EQ(shot(1).pixel(mid), pictureAt(BLF_PIC_CONNECT, mid));
    EXPECT_EQ(shot(3).pixel(mid), pictureAt(BLF_PIC_ALERT, mid));
    // The grey picture is not a file of the theme but the disabled picture put through the grey
    // matrix, so the expected pixel is worked out the same way.
    const QImage grey = ApplyColorMatrix(panel->Theme().pictures[BLF_PIC_DISABLED], GreyColorMatrix())
                            .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shot(2).pixel(mid), grey.pixel(mid));

    // Hover brightens the lamp.
    panel->SetHoverLamp(BlfLampIdBase + 0);
    const QImage bright = ApplyColorMatrix(panel->Theme().pictures[BLF_PIC_READY], HoverColorMatrix())
                              .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shot(0).pixel(mid), bright.pixel(mid));
    panel->SetHoverLamp(-1);
    EXPECT_EQ(panel->HoverId(), -1);

    // The away badge in the top right corner only with the manual override.
    const QImage badge = panel->Theme().pictures[BLF_PIC_FORCE_AWAY];
    // The badge sits 2 pixels from the top and from the right edge of the ready picture, and this
    // point is its centre. With a picture 120 wide and a badge 16 wide, x would be 120 - 16 - 2 +
    // 8 = 110.
    const QPoint inBadge(panel->Theme().readyImageWidth - badge.width() - 2 + badge.width() / 2, 2 + badge.height() / 2);
    BlfRuntimeTable[0].ForcedStatus = FORCED_AWAY;
    // Without the override the same point still shows the lamp picture, so the later match cannot
    // come from the background.
    EXPECT_EQ(shot(0).pixel(inBadge), pictureAt(BLF_PIC_READY, inBadge));
    AppSettings.BLFStateManualOverride = 1;
    EXPECT_EQ(shot(0).pixel(inBadge),
              badge.convertToFormat(QImage::Format_ARGB32).pixel(badge.width() / 2, badge.height() / 2));

    // Texts need the entry's flag and the setting.
    const QImage plain = shot(1);
    AppSettings.ShowBLF_Ext = 1;
    const QImage withExt = shot(1);
    EXPECT_NE(plain, withExt);
    BlfRuntimeTable[1].ShowExt = false;
    EXPECT_EQ(shot(1), plain);
}

// The lamps keep their texts shaped between paints: what they show must stay
// what drawing the texts afresh shows, also after a text or a font changes.
TEST_F(BlfPanel, LampTextsLookAsTextDrawnAfreshAndFollowChanges)
{
    loadEntries(4);
    AppSettings.ShowBLF_Ext = AppSettings.ShowBLF_Label1 = AppSettings.ShowBLF_Label2 = 1;
    makePanel(600, 520);
    const BlfTheme& theme = panel->Theme();
    // The lamp without texts, then the texts drawn on it as plain text.
    const auto drawnAfresh = [&](int i) {
        // With all three settings off, the lamp gives just its background in the current state.
        // They are switched on again before the texts are drawn, so the next picture of the real
        // lamp has its texts.
        AppSettings.ShowBLF_Ext = AppSettings.ShowBLF_Label1 = AppSettings.ShowBLF_Label2 = 0;
        QImage picture = shot(i);
        AppSettings.ShowBLF_Ext = AppSettings.ShowBLF_Label1 = AppSettings.ShowBLF_Label2 = 1;
        QPainter p(&picture);
        const blf_t& e = BlfRuntimeTable[i];
        const std::pair<const QString*, const BlfTextStyle*> lines[] = {
            {&e.Ext, &theme.ext}, {&e.Label, &theme.label1}, {&e.Label2, &theme.label2}};
        for (const auto& [text, style] : lines) {
            p.setFont(style->font);
            p.setPen(QColor(style->R & 0xFF, style->G & 0xFF, style->B & 0xFF));
            // The style's Y is the top of the text, but drawText with a point expects the
            // baseline, so the font's ascent is added. It is measured for the lamp as paint device
            // to get the same metrics as on the lamp.
            p.drawText(style->X, style->Y + QFontMetrics(style->font, lamp(i)).ascent(), *text);
        }
        return picture;
    };
    // The texts are picked for what shaping may get wrong: markup that has to appear literally,
    // accented letters, ligatures and kerning pairs, a line wider than the lamp and an empty
    // label.
    struct Case {
        const char* ext;
        const char* label;
        const char* label2;
        int state;
    } cases[] = {
        {"201", "Ann Example", "Sales", BLF_READY},
        {"+41 44 555 01 02", "<b>Not bold</b> & co", "Zoë Ærøskøbing-Ünal", BLF_CONNECT},
        {"7", "A name far too long for the lamp, running past its right edge", "", BLF_ALERT},
        {"**9#", "fi ffl AV Wa To", "iiii WWWW", BLF_READY},
    };
    for (int i = 0; i < 4; ++i) {
        BlfRuntimeTable[i].Ext = QString::fromUtf8(cases[i].ext);
        BlfRuntimeTable[i].Label = QString::fromUtf8(cases[i].label);
        BlfRuntimeTable[i].Label2 = QString::fromUtf8(cases[i].label2);
        BlfRuntimeTable[i].PresenceState = cases[i].state;
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shot(i), drawnAfresh(i)) << cases[i].label;

    // A renamed entry and another state: the lamp shows the new text.
    const QImage before = shot(0);
    BlfRuntimeTable[0].Label = QStringLiteral("Bob Renamed");
    BlfRuntimeTable[0].PresenceState = BLF_CONNECT;
    EXPECT_NE(shot(0), before);
    EXPECT_EQ(shot(0), drawnAfresh(0));
}

TEST_F(BlfPanel, RedrawFromAnotherThreadReachesTheLamp)
{
    loadEntries(3);
    makePanel(600, 520);
    const QPoint mid(60, 45);
    std::thread worker([] {
        {
            // The state is written under the lock that guards the presence data. The inner block
            // releases it before the redraw is asked for, so the lock is not held during that
            // call.
            std::lock_guard<std::mutex> guard(presenceLock);
            BlfRuntimeTable[2].PresenceState = BLF_CONNECT;
        }
        RedrawBlfButton(2);
        RedrawBlfButton(5000); // ignored
    });
    // Joining first makes sure both requests have been made; the event loop then handles what was
    // posted to this thread.
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(shot(2).pixel(mid), pictureAt(BLF_PIC_CONNECT, mid));
}

TEST_F(BlfPanel, ClicksDialArmPrefixesAndAskBeforeBargingIn)
{
    FakeSipSdk sdk;
    useAccount();
    loadEntries(3);
    // Lamp 0 becomes an unmonitored prefix button for "0". Its idle state is BLF_RESET, and
    // BLF_CONNECT marks it as armed.
    BlfRuntimeTable[0].Ext = QStringLiteral("0");
    BlfRuntimeTable[0].DialMode = BLF_DIAL_PREFIX;
    BlfRuntimeTable[0].MonitorMode = 0;
    BlfRuntimeTable[0].PresenceState = BLF_RESET;
    makePanel(600, 520);

    QTest::mouseClick(lamp(0), Qt::LeftButton);
    EXPECT_EQ(pendingBlfPrefix, "0");
    EXPECT_EQ(BlfRuntimeTable[0].PresenceState, BLF_CONNECT);
    QTest::mouseClick(lamp(1), Qt::LeftButton);
    // This check is fatal because the next line reads the arguments of a recorded call. The second
    // argument is the address dialled: the prefix 0 before extension 201.
    ASSERT_EQ(sdk.count("call"), 1);
    EXPECT_EQ(sdk.lastArgs("call").at(1), "sip:0201@pbx.example");
    EXPECT_EQ(BlfRuntimeTable[0].PresenceState, BLF_RESET) << "the prefix is used once";
    EXPECT_TRUE(pendingBlfPrefix.isEmpty());

    // A double click (press, release, press, double click, release) dials once.
    for (SIPLine& l : sipLines)
        l.reset();
    // The lines were freed so that the earlier call does not occupy one, and the record is emptied
    // so that the count below covers the double click alone.
    sdk.clearCalls();
    QTest::mouseClick(lamp(2), Qt::LeftButton);
    QTest::mousePress(lamp(2), Qt::LeftButton);
    QTest::mouseDClick(lamp(2), Qt::LeftButton);
    QTest::mouseRelease(lamp(2), Qt::LeftButton);
    EXPECT_EQ(sdk.count("call"), 1);

    // Barge-in: the question comes first; cancelled, every call stays as it was.
    for (SIPLine& l : sipLines)
        l.reset();
    // This is the operator's own running call, the one that must be put on hold before a barge-in
    // may dial.
    SIPLine& talking = sipLines[0];
    talking.state = LINE_CONNECT;
    talking.sessionId = 5;
    talking.account = 0;
    sdk.clearCalls();
    // Barge-in takes the setting, the lamp's spy flag and a busy state together; without one of
    // them the click would not get as far as the question.
    AppSettings.BLFAllowBargeIn = 1;
    AppSettings.BargeinPrefix = QStringLiteral("*33");
    BlfRuntimeTable[2].PresenceState = BLF_CONNECT;
    BlfRuntimeTable[2].SpyEnabled = true;
    QStringList asked;
    bool answer = false;
    // The hook reads answer by reference, so changing the variable later changes the reply without
    // a new hook. The check inside it runs at the moment of the question, the only time at which
    // the order of asking and holding can be seen.
    SetBlfConfirmHook([&](const QString& number) {
        asked << number;
        EXPECT_EQ(sdk.count("hold"), 0) << "asked before anything is held";
        return answer;
    });
    QTest::mouseClick(lamp(2), Qt::LeftButton);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(sdk.count("hold"), 0);
    EXPECT_EQ(sdk.count("call"), 0);
    EXPECT_EQ(talking.state, LINE_CONNECT);

    answer = true;
    QTest::mouseClick(lamp(2), Qt::LeftButton);
    // The record was last emptied before the refused attempt, so the exact list also shows that
    // the refusal left nothing behind. The hold must come before the call. The address joins the
    // barge-in prefix *33 and extension 202.
    EXPECT_EQ(sdk.names(), (std::vector<std::string>{"hold", "call"}));
    EXPECT_EQ(sdk.lastArgs("call").at(1), "sip:*33202@pbx.example");
}

TEST_F(BlfPanel, ForcedStatusMenuWritesThroughAndMayRefuseClicks)
{
    FakeSipSdk sdk;
    useAccount();
    loadEntries(3);
    makePanel(600, 520);
    int menus = 0;
    // The hook takes the place of the pop-up menu, and its return value is the command that counts
    // as chosen. The away entry is the third of the four items.
    SetBlfMenuHook([&](const QList<QPair<int, QString>>& items) {
        ++menus;
        EXPECT_EQ(items.size(), 4);
        EXPECT_EQ(items.at(2).second, TranslatedTexts.t_force_away);
        return IDM_BLF_FORCE_AWAY;
    });
    // The menu opens on the press of the right button, so no release is sent.
    QTest::mousePress(lamp(1), Qt::RightButton);
    EXPECT_EQ(menus, 0) << "no menu without the manual override";
    EXPECT_EQ(BlfRuntimeTable[1].ForcedStatus, 0);

    AppSettings.BLFStateManualOverride = 2;
    QTest::mousePress(lamp(1), Qt::RightButton);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(panel->MenuTargetId(), BlfLampIdBase + 1);
    EXPECT_EQ(BlfRuntimeTable[1].ForcedStatus, FORCED_AWAY);
    // The choice must reach the database as well as the table in memory. The row is looked up by
    // the entry's ID, since the index in memory need not match it.
    EXPECT_EQ(folder->query("Config.sqlite", QStringLiteral("SELECT ForcedStatus FROM BLF WHERE ID = %1")
                                                 .arg(BlfRuntimeTable[1].ID)),
              "2");

    QStringList boxes;
    // The refusal is reported in a message box, which the hook answers at once; a real one would
    // wait for the user.
    SetMessageBoxHook([&](const QString& text, const QString&, UINT) {
        boxes << text;
        return IDOK;
    });
    QTest::mouseClick(lamp(1), Qt::LeftButton);
    EXPECT_EQ(boxes, QStringList{TranslatedTexts.t_blf_forced_unavail_error});
    EXPECT_EQ(sdk.count("call"), 0);
    // Override 1 leaves the away status in force but no longer blocks the click, so the same lamp
    // now dials.
    AppSettings.BLFStateManualOverride = 1;
    QTest::mouseClick(lamp(1), Qt::LeftButton);
    EXPECT_EQ(sdk.count("call"), 1);
}

TEST_F(BlfPanel, HoldingALampDragsItToAnotherCellInTheManualLayout)
{
    // Sort order 4 selects the manual layout, in which holding a lamp can start a drag. The loaded
    // entries have no stored position and are placed by the panel.
    loadEntries(3, 4);
    AppSettings.BLFCompact_Y = 0;
    makePanel(600, 520);
    // Unplaced lamps fill column 1 from row 0.
    ASSERT_EQ(BlfRuntimeTable[0].GridPosX, 1);
    ASSERT_EQ(BlfRuntimeTable[2].GridPosY, 2);
    // The point is the middle of a lamp of 120 x 52, and the button counts as held down. The
    // pointer does not move during the ticks below, because a sideways move would turn the gesture
    // into a pan.
    BlfPointer pointer{lamp(0)->mapToGlobal(QPoint(60, 26)), true};
    SetBlfPointerSource([&] { return pointer; });

    panel->OnLampPressed(BlfPress::Left, lamp(0));
    EXPECT_EQ(panel->TimerPeriod(IDT_BLF_DRAG), 100);
    // Both timers run during a hold, one watching for a pan and one counting towards the drag, so
    // both are driven in turn until the hold has lasted long enough.
    for (int tick = 0; tick < 5; ++tick) {
        panel->OnTimer(IDT_BLF_PAN);
        panel->OnTimer(IDT_BLF_DRAG);
    }
    ASSERT_TRUE(panel->IsDraggingLamp());
    EXPECT_FALSE(lamp(0)->isEnabled()) << "a dragged lamp is drawn disabled";

    // Onto lamp 2's cell in the same column: the two swap.
    const QPoint target = lamp(2)->geometry().center();
    // The lamps change places during the move itself, before the button is released. The checks up
    // to the release read the entries and the grid in that state.
    panel->OnMouseMove(true, target, 0);
    EXPECT_EQ(BlfRuntimeTable[0].GridPosY, 2);
    EXPECT_EQ(BlfRuntimeTable[2].GridPosY, 0);
    EXPECT_EQ(panel->Grid().At(1, 0), 2);
    panel->OnLButtonUp();
    EXPECT_FALSE(panel->IsDraggingLamp());
    EXPECT_TRUE(lamp(0)->isEnabled());
    // SetUp cleared this flag, so it can only have been set by the drag.
    EXPECT_TRUE(blfGridChanged);
    // Lamp 0 now stands in row 2 and lamp 2 in row 0 of the same column, so they are two lamp
    // heights of 52 and two gaps apart.
    EXPECT_EQ(lamp(0)->pos(), lamp(2)->pos() + QPoint(0, 2 * (52 + panel->Layout().gapY)));

    // In the automatic layout a hold starts nothing.
    AppSettings.BLFSortBy = 0;
    panel->OnLampPressed(BlfPress::Left, lamp(1));
    EXPECT_EQ(panel->TimerPeriod(IDT_BLF_DRAG), -1);
}

TEST_F(BlfPanel, PanningFollowsTheMouseAndSettlesOrFlicks)
{
    loadEntries(120);
    makePanel(600, 520);
    BlfPointer pointer{lamp(0)->mapToGlobal(QPoint(60, 26)), true};
    SetBlfPointerSource([&] { return pointer; });
    const int x0 = pointer.screen.x();

    panel->OnLampPressed(BlfPress::Left, lamp(0));
    // A pan begins only when the pointer has moved by more than 10 pixels. At exactly 10 the timer
    // goes on watching every 100 ms, and the 11th pixel starts the pan.
    pointer.screen.rx() = x0 - 10;
    panel->OnTimer(IDT_BLF_PAN);
    EXPECT_FALSE(panel->IsPanning()) << "10 pixels is no pan yet";
    EXPECT_EQ(panel->TimerPeriod(IDT_BLF_PAN), 100);
    pointer.screen.rx() = x0 - 11;
    panel->OnTimer(IDT_BLF_PAN);
    ASSERT_TRUE(panel->IsPanning());

    panel->OnMouseMove(true, QPoint(), x0 + 50); // to the right on page 0: nothing moves
    EXPECT_EQ(panel->ScrollOffset(), 0);
    // Each move counts from the one before and not from the press: from x0 + 50 to x0 - 150 is 200
    // pixels to the left, which scrolls by 200.
    panel->OnMouseMove(true, QPoint(), x0 - 150);
    EXPECT_EQ(panel->ScrollOffset(), 200);
    panel->OnMouseMove(true, QPoint(), x0 - 5000);
    EXPECT_EQ(panel->ScrollOffset(), panel->Layout().lastPageStart) << "never past the last page's start";
    // This is 800 pixels to the right of the last position. The offset had stopped at 1200, so it
    // goes back to 400; the distance cut off at the limit does not have to be made up first.
    panel->OnMouseMove(true, QPoint(), x0 - 5000 + 1200 - 400); // back to a third of page 1
    EXPECT_EQ(panel->ScrollOffset(), 400);
    // One pixel in 100 ms is too slow for a flick, so the nearest page decides: 400 is 200 away
    // from page 1 at 600 and 400 away from page 0.
    for (int i = 0; i < 10; ++i)
        panel->AddMouseSample(x0 + i, 1000 + 100 * i); // slow
    panel->OnLButtonUp();
    EXPECT_EQ(panel->CurrentPage(), 1) << "two thirds of the way to page 1 settles on page 1";
    runScroll();
    EXPECT_EQ(panel->ScrollOffset(), 600);

    // A quick move to the left turns to the next page.
    panel->OnBackgroundPressed(pointer.screen);
    // The samples run 30 pixels to the left every 5 ms, 270 pixels in 45 ms, which is a speed of
    // -60. A move to the left goes forward, from page 1 to page 2, whatever page is nearest.
    for (int i = 0; i < 10; ++i)
        panel->AddMouseSample(x0 - 30 * i, 1000 + 5 * i); // newest ends up first: moving left
    panel->OnLButtonUp();
    EXPECT_EQ(panel->CurrentPage(), 2);
}

TEST_F(BlfPanel, PageTabsNameTheirPagesAndScrollThePanel)
{
    loadEntries(12, 1);
    const char* names[] = {"banana", "Apple", "Cherry"};
    // The labels are changed after loading, so the entries keep their places and page 0 holds
    // banana, Apple, Cherry and Name 3 to Name 5. The tab must find the first and last name
    // itself, comparing by character code, in which "b" comes after every capital letter.
    for (int i = 0; i < 3; ++i)
        BlfRuntimeTable[i].Label = QString::fromLatin1(names[i]);
    makePanel(240, 156, true); // 2 columns x 3 rows: 6 lamps a page, 2 pages
    ASSERT_EQ(panel->PageCount(), 2);
    ASSERT_TRUE(tab->PageTab(0)->isVisible());
    QString first, last;
    BlfPageTabLabels(0, 1, first, last);
    EXPECT_EQ(first, "Apple");
    EXPECT_EQ(last, "banana") << "upper case sorts first";
    ASSERT_EQ(tab->PageTab(0)->Texts().size(), 2);
    EXPECT_EQ(tab->PageTab(0)->Texts().at(0).text, "Apple");
    EXPECT_FALSE(tab->PageTab(2)->isVisible());

    QTest::mouseClick(tab->PageTab(1), Qt::LeftButton);
    EXPECT_TRUE(panel->IsScrolling());
    runScroll();
    EXPECT_EQ(panel->ScrollOffset(), panel->Layout().pageStart[1]);

    // In the manual layout the tab carries the page number and no names. Pages are counted from 0
    // inside, so page 2 is shown as 3.
    BlfPageTabLabels(2, 4, first, last);
    EXPECT_EQ(first, TranslatedTexts.t_page + "3");
    EXPECT_TRUE(last.isEmpty());

    tab->UpdatePageTabs(1, 240);
    EXPECT_FALSE(tab->PageTab(0)->isVisible()) << "one page: no tabs";
    EXPECT_EQ(tab->StripColor(), panel->Theme().panelColor);
}

TEST_F(BlfPanel, WithoutALampPictureThePanelShowsItsColourOnly)
{
    const QString dir = QStringLiteral("theme/") + QDir(QStringLiteral("theme")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
    // The picture has to be missing when the panel is created, because the theme is read then. It
    // is put back right afterwards, as the other tests of the suite use the same folder.
    const QString ready = QDir(dir).filePath(QStringLiteral("BLFReady.png"));
    ASSERT_TRUE(QFile::rename(ready, ready + ".gone"));
    loadEntries(5);
    makePanel(600, 520);
    QFile::rename(ready + ".gone", ready);
    EXPECT_EQ(panel->Theme().lampWidth, 0);
    EXPECT_FALSE(lamp(0)->isVisible());
    // Without lamps there is no page to turn to, so the call must leave the page at 0.
    panel->NextPage();
    EXPECT_EQ(panel->CurrentPage(), 0);
    // The lamp got no size from the missing picture; it is given one by hand so that there is a
    // pixel to read.
    lamp(0)->resize(20, 20);
    EXPECT_EQ(shot(0).pixel(5, 5), panel->Theme().panelColor.rgb());
    // A new size makes the panel lay out again, now with a lamp width of 0, and it must arrive at
    // 0 pages without dividing by that width.
    panel->resize(10, 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->PageCount(), 0);
}
