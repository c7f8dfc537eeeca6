// The call-centre manager link's hooks as the main window serves them: each
// is called on the link's thread and queued to the user-interface thread.
// However fast the manager sends, at most one queue text and one refresh of
// lines wait for the user-interface thread at a time: the link keeps the
// latest text and the lines to refresh, and posts again only once the
// user-interface thread has taken what was posted before.
#include "console/MainWindowServices.h"

#include "console/CTarnixDlg.h"
#include "platform/MessageBox.h"
#include "presence/ManagerLinkHost.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"

#include <QLineEdit>
#include <QMetaObject>

#include <bitset>
#include <utility>
#include <mutex>

namespace {

// True when the call was queued to a main window.
template <typename F>
bool OnMainWindow(F f)
{
    CTarnixDlg* dlg = mainDialog;
    if (!dlg)
        return false;
    return QMetaObject::invokeMethod(dlg, [f] {
        if (mainDialog)
            f(*mainDialog);
    }, Qt::QueuedConnection);
}

class ManagerLinkServices final : public ManagerLinkHost {
public:
    void showQueueText(const QString& text) override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_queueText = text;
            if (m_queuePosted)
                return;
            m_queuePosted = true;
        }
        const bool posted = OnMainWindow([this](CTarnixDlg& dlg) {
            QString latest;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                latest = m_queueText;
                m_queuePosted = false;
            }
            if (auto* field = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_CALLCENTER_TEXT))) {
                field->setText(latest);
                field->show();
            }
        });
        if (!posted) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_queuePosted = false;
        }
    }
    void refreshLine(int line) override
    {
        if (line < 0 || line >= MAX_LINES)
            return;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_refresh.set(size_t(line));
            if (m_refreshPosted)
                return;
            m_refreshPosted = true;
        }
        const bool posted = OnMainWindow([this](CTarnixDlg& dlg) {
            std::bitset<MAX_LINES> lines;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                lines = std::exchange(m_refresh, {});
                m_refreshPosted = false;
            }
            for (int l = 0; l < MAX_LINES; ++l)
                if (lines.test(size_t(l)))
                    dlg.RefreshLineDisplay(l);
        });
        if (!posted) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_refresh.reset();
            m_refreshPosted = false;
        }
    }
    void keepAliveTimer(int seconds) override
    {
        if (seconds > 0)
            ArmMainTimer(IDT_MANAGER_KEEPALIVE, SettingPeriodMs(seconds, 1000));
        else
            KillMainTimer(IDT_MANAGER_KEEPALIVE);
    }
    void linkFailed(const QString& caption) override
    {
        OnMainWindow([caption](CTarnixDlg& dlg) {
            MessageBox(dlg.GetSafeHwnd(), QStringLiteral("KR Manager"), caption, MB_OK | MB_ICONERROR);
        });
    }

    // A new main window: what was posted to an earlier one is gone with it.
    void reset()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queuePosted = false;
        m_refresh.reset();
        m_refreshPosted = false;
    }

private:
    std::mutex m_lock;
    QString m_queueText;
    bool m_queuePosted = false;
    std::bitset<MAX_LINES> m_refresh;
    bool m_refreshPosted = false;
};

ManagerLinkServices g_linkHost;

} // namespace

void SetManagerLinkServices(bool install)
{
    g_linkHost.reset();
    SetManagerLinkHost(install ? &g_linkHost : nullptr);
}
