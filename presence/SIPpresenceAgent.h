// The SIP presence agent: subscribes to the dialog state (or presence) of the
// busy-lamp-field extensions over UDP sockets of its own, one per presence
// account, beside the call engine. One receive thread reads every socket;
// NOTIFY texts reach the user-interface thread through a queue; everything
// else runs in the main window's timer ticks.
#pragma once

class SIPpresenceAgent {
public:
    // Opens the sockets of the presence accounts, starts the receive thread and
    // the timers. True when every presence account got its socket (also when
    // there is none); an account whose socket cannot be opened is left out and
    // the others run.
    bool Init();
    // One step of every SIP presence entry's subscription state machine.
    void PollingPresence();
    // Sends the account's next batch of queued SUBSCRIBEs.
    void SendQueuedSubscriptions(int account);
    // Hands every queued NOTIFY to the lamp-state parser, in arrival order.
    void ProcessNotifyQueue();
    // Unsubscribes every subscribed entry behind a progress box (no box and
    // no wait when nothing is subscribed), then ends the receive thread and
    // closes the sockets.
    void Close();
    bool IsStarted() const;
};

extern SIPpresenceAgent sipPresenceAgent;

// The OPTIONS keep-alive of the presence accounts.
void sendOptionsKeepAlive();
