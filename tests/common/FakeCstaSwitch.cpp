/*
 * Plays the switch's side of the connections on a free loopback port. Each accepted socket gets a
 * Link, whose buffer take() cuts into PDUs, records and, for two request types, answers through
 * send(). Links stay in m_links until the destructor, even after a disconnect, so a connection
 * number remains valid for reading PDUs.
 */
#include "common/FakeCstaSwitch.h"

#include <QHostAddress>

FakeCstaSwitch::FakeCstaSwitch()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            Link* link = new Link;
            link->socket = socket;
            m_links << link;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, link] { take(*link); });
        }
    });
}

FakeCstaSwitch::~FakeCstaSwitch()
{
    m_server.close();
    for (Link* link : m_links) {
        // The sockets are children of m_server. Deleting them here takes them off it before its
        // own destructor runs, and ends the readyRead handlers that hold the link.
        if (link->socket) {
            link->socket->abort();
            delete link->socket;
        }
        delete link;
    }
}

QByteArray FakeCstaSwitch::associateResponse() { return QByteArray::fromHex("610EA10706052B0C00815AA203020100"); }
QByteArray FakeCstaSwitch::releaseResponse() { return QByteArray::fromHex("6303800100"); }

void FakeCstaSwitch::take(Link& link)
{
    link.pending += link.socket->readAll();
    while (link.pending.size() >= 2) {
        // Big-endian length, not counting itself: 00 05 announces five bytes, so the PDU is taken
        // once seven are pending. A partial frame waits for the next readyRead, and one read may
        // hold several frames.
        const int length = (uint8_t(link.pending[0]) << 8) | uint8_t(link.pending[1]);
        if (link.pending.size() < 2 + length)
            break;
        const QByteArray pdu = link.pending.mid(2, length);
        link.pending.remove(0, 2 + length);
        link.pdus << pdu;
        // The PDU is already recorded here, so pdus() shows requests that get no answer.
        if (!m_answering || pdu.isEmpty())
            continue;
        if (uint8_t(pdu[0]) == 0x60)
            send(associateResponse(), int(m_links.indexOf(&link)));
        else if (uint8_t(pdu[0]) == 0x62)
            send(releaseResponse(), int(m_links.indexOf(&link)));
    }
}

QList<QByteArray> FakeCstaSwitch::pdus(int connection) const
{
    return connection >= 0 && connection < m_links.size() ? m_links[connection]->pdus : QList<QByteArray>{};
}

QList<QByteArray> FakeCstaSwitch::pdusStartingWith(const QByteArray& prefix, int connection) const
{
    QList<QByteArray> out;
    for (const QByteArray& p : pdus(connection))
        if (p.startsWith(prefix))
            out << p;
    return out;
}

void FakeCstaSwitch::send(const QByteArray& pdu, int connection)
{
    QByteArray frame;
    frame.append(char((pdu.size() >> 8) & 0xFF));
    frame.append(char(pdu.size() & 0xFF));
    sendRaw(frame + pdu, connection);
}

void FakeCstaSwitch::sendRaw(const QByteArray& bytes, int connection)
{
    if (connection < 0 || connection >= m_links.size() || !m_links[connection]->socket)
        return;
    m_links[connection]->socket->write(bytes);
    m_links[connection]->socket->flush();
}

void FakeCstaSwitch::closeConnection(int connection)
{
    if (connection >= 0 && connection < m_links.size() && m_links[connection]->socket)
        m_links[connection]->socket->disconnectFromHost();
}
