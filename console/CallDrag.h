// Dragging a call from its line button onto another line, a BLF lamp or a
// number of the contacts tab: the drag's state and its decisions.
#pragma once

#include <QPoint>

// The line whose button was pressed, the line and lamp a call was dropped on.
extern int dragSourceLine;
extern int dropTargetLine;
extern int dropBlfIndex;
// A drag is in progress (the drag cursor shows).
extern bool callDragging;

// The left button went down on a line button at a screen point.
void CallDragPress(int line, QPoint globalPoint);
// The mouse moved (screen point) while the button is down.
void CallDragMove(QPoint globalPoint);
// The left button came up: the drag is over.
void CallDragRelease();
bool CallDragButtonDown();
QPoint dragPressPosition();
// Where the mouse was last seen while the button was down.
QPoint dragCursorPosition();

// A press on a line button arms the drag only for a connected or held call.
bool DragArms(int lineState);

// What the drag timer does.
enum class DragTimerStep {
    Idle,    // the button is up: nothing, the timer stays off
    Rearm,   // not moved far enough sideways yet: look again in 100 ms
    Start,   // more than 10 pixels sideways while available: the drag starts
    Refused, // far enough, but the operator is not available: no drag
};
DragTimerStep DecideDragTimer(bool buttonDown, QPoint press, QPoint now, int operatorStatus);

// What lies under the point of a drop.
enum class DropKind { Nothing, Line, Lamp, ContactRow, NumberRow };
struct DropDecision {
    DropKind kind = DropKind::Nothing;
    int index = -1; // target line or lamp entry
};
// id: the control under the point (0 none); where: which window it belongs to.
enum class DropOwner { MainWindow, BlfPanel, ContactsTab, Other };
DropDecision DecideDrop(int id, DropOwner where, int sourceLine, int lineCount, int blfCount);
