// What the parts of the SIP presence agent share: the NOTIFY queue, the
// shutdown wait, the clock, the back-off of refused subscriptions, and the
// entries' accounts. Everything here is guarded by presenceLock unless said
// otherwise.
#pragma once

#include "foundation/BlfTypes.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// Values of blf_t::SubscriptionState.
enum SubscriptionStateValue {
    SUB_START = 0,
    SUB_NOAUTH_PENDING = 1,
    SUB_AUTH_PENDING = 2,
    SUB_ACTIVE = 3,
    SUB_FAILED = 4,
    SUB_EXPIRING = 5,
    SUB_EXPIRED = 6,
    SUB_IDLE = 7,
    SUB_UNSUBSCRIBE = 8,
    SUB_UNSUB_NOAUTH_PENDING = 9,
    SUB_UNSUB_AUTH_PENDING = 10,
};

// Received NOTIFY texts waiting for the user-interface thread, and whether a
// drain is already on its way.
extern std::deque<QString> notifyQueue;
extern bool notifyQueued;
// One-second steps Close waits for the unsubscriptions (user-interface thread).
extern int closeWaitSeconds;

// Seconds before a SUBSCRIBE without an answer counts as lost.
constexpr int kAnswerTimeoutMs = 4000;
// Attempts of a subscription after a load or an accepted SUBSCRIBE.
constexpr int kSubscribeRetries = 10;
// The longest expiry a 423 answer may make the agent ask for.
constexpr int kMaxPresenceExpires = 86400;
// Back-off of a subscription the server keeps pending or ends: first and
// longest wait before it is subscribed again.
constexpr int kFirstResubscribeDelay = 2;
constexpr int kMaxResubscribeDelay = 300;

// When a refused or ended subscription may be made again, and the wait the
// next refusal gets (per runtime entry).
extern std::int64_t resubscribeNotBefore[BlfTableSize];
extern int resubscribeDelay[BlfTableSize];

// The dialog a subscription made at the server: the Call-ID it belongs to,
// the server's tag (the To tag of the 200, the From tag of a NOTIFY) and the
// server's Contact URI. Renewals and the unsubscription are sent inside it;
// while it is not known, a SUBSCRIBE opens a new dialog.
struct SubscriptionDialog {
    QString callId;
    QString remoteTag;
    QString remoteTarget;
    // True when the dialog belongs to the entry's current subscription.
    bool EstablishedFor(const blf_t& entry) const
    {
        return !remoteTag.isEmpty() && !callId.isEmpty() && callId == entry.SubscribeCallId;
    }
};
extern SubscriptionDialog subscriptionDialogs[BlfTableSize];
// Records the dialog of the entry from a 200 answer or a NOTIFY of its current
// subscription: localTag must be the entry's From tag; the first one that
// arrives sets it. An unusable tag or target is not taken. Under presenceLock.
void RememberSubscriptionDialog(int entry, const QString& callId, const QString& localTag, const QString& remoteTag,
                                const QString& remoteTarget);
// The next SUBSCRIBE of the entry opens a new dialog. Under presenceLock.
void ForgetSubscriptionDialog(int entry);

// The keep-alive of each account: an OPTIONS still unanswered, and a server
// that let one go unanswered (its subscriptions are then presumed lost: the
// lamps show no state until it answers again and is subscribed anew).
extern bool keepAliveOutstanding[26];
extern bool presenceServerLost[26];
// Marks the account's server as lost: its entries' lamps show no state.
// Under presenceLock; returns the entries to redraw.
std::vector<int> MarkPresenceServerLost(int account);
// The server of a lost account answers again: every subscription of the
// account is made anew. Under presenceLock.
void PresenceServerBack(int account);

// The calendar clock of the agent in seconds; tests replace it. An empty
// function restores the system clock. Any thread.
using PresenceClock = std::function<std::int64_t()>;
void SetPresenceClock(PresenceClock clock);
std::int64_t PresenceNow();

// True for a loaded account whose presence method is SIP (Accept 1..4).
bool IsSipPresenceAccount(int account);
// The account of an entry: its MonitorAccountId, or selectedAccount for -1;
// -1 when that is no loaded account.
int EntryAccount(const blf_t& entry);
// The runtime entry whose current or previous Call-ID is callId, -1 when none
// (an empty Call-ID matches nothing). Under presenceLock.
int FindEntryByCallId(const QString& callId);
// Most characters of a Call-ID, tag, nonce or other stored token.
constexpr int kTokenMax = 254;
