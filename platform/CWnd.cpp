/*
 * Gives a QWidget a handle, messages, timers and control ids in the manner of Win32, carried by
 * Qt's event loop. Posted messages, sends from other threads and timer ticks reach a sink object
 * on the window's thread and from there WindowProc. That looks in m_messageMap first and falls
 * back to the On... methods, where commands are looked up by id and code. A registry shared by all
 * windows maps handles to objects, and its lock keeps a window from leaving between look-up and
 * queueing.
 */
#include "platform/CWnd.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QSemaphore>
#include <QThread>
#include <QTimerEvent>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <unordered_map>

namespace qv::detail {

// A posted window message. One that is dropped unhandled (its window died)
// frees the parameters its receiver would have owned.
class WndEvent : public QEvent {
public:
    static QEvent::Type type()
    {
        // Registered once, on first use, so all posts and the sink compare the same type number.
        static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
        return t;
    }
    WndEvent(UINT m, WPARAM w, LPARAM l, CWnd::MessageRelease r)
        : QEvent(type()), msg(m), wParam(w), lParam(l), release(r)
    {
    }
    ~WndEvent() override
    {
        if (release)
            release(wParam, lParam);
    }
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    CWnd::MessageRelease release; // cleared when the handler takes the parameters
};

// Receives a window's posted messages and timer ticks on the window's thread.
class WndSink : public QObject {
public:
    explicit WndSink(CWnd* owner) : m_owner(owner) {}

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == WndEvent::type()) {
            auto* we = static_cast<WndEvent*>(e);
            // Qt deletes the event after delivery; cleared before the call, the release cannot
            // free parameters that the handler now owns.
            we->release = nullptr;
            m_owner->WindowProc(we->msg, we->wParam, we->lParam);
            return true;
        }
        return QObject::event(e);
    }
    void timerEvent(QTimerEvent* e) override { m_owner->timerFired(e->timerId()); }

private:
    CWnd* m_owner;
};

// The answer to a message sent across threads.
struct SendReply {
    QSemaphore done;
    // Stays 0 when the call is dropped with its window, so the sender wakes with 0.
    LRESULT result = 0;
};

// Travels with the queued call; when the call has run, or was dropped because
// its window died, the last copy releases the waiting sender.
struct SendTicket {
    explicit SendTicket(std::shared_ptr<SendReply> r) : reply(std::move(r)) {}
    ~SendTicket() { reply->done.release(); }
    std::shared_ptr<SendReply> reply;
};

} // namespace qv::detail

using qv::detail::SendReply;
using qv::detail::SendTicket;
using qv::detail::WndEvent;
using qv::detail::WndSink;

namespace {

// Kept as dynamic properties, so a plain Qt widget can carry an id, and a CWnd can be found from a
// widget of unknown class.
const char* const kCtrlIdProperty = "qvCtrlId";
const char* const kCWndProperty = "qvCWnd";

// Live windows by handle. Posting looks a handle up and queues the event under
// the same lock that a dying window takes to leave, so no post reaches a
// window that is already gone.
struct Registry {
    std::mutex lock;
    std::unordered_map<HWND, CWnd*> windows;
    // Starts above zero because a null handle means no window, and just counts up, so a dead
    // window's handle is not given to a new one.
    std::uintptr_t next = 0x1000;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd)
        return FALSE;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.windows.find(hwnd);
    if (it == r.windows.end())
        return FALSE;
    // The member takes m_releaseLock while the registry lock is held; code that holds
    // m_releaseLock must not ask for the registry.
    return it->second->PostMessage(msg, wParam, lParam);
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<SendReply> reply;
    CWnd* wnd = nullptr;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.windows.find(hwnd);
        if (it == r.windows.end())
            return 0;
        wnd = it->second;
        // Queued under the registry lock, like a post, so the window cannot go
        // away between the look-up and the queueing.
        if (QThread::currentThread() != wnd->GetWidget()->thread())
            reply = wnd->queueSend(msg, wParam, lParam);
    }
    // The registry lock is free again here: the handler may look up handles itself, and the mutex
    // cannot be locked twice by one thread.
    if (!reply)
        return wnd->WindowProc(msg, wParam, lParam); // its own thread: nothing can destroy it meanwhile
    // Blocks without handling events until the handler has run or its call was dropped.
    reply->done.acquire();
    return reply->result;
}

