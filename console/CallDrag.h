// Dragging a call from its line onto another line, a lamp, a contact or a
// Recent row.
#pragma once

#include <QPoint>

// Where the left button went down on a line button.
QPoint dragPressPosition();
void setDragPressPosition(QPoint pt);
// Starts the drag of the pressed line's call / forgets the pressed line.
void StartCallDrag();
void ClearCallDrag();
bool IsCallDragActive();
