// LineLook: what the buttons of a call line and of an account show, decided
// from the line and account tables alone. The main window applies a look to
// its buttons just before they paint; nothing here changes a line.
#pragma once

#include "console/ConsoleSkin.h"
#include "sipengine/SIPLine.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

struct LineTextItem {
    QString text;
    int x = 0, y = 0;
    ThemeFont font;
};

struct LineLook {
    int picture = 0; // CGdipLine state: 0..5, or 100 (grey)
    QList<LineTextItem> texts;
    std::optional<bool> hover; // the blink's hover look; unset: leave as it is
};

// What a line's look depends on besides the line itself.
struct LineLookInput {
    bool anyAccountRegistered = false;
    int accountCount = 0;
    QString accountName; // Name of the line's account (empty without one)
    int buttonWidth = 0;
    std::int64_t now = 0;   // wall clock, seconds since 1970 (the call timers)
    qint64 blinkElapsedMs = 0; // how long the line has been ringing or parked (monotonic)
    int ringAlertMode = 0;
    int ringAlertDelay = 10;  // seconds
    int queueAlertDelay = 30; // seconds
    int pollingCheckNotes = 0;
    std::int64_t noteSuspendedAt = 0;
    bool queued = false;
    QString textDisconnected; // t_call_disconnected
    QString textDndBusy;      // t_dnd_busy
};

LineLook ComputeLineLook(const SIPLine& line, const LineLookInput& in);

// "hh:mm:ss" of a number of seconds (negative values keep their sign per field).
QString TimerText(int seconds);
// A transfer target as the operator reads it: before its first "@", "sip:" removed.
QString ShortTarget(const QString& target);

struct ButtonLook {
    int state = 100;
    QString tooltip; // empty: the tooltip is removed
};

struct ActionTexts {
    QString transferTo, queueTo, hangup, cancelTransfer, cancelQueue;
};

// The transfer / queue button of a line; operatorStatus 4 greys every one.
ButtonLook TransferButtonLook(const SIPLine& line, bool queued, int operatorStatus, const ActionTexts& texts);
// The hang-up / note / cancel-transfer button of a line.
ButtonLook HangupButtonLook(const SIPLine& line, bool queued, const ActionTexts& texts);
// The open-card button of a line: 0 or 100.
int CardButtonState(const SIPLine& line);
// The account button's picture from its registration.
int AccountButtonState(int regState, bool selected);

// How long each line has been in its present state, on a monotonic clock:
// the ring and queue blink count from there. The clock can be replaced (tests).
class LineBlinkClock {
public:
    using Clock = std::function<qint64()>; // milliseconds, never going back

    // Milliseconds since the line entered state (restarts when the state changes).
    qint64 elapsedMs(int line, int state);
    void setClock(Clock clock);
    void reset();

private:
    qint64 now() const;
    Clock m_clock;
    int m_state[MAX_LINES] = {};
    qint64 m_since[MAX_LINES] = {};
    bool m_known[MAX_LINES] = {};
};

extern LineBlinkClock lineBlinkClock;
