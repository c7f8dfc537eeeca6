/*
 * Keeps the lamp entries current over one TCP connection per CSTA account. Init connects, sends
 * the associate request and starts the reader thread; repeated PollingPresence calls then send
 * each entry's monitor start and snapshot request, and the reader passes incoming frames to
 * Dispatch, whose handlers set PresenceState and redraw the button. presenceLock covers the entry
 * table, the sockets, m_sendFailed and the log file. It is not recursive: the Send functions and
 * CloseLocked expect it to be held, while StopReader must be called without it.
 */
#include "presence/CSTApresenceAgent.h"

#include "foundation/BlfTypes.h"
#include "blf/cBLFContainer.h"
#include "foundation/AppLog.h"
#include "foundation/TextHelpers.h"
#include "platform/SocketHandle.h"
#include "presence/CstaCodec.h"
#include "foundation/SIPAccount.h"
#include "sipengine/SIPEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

CSTApresenceAgent cstaPresenceAgent;

namespace {

// Most connections the reader watches.
constexpr int kMaxWatched = 64;
// How long the reader waits for the rest of a frame once it started.
constexpr int kFrameIdleMs = 1000;
// How long the shutdown waits for the switches' release responses.
constexpr int kReleaseWaitMs = 1000;

bool isCstaAccount(int account)
{
    // The index test comes first, so the -1 that monitorAccountOf may return gives false instead
    // of reading outside the array.
    return isAccountIndex(account) && (sipAccounts[account].Accept == 5 || sipAccounts[account].Accept == 6);
}

// The account an entry is monitored through (-1 stands for the selected
// account); -1 when that is no account.
int monitorAccountOf(const blf_t& entry)
{
    const int account = entry.MonitorAccountId == -1 ? selectedAccount : entry.MonitorAccountId;
    return isAccountIndex(account) ? account : -1;
}

QByteArray ansi(const QString& text) { return QByteArray::fromStdString(WideToAnsi(text)); }

// The runtime entry whose extension is the device identifier; -1 when none.
int entryOfDevice(const QByteArray& device)
{
    const QString ext = AnsiToWide(device.toStdString());
    // The first entry wins when several have the same extension. The caller holds presenceLock.
    for (int i = 0; i < blfRuntimeCount && i < BlfTableSize; ++i)
        if (BlfRuntimeTable[i].Ext == ext)
            return i;
    return -1;
}

// "%02X " for every byte, those in [maskAt, maskAt + maskLength) shown as "**".
QByteArray hexBytes(const QByteArray& bytes, int maskAt = -1, int maskLength = 0)
{
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (int i = 0; i < bytes.size(); ++i) {
        // With the default arguments the range is empty, so nothing is masked.
        if (i >= maskAt && i < maskAt + maskLength) {
            out += "** ";
            continue;
        }
        char b[4];
        std::snprintf(b, sizeof b, "%02X ", unsigned(uint8_t(bytes[i])));
        out += b;
    }
    return out;
}

} // namespace

// Destroying a std::thread that is still joinable ends the program, so the reader is joined here
// even when Close was not called.
CSTApresenceAgent::~CSTApresenceAgent() { StopReader(); }

void CSTApresenceAgent::WriteLog(const QByteArray& text)
{
    // Opened and closed for each text, so it is flushed to the file before the call returns; when
    // the file cannot be opened the text is dropped.
    if (FILE* f = std::fopen(kLogFile, "ab")) {
        std::fwrite(text.constData(), 1, size_t(text.size()), f);
        std::fclose(f);
    }
}

int64_t CSTApresenceAgent::NextInvokeId(int account)
{
    int& cseq = sipAccounts[account].cseq;
    // Ids run from 1 to INT32_MAX - 1. After the last one cseq holds INT32_MAX, and the next call
    // starts again at 1 before the increment could overflow. An id therefore fits the int in
    // CstaInvokeId and never equals -1, the mark for no pending query.
    if (cseq < 1 || cseq == INT32_MAX)
        cseq = 1;
    return cseq++;
}

