// What the buttons of a call line and of an account show: the state-to-look
// table, the timers, the texts and their places, the blink on a monotonic
// clock, and the skin records the texts are drawn with.
#include "console/ConsoleSkin.h"
#include "console/LineLook.h"
#include "foundation/SIPAccount.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks what line and account buttons show by calling the look functions on hand-built data and
// comparing the returned values, without drawing anything. The fixture prepares the theme records,
// one line and one input; a test changes the fields it is about, calls ComputeLineLook and
// compares the texts as flattened strings. The theme records and the blink clock are globals that
// outlive a test, so they have to be put back: the fixture clears the theme on both sides, and the
// blink test replaces its clock before it ends. The account test needs none of this, and the
// settings test clears the theme itself.
class LineLookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts from empty records, so texts without a size, such as the company, stay hidden
        // until a test gives them one.
        ClearThemeSettings();
        // Each record gets its own name as its face, so an expected string shows which record a
        // text was drawn with and not only where.
        const auto set = [](ThemeLineText& t, const char* face, int size, int x, int y) {
            t.face = QString::fromLatin1(face);
            t.size = size;
            t.x = x;
            t.y = y;
        };
        set(lineTextNumber, "Number", 100, 36, 3);
        set(lineTextName, "Name", 80, 36, 22);
        set(lineTextTimer, "Timer", 80, 146, 5);
        set(lineTextTransfer, "Transfer", 80, 124, 22);
        input.anyAccountRegistered = true;
        input.accountCount = 1;
        // A fixed time in seconds keeps the timers the same on every run.
        input.now = 1000000;
        input.textDisconnected = QStringLiteral("Disconnected");
        // Stands in as the reason on a failed line that has no failure text of its own.
        input.textDndBusy = QStringLiteral("Busy");
        line.number = QStringLiteral("0612345");
        line.displayName = QStringLiteral("Ada");
        // 75 seconds ago, shown as 00:01:15.
        line.callTime = input.now - 75;
        // 3725 = 3600 + 2 * 60 + 5 seconds, shown as 01:02:05. It differs from the call time so
        // that a test can tell which start a timer counts from: hold and queue use this one.
        line.queueTime = input.now - 3725;
        line.account = 0;
    }
    // The records are global, so without this the values would leak into later tests.
    void TearDown() override { ClearThemeSettings(); }

    // Flattens each text to "text@x,y:face" and keeps the order of the look, so a changed order
    // fails a comparison as well.
    QStringList texts(const LineLook& look) const
    {
        QStringList out;
        for (const LineTextItem& t : look.texts)
            out << QStringLiteral("%1@%2,%3:%4").arg(t.text).arg(t.x).arg(t.y).arg(t.font.face);
        return out;
    }

    SIPLine line;
    LineLookInput input;
};

} // namespace

