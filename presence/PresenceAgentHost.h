// What the SIP presence agent needs from the main window: its one-shot timers
// and whether it takes input while the unsubscription box shows. Every hook
// runs on the user-interface thread. The main window installs its host at
// start-up; until then a null host stands in that arms nothing.
#pragma once

enum class PresenceTimer {
    Poll,        // the once-a-second subscription pass
    Send,        // an account's paced send tick
    NotifyDrain, // the drain of received NOTIFY texts
    KeepAlive,   // the OPTIONS keep-alive
    RingAlert,   // the ring alert of the lamps
};

class PresenceAgentHost {
public:
    virtual ~PresenceAgentHost() = default;
    // Arms a one-shot timer (account: the account of a Send tick, else -1).
    virtual void armTimer(PresenceTimer timer, int account, int elapseMs) = 0;
    virtual void enableMainWindow(bool enable) = 0;
};

// The host in use (never null).
PresenceAgentHost& presenceAgentHost();
// Installs a host; nullptr restores the null host. The caller keeps it.
void SetPresenceAgentHost(PresenceAgentHost* host);
