#include "presence/SIPpresenceAgent.h"

#include "foundation/BlfTypes.h"
#include "blf/cBLFContainer.h"
#include "controls/MessageProgressBar.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/TextHelpers.h"
#include "foundation/TranslatedTexts.h"
#include "platform/SocketHandle.h"
#include "platform/TerminationRequest.h"
#include "platform/UdpSocket.h"
#include "platform/WindowMessages.h"
#include "presence/NotifyBody.h"
#include "presence/PresenceAgentHost.h"
#include "presence/PresenceAgentState.h"
#include "presence/PresenceMessages.h"
#include "presence/PresenceServerResolver.h"
#include "presence/SipMessageParser.h"
#include "foundation/SIPAccount.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

SIPpresenceAgent sipPresenceAgent;

namespace {

constexpr int kBatchSize = 10;
constexpr int kSendPeriodMs = 200;
constexpr int kPollPeriodMs = 1000;
constexpr int kReceiveBuffer = 65536;
constexpr int kReceiveMax = 65534;
// How often Close looks whether every unsubscription was answered.
constexpr int kCloseStepMs = 100;
// How long the unsubscriptions' answers are waited for once the system asked
// the program to end.
constexpr qint64 kTerminationWaitMs = 1000;
// Longest run of NOTIFY interpretation before the event loop gets a turn.
constexpr qint64 kDrainSliceNs = 4'000'000;

std::atomic<bool> g_started{false};
std::unique_ptr<UdpWaiter> g_waiter;
std::thread g_receiveThread;

// The receive thread: one datagram at a time from whichever socket has one,
// until Close wakes it.
void ReceiveLoop(UdpWaiter* waiter, std::vector<std::pair<int, int>> watched)
{
    std::vector<char> buffer(kReceiveBuffer);
    std::vector<int> sockets;
    for (const auto& [account, socket] : watched)
        sockets.push_back(socket);
    std::vector<int> ready;
    while (waiter->Wait(sockets, ready)) {
        for (const auto& [account, socket] : watched) {
            if (std::find(ready.begin(), ready.end(), socket) == ready.end())
                continue;
            UdpEndpoint from;
            const long n = UdpReceiveFrom(socket, buffer.data(), kReceiveMax, from);
            if (n <= 0)
                continue; // an error reported for an earlier datagram, or nothing
            ParseSipMessage(account, from, buffer.data(), n);
        }
    }
}

bool AnySipPresenceAccount()
{
    for (int a = 0; a < accountCount && a < MAX_ACCOUNTS; ++a)
        if (IsSipPresenceAccount(a))
            return true;
    return false;
}

// The entries Close must unsubscribe: subscribed or on their way to it.
bool HoldsSubscription(int state)
{
    return state == SUB_NOAUTH_PENDING || state == SUB_AUTH_PENDING || state == SUB_ACTIVE || state == SUB_EXPIRING;
}

} // namespace

bool SIPpresenceAgent::IsStarted() const
{
    return g_started.load();
}