bool CSTApresenceAgent::SendPdu(int account, const QByteArray& pdu, int maskAt, int maskLength)
{
    SIPAccount& acc = sipAccounts[account];
    const QByteArray frame = TcpFrameSocket::frame(pdu);
    if (acc.socket < 0) {
        WriteLog("Socket already closed\n\n");
        return false;
    }
    // maskAt counts from the start of the PDU, but the frame has two bytes in front of it: a mask
    // at 30 covers frame bytes from 32. Only the log text is masked, not what is sent.
    WriteLog("OUT:" + QByteArray::number(frame.size()) + ": " +
             hexBytes(frame, maskAt < 0 ? -1 : maskAt + 2, maskLength) + "\n\n");
    if (TcpFrameSocket::sendAll(acc.socket, frame))
        return true;
    // The connection is shut down; the reader sees its end and closes it.
    m_sendFailed[account] = true;
    WriteLog("Send failed\n\n");
    return false;
}

bool CSTApresenceAgent::SendAssociate(int account)
{
    const SIPAccount& acc = sipAccounts[account];
    const bool authenticate = acc.Accept == 6;
    int at = -1, length = 0;
    // associate reports through at and length which bytes SendPdu must hide in the log; without
    // authentication the position is replaced by -1.
    const QByteArray pdu = CstaCodec::associate(authenticate, ansi(acc.Login), ansi(acc.Password), &at, &length);
    return SendPdu(account, pdu, authenticate ? at : -1, length);
}

bool CSTApresenceAgent::SendRelease(int account) { return SendPdu(account, CstaCodec::release()); }

bool CSTApresenceAgent::SendMonitorStart(int entry)
{
    // Resolved again for each request, so an entry with MonitorAccountId -1 follows the account
    // selected at that moment.
    const int account = monitorAccountOf(BlfRuntimeTable[entry]);
    if (account < 0)
        return false;
    return SendPdu(account, CstaCodec::monitorStart(NextInvokeId(account), ansi(BlfRuntimeTable[entry].Ext)));
}

bool CSTApresenceAgent::SendSnapshotDevice(int entry)
{
    const int account = monitorAccountOf(BlfRuntimeTable[entry]);
    if (account < 0)
        return false;
    return SendPdu(account, CstaCodec::snapshotDevice(NextInvokeId(account), ansi(BlfRuntimeTable[entry].Ext)));
}

bool CSTApresenceAgent::SendStatusQuery(int entry)
{
    blf_t& e = BlfRuntimeTable[entry];
    const int account = monitorAccountOf(e);
    if (account < 0)
        return false;
    const int64_t id = NextInvokeId(account);
    // Remembered so that OnStatusQueryResult can find the entry again. A newer query overwrites
    // it, and a late answer to the older one then matches nothing.
    e.CstaInvokeId = int(id);
    return SendPdu(account, CstaCodec::statusQuery(id, ansi(e.Ext)));
}

bool CSTApresenceAgent::AnswerSystemStatus(int account, const QByteArray& invokeIdOctets)
{
    // The request's own id octets go back unchanged; NextInvokeId is only for requests started
    // here.
    return SendPdu(account, CstaCodec::systemStatusResult(invokeIdOctets));
}

