#include "presence/SIPpresenceAgent.h"

SIPpresenceAgent sipPresenceAgent;

// Presence monitoring has no accounts to serve yet: the agent starts with
// nothing to subscribe and closes with nothing to wait for.
bool SIPpresenceAgent::Init()
{
    m_started = true;
    return true;
}

void SIPpresenceAgent::PollingPresence() {}
void SIPpresenceAgent::SendQueuedSubscriptions(int) {}
void SIPpresenceAgent::ProcessNotifyQueue() {}

void SIPpresenceAgent::Close()
{
    m_started = false;
}

void sendOptionsKeepAlive() {}
