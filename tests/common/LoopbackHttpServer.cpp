#include "common/LoopbackHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>

LoopbackHttpServer::LoopbackHttpServer(Mode mode, QByteArray body) : m_mode(mode), m_body(std::move(body))
{
    start();
    m_port = m_portReady.get_future().get();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The flag has to be set before waiting, or run() would never leave its loop.
    m_stop = true;
    wait();
}

std::vector<QByteArray> LoopbackHttpServer::requests() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_received;
}

QString LoopbackHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void LoopbackHttpServer::run()
{
    // Created inside run() so that the server and its sockets belong to the thread that uses them.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    m_portReady.set_value(server.serverPort());
    while (!m_stop) {
        if (!server.waitForNewConnection(50))
            continue;
        QTcpSocket* socket = server.nextPendingConnection();
        QByteArray request;
        // Reading stops at the blank line after the headers or after 2 seconds of silence, so a
        // request body is recorded only as far as it came along with them.
        while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(2000))
            request += socket->readAll();
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_received.push_back(request);
        }
        answer(*socket, request);
        delete socket;
    }
}

void LoopbackHttpServer::answer(QTcpSocket& socket, const QByteArray& request)
{
    const auto connected = [&] { return !m_stop && socket.state() == QAbstractSocket::ConnectedState; };
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size())
                          + "\r\nConnection: close\r\n\r\n" + m_body;
    // Starts after the status line and challenge header, which the two authentication modes put in
    // front.
    const QByteArray denied = "Content-Length: 6\r\nConnection: close\r\n\r\ndenied";
    QByteArray reply;
    switch (m_mode) {
    case Mode::Ok: reply = ok; break;
    case Mode::NotFound: reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found"; break;
    // Promises 5000 bytes but closes after m_body, so a shorter body looks like a broken transfer.
    case Mode::Partial: reply = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + m_body; break;
    case Mode::Silent:
        while (connected())
            socket.waitForReadyRead(50);
        return;
    case Mode::Drip:
        socket.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        for (int i = 0; connected(); ++i) {
            // Sends one byte per round and starts over at the end: "abc" gives a, b, c, a. The max
            // avoids a division by zero for an empty body.
            socket.write(m_body.mid(i % std::max<qsizetype>(m_body.size(), 1), 1));
            socket.waitForBytesWritten(100);
            socket.waitForReadyRead(100);
        }
        return;
    case Mode::Huge: {
        socket.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        const QByteArray block(64 * 1024, 'a');
        // 5 MiB in blocks of 64 KiB makes 80 rounds, fewer if the client leaves. The reply stays
        // empty, so the shared ending below only closes the connection.
        for (int sent = 0; sent < 5 * 1024 * 1024 && connected(); sent += block.size()) {
            socket.write(block);
            socket.waitForBytesWritten(2000);
        }
        break;
    }
    case Mode::BasicAuth:
        reply = request.contains(expectedBasicAuth)
                    ? ok
                    : "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"qv\"\r\n" + denied;
        break;
    case Mode::DigestAuth:
        // The presence of a Digest header is enough; its response value is not computed.
        reply = request.contains("Authorization: Digest ")
                    ? ok
                    : "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"qv\", nonce=\"4f1c\", qop=\"auth\"\r\n"
                          + denied;
        break;
    }
    socket.write(reply);
    // The thread runs no event loop, so these waits are what push the data out and finish the
    // close.
    socket.waitForBytesWritten(2000);
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(2000);
}
