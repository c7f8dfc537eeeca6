#include "platform/CDialog.h"

#include "platform/ModalLoops.h"
#include "platform/TerminationRequest.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

namespace {

// Gives the nearest CDialog above a widget the first look at its key presses.
// A key press that a widget ignores goes on to its parent, then to the
// parent's parent, and the application's filters see it at every step: the
// hook looks at a press once, where it was sent, and lets the steps up pass.
class KeyHook : public QObject {
public:
    static void install()
    {
        static KeyHook* hook = nullptr;
        if (!hook && qApp) {
            hook = new KeyHook;
            hook->setParent(qApp);
            qApp->installEventFilter(hook);
        }
    }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
            break;
        case QEvent::ShortcutOverride:
        case QEvent::KeyRelease:
            // Every new press is announced by its shortcut check (and follows
            // the release of the one before): the press passed up is over.
            m_passing = nullptr;
            m_reached.clear();
            return false;
        default:
            return false;
        }
        if (!obj->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(obj);
        auto* key = static_cast<QKeyEvent*>(e);
        if (passedUp(key, widget)) {
            m_reached = widget;
            return false;
        }
        m_passing = nullptr;
        m_reached.clear();
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            if (auto* dlg = qobject_cast<CDialog*>(w)) {
                if (dlg->PreTranslateMessage(key) != FALSE)
                    return true;
                break;
            }
            if (w->isWindow())
                break;
        }
        // Not taken: Qt may now hand the same press to the parents.
        m_passing = key;
        m_key = key->key();
        m_modifiers = key->modifiers();
        m_reached = widget;
        return false;
    }

private:
    // The press the hook let through, seen again one step further up.
    bool passedUp(const QKeyEvent* key, const QWidget* widget) const
    {
        return key == m_passing && m_reached && !m_reached->isWindow() && widget == m_reached->parentWidget() &&
               key->key() == m_key && key->modifiers() == m_modifiers;
    }

    const QKeyEvent* m_passing = nullptr;
    int m_key = 0;
    Qt::KeyboardModifiers m_modifiers;
    QPointer<QWidget> m_reached;
};

} // namespace

CDialog::CDialog(UINT templateId, QWidget* parent) : QDialog(parent), CWnd(this), m_templateId(templateId)
{
    KeyHook::install();
}

CDialog::~CDialog() = default;

void CDialog::ensureInitialised()
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
}

int CDialog::DoModal()
{
    // Once the program is asked to end, no dialog waits for an answer.
    if (TerminationRequested())
        return IDCANCEL;
    m_ending = false;
    ensureInitialised();
    // A dialog ended while it was being initialised (closed by the end of the
    // program, say) has its answer and waits for nothing.
    if (m_ending)
        return result();
    // When a window below this one closes, or the program is asked to end,
    // this dialog closes its own way (WM_CLOSE), else it ends with IDCANCEL.
    ModalLoopScope running(
        this, [this] { WindowProc(WM_CLOSE, 0, 0); }, [this] { EndDialog(IDCANCEL); });
    return exec();
}

BOOL CDialog::Create()
{
    ensureInitialised();
    return TRUE;
}

void CDialog::EndDialog(int result)
{
    m_ending = true;
    done(result);
}

BOOL CDialog::PreTranslateMessage(QKeyEvent*) { return FALSE; }

BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDOK) {
            OnOK();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            return TRUE;
        }
    }
    return FALSE;
}

void CDialog::OnClose() { OnCancel(); }

void CDialog::accept() { OnOK(); }

void CDialog::reject()
{
    if (m_ending)
        QDialog::reject();
    else
        OnCancel();
}

void CDialog::showEvent(QShowEvent* e)
{
    ensureInitialised();
    m_ending = false;
    QDialog::showEvent(e);
}

void CDialog::closeEvent(QCloseEvent* e)
{
    if (m_ending) {
        QDialog::closeEvent(e);
        return;
    }
    // The window manager's close button: the dialog decides (OnClose), and
    // stays open when it does not end itself.
    e->ignore();
    OnClose();
}
