// The CSTA client: accounts whose presence method is CSTA (5, or 6 with a
// login) watch their busy-lamp extensions through the switch's CSTA service
// instead of SIP presence. One TCP connection per such account, associated
// once; one reader thread reads the switch's frames on every connection,
// answers its SystemStatus requests and turns event reports, snapshots and
// status answers into lamp states. The connection state lives in the account
// records (socket, cseq, timerArmed) and the monitoring step of each lamp in
// its presence block, all guarded by presenceLock; each frame is built,
// logged to "cstalog.txt" and sent under that lock.
#pragma once

#include "foundation/SIPAccount.h"
#include "platform/TcpFrameSocket.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <thread>

class CSTApresenceAgent {
public:
    CSTApresenceAgent() = default;
    ~CSTApresenceAgent();
    CSTApresenceAgent(const CSTApresenceAgent&) = delete;
    CSTApresenceAgent& operator=(const CSTApresenceAgent&) = delete;

    // Connects and associates every CSTA account and starts the reader;
    // true when the client ran (also when no account could connect).
    bool Init();
    // True once Init connected at least one account (the polling tick runs).
    bool HasConnections() const { return m_connected; }
    // One polling step: starts the monitor of the next entry, then takes its
    // snapshot, one request per tick. Returns the period of the next tick in
    // milliseconds, 0 when the client does not run.
    int PollingPresence();
    // Sends the release request on every open connection, waits a second at
    // most for the switch's answers, then ends the reader and closes what is
    // still open.
    void Close();
    bool IsStarted() const { return m_started; }
    // Closes the CSTA connection of an account (the close timer's work); the
    // reader is ended first, so it never waits on a closed descriptor.
    static void CloseAccountSocket(int account);

    // What the switch sent on an account's connection (one PDU, without the
    // frame's length bytes); reader thread.
    void Dispatch(int account, const QByteArray& pdu);
    void OnEventReport(int account, const QByteArray& argument);
    void OnSnapshotData(int account, const QByteArray& data);
    void OnStatusQueryResult(int account, const QByteArray& result, int64_t invokeId);

    // The traffic log's file name (in the working directory).
    static constexpr const char* kLogFile = "cstalog.txt";

private:
    // Frame builders and senders; the caller holds presenceLock. False when
    // nothing was sent (no connection, or the send failed).
    bool SendAssociate(int account);
    bool SendRelease(int account);
    bool SendMonitorStart(int entry);
    bool SendSnapshotDevice(int entry);
    bool SendStatusQuery(int entry);
    bool AnswerSystemStatus(int account, const QByteArray& invokeIdOctets);
    bool SendPdu(int account, const QByteArray& pdu, int maskAt = -1, int maskLength = 0);
    // Appends to the traffic log; presenceLock held.
    static void WriteLog(const QByteArray& text);
    // The next invoke id of an account; presenceLock held.
    static int64_t NextInvokeId(int account);

    void ReaderThread();
    void StopReader();
    // Closes an account's connection; presenceLock held.
    void CloseLocked(int account);

    TcpFrameSocket m_io;
    std::thread m_reader;
    std::condition_variable m_closed; // a connection was closed (presenceLock)
    bool m_started = false;
    bool m_connected = false;
    // Accounts whose connection was shut down after a failed send
    // (presenceLock): their end is not the switch's doing.
    std::array<bool, MAX_ACCOUNTS> m_sendFailed{};
};

extern CSTApresenceAgent cstaPresenceAgent;

// The CSTA polling period in milliseconds, and the pause between the set-up
// requests of the entries.
constexpr int CSTA_POLLING_PERIOD_MS = 1000;
constexpr int CSTA_SETUP_PERIOD_MS = 100;