bool CSTApresenceAgent::Init()
{
    if (m_started)
        return true;
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        // Mode "wb" empties the log at each start; WriteLog appends from then on.
        if (FILE* f = std::fopen(kLogFile, "wb")) {
            std::fputs("Starting\n\n", f);
            std::fclose(f);
        }
    }
    int connected = 0;
    for (int a = 0; a < accountCount && a < MAX_ACCOUNTS; ++a) {
        if (!isCstaAccount(a))
            continue;
        QByteArray host;
        int port = 0;
        {
            std::lock_guard<std::mutex> guard(presenceLock);
            CloseLocked(a);
            for (int i = 0; i < blfRuntimeCount && i < BlfTableSize; ++i) {
                blf_t& e = BlfRuntimeTable[i];
                if (monitorAccountOf(e) == a) {
                    // State 0 makes PollingPresence set the entry up from the beginning on the new
                    // connection.
                    e.SubscriptionState = 0;
                    e.CstaInvokeId = -1;
                }
            }
            // Host and port are copied under the lock so that connectTo, which may take long, can
            // run without it.
            host = ansi(sipAccounts[a].RegServer);
            port = sipAccounts[a].MonitorSipPort;
        }
        int fd = -1;
        switch (TcpFrameSocket::connectTo(host, port, fd)) {
        case TcpFrameSocket::Connect::Connected:
            break;
        case TcpFrameSocket::Connect::LookupFailed:
            AppLog(QStringLiteral("CSTA"), QStringLiteral("Unable toget Host By Name"));
            continue;
        case TcpFrameSocket::Connect::SocketFailed:
            AppLog(QStringLiteral("CSTA"), QStringLiteral("Unable to create a socket"));
            continue;
        case TcpFrameSocket::Connect::ConnectFailed:
            AppLog(QStringLiteral("CSTA"), QStringLiteral("Error connecting to server"));
            continue;
        }
        // Held to the end of this round, so nobody holding the lock sees the new socket before the
        // associate request has been sent on it.
        std::lock_guard<std::mutex> guard(presenceLock);
        SIPAccount& acc = sipAccounts[a];
        acc.socket = fd;
        acc.timerArmed = false;
        acc.sendPending = false;
        acc.cseq = 0;
        SendAssociate(a);
        // The associate request takes no id from NextInvokeId, so the first monitor start on this
        // connection gets id 1.
        acc.cseq = 1;
        ++connected;
    }
    // Set even when no account could be connected; m_connected then keeps PollingPresence from
    // doing anything, and another attempt needs Close first.
    m_started = true;
    m_connected = connected > 0;
    if (m_connected) {
        m_io.rearm();
        m_reader = std::thread([this] { ReaderThread(); });
    }
    return true;
}

int CSTApresenceAgent::PollingPresence()
{
    if (!m_started || !m_connected)
        return 0;
    std::lock_guard<std::mutex> guard(presenceLock);
    // At most one request goes out per call, for the first entry whose setup is unfinished. With
    // two entries, calls one and two send the monitor start and snapshot of the first, calls three
    // and four those of the second, and the fifth returns the normal polling period.
    for (int i = 0; i < blfRuntimeCount && i < BlfTableSize; ++i) {
        blf_t& e = BlfRuntimeTable[i];
        const int account = monitorAccountOf(e);
        if (!isCstaAccount(account))
            continue;
        if (e.SubscriptionState == 0) {
            SendMonitorStart(i);
            // Advanced whatever the send returned, so an entry on a dead connection does not hold
            // up those after it.
            e.SubscriptionState = 1;
            return CSTA_SETUP_PERIOD_MS;
        }
        if (e.SubscriptionState == 1) {
            SendSnapshotDevice(i);
            e.SubscriptionState = 2;
            return CSTA_SETUP_PERIOD_MS;
        }
    }
    return CSTA_POLLING_PERIOD_MS;
}

void CSTApresenceAgent::Close()
{
    if (!m_started)
        return;
    {
        std::unique_lock<std::mutex> lock(presenceLock);
        for (int a = 0; a < accountCount && a < MAX_ACCOUNTS; ++a) {
            if (isCstaAccount(a) && sipAccounts[a].socket >= 0) {
                SendRelease(a);
                sipAccounts[a].timerArmed = true;
            }
        }
        const auto open = [] {
            for (int a = 0; a < accountCount && a < MAX_ACCOUNTS; ++a)
                if (isCstaAccount(a) && sipAccounts[a].socket >= 0)
                    return true;
            return false;
        };
        // Only the reader takes in the release responses, so without one there is nothing to wait
        // for. wait_for gives up the lock while it sleeps, which lets the reader call CloseLocked;
        // the wait ends when the last socket is closed or after kReleaseWaitMs.
        if (m_reader.joinable())
            m_closed.wait_for(lock, std::chrono::milliseconds(kReleaseWaitMs), [&] { return !open(); });
    }
    // Called after the lock is released: the reader may be waiting for presenceLock, and joining
    // it while holding the lock would never end.
    StopReader();
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        // Closes the connections whose release response did not come in time.
        for (int a = 0; a < accountCount && a < MAX_ACCOUNTS; ++a)
            if (isCstaAccount(a))
                CloseLocked(a);
    }
    m_started = false;
    m_connected = false;
}

