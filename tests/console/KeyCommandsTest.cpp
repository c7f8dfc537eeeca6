// The keyboard layer's tables: key presses to key commands, the dial edit's
// keys, the dial font's fit, the volume step, the web search address and the
// decisions of a call drag.
#include "console/CallDrag.h"
#include "console/KeyCommands.h"
#include "console/PanelLayout.h"
#include "sipengine/SIPLine.h"

#include <gtest/gtest.h>

namespace {

// Checks the keyboard and call drag decisions as plain function calls with exact inputs and
// expected results, so no window is needed. Several tests walk a table whose rows hold the inputs,
// the expected outcome and a label streamed into the failure message, which names the broken row.
// Nothing carries over between tests: level, font and drop limits are passed as arguments, and the
// consultation test builds a new line table for each row. KeyCase is the row type of the key table
// and is filled by position, so its field order must match the brace lists.
struct KeyCase {
    const char* label;
    int key;
    // Both parts of the keyboard send the same Qt key code, so this flag alone separates them:
    // Qt::Key_5 with it gives "NumPad5" when keypad dialing is on, without it nothing.
    bool keypad;
    bool alt;
    // Gates digits and slash of the numeric pad. Enter, plus and minus map to their commands even
    // when it is false.
    bool useKeyPad;
    const char* command;
    KeyRoute route;
    // Independent of command and route: Escape yields "Esc" and the down arrow yields FocusDown,
    // yet both are left unconsumed so the key press can go on.
    bool consumed;
};

} // namespace

TEST(KeyCommands, KeyTable)
{
    // Alt changes the outcome for F4, which then closes the window without a command, while F10
    // keeps its command with Alt held.
    const KeyCase cases[] = {
        {"tab", Qt::Key_Tab, false, false, true, "", KeyRoute::FocusCycle, true},
        {"return", Qt::Key_Return, false, false, true, "Enter", KeyRoute::None, true},
        {"keypad enter", Qt::Key_Enter, true, false, false, "Enter", KeyRoute::None, true},
        {"escape goes on", Qt::Key_Escape, false, false, true, "Esc", KeyRoute::None, false},
        {"down arrow", Qt::Key_Down, false, false, true, "", KeyRoute::FocusDown, false},
        {"keypad 0", Qt::Key_0, true, false, true, "NumPad0", KeyRoute::None, true},
        {"keypad 9", Qt::Key_9, true, false, true, "NumPad9", KeyRoute::None, true},
        {"keypad 5 without keypad dialing", Qt::Key_5, true, false, false, "", KeyRoute::None, false},
        {"keypad star", Qt::Key_Asterisk, true, false, true, "NumPad*", KeyRoute::None, true},
        {"keypad slash is hash", Qt::Key_Slash, true, false, true, "NumPad#", KeyRoute::None, true},
        {"keypad slash without keypad dialing", Qt::Key_Slash, true, false, false, "", KeyRoute::None, false},
        {"keypad plus", Qt::Key_Plus, true, false, false, "+", KeyRoute::None, true},
        {"keypad minus", Qt::Key_Minus, true, false, false, "-", KeyRoute::None, true},
        {"main keyboard plus", Qt::Key_Plus, false, false, true, "", KeyRoute::None, false},
        {"main keyboard 5", Qt::Key_5, false, false, true, "", KeyRoute::None, false},
        {"F1", Qt::Key_F1, false, false, true, "F1", KeyRoute::None, true},
        {"F4", Qt::Key_F4, false, false, true, "F4", KeyRoute::None, true},
        {"Alt+F4 closes", Qt::Key_F4, false, true, true, "", KeyRoute::CloseWindow, true},
        {"F10", Qt::Key_F10, false, true, true, "F10", KeyRoute::None, true},
        {"F12", Qt::Key_F12, false, false, true, "F12", KeyRoute::None, true},
        {"letter", Qt::Key_A, false, false, true, "", KeyRoute::None, false},
    };
    for (const KeyCase& c : cases) {
        const KeyMapping m = MapKeyDown({c.key, c.keypad, c.alt}, c.useKeyPad);
        // An empty expected text also matches a null QString, because Qt compares the two as
        // equal.
        EXPECT_EQ(m.command, QString::fromLatin1(c.command)) << c.label;
        EXPECT_EQ(m.route, c.route) << c.label;
        EXPECT_EQ(m.consumed, c.consumed) << c.label;
    }
}

