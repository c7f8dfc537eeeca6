// The SIP presence agent's hooks as the main window serves them: its timers
// are main-window timers, and the main window takes no input while the
// unsubscription box shows.
#include "console/MainWindowServices.h"

#include "console/CTarnixDlg.h"
#include "sipengine/TimerIds.h"
#include "foundation/SIPAccount.h"
#include "presence/PresenceAgentHost.h"

namespace {

class PresenceAgentServices final : public PresenceAgentHost {
public:
    void armTimer(PresenceTimer timer, int account, int elapseMs) override
    {
        if (!mainDialog)
            return;
        switch (timer) {
        case PresenceTimer::Poll: mainDialog->SetTimer(IDT_PRESENCE_POLL, elapseMs); break;
        case PresenceTimer::Send:
            if (account >= 0 && account < MAX_ACCOUNTS)
                mainDialog->SetTimer(IDT_PRESENCE_SEND(account), elapseMs);
            break;
        case PresenceTimer::NotifyDrain: mainDialog->SetTimer(IDT_NOTIFY_QUEUE, elapseMs); break;
        case PresenceTimer::KeepAlive: mainDialog->SetTimer(IDT_SIP_KEEPALIVE, elapseMs); break;
        case PresenceTimer::RingAlert: mainDialog->SetTimer(IDT_BLF_RING, elapseMs); break;
        }
    }
    void enableMainWindow(bool enable) override
    {
        if (mainDialog)
            mainDialog->setEnabled(enable);
    }
};

PresenceAgentServices g_presenceServices;

} // namespace

void SetPresenceAgentServices(bool install)
{
    SetPresenceAgentHost(install ? &g_presenceServices : nullptr);
}
