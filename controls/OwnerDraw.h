// The owner-draw request of the image and line buttons. Just before a button
// paints (after its looks are rendered) it sends WM_DRAWITEM to its parent
// window with wParam = its control id and lParam = a DRAWITEMSTRUCT*, so the
// owner can bring the button up to date (state, texts, caption, tooltip); the
// button then paints itself. The handler must not invalidate the button.
#pragma once

#include "platform/WinTypes.h"

#include <QRect>

class QPainter;

constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODS_SELECTED = 0x0001;

struct DRAWITEMSTRUCT {
    UINT CtlType = ODT_BUTTON;
    UINT CtlID = 0;
    UINT itemAction = ODA_DRAWENTIRE;
    UINT itemState = 0;   // ODS_SELECTED while pressed
    HWND hwndItem = nullptr;
    QPainter* hDC = nullptr; // the paint's surface
    QRect rcItem;
};
