/*
 * Keeps a line-based TCP connection to the call-centre manager and mirrors its messages on the
 * console. A client thread connects, announces the extension and ACD status, then passes each
 * received line to HandleManagerLine, which updates the queue counters or the newest call and
 * informs the host. When the connection drops, the thread closes the socket and connects again.
 * Other code sends through SendManagerLine, which shares managerLock with the closing of the
 * socket. StartManagerClientThread and StopManagerLink form a pair: a second start does nothing
 * until the stop has run.
 */
#include "presence/ManagerLink.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CallCentreLink.h"
#include "foundation/OperatorStatus.h"
#include "foundation/TextHelpers.h"
#include "platform/TcpLineClient.h"
#include "presence/ManagerLinkHost.h"
#include "presence/ManagerLogin.h"
#include "sipengine/SIPEngine.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

const QString kTag = QStringLiteral("KR Manager");
constexpr int kMaxLine = 65535;
constexpr int kIdleMs = 5000;
// A connection lost within this time after it was made counts as a quick
// loss: the first is retried at once, each further one in a row waits twice
// as long as the one before (from kFirstBackOffMs, at most the retry wait), so
// a manager that accepts and closes at once is not called in a tight loop.
constexpr int kQuickLossMs = 10000;
constexpr int kFirstBackOffMs = 500;

// The thread member stays joinable even after ClientThread has returned by itself. StopManagerLink
// must join it before the program ends or a new thread is assigned, since std::thread otherwise
// terminates the process.
struct Link {
    TcpLineClient client;
    std::mutex managerLock; // each send, and the close or replacement of the socket
    std::thread thread;
    std::atomic<int> retryWaitMs{30000};
    bool started = false;
};

Link& TheLink()
{
    static Link link;
    return link;
}

// Closes the socket under the lock the senders hold (a send never meets a
// descriptor that was closed or replaced meanwhile).
void CloseLink(Link& link)
{
    std::lock_guard<std::mutex> guard(link.managerLock);
    link.client.close();
}

// The lock is held throughout a host callback, so SetManagerLinkHost(nullptr) returns only when no
// callback is running on the old host. For the same reason a callback must not call back into
// anything that uses WithHost: the mutex is not recursive and the thread would block itself.
std::mutex g_hostLock;
ManagerLinkHost* g_host = nullptr;

template <typename F>
void WithHost(F f)
{
    std::lock_guard<std::mutex> guard(g_hostLock);
    if (g_host)
        f(*g_host);
}

// The extension the console announces: that of the selected account, of
// account 0 when none is selected.
QByteArray OwnExtension()
{
    const int account = (selectedAccount >= 0 && selectedAccount < MAX_ACCOUNTS) ? selectedAccount : 0;
    std::lock_guard<std::mutex> guard(accountTableLock);
    return QByteArray::fromStdString(WideToAnsi(sipAccounts[account].Ext));
}

// Doubles each apostrophe so that the text stays within its SQL literal: O'NEIL becomes O''NEIL.
QByteArray Quoted(QByteArray text) { return text.replace('\'', "''"); }

void ShowQueueText()
{
    // Read once, so the test and the printed number agree even if the count changes meanwhile.
    // With a queue of 3 and 5 agents the text is "Coda: 03 Agenti: 05"; with a negative agent
    // count it is "Coda: 03".
    const int agents = remoteAgentCount;
    const QString text = agents >= 0 ? QString::asprintf("Coda: %02d Agenti: %02d", int(remoteQueueCount), agents)
                                     : QString::asprintf("Coda: %02d", int(remoteQueueCount));
    WithHost([&](ManagerLinkHost& h) { h.showQueueText(text); });
}

// The value of a field "KEY=value": the text after its first "=", converted
// from the ANSI code page and cut to maximum characters.
QString FieldValue(const QByteArray& field, int maximum)
{
    // Without an "=" the index is -1 and the whole field would come back, so callers check for the
    // sign first.
    const int eq = field.indexOf('=');
    return AnsiToWide(field.mid(eq + 1).toStdString()).left(maximum);
}

