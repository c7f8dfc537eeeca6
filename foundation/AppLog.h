// The program log: one call, AppLog(tag, text), where the tag names the calling
// function. While logging is on, the entry goes to the log window
// (LogRuntime): at once on the user-interface thread; from any other thread it
// is posted and the call returns without waiting, so a worker never blocks on
// the user-interface thread. Do not log while holding a component lock.
#pragma once

#include "platform/WinTypes.h"

#include <QString>

#include <atomic>
#include <functional>

void AppLog(const QString& tag, const QString& text);

// Logging on (set by the log window's constructor, Start and Stop).
extern std::atomic<bool> loggingEnabled;
// The log window, target of every entry (set when the log window initialises).
extern std::atomic<HWND> logWindowHandle;

// WM_LOG_ENTRY carries the tag (wParam) and the text (lParam) as QString
// copies made by AppLog; the receiver takes them over and frees them.
struct LogEntryPayload {
    static void Release(WPARAM wParam, LPARAM lParam);
};

// Tests and diagnostics observe every AppLog call through this hook, on the
// calling thread, whether logging is on or not. An empty function removes it.
using AppLogHook = std::function<void(const QString& tag, const QString& text)>;
void SetAppLogHook(AppLogHook hook);