void CSTApresenceAgent::CloseAccountSocket(int account)
{
    if (account < 0 || account >= MAX_ACCOUNTS)
        return;
    // The reader uses descriptors outside the lock. Joining it first keeps it from reading a
    // closed number that the system may already have given to another connection.
    cstaPresenceAgent.StopReader();
    std::lock_guard<std::mutex> guard(presenceLock);
    cstaPresenceAgent.CloseLocked(account);
}

void CSTApresenceAgent::CloseLocked(int account)
{
    CloseSocketHandle(sipAccounts[account].socket);
    // Cleared so that a later connection of this account does not inherit the failure.
    m_sendFailed[account] = false;
    m_closed.notify_all();
}

void CSTApresenceAgent::StopReader()
{
    if (!m_reader.joinable())
        return;
    // The order matters: wake makes a waiting reader return, join waits until it has, and only
    // then is m_io made ready for the next reader.
    m_io.wake();
    m_reader.join();
    m_io.rearm();
}

void CSTApresenceAgent::ReaderThread()
{
    std::vector<int> fds, accounts, ready;
    for (;;) {
        // Rebuilt every round, so a connection closed meanwhile drops out. The two lists run in
        // parallel: accounts[i] is the account of fds[i].
        fds.clear();
        accounts.clear();
        {
            std::lock_guard<std::mutex> guard(presenceLock);
            for (int a = 0; a < accountCount && a < MAX_ACCOUNTS && int(fds.size()) < kMaxWatched; ++a) {
                if (isCstaAccount(a) && sipAccounts[a].socket >= 0) {
                    fds.push_back(sipAccounts[a].socket);
                    accounts.push_back(a);
                }
            }
        }
        // Every connection ended: nothing is left to read.
        if (fds.empty() || !m_io.waitReadable(fds, ready))
            return;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (std::find(ready.begin(), ready.end(), fds[i]) == ready.end())
                continue;
            const int account = accounts[i];
            QByteArray frame;
            // Read without the lock, so that other threads can send while a frame is still
            // arriving.
            switch (m_io.readFrame(fds[i], frame, kFrameIdleMs)) {
            case TcpFrameSocket::Read::Woken:
                return;
            case TcpFrameSocket::Read::Idle:
                // This continues the for loop, not the switch: the connection stays open and the
                // next ready one gets its turn.
                continue;
            case TcpFrameSocket::Read::Closed: {
                bool afterFailedSend = false;
                {
                    std::lock_guard<std::mutex> guard(presenceLock);
                    // Read before CloseLocked, which clears the flag.
                    afterFailedSend = m_sendFailed[account];
                    // The account may have got another socket while the lock was free; only the
                    // one that ended is closed.
                    if (sipAccounts[account].socket == fds[i])
                        CloseLocked(account);
                    WriteLog("Connection closed\n\n");
                }
                AppLog(QStringLiteral("CSTA"),
                       afterFailedSend
                           ? QStringLiteral("Connection of account %1 closed after a failed send").arg(account + 1)
                           : QStringLiteral("Connection of account %1 closed by the switch").arg(account + 1));
                continue;
            }
            case TcpFrameSocket::Read::Frame:
                break;
            }
            {
                std::lock_guard<std::mutex> guard(presenceLock);
                WriteLog("IN:" + QByteArray::number(frame.size()) + ": " + hexBytes(frame) + "\n\n");
            }
            // The first two bytes are the frame's prefix, so a frame of two bytes or fewer carries
            // no PDU. Dispatch is called without the lock because its handlers take it themselves.
            if (frame.size() > 2)
                Dispatch(account, frame.mid(2));
        }
    }
}

