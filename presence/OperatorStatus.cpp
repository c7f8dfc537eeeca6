/*
 * Holds the operator's status and queue counters and sends lines to the manager link; without a
 * connected client the queued count drops to zero, and only releases with reason 6 are reported.
 */
#include "presence/OperatorStatus.h"

#include "presence/ManagerLink.h"

int operatorStatus = 0;
int queuedCallCount = 0;
std::atomic<int> remoteQueueCount{0};
std::atomic<int> remoteAgentCount{-1};

void SendAcdStatus()
{
    if (!IsManagerClientConnected()) {
        queuedCallCount = 0;
        return;
    }
    SendManagerAcdStatus();
}

void SendCallReleased(int line, int reason)
{
    if (reason != 6)
        return;
    SendManagerCallReleased(line);
}

void SendKeepAlive() { SendManagerLine("KEEPALIVE\r\n"); }