TEST(KeyCommands, DialEditKeys)
{
    struct Case {
        const char* label;
        int key;
        bool keypad;
        bool digitOnly;
        DialEditKey expected;
        // Compared letter for letter, "Backscape" included, so a new spelling has to change here
        // and in the mapping together.
        const char* command;
    } cases[] = {
        {"backspace", Qt::Key_Backspace, false, false, DialEditKey::Command, "Backscape"},
        {"delete", Qt::Key_Delete, false, true, DialEditKey::Command, "Delete"},
        {"digit", Qt::Key_7, false, true, DialEditKey::Edit, ""},
        {"home", Qt::Key_Home, false, true, DialEditKey::Edit, ""},
        {"left", Qt::Key_Left, false, true, DialEditKey::Edit, ""},
        {"letter, digits only", Qt::Key_A, false, true, DialEditKey::Swallow, ""},
        {"letter", Qt::Key_A, false, false, DialEditKey::Edit, ""},
        {"keypad digit, digits only", Qt::Key_7, true, true, DialEditKey::Swallow, ""},
        {"paste key, digits only", Qt::Key_V, false, true, DialEditKey::Swallow, ""},
    };
    for (const Case& c : cases) {
        // The preset text proves that the mapping writes the command in every outcome: if Edit or
        // Swallow left it untouched, the comparison with "" would fail.
        QString command = QStringLiteral("stale");
        // The press carries key, keypad flag and Alt but no Ctrl, so V is judged like any other
        // letter and swallowed when only digits are allowed.
        EXPECT_EQ(MapDialEditKey({c.key, c.keypad, false}, c.digitOnly, command), c.expected) << c.label;
        EXPECT_EQ(command, QString::fromLatin1(c.command)) << c.label;
    }
}

TEST(KeyCommands, KeypadButtonsAndCharacters)
{
    // The digit is the id minus 1006, so 1015 gives 9. Star and hash follow directly, and 1018 is
    // the first id past the range.
    EXPECT_EQ(KeypadCommand(1006), "NumPad0");
    EXPECT_EQ(KeypadCommand(1015), "NumPad9");
    EXPECT_EQ(KeypadCommand(1016), "NumPad*");
    EXPECT_EQ(KeypadCommand(1017), "NumPad#");
    EXPECT_TRUE(KeypadCommand(1018).isEmpty());
    EXPECT_EQ(KeypadCharacter(QStringLiteral("NumPad#")), QLatin1Char('#'));
    EXPECT_EQ(KeypadCharacter(QStringLiteral("NumPad3")), QLatin1Char('3'));
    // The prefix alone is not enough: what follows it must be a keypad character, otherwise the
    // result is a null QChar.
    EXPECT_TRUE(KeypadCharacter(QStringLiteral("NumPadX")).isNull());
    EXPECT_TRUE(KeypadCharacter(QStringLiteral("F1")).isNull());
}

TEST(KeyCommands, DialFontShrinksToFitAndStopsAtTheSmallestSize)
{
    // Text width grows with the size: one pixel per tenth of a point.
    const auto width = [](int size) { return size; };
    // The width function is a parameter, so the fit is checked against exact widths instead of
    // font metrics that differ between machines.
    EXPECT_EQ(FitDialFontSize(200, 400, width), 200); // (400 - 200) / 2 = 100 >= 20
    EXPECT_EQ(FitDialFontSize(200, 200, width), 160); // (200 - 160) / 2 = 20
    // A field narrower than 40 pixels never leaves the margin: the loop stops.
    EXPECT_EQ(FitDialFontSize(200, 30, width), kSmallestDialFontSize);
    // This width ignores the size, so shrinking never helps and only the smallest size can end the
    // search.
    EXPECT_EQ(FitDialFontSize(200, 0, [](int) { return 1000; }), kSmallestDialFontSize);
    // A start below the smallest size is never raised.
    EXPECT_EQ(FitDialFontSize(40, 10, width), 40);
}

TEST(KeyCommands, VolumeStep)
{
    EXPECT_EQ(StepLevel(50, 5, 0, 100), 55);
    // 98 + 5 = 103 is clamped to the upper limit of 100.
    EXPECT_EQ(StepLevel(98, 5, 0, 100), 100);
    // -1 means that the level does not move. It cannot be mistaken for a level here, because the
    // ranges start at 0 or above.
    EXPECT_EQ(StepLevel(100, 5, 0, 100), -1);
    EXPECT_EQ(StepLevel(3, -5, 0, 100), 0);
    EXPECT_EQ(StepLevel(20, -5, 20, 80), -1);
    // A level already beyond the limit is not pulled back to 80; a step further out is simply
    // refused.
    EXPECT_EQ(StepLevel(85, 5, 20, 80), -1);
}

