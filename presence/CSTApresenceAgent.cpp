#include "presence/CSTApresenceAgent.h"

#include "foundation/SIPAccount.h"
#include "platform/SocketHandle.h"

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

void CSTApresenceAgent::CloseAccountSocket(int account)
{
    if (account >= 0 && account < MAX_ACCOUNTS)
        CloseSocketHandle(sipAccounts[account].socket);
}
