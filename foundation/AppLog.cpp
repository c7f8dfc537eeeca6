/*
 * Passes each log entry first to an optional hook, then, while logging is on and a target window
 * is set, to that window as a pair of heap strings. The calling thread decides between sending and
 * posting.
 */
#include "foundation/AppLog.h"

#include "platform/CWnd.h"
#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

std::atomic<bool> loggingEnabled{false};
std::atomic<HWND> logWindowHandle{nullptr};

namespace {
std::mutex g_hookLock;
AppLogHook g_hook;

bool onUserInterfaceThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
} // namespace

void SetAppLogHook(AppLogHook hook)
{
    std::lock_guard<std::mutex> g(g_hookLock);
    g_hook = std::move(hook);
}

void LogEntryPayload::Release(WPARAM wParam, LPARAM lParam)
{
    delete reinterpret_cast<QString*>(wParam);
    delete reinterpret_cast<QString*>(lParam);
}

void AppLog(const QString& tag, const QString& text)
{
    // The hook is copied under the lock but called after it is released, so a hook may itself call
    // AppLog or SetAppLogHook without deadlock.
    AppLogHook hook;
    {
        std::lock_guard<std::mutex> g(g_hookLock);
        hook = g_hook;
    }
    if (hook)
        hook(tag, text);

    if (!loggingEnabled.load())
        return;
    HWND target = logWindowHandle.load();
    if (!target)
        return;
    const auto wParam = reinterpret_cast<WPARAM>(new QString(tag));
    const auto lParam = reinterpret_cast<LPARAM>(new QString(text));
    if (onUserInterfaceThread()) {
        // The handler frees the copies and answers 1; 0 means it never ran.
        if (SendMessage(target, WM_LOG_ENTRY, wParam, lParam) == 0)
            LogEntryPayload::Release(wParam, lParam);
    } else if (!PostMessage(target, WM_LOG_ENTRY, wParam, lParam)) {
        // A failed post leaves the copies with this function; after a successful one they must not
        // be touched.
        LogEntryPayload::Release(wParam, lParam);
    }
}
