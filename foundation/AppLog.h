// The one log call of the program: a tag naming the calling function and a text.
#pragma once

#include <QString>

void AppLog(const QString& tag, const QString& text);
