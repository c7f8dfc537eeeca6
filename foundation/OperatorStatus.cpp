/*
 * Holds the shared status and queue counters, and forwards ACD status, released calls and
 * keep-alives to the call-centre link.
 */
#include "foundation/OperatorStatus.h"

#include "foundation/CallCentreLink.h"

int operatorStatus = 0;
int queuedCallCount = 0;
std::atomic<int> remoteQueueCount{0};
std::atomic<int> remoteAgentCount{-1};

void SendAcdStatus()
{
    CallCentreLink& link = callCentreLink();
    if (!link.connected()) {
        // Nothing is sent without a connection, so the old count is cleared.
        queuedCallCount = 0;
        return;
    }
    link.sendAcdStatus();
}

void SendCallReleased(int line, int reason)
{
    if (reason != 6)
        return;
    callCentreLink().sendCallReleased(line);
}

void SendKeepAlive() { callCentreLink().sendKeepAlive(); }
