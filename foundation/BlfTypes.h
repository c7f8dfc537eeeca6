// The busy-lamp field's records: one entry per lamp (blf_t), the runtime table
// the panel shows and the presence agents update, the configuration copy the
// BLF pages edit, and the ten page records of the lamp grid.
#pragma once

#include "foundation/ProcessRules.h" // BlfCapacity: most entries either table keeps (1000)

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <mutex>

// Room of either table; the run-time limit is BlfCapacity, never above this.
constexpr int BlfTableSize = 1000;
// Pages of the lamp grid and page tabs.
constexpr int BlfPageCount = 10;
// Most characters of an entry's texts.
constexpr int BlfTextMax = 254;

// Values of PresenceState. Writers set only these five; the drawing shows
// any other value as unavailable.
enum BlfState {
    BLF_UNKNOWN = 0, // monitored, no state known
    BLF_RESET = 1,   // not monitored; idle prefix button
    BLF_READY = 2,   // idle
    BLF_CONNECT = 5, // in a call; armed prefix button
    BLF_ALERT = 9,   // ringing
};

// Values of ForcedStatus.
enum BlfForcedStatus {
    FORCED_NONE = 0,
    FORCED_DND = 1,
    FORCED_AWAY = 2,
    FORCED_HOLIDAY = 3,
};

// Values of DialMode.
enum BlfDialMode {
    BLF_DIAL_NONE = 0,
    BLF_DIAL_EXT = 1,
    BLF_DIAL_PREFIX = 2,
};

// One lamp. Texts hold at most BlfTextMax characters.
struct blf_t {
    int ID = 0;                   // row key in table BLF (see BlfEntryHasTableRow)
    QString Ext;
    QString Label;
    QString Label2;
    bool PickupEnabled = false;
    bool SpyEnabled = false;
    bool DialEver = false;
    int DialAccountId = 0;        // 0..25, -1 = selected account (+1 in BlfConfigTable)
    int DialMode = 0;             // BlfDialMode
    int PresenceState = 0;        // BlfState
    int ForcedStatus = 0;         // BlfForcedStatus
    int PageIndex = 0;            // grid page, computed by the panel layout
    bool ShowExt = false;
    bool ShowLabel = false;
    bool ShowLabel2 = false;
    int64_t RingingSince = 0;     // seconds since 1970
    int GridPosX = -1;            // 0..999 across pages, -1 not placed
    int GridPosY = -1;            // 0..99 within the page, -1 not placed
    int MonitorAccountId = 0;     // 0..25, -1 = selected account (+1 in BlfConfigTable)
    int MonitorMode = 0;          // 0 not monitored, 1 monitored
    // True for an entry appended by auto-provisioning: it has no row in
    // table BLF, and writes keyed by ID skip it.
    bool Provisioned = false;

    // Presence block: only the presence agents use these.
    int SubscriptionState = 0;
    int RetriesLeft = 0;
    int64_t SubscribeSentAt = 0;
    int SubscribeExpires = 0;
    QString FromTag;
    QString SubscribeCallId;
    QString PrevSubscribeCallId;
    QString DigestAlgorithm;
    QString DigestRealm;
    QString DigestNonce;
    QString ContactHeader;
    bool Unsubscribing = false;
    int CstaInvokeId = -1;
};

// Presence fields of a new or reloaded entry.
inline void BlfResetPresence(blf_t& e)
{
    e.SubscriptionState = 0;
    e.RetriesLeft = 10;
    e.Unsubscribing = false;
    e.SubscribeCallId.clear();
}

// Usable entries of either table: BlfCapacity, bounded by the room.
inline int BlfLimit() { return BlfCapacity < BlfTableSize ? BlfCapacity : BlfTableSize; }

// Provisioned entries carry the negative ID -1 - index, which no row of
// table BLF is given, and are flagged besides.
inline int BlfProvisionedId(int index) { return -1 - index; }

// True when the entry stands for a row of table BLF, so that a write keyed
// by its ID (forced status, grid position) may be made.
inline bool BlfEntryHasTableRow(const blf_t& e) { return !e.Provisioned && e.ID >= 0; }

// One page of the lamp grid.
struct BlfPage {
    int ID = 0;                   // page number 0..9
    QByteArray Name;              // ANSI text, at most 254 bytes; empty = default name
    bool Enabled = false;
};

// The configuration copy: entries 0..count-1 are valid, account references
// stored +1.
struct BlfConfigTableRecord {
    int count = 0;
    blf_t entries[BlfTableSize];
};

// What the panel shows: entries 0..blfRuntimeCount-1, in BLFSortBy order;
// provisioned entries follow the loaded ones.
extern blf_t BlfRuntimeTable[BlfTableSize];
extern int blfRuntimeCount;
extern BlfConfigTableRecord BlfConfigTable;
extern BlfPage blfPages[BlfPageCount];
// Set by the panel whenever a lamp is moved on the grid.
extern bool blfGridChanged;

// Guards the live fields of the runtime entries (PresenceState, ForcedStatus,
// RingingSince and the presence block), which the presence and CSTA threads
// write. Held only to copy or set fields: never while drawing, calling the SIP
// engine, showing a box or logging, and never together with another lock.
extern std::mutex presenceLock;

// A copy of runtime entry i taken whole under presenceLock (an empty entry
// for an index outside the table).
blf_t BlfCopyEntry(int index);
// Sets runtime entry i's PresenceState under presenceLock; false for an index
// outside the table.
bool BlfSetPresenceState(int index, int state);
// Sets runtime entry i's ForcedStatus under presenceLock; false for an index
// outside the table or a value outside 0..3.
bool BlfSetForcedStatus(int index, int status);
// True for a valid index of BlfRuntimeTable.
inline bool BlfIsRuntimeIndex(int index) { return index >= 0 && index < blfRuntimeCount && index < BlfTableSize; }

// Account references: table BLF and the runtime table keep the account index
// (-1 = selected account); the configuration copy keeps index + 1 (0 = the
// selected account).
inline int BlfConfigAccountRef(int stored) { return stored + 1; }
inline int BlfStoredAccountRef(int config) { return config - 1 < -1 ? -1 : config - 1; }
