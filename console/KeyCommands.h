// The keyboard layer of the main window as tables: which key press becomes
// which named key command, what the dial edit does with a key, and the size
// at which the dial number fits its field.
#pragma once

#include <QString>

struct SIPLine;

#include <functional>

// What the main window does with a key press besides running a command.
enum class KeyRoute {
    None,        // only the command (if any)
    FocusCycle,  // Tab: the focus order of the Contact and Recent views
    FocusDown,   // Down arrow: the focus step of the Contact and Recent views
    CloseWindow, // Alt+F4: the main window closes
};

struct KeyMapping {
    QString command;             // the key command to run; empty for none
    KeyRoute route = KeyRoute::None;
    bool consumed = false;       // the key goes no further (FocusDown decides itself)
};

// One key press of any window of the console: Qt key code, whether it came
// from the numeric pad and whether an Alt key is down.
struct KeyPress {
    int key = 0;
    bool keypad = false;
    bool alt = false;
};

// The key table of the main window.
KeyMapping MapKeyDown(const KeyPress& press, bool useKeyPadForDialing);

// What a key that reaches the dial edit does (after the key table).
enum class DialEditKey {
    Command, // runs the command given back ("Backscape", "Delete"), consumed
    Edit,    // the edit's normal handling
    Swallow, // dropped
};
DialEditKey MapDialEditKey(const KeyPress& press, bool dialDigitOnly, QString& command);

// The key command of a keypad button id (1006..1017), or empty.
QString KeypadCommand(int buttonId);
// The character of a keypad command ("NumPad0".."NumPad9", "NumPad*",
// "NumPad#"), or a null character.
QChar KeypadCharacter(const QString& command);

// The dial number's font size (tenths of a point) for a text in a field:
// from startSize down in steps of 10 while the centred text would start
// less than 20 pixels from the field's left edge, never below
// kSmallestDialFontSize (nor above startSize).
constexpr int kSmallestDialFontSize = 60;
int FitDialFontSize(int startSize, int fieldWidth, const std::function<int(int size)>& textWidth);

// One volume step: the level moved by delta within [low, high]; -1 when the
// level is already at the limit it moves towards (nothing to do).
int StepLevel(int level, int delta, int low, int high);

// The web search address of a caller: "$" in the pattern (its first one; at
// the end when there is none) replaced by the number, URL-encoded; the
// address is cut to at most kMaxSearchAddress characters.
constexpr int kMaxSearchAddress = 1025;
QString WebSearchAddress(const QString& pattern, const QString& number);

// The consultation call of a line whose transfer is being prepared, among
// the first `lines` lines: for a line choosing its destination, the other
// line on its account whose party is its transfer target and whose call is
// being set up or talking; -1 for every other transfer (a parked line's call
// to the target is its own background call) and when there is none.
int ConsultationLine(const SIPLine* table, int lines, int line);

// The dial edit's text with digits only: the digits, "*" and "#", and a "+"
// that leads the number (so that "+41 44 55" stays the same number).
QString DialDigitsOnly(const QString& text);
