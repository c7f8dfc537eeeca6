/*
 * Maps a click on a line to one action without changing anything. The order of the checks decides:
 * a bad index or an active click guard wins over the answering machine, which wins over the line's
 * state.
 */
#include "console/LineClick.h"

#include "sipengine/SIPLine.h"

LineClickAction DecideLineClick(int line, int lineCount, bool clickGuard, int machineAnswered, int state)
{
    if (line < 0 || line >= lineCount || line >= MAX_LINES || clickGuard)
        return LineClickAction::Ignore;
    if (machineAnswered != 0)
        return LineClickAction::ShowNotes;
    switch (state) {
    case LINE_READY: return LineClickAction::Dial;
    case LINE_ALERT_IN: return LineClickAction::Answer;
    case LINE_HOLD:
    case LINE_QUEUE: return LineClickAction::Resume;
    case LINE_CONNECT: return LineClickAction::Hold;
    case LINE_HUNGUP:
    case LINE_CLOSED:
    case LINE_FAILED: return LineClickAction::Free;
    case LINE_NOTES: return LineClickAction::ResumeNote;
    default: return LineClickAction::Ignore;
    }
}