// Gives the manager's call data to the line with the latest incomingTime among those ringing, held
// or connected. The table lock is released before the host is called, so the host may take it
// itself while redrawing.
void AttachInboundCall(const QByteArray& line)
{
    int refresh = -1;
    {
        std::lock_guard<std::mutex> guard(lineTableLock);
        const std::int64_t now = std::time(nullptr);
        int chosen = -1;
        for (int i = 0; i < SIPEngine::lineCount(); ++i) {
            const SIPLine& l = sipLines[i];
            if (l.state != LINE_ALERT_IN && l.state != LINE_HOLD && l.state != LINE_CONNECT)
                continue;
            // A time ahead of the clock, as after the clock was set back, would otherwise win over
            // the other calls.
            if (l.incomingTime > now)
                continue;
            if (chosen < 0 || l.incomingTime <= sipLines[chosen].incomingTime)
                chosen = i; // equal times: the later line
        }
        if (chosen < 0)
            return;
        SIPLine& l = sipLines[chosen];
        const QList<QByteArray> fields = line.split('?');
        // Index 0 is the text before the first "?", the message name, and is skipped.
        // INBOUNDNEWCALL?CID=ROSSI?DIVERT=200 sets displayName to ROSSI, divertedNumber to 200 and
        // reason to the arrow.
        for (int f = 1; f < fields.size(); ++f) {
            const QByteArray& field = fields[f];
            if (!field.contains('='))
                continue;
            if (field.contains("CID")) {
                l.displayName = FieldValue(field, 15);
            } else if (field.contains("DID")) {
                l.divertedName = FieldValue(field, 15);
            } else if (field.contains("CALLID")) {
                l.callCenterCallId = FieldValue(field, 254);
            } else if (field.contains("PREFIX")) {
                AppSettings.InternalTransferPrefix = FieldValue(field, 15);
            } else if (field.contains("CALLTYPE")) {
                l.inbound = field.mid(field.indexOf('=') + 1).startsWith('I') ? 1 : 0;
            } else if (field.contains("REASON")) {
                // REASON and DIVERT write the same two members, so the later one in the line wins:
                // REASON after DIVERT clears the number again, while DIVERT after REASON replaces
                // the text with the arrow.
                l.divertedNumber.clear();
                l.reason = FieldValue(field, 15);
                refresh = chosen;
            } else if (field.contains("DIVERT")) {
                l.divertedNumber = FieldValue(field, 15);
                l.reason = QStringLiteral("-->");
                refresh = chosen;
            }
        }
        if (refresh < 0)
            refresh = chosen;
    }
    WithHost([&](ManagerLinkHost& h) { h.refreshLine(refresh); });
}

