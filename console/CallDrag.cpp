/*
 * Holds the state of one call drag and turns positions and control ids into decisions. The press,
 * move and release functions record the source line, both screen points and the button. The two
 * Decide functions read none of that state: the caller passes in the values, so they give the same
 * answer for the same arguments.
 */
#include "console/CallDrag.h"

#include "console/PanelLayout.h"
#include "sipengine/SIPLine.h"

#include <cstdlib>

int dragSourceLine = -1;
int dropTargetLine = -1;
int dropBlfIndex = -1;
bool callDragging = false;

namespace {
constexpr int kBlfButtonBase = 3000;
constexpr int kContactList = 3179;
constexpr int kContactNumbers = 3180;
constexpr int kDragThreshold = 10;

QPoint g_press;
QPoint g_last;
bool g_buttonDown = false;
} // namespace

void CallDragPress(int line, QPoint globalPoint)
{
    dragSourceLine = line;
    g_press = g_last = globalPoint;
    g_buttonDown = true;
}

void CallDragMove(QPoint globalPoint)
{
    // Moves with the button up are ignored, so the last point stays where the drag left it.
    if (g_buttonDown)
        g_last = globalPoint;
}

void CallDragRelease()
{
    // The source line and both points survive the release, so a drop can still be worked out from
    // them.
    g_buttonDown = false;
    callDragging = false;
}

bool CallDragButtonDown() { return g_buttonDown; }
QPoint dragPressPosition() { return g_press; }
QPoint dragCursorPosition() { return g_last; }

bool DragArms(int lineState) { return lineState == LINE_CONNECT || lineState == LINE_HOLD; }

DragTimerStep DecideDragTimer(bool buttonDown, QPoint press, QPoint now, int operatorStatus)
{
    if (!buttonDown)
        return DragTimerStep::Idle;
    // Only sideways movement counts: a line button sits in a column of others.
    if (std::abs(now.x() - press.x()) <= kDragThreshold)
        return DragTimerStep::Rearm;
    return operatorStatus == 0 ? DragTimerStep::Start : DragTimerStep::Refused;
}

DropDecision DecideDrop(int id, DropOwner where, int sourceLine, int lineCount, int blfCount)
{
    if (where == DropOwner::MainWindow && id >= IDC_LINE_BASE && id < IDC_LINE_BASE + lineCount) {
        const int target = id - IDC_LINE_BASE;
        // A drop on its own line gives the default decision: Nothing, index -1.
        if (target == sourceLine)
            return {};
        return {DropKind::Line, target};
    }
    // With blfCount 40, id 3012 is lamp 12, while 3040 falls through to Nothing.
    if (where == DropOwner::BlfPanel && id >= kBlfButtonBase && id < kBlfButtonBase + blfCount)
        return {DropKind::Lamp, id - kBlfButtonBase};
    if (where == DropOwner::ContactsTab && id == kContactList)
        return {DropKind::ContactRow, -1};
    if (where == DropOwner::ContactsTab && id == kContactNumbers)
        return {DropKind::NumberRow, -1};
    return {};
}
