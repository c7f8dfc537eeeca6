// A call-centre manager on loopback for tests: accepts the console's TCP
// link, records every line it receives (without CR LF) and sends lines back.
// It runs on the test's thread: pump the event loop (PumpUntil) to let it act.
#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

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
    // Closes the server: later connects are refused.
    void close();

private:
    QTcpServer m_server;
    QTcpSocket* m_socket = nullptr;
    QByteArray m_pending;
    QList<QByteArray> m_lines;
    int m_connections = 0;
};