void ClientThread()
{
    Link& link = TheLink();
    {
        QFile file(QStringLiteral("KR_manager.txt"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("Starting\n\n");
    }
    // Counts failed connects only. The first 100 in a row end the thread; once a connection has
    // been made, the allowance is 1000 for each later run of failures.
    int attempts = 100;
    int quickLosses = 0;
    while (attempts > 0 && !link.client.woken()) {
        WithHost([](ManagerLinkHost& h) { h.keepAliveTimer(0); });
        CloseLink(link);
        const TcpLineClient::Connect result = link.client.connectTo(AppSettings.KR_ServerAddr, AppSettings.KR_ServerPort);
        if (result == TcpLineClient::Connect::Woken)
            return;
        if (result == TcpLineClient::Connect::SocketFailed) {
            WithHost([](ManagerLinkHost& h) { h.linkFailed(QStringLiteral("Unable to create socket")); });
            return;
        }
        if (result == TcpLineClient::Connect::LookupFailed) {
            AppLog(kTag, QStringLiteral("Unable toget Host By Name"));
            return;
        }
        if (result == TcpLineClient::Connect::ConnectFailed) {
            AppLog(kTag, QStringLiteral("Error connecting to server"));
            if (link.client.sleepUnlessWoken(link.retryWaitMs))
                return;
            --attempts;
            continue;
        }
        attempts = 1000;
        const auto connectedAt = std::chrono::steady_clock::now();
        // The extension goes out before the status, and both before the first read. Each send
        // takes managerLock itself, so the lock must not be held here.
        SendManagerLine("PHONE$" + OwnExtension() + "\r\n");
        SendManagerAcdStatus();
        WithHost([](ManagerLinkHost& h) { h.keepAliveTimer(std::max(1, AppSettings.KR_KeepAliveTimer)); });
        for (;;) {
            const bool readable = link.client.waitReadable();
            QByteArray line;
            if (readable && link.client.readLine(line, kMaxLine, kIdleMs) > 0) {
                HandleManagerLine(line);
                continue;
            }
            // After a wake the thread leaves without closing anything; StopManagerLink closes the
            // socket once it has joined the thread.
            if (link.client.woken())
                return;
            CloseLink(link);
            ManagerLogin::ConnectionLost();
            AppLog(kTag, readable ? QStringLiteral("Disconnect socket") : QStringLiteral("error occurred in select"));
            break;
        }
        // Only a connection that lasted ten seconds resets the count. A failed connect in between
        // leaves it as it was.
        if (std::chrono::steady_clock::now() - connectedAt >= std::chrono::milliseconds(kQuickLossMs)) {
            quickLosses = 0;
            continue;
        }
        if (++quickLosses > 1) {
            // The second quick loss waits 500 ms, the third 1000, the fourth 2000, and with the
            // default retry wait the eighth and later ones 30000. Capping the shift at 16 keeps
            // the product within an int.
            const int shift = std::min(quickLosses - 2, 16);
            if (link.client.sleepUnlessWoken(std::min<int>(link.retryWaitMs, kFirstBackOffMs << shift)))
                return;
        }
    }
}

// The link as the console below it reaches it.
class ManagerCallCentreLink final : public CallCentreLink {
public:
    bool connected() override { return IsManagerClientConnected(); }
    void sendAcdStatus() override { SendManagerAcdStatus(); }
    void sendCallReleased(int line) override { SendManagerCallReleased(line); }
    void sendKeepAlive() override { SendManagerLine("KEEPALIVE\r\n"); }
};

// Must outlive the link: its address is handed to SetCallCentreLink and is not withdrawn by
// StopManagerLink. Calls that arrive after the stop find the socket closed and send nothing.
ManagerCallCentreLink g_callCentreLink;

} // namespace

void SetManagerLinkHost(ManagerLinkHost* host)
{
    std::lock_guard<std::mutex> guard(g_hostLock);
    g_host = host;
}

// Takes effect at the next wait; one already running keeps the time it was started with.
void SetManagerRetryWaitMs(int ms) { TheLink().retryWaitMs = ms; }

void StartManagerClientThread(HWND)
{
    Link& link = TheLink();
    if (!AppSettings.KR_TCP_Manager || link.started)
        return;
    // From now on the status, released calls and keep-alives go to this link.
    SetCallCentreLink(&g_callCentreLink);
    link.started = true;
    // Has to precede the thread, because ClientThread leaves its loop as soon as woken() is true.
    link.client.rearm();
    link.thread = std::thread(ClientThread);
}

// The notification listener is not part of this build: with KR_UDP_Manager
// the console runs without a call-centre manager.
void StartManagerThread(HWND)
{
    if (AppSettings.KR_UDP_Manager && !AppSettings.KR_TCP_Manager)
        AppLog(kTag, QStringLiteral("UDP listener not available"));
}

void StopManagerLink()
{
    // Wakes first, since the thread may be waiting for data or sleeping up to the retry wait, and
    // the join would last as long. It must not be called from a host callback on the client
    // thread, which would then join itself.
    Link& link = TheLink();
    link.client.wake();
    if (link.thread.joinable())
        link.thread.join();
    CloseLink(link);
    ManagerLogin::ConnectionLost();
    link.started = false;
}

bool IsManagerClientConnected() { return AppSettings.KR_TCP_Manager && TheLink().client.isOpen(); }

void SendManagerLine(const QByteArray& line)
{
    Link& link = TheLink();
    if (!AppSettings.KR_TCP_Manager)
        return;
    // The socket is tested again under the lock because it may have closed since the caller
    // looked. A line sent without a connection is dropped, not queued for the next one.
    std::lock_guard<std::mutex> guard(link.managerLock);
    if (link.client.isOpen())
        link.client.sendAll(line); // a failed send closes the socket
}

QByteArray ManagerAcdStatus()
{
    if (operatorStatus != 0)
        return "NOTREADY";
    // Recounted on each call that gets this far; while operatorStatus is not 0 the previous count
    // remains.
    queuedCallCount = 0;
    int active = 0;
    bool reachable = false;
    bool busy = false;
    for (int i = 0; i < SIPEngine::lineCount(); ++i) {
        switch (sipLines[i].state) {
        case LINE_READY:
        case LINE_HUNGUP:
        case LINE_CLOSED:
            reachable = true;
            break;
        case LINE_QUEUE:
            reachable = true;
            // With a limit of 3 the third queued line makes the console busy; with 0 the first one
            // does. A negative limit makes any queued line busy and skips the increment, so
            // queuedCallCount stays 0.
            if (AppSettings.MaxCallsOnQueue < 0 || ++queuedCallCount >= AppSettings.MaxCallsOnQueue)
                busy = true;
            break;
        case 2: case 3: case 4: case 5: case 8: case 9: case 10: case 11: case 15: case 16: case 17:
            reachable = true;
            // A limit of 0 or less means none: active is then not even counted.
            if (AppSettings.MaxCallsActive > 0 && ++active >= AppSettings.MaxCallsActive)
                busy = true;
            break;
        default:
            break;
        }
    }
    // Busy outranks reachable, so one exceeded limit hides any number of free lines.
    return busy ? "BUSY" : reachable ? "READY" : "NOTCONNECTED";
}

void SendManagerAcdStatus()
{
    if (!IsManagerClientConnected())
        return;
    // The status is one of four fixed words and needs no quoting; the groups and the extension are
    // free text and go through Quoted.
    SendManagerLine("QUERYMYSQL$UPDATE ZiDeda.CCPhones SET ACDStatus='" + ManagerAcdStatus() + "',ACDGroups='"
                    + Quoted(AppSettings.KR_ACDGroups) + "' Where PhoneNumber='" + Quoted(OwnExtension()) + "'\r\n");
}

void SendManagerCallReleased(int line)
{
    if (line < 0 || line >= MAX_LINES || !IsManagerClientConnected())
        return;
    QByteArray callId;
    {
        // The id is copied under the lock and sent after its release, so a slow send does not hold
        // up the line table and accountTableLock is not taken inside it.
        std::lock_guard<std::mutex> guard(lineTableLock);
        callId = QByteArray::fromStdString(WideToAnsi(sipLines[line].callCenterCallId));
    }
    if (callId.isEmpty())
        return;
    SendManagerLine("CALLRELEASED$" + OwnExtension() + "$0$" + callId + "\r\n");
}

void HandleManagerLine(QByteArray line)
{
    // Makes the keyword tests independent of case, but also turns the values into capitals: names
    // and call ids reach the line record that way. The tests below are not exclusive, so one line
    // can carry several messages.
    line = line.toUpper();
    // An answer no login waits for is not logged: a manager repeating it
    // cannot fill the log.
    if (line.contains("LOGIN$OK") && ManagerLogin::Answered(true))
        AppLog(kTag, QStringLiteral("Login OK"));
    if (line.contains("LOGIN$KO") && ManagerLogin::Answered(false))
        AppLog(kTag, QStringLiteral("Login Fail"));
    if (line.contains("UPDATEQUEUE")) {
        // A "|" counts as one call and each "?" as one more: a line with one "|" and two "?" gives
        // 3, a line with neither gives 0.
        remoteQueueCount = (line.contains('|') ? 1 : 0) + int(line.count('?'));
        ShowQueueText();
    }
    if (const int at = line.indexOf("UPDATEAGENT$"); at >= 0) {
        // 12 is the length of "UPDATEAGENT$". In UPDATEAGENT$5$X the number lies between 12 and
        // 13, so the count is 5 and the line is cut to UPDATEAGENT$5; what followed is not
        // searched for a new call. Without the closing "$" the count becomes -1 and the display
        // omits the agents.
        const int start = at + 12;
        const int end = line.indexOf('$', start);
        if (end < 0) {
            remoteAgentCount = -1;
        } else {
            remoteAgentCount = std::atoi(line.mid(start, end - start).constData());
            line.truncate(end);
        }
        ShowQueueText();
    }
    if (line.contains("INBOUNDNEWCALL"))
        AttachInboundCall(line);
}
