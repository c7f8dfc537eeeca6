// The lamp's look, the click's action and the ring alert as decision tables.
#include "blf/BlfClick.h"
#include "blf/BlfLook.h"
#include "blf/BlfRingAlert.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "sipengine/SIPLine.h"

#include <gtest/gtest.h>

TEST(BlfLook, StateToLookTable)
{
    // The surface is a base constant for the state, plus 1 for the pressed picture or plus 2 for
    // the highlighted one. The "ready pressed" row sets both flags and expects plus 1, so pressed
    // wins over highlighted. The offset is 1 only in rows that draw a pressed surface; the grey
    // lamp ignores both flags.
    struct Case {
        const char* name;
        int monitor, dialMode, state;
        bool dialEver, pressed, highlighted;
        int surface, offset;
    } cases[] = {
        {"neither monitored nor dialling: grey", 0, 0, BLF_READY, false, false, false, BLF_SURF_DISABLED, 0},
        {"grey has no pressed look", 0, 0, BLF_READY, false, true, true, BLF_SURF_DISABLED, 0},
        {"prefix idle", 0, 2, BLF_RESET, false, false, false, BLF_SURF_UNAVAIL, 0},
        {"prefix armed", 0, 2, BLF_CONNECT, false, false, false, BLF_SURF_CONNECT, 0},
        {"unmonitored dialling", 0, 1, BLF_CONNECT, false, false, true, BLF_SURF_UNAVAIL + 2, 0},
        {"ready", 1, 1, BLF_READY, false, false, false, BLF_SURF_READY, 0},
        {"ready pressed", 1, 1, BLF_READY, false, true, true, BLF_SURF_READY + 1, 1},
        {"ready highlighted", 1, 1, BLF_READY, false, false, true, BLF_SURF_READY + 2, 0},
        {"ready, dial ever", 1, 0, BLF_READY, true, false, false, BLF_SURF_STATUS_READY, 0},
        {"busy", 1, 1, BLF_CONNECT, false, false, false, BLF_SURF_CONNECT, 0},
        {"state 7 draws busy", 1, 1, 7, false, false, false, BLF_SURF_CONNECT, 0},
        {"busy, dial ever, pressed", 1, 1, BLF_CONNECT, true, true, false, BLF_SURF_STATUS_CONNECT + 1, 1},
        {"ringing", 1, 1, BLF_ALERT, false, false, false, BLF_SURF_ALERT, 0},
        {"unknown", 1, 1, BLF_UNKNOWN, true, false, false, BLF_SURF_UNAVAIL, 0},
        {"reset while monitored", 1, 1, BLF_RESET, false, false, false, BLF_SURF_UNAVAIL, 0},
        {"value above 9", 1, 1, 12, false, false, false, BLF_SURF_UNAVAIL, 0},
    };
    for (const Case& c : cases) {
        BlfLookInput in;
        in.monitorMode = c.monitor;
        in.dialMode = c.dialMode;
        in.presenceState = c.state;
        in.dialEver = c.dialEver;
        in.pressed = c.pressed;
        in.highlighted = c.highlighted;
        const BlfLookChoice look = BlfChooseLook(in);
        EXPECT_EQ(look.surface, c.surface) << c.name;
        EXPECT_EQ(look.textOffset, c.offset) << c.name;
        // The same input is asked again with the window disabled. The surface must turn to the
        // disabled one for every row, but the offset keeps what the row gave, so "ready pressed"
        // still expects 1.
        in.windowDisabled = true;
        EXPECT_EQ(BlfChooseLook(in).surface, BLF_SURF_DISABLED) << c.name << " while dragged";
        EXPECT_EQ(BlfChooseLook(in).textOffset, c.offset) << c.name << " while dragged keeps the offset";
    }
}

