// The queries over the line table.
#include "sipengine/SIPEngine.h"

#include "foundation/AppSettings.h"

#include <algorithm>

// A negative setting gives 0, so the scans find no line; one above MAX_LINES is cut to it, which
// keeps the indexes inside sipLines.
int SIPEngine::lineCount()
{
    return std::clamp(AppSettings.MaxLineButton, 0, MAX_LINES);
}

namespace {

// The lowest matching index wins, and lines at or beyond lineCount() are not looked at.
template <typename Pred>
int firstLine(Pred pred)
{
    const int count = SIPEngine::lineCount();
    for (int i = 0; i < count; ++i)
        if (pred(sipLines[i]))
            return i;
    return -1;
}

// LINE_QUEUE counts as idle, so a parked caller alone does not make someLineBusy() true.
bool isIdleState(int state)
{
    return state == LINE_READY || state == LINE_HUNGUP || state == LINE_CLOSED || state == LINE_QUEUE;
}

// The cases are plain numbers, so renumbering the LINE_ constants would change which lines
// findFreeLineForCall counts.
bool isBusyState(int state)
{
    switch (state) {
    case 2: case 3: case 4: case 5: case 8: case 9: case 10: case 11:
    case 15: case 16: case 17: case 18:
        return true;
    default:
        return false;
    }
}

} // namespace

// Only LINE_READY will do: a closed line is idle for allLinesIdle but is not handed out here.
int SIPEngine::findFreeLine() const
{
    return firstLine([](const SIPLine& l) { return l.state == LINE_READY; });
}

int SIPEngine::findFreeLineForCall() const
{
    const int count = lineCount();
    int busy = 0;
    for (int i = 0; i < count; ++i)
        if (isBusyState(sipLines[i].state))
            ++busy;
    // A limit of zero or less switches this check off.
    if (AppSettings.MaxCallsActive > 0 && busy > AppSettings.MaxCallsActive)
        return -1;
    return findFreeLine();
}

int SIPEngine::findRingingLine() const
{
    return firstLine([](const SIPLine& l) { return l.state == LINE_ALERT_IN; });
}

int SIPEngine::findConnectedLine() const
{
    return firstLine([](const SIPLine& l) { return l.state == LINE_CONNECT; });
}

int SIPEngine::findHeldLine() const
{
    return firstLine([](const SIPLine& l) { return l.state == LINE_HOLD; });
}

// A connected line wins even over a held line with a lower index.
int SIPEngine::findActiveLine() const
{
    const int connected = findConnectedLine();
    return connected >= 0 ? connected : findHeldLine();
}

int SIPEngine::findOutgoingLine() const
{
    return firstLine([](const SIPLine& l) { return l.state == LINE_ALERT_OUT || l.state == LINE_TRYING; });
}

// Unlike the other searches this one changes state: activeLine takes the result, including -1 when
// no line matches.
int SIPEngine::findNotesPendingLine()
{
    activeLine = firstLine([](const SIPLine& l) { return l.state == LINE_NOTES; });
    return activeLine;
}

// Session and account must both match. On -1 the answered and failure handlers go on to compare
// queueSessionId.
int SIPEngine::findLineBySession(int session, int account) const
{
    return firstLine([&](const SIPLine& l) { return l.sessionId == session && l.account == account; });
}

int SIPEngine::findLineByUri(const QString& uri) const
{
    return firstLine([&](const SIPLine& l) { return l.remoteUri == uri; });
}

bool SIPEngine::anyCallInProgress() const
{
    return firstLine([](const SIPLine& l) {
               return l.state == LINE_CONNECT || l.state == LINE_ALERT_OUT || l.state == LINE_HOLD
                   || l.state == LINE_TRYING;
           })
        >= 0;
}

bool SIPEngine::allLinesIdle() const
{
    return firstLine([](const SIPLine& l) { return !isIdleState(l.state); }) < 0;
}

// A LINE_FAILED line still counts as busy, since isIdleState does not list it.
bool SIPEngine::someLineBusy() const
{
    return !allLinesIdle();
}
