// The themed question and error box of the configuration dialogs: IDOK when
// the operator confirms. Tests answer it through the hook instead of a window.
#pragma once

#include <QString>

#include <functional>

int ConfigAlert(const QString& caption, const QString& text);

using ConfigAlertHook = std::function<int(const QString& caption, const QString& text)>;
// An empty function restores the themed box.
void SetConfigAlertHook(ConfigAlertHook hook);
