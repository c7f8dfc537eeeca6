// The CSTA client: monitors extensions over CSTA sessions.
#pragma once

class CSTApresenceAgent {
public:
    // Connects every CSTA account and starts polling; true when it ran to the end.
    bool Init();
    // One CSTA polling step.
    void PollingPresence();
    // Sends the release requests; the sockets close on the next close timer.
    void Close();
    bool IsStarted() const { return m_started; }
    // Closes the CSTA socket of an account (the close timer's work).
    static void CloseAccountSocket(int account);

private:
    bool m_started = false;
};

extern CSTApresenceAgent cstaPresenceAgent;

// The CSTA polling period in milliseconds.
constexpr int CSTA_POLLING_PERIOD_MS = 1000;