TEST(BlfLook, RingAlertBlinksAfterTheDelay)
{
    BlfLookInput in;
    in.monitorMode = 1;
    in.presenceState = BLF_ALERT;
    in.ringAlertMode = 1;
    in.ringAlertDelay = 10;
    in.ringingSince = 1000;
    struct Case {
        const char* name;
        int mode;
        bool lineShows;
        int seconds;
        int surface;
    } cases[] = {
        {"first seconds steady", 1, false, 3, BLF_SURF_ALERT},
        {"10th second still steady", 1, false, 10, BLF_SURF_ALERT},
        {"odd second highlighted", 1, false, 11, BLF_SURF_ALERT + 2},
        {"even second normal", 1, false, 12, BLF_SURF_ALERT},
        {"a line shows the extension", 1, true, 11, BLF_SURF_ALERT},
        {"alert mode 0", 0, false, 11, BLF_SURF_ALERT},
    };
    // The seconds column is time since the ringing began: 11 seconds after 1000 gives a clock of
    // 1011. The delay of 10 must be passed, not just reached, and after that odd seconds add 2 for
    // the highlighted picture while even ones fall back to the plain alert picture.
    for (const Case& c : cases) {
        in.ringAlertMode = c.mode;
        in.lineShowsExt = c.lineShows;
        in.now = in.ringingSince + c.seconds;
        EXPECT_EQ(BlfChooseLook(in).surface, c.surface) << c.name;
    }
    // The last table row left the alert mode at 0, so the blinking case is set up again before the
    // pressed text offset is checked on a highlighted second.
    in.ringAlertMode = 1;
    in.lineShowsExt = false;
    in.now = in.ringingSince + 11;
    in.pressed = true;
    EXPECT_EQ(BlfChooseLook(in).textOffset, 1) << "the blink keeps the pressed text offset";
}

TEST(BlfLook, BadgeOnlyWithManualOverride)
{
    // A result of -1 means that no badge is drawn. Override 0 hides the badge even from a forced
    // lamp, while 1 and 2 both show it; a status of 4 gets none.
    EXPECT_EQ(BlfBadgeSurface(0, FORCED_AWAY), -1);
    EXPECT_EQ(BlfBadgeSurface(1, FORCED_AWAY), BLF_SURF_BADGE_AWAY);
    EXPECT_EQ(BlfBadgeSurface(2, FORCED_DND), BLF_SURF_BADGE_DND);
    EXPECT_EQ(BlfBadgeSurface(2, FORCED_HOLIDAY), BLF_SURF_BADGE_HOLIDAY);
    EXPECT_EQ(BlfBadgeSurface(2, FORCED_NONE), -1);
    EXPECT_EQ(BlfBadgeSurface(2, 4), -1);
}

TEST(BlfClick, DecisionTable)
{
    using K = BlfClickKind;
    // The rows fix an order of precedence. While ringing, pickup comes before dialling, and while
    // busy, barge-in needs both the lamp's spy flag and the setting. An armed prefix lamp is
    // disarmed even when spy and dial ever are set. Dial ever works in the busy and ringing
    // states, also with dial mode 0, but does not make an idle lamp with dial mode 0 dial.
    struct Case {
        const char* name;
        int state, dialMode;
        bool pickup, spy, dialEver;
        int allowPickUp, allowBargeIn;
        K kind;
    } cases[] = {
        {"idle, dial mode 1", BLF_READY, 1, false, false, false, 1, 0, K::Dial},
        {"unknown, dial mode 1", BLF_UNKNOWN, 1, false, false, false, 1, 0, K::Dial},
        {"idle prefix button", BLF_RESET, 2, false, false, false, 1, 0, K::ArmPrefix},
        {"idle, dial mode 0", BLF_READY, 0, true, true, true, 1, 1, K::None},
        {"armed prefix clicked again", BLF_CONNECT, 2, false, true, true, 1, 1, K::DisarmPrefix},
        {"busy with barge-in", BLF_CONNECT, 1, false, true, false, 1, 1, K::BargeIn},
        {"busy, barge-in not allowed, no dial ever", BLF_CONNECT, 1, false, true, false, 1, 0, K::None},
        {"busy, dial ever", BLF_CONNECT, 0, false, false, true, 1, 0, K::Dial},
        {"busy, plain", BLF_CONNECT, 1, false, false, false, 1, 1, K::None},
        {"ringing with pickup", BLF_ALERT, 1, true, false, true, 1, 0, K::Pickup},
        {"ringing, pickup not allowed, dial ever", BLF_ALERT, 1, true, false, true, 0, 0, K::Dial},
        {"ringing, dial mode 0, dial ever", BLF_ALERT, 0, false, false, true, 1, 0, K::Dial},
        {"ringing, plain", BLF_ALERT, 1, false, false, false, 1, 0, K::None},
        {"pickup allowed only by 1", BLF_ALERT, 1, true, false, false, 2, 0, K::None},
        {"other state", 7, 1, true, true, true, 1, 1, K::None},
    };
    for (const Case& c : cases) {
        // A fresh input for each row keeps the fields that the table does not list, such as
        // showPhone and forcedStatus, at their defaults, which let a click through to the rules
        // tested here.
        BlfClickInput in;
        in.presenceState = c.state;
        in.dialMode = c.dialMode;
        in.pickupEnabled = c.pickup;
        in.spyEnabled = c.spy;
        in.dialEver = c.dialEver;
        in.allowPickUp = c.allowPickUp;
        in.allowBargeIn = c.allowBargeIn;
        EXPECT_EQ(BlfDecideClick(in), c.kind) << c.name;
    }
}

