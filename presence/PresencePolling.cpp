// The once-a-second pass of the subscription state machine over every
// runtime entry monitored through a SIP presence account.
#include "presence/SIPpresenceAgent.h"

#include "foundation/BlfTypes.h"
#include "foundation/AppLog.h"
#include "presence/PresenceAgentHost.h"
#include "presence/PresenceAgentState.h"
#include "foundation/SIPAccount.h"

#include <QStringList>

#include <mutex>

namespace {

// An account in any other registration state sends nothing. SUB_START then keeps waiting from pass
// to pass, while SUB_UNSUBSCRIBE gives up and goes idle.
bool Usable(const SIPAccount& a)
{
    return a.regState == REG_REGISTERED || a.regState == REG_MONITOR_ONLY;
}

// Prepares an entry for a first SUBSCRIBE without credentials. Algorithm and realm get defaults,
// so the cleared nonce is the one part that keeps DigestComplete false until a nonce is stored. A
// renewal also passes through here and therefore starts without credentials again.
void ResetDigest(blf_t& e, const SIPAccount& a)
{
    // Zero means "queued, not sent yet". SendQueuedSubscriptions stamps the real time when it
    // takes the entry off the queue.
    e.SubscribeSentAt = 0;
    e.DigestAlgorithm = QStringLiteral("MD5");
    e.DigestRealm = (a.Domain.isEmpty() ? QStringLiteral("*") : a.Domain).left(kTokenMax);
    e.DigestNonce.clear();
    e.ContactHeader.clear();
}

bool DigestComplete(const blf_t& e)
{
    return !e.DigestAlgorithm.isEmpty() && !e.DigestRealm.isEmpty() && !e.DigestNonce.isEmpty();
}

// Times are whole seconds and the limit is in milliseconds, hence the factor 1000. An entry still
// waiting in the send queue has SubscribeSentAt 0 and cannot time out, however long the queue is.
bool TimedOut(const blf_t& e, std::int64_t now)
{
    return e.SubscribeSentAt != 0 && (now - e.SubscribeSentAt) * 1000 > kAnswerTimeoutMs;
}

QString Suffix(const blf_t& e)
{
    return QStringLiteral(". (BLF EXT: ") + e.Ext + ')';
}

} // namespace

