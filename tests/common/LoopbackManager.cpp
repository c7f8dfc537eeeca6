#include "common/LoopbackManager.h"

#include <QHostAddress>

LoopbackManager::LoopbackManager()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_connections;
            m_socket = socket;
            m_pending.clear();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (socket != m_socket)
                    return;
                m_pending += socket->readAll();
                for (int end; (end = m_pending.indexOf("\r\n")) >= 0;) {
                    m_lines << m_pending.left(end);
                    m_pending.remove(0, end + 2);
                }
            });
        }
    });
}

LoopbackManager::~LoopbackManager() { close(); }

void LoopbackManager::send(const QByteArray& line)
{
    if (m_socket) {
        m_socket->write(line + "\r\n");
        m_socket->flush();
    }
}

void LoopbackManager::close()
{
    m_server.close();
    if (m_socket)
        m_socket->abort();
    m_socket = nullptr;
}