TEST_F(LineLookTest, EveryStateHasItsPictureTimerAndTexts)
{
    // Number and name open the list in every state that shows a call; the timer follows them.
    const QStringList call = {"0612345@36,3:Number", "Ada@36,22:Name"};
    const struct {
        int state;
        // Several states share picture 100, and it does not mean an empty button: closed and
        // failed lines still carry a text on it.
        int picture;
        QStringList texts;
    } cases[] = {
        {LINE_READY, 0, {}},
        {LINE_TRYING, 2, call + QStringList{"00:01:15@146,5:Timer"}},
        {LINE_ALERT_OUT, 2, call + QStringList{"00:01:15@146,5:Timer"}},
        {LINE_ALERT_IN, 1, call + QStringList{"00:01:15@146,5:Timer"}},
        {LINE_HOLD, 4, call + QStringList{"01:02:05@146,5:Timer"}},
        {LINE_CONNECT, 3, call + QStringList{"00:01:15@146,5:Timer"}},
        {LINE_QUEUE, 5, call + QStringList{"01:02:05@146,5:Timer"}},
        {LINE_CLOSED, 100, {"Disconnected@36,3:Number"}},
        {LINE_FAILED, 100, {"0612345: Busy@36,3:Number"}},
        {LINE_UNAVAILABLE, 100, {}},
        {LINE_HUNGUP, 100, {}},
        {LINE_DIALING, 100, {}},
        {LINE_TRANSFERRING, 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // Only the state changes from row to row, which works because computing a look leaves the
        // line as it was.
        line.state = c.state;
        const LineLook look = ComputeLineLook(line, input);
        EXPECT_EQ(look.picture, c.picture);
        EXPECT_EQ(texts(look), c.texts);
        EXPECT_FALSE(look.hover.has_value()) << "no blink without the ring alert";
    }
}

TEST_F(LineLookTest, FailedLineNamesTheNumberAndTheReason)
{
    line.state = LINE_FAILED;
    // The line's own failure text takes precedence over the general busy text.
    line.failureText = QStringLiteral("Unknown number");
    EXPECT_EQ(texts(ComputeLineLook(line, input)), QStringList{"0612345: Unknown number@36,3:Number"});
    // Without a number the colon goes too, so the reason stands alone.
    line.number.clear();
    EXPECT_EQ(texts(ComputeLineLook(line, input)), QStringList{"Unknown number@36,3:Number"});
}

TEST_F(LineLookTest, NoRegisteredAccountGreysOnlyFreeLines)
{
    input.anyAccountRegistered = false;
    line.state = LINE_READY;
    // The same free line has picture 0 in the state table; only the lost registration turns it
    // into 100.
    EXPECT_EQ(ComputeLineLook(line, input).picture, 100);
    EXPECT_EQ(line.state, LINE_READY) << "drawing never changes a line";
    line.state = LINE_CONNECT;
    const LineLook look = ComputeLineLook(line, input);
    EXPECT_EQ(look.picture, 3) << "a call keeps showing while the registration is lost";
    EXPECT_EQ(line.state, LINE_CONNECT);
}

TEST_F(LineLookTest, TransferTargetAccountNameAndDiversionTexts)
{
    line.state = LINE_CONNECT;
    line.transferTarget = QStringLiteral("sip:300@pbx.example:5080");
    EXPECT_EQ(texts(ComputeLineLook(line, input)).last(), QString(QChar(0x00BB)) + "300@124,22:Transfer");
    // A queued background call swaps the leading sign from U+00BB to U+2022, so the two cases
    // differ at a glance.
    line.transferMode = TRANSFER_BACKGROUND_CALL;
    input.queued = true;
    EXPECT_EQ(texts(ComputeLineLook(line, input)).last(), QString(QChar(0x2022)) + "300@124,22:Transfer");

    // Without a target, several accounts: the account's name, roughly right-aligned.
    line.transferTarget.clear();
    input.accountCount = 2;
    input.accountName = QStringLiteral("Desk");
    input.buttonWidth = 200;
    // The place depends on the button: at width 200 "Desk" starts at 163 instead of the theme's
    // 124, while the height stays at the theme's 22.
    EXPECT_EQ(texts(ComputeLineLook(line, input)).last(), "Desk@163,22:Transfer");
    input.accountCount = 1;
    // With a single account the name is left out, and the timer is the last text again.
    EXPECT_EQ(texts(ComputeLineLook(line, input)).last(), "00:01:15@146,5:Timer");

    line.divertedNumber = QStringLiteral("800");
    line.divertedName = QStringLiteral("Sales");
    line.reason = QStringLiteral("R");
    // mid(2) skips number and name. The diversion texts use the timer's font and come before it,
    // with the reason 20 pixels to its left (146 - 20 = 126).
    EXPECT_EQ(texts(ComputeLineLook(line, input)).mid(2),
              (QStringList{"R@126,15:Timer", "800@146,15:Timer", "Sales@146,22:Timer", "00:01:15@146,5:Timer"}));

    // Contact details only when the theme gives them a size.
    line.contactCompany = "ACME";
    EXPECT_FALSE(texts(ComputeLineLook(line, input)).join(' ').contains("ACME"));
    lineTextCompany.size = 70;
    lineTextCompany.face = QStringLiteral("Company");
    // Contact details come straight after number and name, ahead of the diversion texts. The place
    // is 0,0 because only size and face were set.
    EXPECT_EQ(texts(ComputeLineLook(line, input)).at(2), "ACME@0,0:Company");
}

TEST_F(LineLookTest, RingAndQueueBlinkFollowTheMonotonicClock)
{
    qint64 clockMs = 5000000;
    // The lambda holds clockMs by reference, so assigning the variable moves the time on without
    // waiting.
    lineBlinkClock.setClock([&clockMs] { return clockMs; });
    input.ringAlertMode = 1;
    input.ringAlertDelay = 10;
    input.queueAlertDelay = 30;

    const auto hoverAt = [&](int state, qint64 seconds) {
        line.state = state;
        clockMs = 5000000 + seconds * 1000;
        input.blinkElapsedMs = lineBlinkClock.elapsedMs(3, state);
        return ComputeLineLook(line, input).hover;
    };
    // Ringing: steady for the delay, then on at odd and off at even seconds -
    // also across the minute, whatever the wall clock says.
    EXPECT_FALSE(hoverAt(LINE_ALERT_IN, 0).has_value());
    // At exactly the delay the button is still steady; an empty hover means no blink, while true
    // and false are its two phases.
    EXPECT_FALSE(hoverAt(LINE_ALERT_IN, 10).has_value());
    EXPECT_EQ(hoverAt(LINE_ALERT_IN, 11), std::optional<bool>(true));
    EXPECT_EQ(hoverAt(LINE_ALERT_IN, 12), std::optional<bool>(false));
    EXPECT_EQ(hoverAt(LINE_ALERT_IN, 61), std::optional<bool>(true));
    EXPECT_EQ(hoverAt(LINE_ALERT_IN, 64), std::optional<bool>(false));

    // A new state starts its own count: parked, the queue delay applies.
    EXPECT_FALSE(hoverAt(LINE_QUEUE, 100).has_value());
    // The queue state was first seen at 100, so 130 is 30 seconds in and not yet past the delay.
    // At 131 the count is 31, which is odd and therefore on.
    EXPECT_FALSE(hoverAt(LINE_QUEUE, 130).has_value());
    EXPECT_EQ(hoverAt(LINE_QUEUE, 131), std::optional<bool>(true));

    // The ring alert switched off: no blink at all.
    input.ringAlertMode = 0;
    // 33 seconds into the queue state the blink would be on, so the empty result comes from the
    // mode alone.
    EXPECT_FALSE(hoverAt(LINE_QUEUE, 133).has_value());
    // The global clock outlives this test, so the lambda must go before clockMs does.
    lineBlinkClock.setClock({});
}

TEST_F(LineLookTest, NotePendingCountsDownAndBlinksInItsLastSeconds)
{
    line.state = LINE_NOTES;
    input.pollingCheckNotes = 30;
    // 30 - 28 leaves 2 seconds, shown with a minus sign because this timer counts down.
    input.noteSuspendedAt = input.now - 28;
    LineLook look = ComputeLineLook(line, input);
    EXPECT_EQ(look.picture, 3);
    EXPECT_TRUE(texts(look).contains("-00:00:02@146,5:Timer"));
    // This blink appears although the test sets no ring alert mode, unlike the ringing and queue
    // blinks.
    EXPECT_EQ(look.hover, std::optional<bool>(false));
    // With 20 seconds left the button is steady again.
    input.noteSuspendedAt = input.now - 10;
    EXPECT_FALSE(ComputeLineLook(line, input).hover.has_value());
}

TEST_F(LineLookTest, ActionButtonsFollowTheLine)
{
    // Filled by position, so the order here decides which text each tooltip gets.
    const ActionTexts t{"Transfer to", "Queue to", "Hang up", "Cancel transfer", "Cancel queue"};
    const struct {
        int state, transferMode;
        bool queued;
        // The two plain connected rows differ only in this value: 4 takes the transfer button away
        // and leaves hang-up and card alone.
        int operatorStatus;
        // In these rows 100 on the transfer or hang-up button goes with an empty tooltip.
        int transfer, hangup, card;
        const char* transferTip;
        const char* hangupTip;
    } cases[] = {
        {LINE_READY, 0, false, 0, 100, 100, 100, "", ""},
        {LINE_ALERT_IN, 0, false, 0, 100, 0, 0, "", "Hang up"},
        {LINE_CONNECT, 0, false, 0, 0, 0, 0, "Transfer to", "Hang up"},
        {LINE_CONNECT, 0, false, 4, 100, 0, 0, "", "Hang up"},
        {LINE_CONNECT, TRANSFER_BACKGROUND_CALL, true, 0, 100, 5, 0, "", "Cancel queue"},
        {LINE_HOLD, TRANSFER_DIVERTED, false, 0, 5, 5, 0, "Queue to", "Cancel transfer"},
        {LINE_HOLD, TRANSFER_CHOOSING, false, 0, 0, 5, 0, "Transfer to", "Cancel transfer"},
        {LINE_NOTES, 0, false, 0, 100, 4, 100, "", "Hang up"},
        {LINE_CLOSED, 0, false, 0, 100, 0, 100, "", "Hang up"},
        {LINE_QUEUE, TRANSFER_PARKED, true, 0, 100, 5, 0, "", "Cancel queue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << "/" << c.transferMode);
        line.state = c.state;
        line.transferMode = c.transferMode;
        // No target is set during the loop, so the tips are the bare texts; the target is added to
        // the tip further down.
        const ButtonLook transfer = TransferButtonLook(line, c.queued, c.operatorStatus, t);
        const ButtonLook hangup = HangupButtonLook(line, c.queued, t);
        EXPECT_EQ(transfer.state, c.transfer);
        EXPECT_EQ(transfer.tooltip, QString::fromUtf8(c.transferTip));
        EXPECT_EQ(hangup.state, c.hangup);
        EXPECT_EQ(hangup.tooltip, QString::fromUtf8(c.hangupTip));
        EXPECT_EQ(CardButtonState(line), c.card);
    }
    // The chosen target shows in the transfer tip; an unknown caller has no card.
    line.state = LINE_CONNECT;
    line.transferMode = TRANSFER_CHOOSING;
    line.transferTarget = QStringLiteral("sip:300@pbx.example");
    EXPECT_EQ(TransferButtonLook(line, false, 0, t).tooltip, QString("Transfer to ") + QChar(0x00BB) + " 300");
    // The card depends on the number as well as on the state: the same connected line had a card
    // in the table.
    line.number = QStringLiteral("Unknown");
    EXPECT_EQ(CardButtonState(line), 100);
    // The answering machine's line has no hang-up button.
    line.machineAnswered = 1;
    EXPECT_EQ(HangupButtonLook(line, false, t).state, 100);
}

TEST(AccountLook, RegistrationStates)
{
    EXPECT_EQ(AccountButtonState(REG_FAILED, false), 3);
    EXPECT_EQ(AccountButtonState(REG_REGISTERING, true), 1);
    // The second argument decides between 0 and 4 for a registered account.
    EXPECT_EQ(AccountButtonState(REG_REGISTERED, true), 0);
    EXPECT_EQ(AccountButtonState(REG_REGISTERED, false), 4);
    EXPECT_EQ(AccountButtonState(REG_MONITOR_ONLY, true), 100);
}

TEST(ConsoleSkin, SettingsFileAndItsDefaults)
{
    QTemporaryDir dir;
    ClearThemeSettings();
    // A missing file is no error: the records get their defaults, among them size 0 for the notes,
    // which keeps them hidden.
    ReadThemeSettings(dir.filePath("missing.INI"));
    EXPECT_EQ(themeBackground.color(), QColor(0, 0, 0));
    EXPECT_EQ(themeTabFont.face, "Arial");
    EXPECT_EQ(themeTabFont.size, 80);
    EXPECT_EQ(themeDialNumberFont.size, 160);
    EXPECT_EQ(lineTextTimer.size, 80);
    EXPECT_EQ(lineTextNotes.size, 0);
    EXPECT_EQ(lineTextNumber.x, 0);

    QFile f(dir.filePath("Settings.INI"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Leaves many keys out on purpose and gives one value above 255, to test partial files and the
    // colour range.
    f.write("[BACKGROUND]\nR=300\nG=48\nB=58\n[CONTACT]\nTYPE=Verdana_b\nR_TEXT=9\n"
            "[FONT_LINES]\nTYPE_NAME=Courier\nSIZE_CONTACT_NOTES=70\nX_TIMER=146\nY_CONTACT_NOTES=30\n"
            "[FONT_DIALNUMBER]\nSIZE=200\nB=7\n");
    // Closing flushes the buffered text, so the reader finds the whole file.
    f.close();
    ReadThemeSettings(dir.filePath("Settings.INI"));
    EXPECT_EQ(themeBackground.r, 300) << "kept as written";
    // 300 - 256 = 44, while 48 and 58 already fit into a byte.
    EXPECT_EQ(themeBackground.color(), QColor(44, 48, 58)) << "colours take the low byte";
    // The one [CONTACT] section feeds two records, the face here and the text colour in
    // themeContactText.
    EXPECT_EQ(themeContact.face, "Verdana_b");
    EXPECT_EQ(themeContactText.r, 9);
    EXPECT_EQ(lineTextName.face, "Courier");
    EXPECT_EQ(lineTextNotes.size, 70);
    EXPECT_EQ(lineTextNotes.y, 30);
    EXPECT_EQ(lineTextTimer.x, 146);
    EXPECT_EQ(themeDialNumberFont.size, 200);
    EXPECT_EQ(themeDialNumberFont.b, 7);
    // This test runs outside the fixture, so it has to clear the global records itself.
    ClearThemeSettings();
}
