/*
 * Holds the presence agent's shared state and the steps that change it when a subscription dialog
 * is learned or an account's server goes away and returns. Loops over the runtime table pair each
 * entry with its account through EntryAccount(), and the dialog and back-off arrays use the same
 * index as that table. The clock has its own mutex, so reading the time does not need
 * presenceLock.
 */
#include "presence/PresenceAgentState.h"

#include "foundation/SIPAccount.h"
#include "sipengine/SIPEngine.h"

#include <ctime>
#include <mutex>

std::deque<QString> notifyQueue;
bool notifyQueued = false;
int closeWaitSeconds = 20;
std::int64_t resubscribeNotBefore[BlfTableSize] = {};
int resubscribeDelay[BlfTableSize] = {};
bool keepAliveOutstanding[26] = {};
bool presenceServerLost[26] = {};
SubscriptionDialog subscriptionDialogs[BlfTableSize];

namespace {

std::mutex g_clockLock;
PresenceClock g_clock;

} // namespace

void SetPresenceClock(PresenceClock clock)
{
    std::lock_guard<std::mutex> guard(g_clockLock);
    g_clock = std::move(clock);
}

std::int64_t PresenceNow()
{
    {
        std::lock_guard<std::mutex> guard(g_clockLock);
        // The replacement clock runs with g_clockLock held, so it must not call PresenceNow() or
        // SetPresenceClock() itself.
        if (g_clock)
            return g_clock();
    }
    return static_cast<std::int64_t>(std::time(nullptr));
}

bool IsSipPresenceAccount(int account)
{
    return isAccountIndex(account) && sipAccounts[account].Accept >= 1 && sipAccounts[account].Accept <= 4;
}

int EntryAccount(const blf_t& entry)
{
    const int account = entry.MonitorAccountId == -1 ? selectedAccount : entry.MonitorAccountId;
    return isAccountIndex(account) ? account : -1;
}

int FindEntryByCallId(const QString& callId)
{
    // Without this test an empty Call-ID would match the first entry whose current or previous
    // Call-ID is still empty.
    if (callId.isEmpty())
        return -1;
    for (int i = 0; i < blfRuntimeCount && i < BlfTableSize; ++i) {
        const blf_t& e = BlfRuntimeTable[i];
        if (e.SubscribeCallId == callId || e.PrevSubscribeCallId == callId)
            return i;
    }
    return -1;
}

namespace {

// A tag or URI the server sent may be copied into a request only when it holds
// no space, control character, quote or angle bracket.
bool Copyable(const QString& text)
{
    if (text.isEmpty() || text.size() > kTokenMax)
        return false;
    for (QChar c : text)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F || c == QLatin1Char('"') || c == QLatin1Char('<') ||
            c == QLatin1Char('>'))
            return false;
    return true;
}

} // namespace

void RememberSubscriptionDialog(int entry, const QString& callId, const QString& localTag, const QString& remoteTag,
                                const QString& remoteTarget)
{
    if (!BlfIsRuntimeIndex(entry))
        return;
    const blf_t& e = BlfRuntimeTable[entry];
    SubscriptionDialog& d = subscriptionDialogs[entry];
    // The first valid answer wins: once a dialog is established for the current Call-ID, later
    // tags are ignored. A record left from an older Call-ID does not count as established and is
    // overwritten.
    if (d.EstablishedFor(e) || callId.isEmpty() || callId != e.SubscribeCallId || localTag.isEmpty() ||
        localTag != e.FromTag || !Copyable(remoteTag))
        return;
    d.callId = callId;
    d.remoteTag = remoteTag;
    const bool sipUri = remoteTarget.startsWith(QLatin1String("sip:"), Qt::CaseInsensitive) ||
                        remoteTarget.startsWith(QLatin1String("sips:"), Qt::CaseInsensitive);
    // A target that is no SIP URI or cannot be copied is stored empty, while the tag is kept;
    // ComposeSubscribe() then addresses the entry's own URI inside the dialog.
    d.remoteTarget = sipUri && Copyable(remoteTarget) ? remoteTarget : QString();
}

void ForgetSubscriptionDialog(int entry)
{
    if (entry >= 0 && entry < BlfTableSize)
        subscriptionDialogs[entry] = SubscriptionDialog{};
}

std::vector<int> MarkPresenceServerLost(int account)
{
    std::vector<int> redraw;
    // A server already marked lost returns an empty list, so repeated calls cause no second
    // redraw.
    if (account < 0 || account >= 26 || presenceServerLost[account])
        return redraw;
    presenceServerLost[account] = true;
    for (int i = 0; i < blfRuntimeCount && i < BlfTableSize; ++i) {
        blf_t& e = BlfRuntimeTable[i];
        if (EntryAccount(e) != account || e.MonitorMode == 0)
            continue;
        // Only lamps that really change are listed for redrawing; the subscription state stays as
        // it is until PresenceServerBack().
        if (e.PresenceState != BLF_UNKNOWN) {
            e.PresenceState = BLF_UNKNOWN;
            redraw.push_back(i);
        }
    }
    return redraw;
}

void PresenceServerBack(int account)
{
    if (account < 0 || account >= 26 || !presenceServerLost[account])
        return;
    presenceServerLost[account] = false;
    for (int i = 0; i < blfRuntimeCount && i < BlfTableSize; ++i) {
        blf_t& e = BlfRuntimeTable[i];
        if (EntryAccount(e) != account)
            continue;
        // Pending, failed, idle and unsubscribing entries keep their state; only these two start
        // over.
        if (e.SubscriptionState == SUB_ACTIVE || e.SubscriptionState == SUB_EXPIRED) {
            // The restarted server knows none of the old dialogs.
            e.SubscriptionState = SUB_START;
            // Otherwise ComposeSubscribe() would still find the dialog established and send the
            // old Call-ID and tag.
            ForgetSubscriptionDialog(i);
            e.RetriesLeft = kSubscribeRetries;
            resubscribeDelay[i] = 0;
            // With delay and earliest time both zero, no back-off from before the loss holds up
            // the new subscription.
            resubscribeNotBefore[i] = 0;
        }
    }
}