// Moves each entry by at most one state per pass, so a renewal takes three passes from SUB_ACTIVE
// to the queue: expiring, start, pending. Nothing is sent here: entry indexes go into the
// account's sendQueue, and SendQueuedSubscriptions picks the message kind from the state it finds
// there.
void SIPpresenceAgent::PollingPresence()
{
    // Returning here arms no further poll, which ends the chain of passes once the agent is
    // closed.
    if (!IsStarted())
        return;
    QStringList logs;
    std::vector<int> armSend;
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        // sendPending is valid for one pass: it marks the accounts that had something queued
        // during the loop below.
        for (int a = 0; a < accountCount && a < MAX_ACCOUNTS; ++a)
            sipAccounts[a].sendPending = false;
        const std::int64_t now = PresenceNow();
        for (int i = 0; i < blfRuntimeCount && i < BlfTableSize; ++i) {
            blf_t& e = BlfRuntimeTable[i];
            const int account = EntryAccount(e);
            // Entries of accounts without SIP presence (CSTA, none) are not
            // this machine's.
            if (!IsSipPresenceAccount(account))
                continue;
            SIPAccount& a = sipAccounts[account];
            switch (e.SubscriptionState) {
            case SUB_START:
                ResetDigest(e, a);
                // An entry that is no longer monitored leaves the cycle here, including one that
                // arrives from a timeout or for a renewal.
                if (e.MonitorMode == 0) {
                    e.SubscriptionState = SUB_IDLE;
                } else if (Usable(a)) {
                    // First requests go to the back of the queue and answers to a challenge to the
                    // front, so a started exchange finishes before new ones begin.
                    a.sendQueue.push_back(i);
                    a.sendPending = true;
                    e.SubscriptionState = SUB_NOAUTH_PENDING;
                }
                break;
            case SUB_NOAUTH_PENDING:
            case SUB_AUTH_PENDING:
                // A stored nonce is the sign that the server has challenged the first request. It
                // is tested before the timeout, so a challenge that came in late still counts.
                // With credentials already sent, a complete digest means nothing new and just the
                // timeout applies.
                if (e.SubscriptionState == SUB_NOAUTH_PENDING && DigestComplete(e)) {
                    // Stops the clock of the first request; otherwise the time spent in the queue
                    // would count against the request with credentials.
                    e.SubscribeSentAt = 0;
                    a.sendQueue.push_front(i);
                    a.sendPending = true;
                    e.SubscriptionState = SUB_AUTH_PENDING;
                } else if (TimedOut(e, now)) {
                    const bool auth = e.SubscriptionState == SUB_AUTH_PENDING;
                    // An unanswered SUBSCRIBE leaves its dialog in doubt: the
                    // retry opens a new one.
                    ForgetSubscriptionDialog(i);
                    // The count is lowered before the test: with RetriesLeft at 3, the first two
                    // timeouts (leaving 2 and 1) go back to SUB_START and the third (leaving 0)
                    // fails the entry.
                    if (--e.RetriesLeft > 0) {
                        e.SubscriptionState = SUB_START;
                        logs << (auth ? QStringLiteral("Subscribe with authorization timeout")
                                      : QStringLiteral("Subscribe without authorization timeout")) +
                                    Suffix(e);
                    } else {
                        e.SubscriptionState = SUB_FAILED;
                        logs << (auth ? QStringLiteral("Subscription FAILED. Too many timeouts.") + Suffix(e)
                                      : QStringLiteral("Subscription FAILED. Too many timeouts. (BLF EXT: ") + e.Ext +
                                            ')');
                    }
                }
                break;
            case SUB_ACTIVE: {
                // Renewal begins about halfway through the lifetime, leaving the other half for
                // retries. With 3600 seconds, half is 1800 and the entry expires once more than
                // 1800 seconds have passed since sending; with 61, half rounds down to 30 and the
                // wait is 31.
                const int half = e.SubscribeExpires / 2;
                if (now > e.SubscribeSentAt + e.SubscribeExpires - half) {
                    e.SubscriptionState = SUB_EXPIRING;
                    logs << QStringLiteral("Subscription is expiring. BLF ext: ") + e.Ext;
                }
                break;
            }
            case SUB_FAILED:
                // SUB_FAILED lasts a single pass. No case of this switch leads out of SUB_IDLE, so
                // a new attempt has to be started from elsewhere.
                e.SubscriptionState = SUB_IDLE;
                logs << QStringLiteral("Subscription is failed. BLF ext: ") + e.Ext;
                break;
            case SUB_EXPIRING:
                // The renewal is sent inside the subscription's dialog.
                e.SubscriptionState = SUB_START;
                break;
            case SUB_EXPIRED:
                // A subscription the server keeps pending or ended waits out
                // its back-off first.
                if (now >= resubscribeNotBefore[i])
                    e.SubscriptionState = SUB_START;
                break;
            case SUB_UNSUBSCRIBE:
                ResetDigest(e, a);
                if (Usable(a)) {
                    // Marks the coming SUBSCRIBE as one that ends the subscription; it must be set
                    // before the entry can be taken from the queue.
                    e.Unsubscribing = true;
                    a.sendQueue.push_back(i);
                    a.sendPending = true;
                    e.SubscriptionState = SUB_UNSUB_NOAUTH_PENDING;
                } else {
                    e.SubscriptionState = SUB_IDLE;
                }
                break;
            case SUB_UNSUB_NOAUTH_PENDING:
            case SUB_UNSUB_AUTH_PENDING:
                if (e.SubscriptionState == SUB_UNSUB_NOAUTH_PENDING && DigestComplete(e)) {
                    e.SubscribeSentAt = 0;
                    a.sendQueue.push_front(i);
                    a.sendPending = true;
                    e.SubscriptionState = SUB_UNSUB_AUTH_PENDING;
                } else if (TimedOut(e, now)) {
                    logs << (e.SubscriptionState == SUB_UNSUB_AUTH_PENDING
                                 ? QStringLiteral("Unsubscribe with authorization timeout")
                                 : QStringLiteral("Unsubscribe without authorization timeout")) +
                                Suffix(e);
                    // An unsubscription is not retried. Close waits until the entries are idle, so
                    // every timeout here has to end in SUB_IDLE.
                    e.SubscriptionState = SUB_IDLE;
                }
                break;
            default:
                break;
            }
        }
        // An account whose timerArmed is set is skipped, because SendQueuedSubscriptions re-arms
        // its own timer for as long as its queue holds entries.
        for (int a = 0; a < accountCount && a < MAX_ACCOUNTS; ++a)
            if (sipAccounts[a].sendPending && !sipAccounts[a].timerArmed)
                armSend.push_back(a);
    }
    // Logging and arming timers happen after presenceLock is released, from the lists gathered
    // under it, so neither runs while the receive thread may be waiting for the lock.
    for (const QString& line : logs)
        AppLog(QStringLiteral("PollingPresence"), line);
    for (int a : armSend)
        presenceAgentHost().armTimer(PresenceTimer::Send, a, 200);
    presenceAgentHost().armTimer(PresenceTimer::Poll, -1, 1000);
}