BOOL IsWindow(HWND hwnd)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.windows.count(hwnd) ? TRUE : FALSE;
}

// The lock ends with the return, so the pointer is good just as long as the caller knows that the
// window lives.
CWnd* WindowFromHandle(HWND hwnd)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.windows.find(hwnd);
    return it == r.windows.end() ? nullptr : it->second;
}

void SetDlgCtrlID(QWidget* widget, int id)
{
    if (widget)
        widget->setProperty(kCtrlIdProperty, id);
}

int GetDlgCtrlID(const QWidget* widget)
{
    if (!widget)
        return 0;
    QVariant v = widget->property(kCtrlIdProperty);
    // Zero stands for "no id", so a widget given id 0 and one never given an id read the same.
    return v.isValid() ? v.toInt() : 0;
}

CWnd* CWndFromWidget(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    QVariant v = widget->property(kCWndProperty);
    // The property holds the address of the CWnd part, which differs from that of the QWidget part
    // in a class derived from both; casting the widget pointer itself would not do.
    return v.isValid() ? static_cast<CWnd*>(v.value<void*>()) : nullptr;
}

// The widget must be constructed before this part, since its property is set here, and destroyed
// after it. Classes therefore name their QWidget base before CWnd. The sink belongs to the thread
// that runs this constructor.
CWnd::CWnd(QWidget* self) : m_self(self), m_sink(std::make_unique<WndSink>(this))
{
    m_self->setProperty(kCWndProperty, QVariant::fromValue<void*>(this));
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    m_hwnd = reinterpret_cast<HWND>(r.next++);
    r.windows.emplace(m_hwnd, this);
}

CWnd::~CWnd()
{
    {
        // Leaving the registry comes first: once the handle is gone, no post by handle can queue
        // to the sink that is deleted below.
        Registry& r = registry();
        std::lock_guard<std::mutex> g(r.lock);
        r.windows.erase(m_hwnd);
    }
    // An invalid value removes the property, so CWndFromWidget gives null while the widget
    // outlives its CWnd part.
    m_self->setProperty(kCWndProperty, QVariant());
    // Deleting the sink drops its pending messages and stops its timers.
    m_sink.reset();
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_self); }
void CWnd::SetDlgCtrlID(int id) { ::SetDlgCtrlID(m_self, id); }

BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    MessageRelease release = nullptr;
    {
        std::lock_guard<std::mutex> g(m_releaseLock);
        auto it = m_releases.find(msg);
        if (it != m_releases.end())
            release = it->second;
    }
    // The event carries the release function set at this moment; a later SetMessageRelease does
    // not change messages already queued.
    QCoreApplication::postEvent(m_sink.get(), new WndEvent(msg, wParam, lParam, release));
    return TRUE;
}

void CWnd::SetMessageRelease(UINT msg, MessageRelease release)
{
    std::lock_guard<std::mutex> g(m_releaseLock);
    if (release)
        m_releases[msg] = release;
    else
        m_releases.erase(msg);
}

LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // On the window's own thread the handler runs at once, ahead of messages posted earlier.
    // Queueing and waiting here would block the very thread that has to answer.
    if (QThread::currentThread() == m_sink->thread())
        return WindowProc(msg, wParam, lParam);
    std::shared_ptr<SendReply> reply = queueSend(msg, wParam, lParam);
    reply->done.acquire();
    return reply->result;
}