TEST(KeyCommands, WebSearchAddressEncodesTheNumber)
{
    // An unescaped plus in a query is commonly read as a space, so it must become %2B. The text
    // after the "$" stays as written.
    EXPECT_EQ(WebSearchAddress(QStringLiteral("https://find.example/?q=$&x=1"), QStringLiteral("+41 44")),
              "https://find.example/?q=%2B41%2044&x=1");
    // Only the first "$" is replaced; the number cannot add parameters.
    EXPECT_EQ(WebSearchAddress(QStringLiteral("http://s/$/$"), QStringLiteral("1&admin=1")), "http://s/1%26admin%3D1/$");
    // Without "$" the number goes at the end.
    EXPECT_EQ(WebSearchAddress(QStringLiteral("http://s/?n="), QStringLiteral("200")), "http://s/?n=200");
    // Long addresses are cut to 1025 characters, never inside an escape.
    const QString longPattern = QStringLiteral("http://s/") + QString(1011, QLatin1Char('a')) + QStringLiteral("$");
    // The pattern gives 9 + 1011 = 1020 characters and the four escapes add 12. A plain cut at
    // 1025 would leave "%2B%2", so the broken second escape goes as well and 1023 remain.
    const QString cut = WebSearchAddress(longPattern, QStringLiteral("++++"));
    EXPECT_EQ(cut.size(), kMaxSearchAddress - 2);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("a%2B"))) << cut.right(10).toStdString();
}

TEST(CallDragDecisions, DragStartsOnlySidewaysAndWhenAvailable)
{
    const QPoint press(100, 100);
    // Without an armed press the pointer's distance does not matter, even at 100 pixels.
    EXPECT_EQ(DecideDragTimer(false, press, QPoint(200, 100), 0), DragTimerStep::Idle);
    EXPECT_EQ(DecideDragTimer(true, press, QPoint(100, 130), 0), DragTimerStep::Rearm); // straight down
    // Ten pixels sideways are not enough, eleven are, to the right (111) as well as to the left
    // (89).
    EXPECT_EQ(DecideDragTimer(true, press, QPoint(110, 100), 0), DragTimerStep::Rearm);
    EXPECT_EQ(DecideDragTimer(true, press, QPoint(111, 100), 0), DragTimerStep::Start);
    EXPECT_EQ(DecideDragTimer(true, press, QPoint(89, 100), 0), DragTimerStep::Start);
    // The same eleven pixels that start a drag above are refused once the last argument is not 0.
    EXPECT_EQ(DecideDragTimer(true, press, QPoint(111, 100), 1), DragTimerStep::Refused);
    EXPECT_TRUE(DragArms(LINE_CONNECT));
    EXPECT_TRUE(DragArms(LINE_HOLD));
    EXPECT_FALSE(DragArms(LINE_ALERT_IN));
    EXPECT_FALSE(DragArms(LINE_READY));
}

TEST(CallDragDecisions, DropTargets)
{
    struct Case {
        const char* label;
        int id;
        // Control ids repeat between windows: 3179 is the contact list in one and a queue text in
        // the other, so the id alone cannot decide.
        DropOwner owner;
        DropKind kind;
        // Set for lines and lamps only. The list rows keep -1, since a control id does not tell
        // which row is under the pointer.
        int index;
    } cases[] = {
        {"other line", IDC_LINE_BASE + 2, DropOwner::MainWindow, DropKind::Line, 2},
        {"own line", IDC_LINE_BASE + 0, DropOwner::MainWindow, DropKind::Nothing, -1},
        {"line beyond the lines in use", IDC_LINE_BASE + 4, DropOwner::MainWindow, DropKind::Nothing, -1},
        {"lamp", 3001, DropOwner::BlfPanel, DropKind::Lamp, 1},
        {"lamp beyond the table", 3003, DropOwner::BlfPanel, DropKind::Nothing, -1},
        {"contact list", 3179, DropOwner::ContactsTab, DropKind::ContactRow, -1},
        {"queue text of the main window", 3179, DropOwner::MainWindow, DropKind::Nothing, -1},
        {"additional numbers", 3180, DropOwner::ContactsTab, DropKind::NumberRow, -1},
        {"transfer button", 1500, DropOwner::MainWindow, DropKind::Nothing, -1},
        {"nothing", 0, DropOwner::Other, DropKind::Nothing, -1},
    };
    for (const Case& c : cases) {
        // The dragged line is 0, with 4 lines in use and 3 lamps. Lamp ids count from 3000, so
        // 3001 is lamp 1 and 3003 would be index 3, one past the table.
        const DropDecision d = DecideDrop(c.id, c.owner, 0, 4, 3);
        EXPECT_EQ(d.kind, c.kind) << c.label;
        EXPECT_EQ(d.index, c.index) << c.label;
    }
}

