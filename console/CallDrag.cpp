#include "console/CallDrag.h"

namespace {
QPoint g_press;
bool g_dragging = false;
} // namespace

QPoint dragPressPosition() { return g_press; }
void setDragPressPosition(QPoint pt) { g_press = pt; }
void StartCallDrag() { g_dragging = true; }
void ClearCallDrag() { g_dragging = false; }
bool IsCallDragActive() { return g_dragging; }
