// The call-centre manager's notification listener: a thread that receives
// UDP datagrams on the KR_UDP_Port setting (610 unless set) and puts the
// caller data of each "ZORVENT>" datagram sent from the manager's host
// (KR_ServerAddr) on the line it describes and on that call's Recent row.
// Datagrams from other hosts, empty ones and ones without the prefix are
// ignored; the listener runs until the program ends it.
#pragma once

#include "platform/UdpDatagramSocket.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <thread>

class ManagerListener {
public:
    ManagerListener() = default;
    ~ManagerListener() { stop(); }
    ManagerListener(const ManagerListener&) = delete;
    ManagerListener& operator=(const ManagerListener&) = delete;

    // Binds the port and starts the thread; false (and logged) when the
    // port cannot be bound or the manager's host cannot be resolved.
    bool start(int port, const QByteArray& managerHost, const QString& runtimeDb);
    // Ends the thread; harmless when it never started.
    void stop();
    bool running() const { return m_thread.joinable(); }
    // The bound port (useful when 0 asked the system to pick one).
    int port() const { return m_socket.port(); }

    // Largest datagram read.
    static constexpr int kDatagramMax = 65534;
    // Most characters of a datagram that reach the log, and most ignored
    // datagrams logged in a run.
    static constexpr int kLoggedMax = 200;
    static constexpr int kIgnoredLogMax = 20;

    // Handles one datagram from sender (network order); what the thread does
    // with each one.
    void handle(const QByteArray& datagram, uint32_t sender);

private:
    void ManagerThread();
    void logIgnored(const QString& why);

    UdpDatagramSocket m_socket;
    std::thread m_thread;
    uint32_t m_manager = 0;
    QString m_runtimeDb;
    int m_ignoredLogged = 0;
};
