/*
 * Holds the lamp tables shared by the panel and the presence threads; its accessors refuse an
 * index beyond the loaded entries and hold presenceLock only for one copy or assignment.
 */
#include "foundation/BlfTypes.h"

blf_t BlfRuntimeTable[BlfTableSize];
int blfRuntimeCount = 0;
BlfConfigTableRecord BlfConfigTable;
BlfPage blfPages[BlfPageCount];
bool blfGridChanged = false;
std::mutex presenceLock;

blf_t BlfCopyEntry(int index)
{
    if (!BlfIsRuntimeIndex(index))
        return blf_t();
    std::lock_guard<std::mutex> guard(presenceLock);
    // The copy is made before the guard releases the lock.
    return BlfRuntimeTable[index];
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
    if (!BlfIsRuntimeIndex(index) || status < FORCED_NONE || status > FORCED_HOLIDAY)
        return false;
    std::lock_guard<std::mutex> guard(presenceLock);
    BlfRuntimeTable[index].ForcedStatus = status;
    return true;
}