void CSTApresenceAgent::Dispatch(int account, const QByteArray& pdu)
{
    const CstaCodec::Pdu p = CstaCodec::parse(pdu);
    switch (p.kind) {
    case CstaCodec::Kind::ReleaseResponse: {
        std::lock_guard<std::mutex> guard(presenceLock);
        // This also notifies Close, which may be waiting for the last socket to go.
        CloseLocked(account);
        return;
    }
    case CstaCodec::Kind::Invoke:
        if (p.operation == CstaCodec::kEventReport) {
            OnEventReport(account, p.data);
        } else if (p.operation == CstaCodec::kSnapshotDeviceData) {
            OnSnapshotData(account, p.data);
        } else if (p.operation == CstaCodec::kSystemStatus) {
            // Needed here because AnswerSystemStatus sends without locking.
            std::lock_guard<std::mutex> guard(presenceLock);
            AnswerSystemStatus(account, p.invokeIdOctets);
        }
        return;
    case CstaCodec::Kind::Result:
        // Snapshot data can come in the result itself or in a separate invoke; both end in
        // OnSnapshotData.
        if (p.operation == CstaCodec::kSnapshotDevice)
            OnSnapshotData(account, p.data);
        else if (p.operation == CstaCodec::kStatusQuery)
            OnStatusQueryResult(account, p.data, p.invokeId);
        return;
    default:
        return;
    }
}

void CSTApresenceAgent::OnEventReport(int /*account*/, const QByteArray& argument)
{
    QByteArray device;
    const int state = CstaCodec::eventLampState(argument, device);
    // A negative state leaves the lamp as it was.
    if (state < 0)
        return;
    int entry = -1;
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        entry = entryOfDevice(device);
        if (entry < 0)
            return;
        BlfRuntimeTable[entry].PresenceState = state;
        // A device that has just become idle is asked whether it is still
        // busy on another call.
        if (state == BLF_READY)
            SendStatusQuery(entry);
    }
    // Done after the lock is released, so drawing does not hold up the other users of the table.
    RedrawBlfButton(entry);
}

void CSTApresenceAgent::OnSnapshotData(int /*account*/, const QByteArray& data)
{
    QByteArray device;
    const int state = CstaCodec::snapshotLampState(data, device);
    if (state < 0)
        return;
    int entry = -1;
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        entry = entryOfDevice(device);
        if (entry < 0)
            return;
        // Taken as it stands: unlike in OnEventReport, an idle state here starts no status query.
        BlfRuntimeTable[entry].PresenceState = state;
    }
    RedrawBlfButton(entry);
}

void CSTApresenceAgent::OnStatusQueryResult(int account, const QByteArray& result, int64_t invokeId)
{
    bool busy = false;
    // A negative id must be refused before the search: -1 would match entries that have no query
    // pending.
    if (invokeId < 0 || !CstaCodec::statusQueryAnswer(result, busy))
        return;
    int entry = -1;
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        // Ids are counted per account, so two accounts can both have a query 5 open; the account
        // has to match too.
        for (int i = 0; i < blfRuntimeCount && i < BlfTableSize && entry < 0; ++i)
            if (BlfRuntimeTable[i].CstaInvokeId == invokeId && monitorAccountOf(BlfRuntimeTable[i]) == account)
                entry = i;
        if (entry < 0)
            return;
        // Forgetting the id makes a repeated answer find no entry.
        BlfRuntimeTable[entry].CstaInvokeId = -1;
        BlfRuntimeTable[entry].PresenceState = busy ? BLF_CONNECT : BLF_READY;
    }
    RedrawBlfButton(entry);
}
