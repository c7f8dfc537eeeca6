// The operator's status and what the console reports of it to the call-centre
// manager.
#pragma once

#include <atomic>

// 0 available, 1 not available, 2 closed (written at shutdown only),
// 3 forward active, 4 answering machine active.
extern int operatorStatus;
// Lines parked for a transfer (state 18), recounted by SendAcdStatus.
extern int queuedCallCount;
// Calls waiting in the manager's queue and agents it counts (-1 unknown), as
// last reported by the manager (written by the link's thread).
extern std::atomic<int> remoteQueueCount;
extern std::atomic<int> remoteAgentCount;

// Sends the operator's ACD status to the call-centre manager (when the TCP
// link is connected).
void SendAcdStatus();
// Reports a released call (reason 6) to the call-centre manager.
void SendCallReleased(int line, int reason);
// Keeps the call-centre manager link alive.
void SendKeepAlive();