bool SIPpresenceAgent::Init()
{
    bool allOpened = true;
    std::vector<std::pair<int, int>> watched;
    std::vector<QString> failures;
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        for (int a = 0; a < accountCount && a < MAX_ACCOUNTS; ++a) {
            if (!IsSipPresenceAccount(a))
                continue;
            SIPAccount& acc = sipAccounts[a];
            CloseSocketHandle(acc.socket);
            const QString ip = acc.localIp.isEmpty() ? acc.BindIP : acc.localIp;
            int error = 0;
            const int fd = acc.MonitorSipPort > 0 && acc.MonitorSipPort < 65536
                               ? UdpOpenBound(WideToAnsi(ip), static_cast<std::uint16_t>(acc.MonitorSipPort), error)
                               : -1;
            if (fd < 0) {
                allOpened = false;
                failures.push_back(QStringLiteral("Cannot open the presence socket %1:%2 of account %3 (error %4)")
                                       .arg(ip)
                                       .arg(acc.MonitorSipPort)
                                       .arg(acc.Name)
                                       .arg(error));
                continue;
            }
            acc.socket = fd;
            if (acc.localIp.isEmpty())
                acc.localIp = ip;
            acc.cseq = 0;
            acc.presenceBatchSize = kBatchSize;
            acc.sendQueue.clear();
            acc.timerArmed = false;
            acc.sendPending = false;
            watched.emplace_back(a, fd);
        }
        notifyQueue.clear();
        notifyQueued = false;
        for (int i = 0; i < BlfTableSize; ++i) {
            resubscribeNotBefore[i] = 0;
            resubscribeDelay[i] = 0;
            subscriptionDialogs[i] = SubscriptionDialog{};
        }
        for (int a = 0; a < 26; ++a)
            keepAliveOutstanding[a] = presenceServerLost[a] = false;
    }
    for (const QString& f : failures)
        AppLog(QStringLiteral("SIPpresenceAgentInit"), f);

    // The servers are looked up now, off this thread, so the first
    // SUBSCRIBEs find their addresses ready.
    for (const auto& [account, socket] : watched) {
        UdpEndpoint server;
        presenceServers.Lookup(account, sipAccounts[account].RegServer,
                               static_cast<std::uint16_t>(sipAccounts[account].ServerSipPort), server);
    }
    if (!watched.empty()) {
        g_waiter = std::make_unique<UdpWaiter>();
        g_receiveThread = std::thread(ReceiveLoop, g_waiter.get(), watched);
    }
    g_started = true;
    if (AnySipPresenceAccount() && !watched.empty())
        presenceAgentHost().armTimer(PresenceTimer::Poll, -1, kPollPeriodMs);
    if (AppSettings.SIPKeepAliveTimer > 0)
        presenceAgentHost().armTimer(PresenceTimer::KeepAlive, -1, AppSettings.SIPKeepAliveTimer * 1000);
    return allOpened;
}

void SIPpresenceAgent::SendQueuedSubscriptions(int account)
{
    if (!IsSipPresenceAccount(account))
        return;
    SIPAccount& acc = sipAccounts[account];
    UdpEndpoint server;
    const bool serverKnown =
        presenceServers.Lookup(account, acc.RegServer, static_cast<std::uint16_t>(acc.ServerSipPort), server);
    int handled = 0;
    for (;;) {
        int entry = -1;
        SipMessageKind kind = SIPMSG_SUBSCRIBE;
        bool send = false;
        {
            std::lock_guard<std::mutex> guard(presenceLock);
            if (acc.sendQueue.empty() || handled >= std::max(1, acc.presenceBatchSize))
                break;
            acc.timerArmed = true;
            // Until the server's address is known the queue waits; queued
            // entries do not time out.
            if (!serverKnown)
                break;
            entry = acc.sendQueue.front();
            acc.sendQueue.pop_front();
            if (BlfIsRuntimeIndex(entry)) {
                blf_t& e = BlfRuntimeTable[entry];
                switch (e.SubscriptionState) {
                case SUB_NOAUTH_PENDING:
                case SUB_UNSUB_NOAUTH_PENDING:
                    kind = SIPMSG_SUBSCRIBE;
                    send = true;
                    break;
                case SUB_AUTH_PENDING:
                case SUB_UNSUB_AUTH_PENDING:
                    kind = SIPMSG_SUBSCRIBE_AUTH;
                    send = true;
                    break;
                default:
                    break;
                }
                e.SubscribeSentAt = PresenceNow();
            }
        }
        ++handled;
        if (send)
            sendSIPMessage(server, kind, entry, QString(), account);
    }
    bool again = false;
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        again = !acc.sendQueue.empty();
        acc.timerArmed = again;
    }
    if (again)
        presenceAgentHost().armTimer(PresenceTimer::Send, account, kSendPeriodMs);
}

void SIPpresenceAgent::ProcessNotifyQueue()
{
    // A burst is interpreted in slices, the event loop running between them,
    // so the window keeps drawing and answering while a whole field reports.
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        QString text;
        {
            std::lock_guard<std::mutex> guard(presenceLock);
            if (notifyQueue.empty()) {
                notifyQueued = false;
                return;
            }
            if (slice.nsecsElapsed() >= kDrainSliceNs)
                break; // notifyQueued stays set: this drain is the one pending
            text = std::move(notifyQueue.front());
            notifyQueue.pop_front();
        }
        onNotifyMessage(text);
    }
    presenceAgentHost().armTimer(PresenceTimer::NotifyDrain, -1, 0);
}

