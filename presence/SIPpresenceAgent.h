// The SIP presence agent: subscribes to the dialog state of the busy-lamp-field
// extensions over its own UDP sockets.
#pragma once

class SIPpresenceAgent {
public:
    // Opens the sockets of the presence accounts and starts polling; true
    // when it ran to the end.
    bool Init();
    // One step of every entry's subscription state machine.
    void PollingPresence();
    // Sends the account's next batch of queued SUBSCRIBEs.
    void SendQueuedSubscriptions(int account);
    // Hands every queued NOTIFY to the lamp-state parser.
    void ProcessNotifyQueue();
    // Unsubscribes every entry, waits until all are idle, closes the sockets.
    void Close();
    bool IsStarted() const { return m_started; }

private:
    bool m_started = false;
};

extern SIPpresenceAgent sipPresenceAgent;

// The OPTIONS keep-alive of the presence accounts.
void sendOptionsKeepAlive();
