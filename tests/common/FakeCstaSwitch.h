// A CSTA switch on loopback for tests: accepts the console's TCP connections,
// splits what each sends into PDUs by the two-byte length framing, answers an
// association request with an association response and a release request
// with a release response (unless told not to), and sends the PDUs a test
// scripts. It runs on the test's thread: pump the event loop (PumpUntil).
#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

class FakeCstaSwitch {
public:
    FakeCstaSwitch();
    ~FakeCstaSwitch();
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return int(m_links.size()); }
    // PDUs received on a connection, in order (without their length bytes).
    QList<QByteArray> pdus(int connection = 0) const;
    // PDUs received on a connection whose first octets are prefix.
    QList<QByteArray> pdusStartingWith(const QByteArray& prefix, int connection = 0) const;
    // Sends one PDU (length bytes added), or raw bytes as they are.
    void send(const QByteArray& pdu, int connection = 0);
    void sendRaw(const QByteArray& bytes, int connection = 0);
    // Ends a connection in order (the console reads its end).
    void closeConnection(int connection = 0);
    // Whether association and release requests are answered (on by default).
    void setAnswering(bool on) { m_answering = on; }

    // What the switch answers.
    static QByteArray associateResponse();
    static QByteArray releaseResponse();

private:
    struct Link {
        QTcpSocket* socket = nullptr;
        QByteArray pending;
        QList<QByteArray> pdus;
    };
    void take(Link& link);

    QTcpServer m_server;
    QList<Link*> m_links;
    bool m_answering = true;
};