void SIPpresenceAgent::Close()
{
    if (!g_started.load())
        return;
    int subscribed = 0;
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        for (int i = 0; i < blfRuntimeCount && i < BlfTableSize; ++i) {
            blf_t& e = BlfRuntimeTable[i];
            if (!IsSipPresenceAccount(EntryAccount(e)) || e.SubscriptionState == SUB_IDLE)
                continue;
            if (HoldsSubscription(e.SubscriptionState)) {
                e.SubscriptionState = SUB_UNSUBSCRIBE;
                ++subscribed;
            } else {
                e.SubscriptionState = SUB_IDLE;
            }
        }
    }

    if (subscribed > 0 && closeWaitSeconds > 0) {
        // The unsubscriptions are queued and sent at once; the timers and the
        // receive thread go on while the box waits for their answers.
        PollingPresence();
        for (int a = 0; a < accountCount && a < MAX_ACCOUNTS; ++a)
            if (IsSipPresenceAccount(a))
                SendQueuedSubscriptions(a);
        MessageProgressBar box(TranslatedTexts.t_unregister, TranslatedTexts.t_wait);
        box.Create();
        box.SendMessage(WM_PROGRESS_RANGE, 0, subscribed);
        box.show();
        presenceAgentHost().enableMainWindow(false);
        QElapsedTimer waited;
        waited.start();
        const qint64 limitMs = 1000LL * (1 + closeWaitSeconds);
        for (;;) {
            int pending = 0;
            {
                std::lock_guard<std::mutex> guard(presenceLock);
                for (int i = 0; i < blfRuntimeCount && i < BlfTableSize; ++i)
                    if (IsSipPresenceAccount(EntryAccount(BlfRuntimeTable[i])) &&
                        BlfRuntimeTable[i].SubscriptionState != SUB_IDLE)
                        ++pending;
            }
            box.SendMessage(WM_PROGRESS_POS, subscribed - std::min(pending, subscribed), 0);
            // Ended by the system, the program has only moments: the answers
            // are waited for a little only (the server lets the rest expire),
            // and the unsubscriptions move on at every step instead of at the
            // pace of the polling and sending timers.
            const bool ending = TerminationRequested();
            const qint64 allowedMs = ending ? std::min(limitMs, kTerminationWaitMs) : limitMs;
            if (pending == 0 || waited.elapsed() >= allowedMs)
                break;
            WaitWithMessagePump(kCloseStepMs);
            if (ending) {
                PollingPresence();
                for (int a = 0; a < accountCount && a < MAX_ACCOUNTS; ++a)
                    if (IsSipPresenceAccount(a))
                        SendQueuedSubscriptions(a);
            }
        }
        box.hide();
        presenceAgentHost().enableMainWindow(true);
    }

    // The receive thread is woken and joined before its sockets close.
    if (g_waiter)
        g_waiter->Wake();
    if (g_receiveThread.joinable())
        g_receiveThread.join();
    g_waiter.reset();
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        for (int a = 0; a < accountCount && a < MAX_ACCOUNTS; ++a)
            if (IsSipPresenceAccount(a))
                CloseSocketHandle(sipAccounts[a].socket);
    }
    presenceServers.Clear();
    g_started = false;
    std::printf("Exiting.\n");
    std::fflush(stdout);
}

void sendOptionsKeepAlive()
{
    for (int a = 0; a < accountCount && a < MAX_ACCOUNTS; ++a) {
        if (!IsSipPresenceAccount(a))
            continue;
        SIPAccount& acc = sipAccounts[a];
        UdpEndpoint server;
        if (!presenceServers.Lookup(a, acc.RegServer, static_cast<std::uint16_t>(acc.ServerSipPort), server))
            continue;
        QString text;
        std::vector<int> redraw;
        bool lost = false;
        {
            std::lock_guard<std::mutex> guard(presenceLock);
            if (acc.socket < 0)
                continue;
            // The last keep-alive went unanswered: the server restarted or is
            // gone, and with it the subscriptions.
            if (keepAliveOutstanding[a] && !presenceServerLost[a]) {
                redraw = MarkPresenceServerLost(a);
                lost = true;
            }
            keepAliveOutstanding[a] = true;
            text = ComposeOptionsKeepAlive(acc);
        }
        if (lost)
            AppLog(QStringLiteral("SIP Presence"),
                   QStringLiteral("The presence server does not answer. Account: ") + acc.Name);
        for (int i : redraw)
            RedrawBlfButton(i);
        SendPresenceDatagram(a, server, text);
    }
}
