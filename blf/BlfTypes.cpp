/*
 * Holds the tables the lamps share and the lock for their live fields; the functions check the
 * index, then touch one runtime entry under presenceLock.
 */
#include "blf/BlfTypes.h"

blf_t BlfRuntimeTable[BlfTableSize];
int blfRuntimeCount = 0;
BlfConfigTableRecord BlfConfigTable;
BlfPage blfPages[BlfPageCount];
bool blfGridChanged = false;
std::mutex presenceLock;

// Returns a copy, so the caller can use it without the lock; an index out of range gives a default
// BlfLiveState.
BlfLiveState BlfReadLive(int index)
{
    BlfLiveState live;
    if (!BlfIsRuntimeIndex(index))
        return live;
    std::lock_guard<std::mutex> guard(presenceLock);
    const blf_t& e = BlfRuntimeTable[index];
    live.PresenceState = e.PresenceState;
    live.ForcedStatus = e.ForcedStatus;
    live.RingingSince = e.RingingSince;
    return live;
}

bool BlfSetPresenceState(int index, int state)
{
    if (!BlfIsRuntimeIndex(index))
        return false;
    std::lock_guard<std::mutex> guard(presenceLock);
    BlfRuntimeTable[index].PresenceState = state;
    return true;
}

bool BlfSetForcedStatus(int index, int status)
{
    // Both ends of the range are accepted; a refused status leaves the entry as it was.
    if (!BlfIsRuntimeIndex(index) || status < FORCED_NONE || status > FORCED_HOLIDAY)
        return false;
    std::lock_guard<std::mutex> guard(presenceLock);
    BlfRuntimeTable[index].ForcedStatus = status;
    return true;
}