std::shared_ptr<SendReply> CWnd::queueSend(UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto reply = std::make_shared<SendReply>();
    // The queued call holds a copy of the ticket, so the reply is released both when the call runs
    // and when Qt discards it.
    auto ticket = std::make_shared<SendTicket>(reply);
    QMetaObject::invokeMethod(
        m_sink.get(), [this, msg, wParam, lParam, ticket] { ticket->reply->result = WindowProc(msg, wParam, lParam); },
        Qt::QueuedConnection);
    return reply;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs)
{
    // As the system's timers: a shorter period is raised to the minimum (a
    // zero period would spin the thread), a longer one cut to the maximum
    // (the timer would not start at all).
    elapseMs = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    // Qt timers must be started on their object's thread. The id returned here means that the
    // request is queued: the timer may not be armed yet, and a failed start goes unreported.
    if (QThread::currentThread() != m_sink->thread()) {
        QMetaObject::invokeMethod(m_sink.get(), [this, id, elapseMs] { SetTimer(id, elapseMs); }, Qt::QueuedConnection);
        return id;
    }
    std::lock_guard<std::mutex> g(m_timerLock);
    auto it = m_timers.find(id);
    // Setting an id that is already running replaces its timer, so the period starts over.
    if (it != m_timers.end())
        m_sink->killTimer(it->second.qtId);
    int qtId = m_sink->startTimer(std::chrono::milliseconds(elapseMs), Qt::PreciseTimer);
    // The old timer under this id was killed above, so its entry has to go too, or IsTimerArmed
    // would still report it.
    if (qtId == 0) {
        m_timers.erase(id);
        return 0;
    }
    m_timers[id] = {qtId, static_cast<int>(elapseMs), std::chrono::steady_clock::now()};
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    if (QThread::currentThread() != m_sink->thread()) {
        QMetaObject::invokeMethod(m_sink.get(), [this, id] { KillTimer(id); }, Qt::QueuedConnection);
        // TRUE from another thread says that the request was queued, not that such a timer
        // existed.
        return TRUE;
    }
    std::lock_guard<std::mutex> g(m_timerLock);
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return FALSE;
    m_sink->killTimer(it->second.qtId);
    m_timers.erase(it);
    return TRUE;
}

bool CWnd::IsTimerArmed(UINT_PTR id) const
{
    std::lock_guard<std::mutex> g(m_timerLock);
    return m_timers.count(id) != 0;
}

int CWnd::TimerPeriod(UINT_PTR id) const
{
    std::lock_guard<std::mutex> g(m_timerLock);
    auto it = m_timers.find(id);
    // The period is the one after clamping, so it can differ from what SetTimer was given.
    return it == m_timers.end() ? -1 : it->second.period;
}

std::optional<std::chrono::steady_clock::time_point> CWnd::TimerArmedAt(UINT_PTR id) const
{
    std::lock_guard<std::mutex> g(m_timerLock);
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return std::nullopt;
    // The time of the last SetTimer for this id; ticks do not move it.
    return it->second.armedAt;
}

void CWnd::timerFired(int qtTimerId)
{
    UINT_PTR id = 0;
    bool found = false;
    {
        // Held for the search alone: the handler called below may set or kill timers, which takes
        // this same lock.
        std::lock_guard<std::mutex> g(m_timerLock);
        for (const auto& [ourId, t] : m_timers) {
            if (t.qtId == qtTimerId) {
                id = ourId;
                found = true;
                break;
            }
        }
    }
    // A tick whose timer is no longer in the map is dropped.
    if (found)
        WindowProc(WM_TIMER, id, 0);
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A mapped handler replaces the default handling entirely: with one for WM_TIMER, OnTimer is
    // not called unless the handler does so.
    auto it = m_messageMap.find(msg);
    if (it != m_messageMap.end())
        return it->second(wParam, lParam);
    return DefWindowProc(msg, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    case WM_CLOSE:
        OnClose();
        return 0;
    default:
        return 0;
    }
}

void CWnd::OnTimer(UINT_PTR) {}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM)
{
    // Id and notification code must both match: MAKEWPARAM(5, 2) finds the handler stored under
    // {5, 2} and not one under {5, 0}. FALSE lets an override go on, as CDialog does for OK and
    // Cancel.
    auto it = m_commandMap.find({static_cast<int>(LOWORD(wParam)), HIWORD(wParam)});
    if (it == m_commandMap.end())
        return FALSE;
    it->second();
    return TRUE;
}

void CWnd::OnClose() { m_self->close(); }

