/*
 * Passes each log line to the sink held in one atomic pointer.
 */
#include "platform/PlatformLog.h"

#include <atomic>

namespace {
std::atomic<PlatformLogSink> g_sink{nullptr};
} // namespace

void SetPlatformLogSink(PlatformLogSink sink) { g_sink = sink; }

void PlatformLog(const QString& tag, const QString& text)
{
    // A single load serves test and call, so clearing the sink in between cannot cause a null
    // call.
    if (const PlatformLogSink sink = g_sink)
        sink(tag, text);
}
