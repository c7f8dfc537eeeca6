#include "presence/CSTApresenceAgent.h"

CSTApresenceAgent cstaPresenceAgent;

// No CSTA account is served yet: the client starts and closes with nothing
// to connect.
bool CSTApresenceAgent::Init()
{
    m_started = true;
    return true;
}

void CSTApresenceAgent::PollingPresence() {}

void CSTApresenceAgent::Close()
{
    m_started = false;
}
