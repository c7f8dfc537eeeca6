// The call-centre manager link's hooks as the main window serves them: each
// is called on the link's thread and queued to the user-interface thread.
#include "console/MainWindowServices.h"

#include "console/CTarnixDlg.h"
#include "console/TimerIds.h"
#include "platform/MessageBox.h"
#include "presence/ManagerLinkHost.h"
#include "sipengine/EngineHost.h"

#include <QLineEdit>
#include <QMetaObject>

namespace {

template <typename F>
void OnMainWindow(F f)
{
    if (CTarnixDlg* dlg = mainDialog)
        QMetaObject::invokeMethod(dlg, [f] {
            if (mainDialog)
                f(*mainDialog);
        }, Qt::QueuedConnection);
}

class ManagerLinkServices final : public ManagerLinkHost {
public:
    void showQueueText(const QString& text) override
    {
        OnMainWindow([text](CTarnixDlg& dlg) {
            if (auto* field = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_CALLCENTER_TEXT))) {
                field->setText(text);
                field->show();
            }
        });
    }
    void refreshLine(int line) override
    {
        OnMainWindow([line](CTarnixDlg& dlg) { dlg.RefreshLineDisplay(line); });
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
};

ManagerLinkServices g_linkHost;

} // namespace

void SetManagerLinkServices(bool install) { SetManagerLinkHost(install ? &g_linkHost : nullptr); }
