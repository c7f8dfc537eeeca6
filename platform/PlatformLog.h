// The platform layer's log: every line it writes goes to one sink that the
// application installs at start-up (the program log there). The platform
// never calls up into the program's own log; without a sink a line is
// dropped. Any thread.
#pragma once

#include <QString>

using PlatformLogSink = void (*)(const QString& tag, const QString& text);

// Installs the sink; nullptr removes it.
void SetPlatformLogSink(PlatformLogSink sink);

// Hands one line to the sink; the tag names the calling function.
void PlatformLog(const QString& tag, const QString& text);
