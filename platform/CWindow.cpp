/*
 * Passes itself to CWnd as its widget; control id 0 sets none.
 */
#include "platform/CWindow.h"

CWindow::CWindow(QWidget* parent, int ctrlId) : QWidget(parent), CWnd(this)
{
    if (ctrlId)
        SetDlgCtrlID(ctrlId);
}