TEST(BlfClick, ShowPhoneAndForcedStatusComeFirst)
{
    BlfClickInput in;
    in.presenceState = BLF_READY;
    in.dialMode = 1;
    // Override 2 makes a forced status refuse the click, while override 1 lets the same click
    // dial. In the last step both reasons to stop apply, and the expected None instead of
    // ForcedRefused shows that showPhone is checked first.
    in.forcedStatus = FORCED_HOLIDAY;
    in.manualOverride = 2;
    EXPECT_EQ(BlfDecideClick(in), BlfClickKind::ForcedRefused);
    in.manualOverride = 1;
    EXPECT_EQ(BlfDecideClick(in), BlfClickKind::Dial);
    in.showPhone = 0;
    in.manualOverride = 2;
    EXPECT_EQ(BlfDecideClick(in), BlfClickKind::None);
}

TEST(BlfClick, DialNumberRefusesWhatDoesNotFit)
{
    EXPECT_EQ(BlfDialNumber("0", "201"), "0201");
    EXPECT_EQ(BlfDialNumber("", "201"), "201");
    // 250 digits and 5 more make 255 characters, which still fit. One digit more gives an empty
    // string and not a shortened number, since a number cut off at the end could reach somebody
    // else.
    EXPECT_EQ(BlfDialNumber(QString(250, '1'), "12345"), QString(250, '1') + "12345");
    EXPECT_TRUE(BlfDialNumber(QString(250, '1'), "123456").isEmpty());
}

TEST(BlfRingAlert, AlertGoesToTheFirstLampNoLineShowsOnceItRangLongEnough)
{
    AppSettings = BuiltInSettings();
    AppSettings.MaxLineButton = 4;
    AppSettings.BLFRingAlertDelay = 10;
    // A number left on a line would count as an extension the operator already sees, so all lines
    // are emptied before the lamps are set up.
    for (SIPLine& l : sipLines)
        l.reset();
    blfRuntimeCount = 3;
    const std::int64_t now = 100000;
    // All three lamps ring, as 201, 202 and 203. Lamp 0 is ruled out by the line that shows 201,
    // and lamp 2 has rung for 5 of the 10 seconds needed. That leaves index 1 as the only lamp
    // that can raise the alert.
    for (int i = 0; i < 3; ++i) {
        BlfRuntimeTable[i] = blf_t();
        BlfRuntimeTable[i].Ext = QString::number(201 + i);
        BlfRuntimeTable[i].PresenceState = BLF_ALERT;
        BlfRuntimeTable[i].RingingSince = now - 30;
    }
    BlfRuntimeTable[2].RingingSince = now - 5; // not long enough yet
    sipLines[1].number = QStringLiteral("201");  // the operator already has 201 on a line
    struct Case {
        const char* name;
        int mode, popup;
        int alert;
    } cases[] = {
        {"alert with sound and pop-up", 2, 1, 1},
        {"blink only", 1, 1, -1},
        {"no pop-up on calls", 2, 0, -1},
    };
    for (const Case& c : cases) {
        AppSettings.BLFRingAlertMode = c.mode;
        AppSettings.AutoPopupOnCall = c.popup;
        // The two results are independent: ringing stays true in every row, while alertIndex is -1
        // unless the mode is 2 and the pop-up setting is on.
        const BlfRingScan scan = BlfScanRingingLamps(now);
        EXPECT_TRUE(scan.ringing) << c.name;
        EXPECT_EQ(scan.alertIndex, c.alert) << c.name;
    }
    sipLines[5].number = QStringLiteral("202"); // beyond MaxLineButton: not one of the operator's lines
    AppSettings.BLFRingAlertMode = 2;
    AppSettings.AutoPopupOnCall = 1;
    EXPECT_EQ(BlfScanRingingLamps(now).alertIndex, 1);
    EXPECT_TRUE(BlfLineShowsExt(QStringLiteral("201")));
    EXPECT_FALSE(BlfLineShowsExt(QStringLiteral("202")));
    for (int i = 0; i < 3; ++i)
        BlfRuntimeTable[i].PresenceState = BLF_READY;
    EXPECT_FALSE(BlfScanRingingLamps(now).ringing);
    // The lamp table and the lines are globals that outlive the test, so the count and the two
    // numbers set here are cleared again.
    blfRuntimeCount = 0;
    sipLines[1].reset();
    sipLines[5].reset();
}
