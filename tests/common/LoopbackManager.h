// A call-centre manager on loopback for tests: accepts the console's TCP
// link, records every line it receives (without CR LF) and sends lines back.
// It runs on the test's thread: pump the event loop (PumpUntil) to let it act.
// A flood runs on a thread of its own, so that it goes on while the test's
// thread is busy or waits for a process.
#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <memory>
#include <thread>

class LoopbackManager {
public:
    LoopbackManager();
    ~LoopbackManager();
    quint16 port() const { return m_server.serverPort(); }
    // Lines received so far, in order, over every connection.
    const QList<QByteArray>& lines() const { return m_lines; }
    int connections() const { return m_connections; }
    // Sends one line (CR LF added) on the latest connection.
    void send(const QByteArray& line);
    // Resets the latest connection at once (unread data is thrown away, so
    // the console's next send fails); later connects are still accepted.
    void dropConnection();
    // While on, every connection is reset as soon as it is accepted.
    void setDropEachConnection(bool on) { m_dropEach = on; }
    // Sends the lines (each CR LF added) over and over on the latest
    // connection, as fast as the console takes them, until stopFlood().
    void startFlood(const QList<QByteArray>& lines);
    // Stops the flood; returns the number of lines it sent.
    qint64 stopFlood();
    // Lines the flood has sent so far.
    qint64 floodedLines() const { return m_floodLines; }
    // Closes the server: later connects are refused.
    void close();

private:
    QTcpServer m_server;
    QTcpSocket* m_socket = nullptr;
    QByteArray m_pending;
    QList<QByteArray> m_lines;
    int m_connections = 0;
    bool m_dropEach = false;
    std::thread m_flood;
    std::atomic<bool> m_flooding{false};
    std::atomic<qint64> m_floodLines{0};
};
