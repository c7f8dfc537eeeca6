#include "presence/OperatorStatus.h"

#include "presence/ManagerLink.h"

int operatorStatus = 0;
int queuedCallCount = 0;
int remoteQueueCount = 0;

void SendAcdStatus()
{
    queuedCallCount = 0;
    if (!IsManagerClientConnected())
        return;
    SendManagerAcdStatus();
}

void SendCallReleased(int line, int reason)
{
    if (!IsManagerClientConnected() || reason != 6)
        return;
    SendManagerCallReleased(line);
}

void SendKeepAlive()
{
    if (IsManagerClientConnected())
        SendManagerLine("KEEPALIVE\r\n");
}
