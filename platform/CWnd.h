// CWnd: what every window of the console shares - a handle other threads may
// post to, numbered messages with a dispatch, numbered timers and control ids.
// It is a mix-in for a QWidget (see CWindow and CDialog), living on the thread
// of its widget (the user-interface thread).
#pragma once

#include "platform/WinTypes.h"

#include <QPoint>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QWidget;
class QAbstractButton;
class CWnd;

namespace qv::detail {
class WndSink;
struct SendReply;
} // namespace qv::detail

// Bounds of a window timer's period in milliseconds; SetTimer clamps to them.
constexpr UINT USER_TIMER_MINIMUM = 10;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Posts a message to a window's queue and returns at once; any thread.
// FALSE when the handle names no live window.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs the window's WindowProc: directly on its own thread, otherwise posts and
// blocks until the window has handled it. 0 when the handle names no live window.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// TRUE while the handle names a live window.
BOOL IsWindow(HWND hwnd);
// The window of a handle; use only on the user-interface thread.
CWnd* WindowFromHandle(HWND hwnd);

// Control ids of any widget (owner-drawn controls and plain Qt widgets alike).
void SetDlgCtrlID(QWidget* widget, int id);
int GetDlgCtrlID(const QWidget* widget);

class CWnd {
public:
    explicit CWnd(QWidget* self);
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    QWidget* GetWidget() const { return m_self; }
    HWND GetSafeHwnd() const { return m_hwnd; }
    int GetDlgCtrlID() const;
    void SetDlgCtrlID(int id);

    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // Numbered timers: periodic until killed; arming an armed id restarts it
    // with the new period (clamped to USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM);
    // killing an id that is not armed does nothing.
    // Both may be called from any thread.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    BOOL KillTimer(UINT_PTR id);
    bool IsTimerArmed(UINT_PTR id) const;
    // Period in milliseconds of an armed timer, -1 when the id is not armed.
    int TimerPeriod(UINT_PTR id) const;
    // When an armed timer was last armed (its period counts from there);
    // nothing when the id is not armed.
    std::optional<std::chrono::steady_clock::time_point> TimerArmedAt(UINT_PTR id) const;

    // The message dispatch: registered handlers first, then the built-in
    // routing of WM_TIMER, WM_COMMAND and WM_CLOSE.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void OnTimer(UINT_PTR id);
    // WM_COMMAND: LOWORD(wParam) the control id, HIWORD(wParam) the notification.
    // TRUE when a handler took it.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void OnClose();

    // The message map.
    using MessageHandler = std::function<LRESULT(WPARAM, LPARAM)>;
    void OnMessage(UINT msg, MessageHandler handler);
    // A message whose parameters are owned by the receiver: when such a posted
    // message is never handled (its window dies first), release frees them.
    using MessageRelease = void (*)(WPARAM wParam, LPARAM lParam);
    void SetMessageRelease(UINT msg, MessageRelease release);
    void OnCommandId(int id, std::function<void()> handler, UINT code = BN_CLICKED);

    // Children by control id (searched through the whole child tree).
    QWidget* GetDlgItem(int id) const;
    CWnd* GetDlgItemWnd(int id) const;
    // The innermost visible child with a control id under a point of this window.
    QWidget* ChildWindowFromPoint(QPoint pt) const;
    // Routes a Qt button's clicks to this window as WM_COMMAND(id, BN_CLICKED).
    void RouteClicks(QAbstractButton* button, int id);

    // The nearest ancestor that is a CWnd.
    CWnd* GetParentWnd() const;
    // Sends WM_COMMAND(own id, code) to the parent window.
    void NotifyParent(UINT code);

    // Text of the widget's window title (for top-level windows) or of a child
    // with a text property.
    QString GetWindowText() const;
    void SetWindowText(const QString& text);
    void SetDlgItemText(int id, const QString& text);
    QString GetDlgItemText(int id) const;
    void EnableDlgItem(int id, bool enable);
    void ShowDlgItem(int id, bool show);

private:
    friend class qv::detail::WndSink;
    friend LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void timerFired(int qtTimerId);
    // Queues a message for this window's thread; the reply is released when the
    // window has handled it, or with 0 when the window died first.
    std::shared_ptr<qv::detail::SendReply> queueSend(UINT msg, WPARAM wParam, LPARAM lParam);

    QWidget* m_self;
    HWND m_hwnd;
    std::unique_ptr<qv::detail::WndSink> m_sink;
    std::map<UINT, MessageHandler> m_messageMap;
    mutable std::mutex m_releaseLock;
    std::map<UINT, MessageRelease> m_releases;
    std::map<std::pair<int, UINT>, std::function<void()>> m_commandMap;

    mutable std::mutex m_timerLock;
    struct ArmedTimer {
        int qtId = 0;
        int period = 0;
        std::chrono::steady_clock::time_point armedAt;
    };
    std::map<UINT_PTR, ArmedTimer> m_timers;
};

// Finds the CWnd behind a widget, or nullptr.
CWnd* CWndFromWidget(const QWidget* widget);
