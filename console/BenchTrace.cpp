/*
 * Appends timestamped lines to a trace file whose descriptor is opened on first use and kept in a
 * static. Line drawing is reduced to changes by remembered state, whereas start-up steps are
 * written each time they are reported.
 */
#include "console/BenchTrace.h"

#include "foundation/AppLog.h"
#include "sipengine/SIPLine.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// The trace file, opened once; -1 when tracing is off or the file cannot be opened.
int traceFile()
{
    static const int fd = [] {
        const char* path = std::getenv("QV_BENCH_TRACE");
        if (!path || !*path)
            return -1;
        const int f = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (f < 0)
            AppLog("BenchTrace", "Cannot open the trace file");
        return f;
    }();
    return fd;
}

void mark(int fd, const char* what, int line)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char text[80];
    // Seconds and nanoseconds join into one number: 12 s and 5 ns give 12000000005.
    const int length = std::snprintf(text, sizeof text, "%lld %s %d\n",
                                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, what, line);
    if (length > 0 && ::write(fd, text, static_cast<size_t>(length)) != length)
        AppLog("BenchTrace", "Cannot write the trace file");
}

} // namespace

void BenchTrace::LineDrawn(int line, bool ringing, bool available)
{
    const int fd = traceFile();
    if (fd < 0)
        return;
    static bool availableShown = false;
    static std::array<bool, MAX_LINES> ringingShown{};
    // This precedes the range check, so the first available draw counts whatever its line number.
    if (available && !availableShown) {
        availableShown = true;
        mark(fd, "registered", line);
    }
    if (line < 0 || line >= MAX_LINES)
        return;
    if (ringing && !ringingShown[line])
        mark(fd, "ringing", line);
    // Stored on every draw, so a draw without ringing re-arms the mark for the next call.
    ringingShown[line] = ringing;
}

void BenchTrace::StartupStep(const char* step, int value)
{
    if (const int fd = traceFile(); fd >= 0)
        mark(fd, step, value);
}
