// The system message box: a plain modal box with a caption, a text, buttons
// and an icon chosen by the MB_* style; returns the IDOK/IDCANCEL/IDYES/IDNO
// of the button pressed.
#pragma once

#include "platform/WinTypes.h"

#include <QString>

#include <functional>

int MessageBox(HWND owner, const QString& text, const QString& caption, UINT type);

// Tests answer message boxes through this hook instead of a window; an empty
// function restores the real box. The hook receives text, caption and style.
using MessageBoxHook = std::function<int(const QString& text, const QString& caption, UINT type)>;
void SetMessageBoxHook(MessageBoxHook hook);