// Escape ends the consultation call of a transfer being prepared: only a line
// choosing its destination has that call on another line, the one whose
// party is its target on its account, while the call is set up or talking.
TEST(KeyCommands, ConsultationLineByTransferMode)
{
    const QString target = QStringLiteral("sip:300@pbx");
    struct Case {
        const char* label;
        int mode;          // transfer mode of line 0
        int otherState;    // state of line 1, whose party is the target
        int otherAccount;  // account of line 1
        bool targetSet;    // line 0 has its target
        // Index of the consultation line, or -1 when there is none.
        int expected;
    };
    const Case cases[] = {
        {"choosing, target talking", TRANSFER_CHOOSING, LINE_CONNECT, 0, true, 1},
        {"choosing, target ringing", TRANSFER_CHOOSING, LINE_ALERT_OUT, 0, true, 1},
        {"choosing, target being called", TRANSFER_CHOOSING, LINE_TRYING, 0, true, 1},
        {"choosing, target held", TRANSFER_CHOOSING, LINE_HOLD, 0, true, -1},
        {"choosing, target on another account", TRANSFER_CHOOSING, LINE_CONNECT, 1, true, -1},
        {"choosing, no target yet", TRANSFER_CHOOSING, LINE_CONNECT, 0, false, -1},
        {"diverted", TRANSFER_DIVERTED, LINE_CONNECT, 0, true, -1},
        {"parked", TRANSFER_PARKED, LINE_CONNECT, 0, true, -1},
        {"taken back", TRANSFER_TAKEN_BACK, LINE_CONNECT, 0, true, -1},
        {"background call running", TRANSFER_BACKGROUND_CALL, LINE_CONNECT, 0, true, -1},
    };
    for (const Case& c : cases) {
        // A new table for each row keeps the states of one case out of the next.
        SIPLine table[4];
        for (SIPLine& l : table)
            l.reset();
        // Parked and background transfers wait in the queue state, the other modes on hold, so
        // each row pairs its mode with a matching line state.
        table[0].state = c.mode == TRANSFER_PARKED || c.mode == TRANSFER_BACKGROUND_CALL ? LINE_QUEUE : LINE_HOLD;
        table[0].account = 0;
        table[0].transferMode = c.mode;
        table[0].remoteUri = QStringLiteral("sip:0612345@pbx");
        if (c.targetSet)
            table[0].transferTarget = target;
        table[1].state = c.otherState;
        table[1].account = c.otherAccount;
        table[1].remoteUri = target;
        // Another caller talking on the same account is never the consultation call.
        table[2].state = LINE_CONNECT;
        table[2].account = 0;
        table[2].remoteUri = QStringLiteral("sip:0799@pbx");
        EXPECT_EQ(ConsultationLine(table, 4, 0), c.expected) << c.label;
        // The line itself, or one out of range, is no consultation call.
        EXPECT_EQ(ConsultationLine(table, 1, 0), -1) << c.label;
        // Index 7 lies past the four entries, so the range has to be checked before the table is
        // read.
        EXPECT_EQ(ConsultationLine(table, 4, 7), -1) << c.label;
    }
}

TEST(KeyCommands, DialDigitsOnlyKeepsTheLeadingPlus)
{
    // A plus survives only ahead of the first kept character: leading blanks do not count, the
    // second plus of "++41" goes, and so does the one inside "41+44". Star and hash are kept like
    // digits.
    const std::pair<const char*, const char*> cases[] = {
        {"+41 44 55", "+414455"},
        {"  +41 (44) 55", "+414455"},
        {"0041 44 55", "00414455"},
        {"41+44", "4144"},
        {"++41", "+41"},
        {"*21#", "*21#"},
        {"12ab3", "123"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DialDigitsOnly(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}