void CWnd::OnMessage(UINT msg, MessageHandler handler) { m_messageMap[msg] = std::move(handler); }

void CWnd::OnCommandId(int id, std::function<void()> handler, UINT code)
{
    // A second handler for the same id and code replaces the first.
    m_commandMap[{id, code}] = std::move(handler);
}

namespace {

// The first widget below parent with the control id, in the order of a
// depth-first walk (each child before its own children); stops at the first.
QWidget* findDlgItem(const QObject* parent, int id)
{
    for (QObject* child : parent->children()) {
        if (child->isWidgetType()) {
            auto* w = static_cast<QWidget*>(child);
            if (::GetDlgCtrlID(w) == id)
                return w;
        }
        // Children that are not widgets are searched as well, since the walk follows QObject
        // parents.
        if (QWidget* found = findDlgItem(child, id))
            return found;
    }
    return nullptr;
}

} // namespace

QWidget* CWnd::GetDlgItem(int id) const
{
    // Walked in place: a window with a thousand lamps is asked often, and a
    // list of every descendant per question cost the window real time.
    return findDlgItem(m_self, id);
}

CWnd* CWnd::GetDlgItemWnd(int id) const { return CWndFromWidget(GetDlgItem(id)); }

QWidget* CWnd::ChildWindowFromPoint(QPoint pt) const
{
    QWidget* w = m_self->childAt(pt);
    // childAt gives the innermost widget, which may be a part without an id, so this climbs to the
    // nearest one that has an id. A label without id inside a button with id 7 yields the button;
    // reaching the window itself yields null.
    while (w && w != m_self && ::GetDlgCtrlID(w) == 0)
        w = w->parentWidget();
    return (w == m_self) ? nullptr : w;
}

void CWnd::RouteClicks(QAbstractButton* button, int id)
{
    ::SetDlgCtrlID(button, id);
    // The sink is the connection's context, so the connection ends with it and no click reaches a
    // destroyed CWnd. Call this once per button, as a second connection would deliver each click
    // twice.
    QObject::connect(button, &QAbstractButton::clicked, m_sink.get(),
                     [this, id] { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); });
}

CWnd* CWnd::GetParentWnd() const
{
    // Plain widgets in between, such as layout containers, are passed over.
    for (QWidget* p = m_self->parentWidget(); p; p = p->parentWidget())
        if (CWnd* w = CWndFromWidget(p))
            return w;
    return nullptr;
}

void CWnd::NotifyParent(UINT code)
{
    if (CWnd* parent = GetParentWnd())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(m_hwnd));
}

namespace {
QString widgetText(const QWidget* w)
{
    if (!w)
        return {};
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w))
        return p->toPlainText();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    // Asked after the text classes, so a label shown as a window of its own gives its text and not
    // its title.
    if (w->isWindow())
        return w->windowTitle();
    // Other child widgets keep their text in a property, which reads as empty when it was never
    // set.
    return w->property("text").toString();
}

void setWidgetText(QWidget* w, const QString& text)
{
    if (!w)
        return;
    // The order of the tests matches widgetText, so a text is read back from the place it was
    // written to.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlainText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (w->isWindow())
        w->setWindowTitle(text);
    else
        w->setProperty("text", text);
    // Setting a dynamic property does not repaint a widget by itself.
    w->update();
}
} // namespace

QString CWnd::GetWindowText() const { return widgetText(m_self); }
void CWnd::SetWindowText(const QString& text) { setWidgetText(m_self, text); }
// An id that matches no widget changes nothing here and reads as an empty text below.
void CWnd::SetDlgItemText(int id, const QString& text) { setWidgetText(GetDlgItem(id), text); }
QString CWnd::GetDlgItemText(int id) const { return widgetText(GetDlgItem(id)); }

void CWnd::EnableDlgItem(int id, bool enable)
{
    // Where several widgets share an id, just the first that GetDlgItem meets is changed.
    if (QWidget* w = GetDlgItem(id))
        w->setEnabled(enable);
}

void CWnd::ShowDlgItem(int id, bool show)
{
    if (QWidget* w = GetDlgItem(id))
        w->setVisible(show);
}
