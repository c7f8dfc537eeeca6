/*
 * Plays the far end of the console's TCP link. Incoming bytes pass from the newest socket through
 * m_pending, which holds an unfinished line, into m_lines; send() writes to that same socket. A
 * later connection takes over m_socket, and data from the earlier one is then ignored. The flood
 * thread works on its own descriptor, a copied chunk and two atomics, while the other members stay
 * with the test's thread.
 */
#include "common/LoopbackManager.h"

#include <QHostAddress>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Closes a connection with a reset rather than an orderly end.
void Reset(QTcpSocket* socket)
{
    const int fd = int(socket->socketDescriptor());
    if (fd >= 0) {
        // Linger with a time of zero turns the close into a reset, so it must be set before
        // abort() gives up the descriptor.
        const linger now{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    socket->abort();
}

} // namespace

LoopbackManager::LoopbackManager()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_connections;
            if (m_dropEach) {
                Reset(socket);
                socket->deleteLater();
                continue;
            }
            m_socket = socket;
            // Half a line left by the previous connection must not join the first line of this
            // one.
            m_pending.clear();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (socket != m_socket)
                    return;
                m_pending += socket->readAll();
                // Takes whole lines only: "AB\r\nCD" records "AB" and keeps "CD" until its CR LF
                // arrives, perhaps in a later read.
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

void LoopbackManager::dropConnection()
{
    if (m_socket)
        Reset(m_socket);
    m_socket = nullptr;
}

void LoopbackManager::startFlood(const QList<QByteArray>& lines)
{
    // An earlier flood is joined first, because assigning to a std::thread that is still joinable
    // ends the program.
    stopFlood();
    if (!m_socket)
        return;
    QByteArray chunk;
    qint64 perChunk = 0;
    // Repeats the whole list until the chunk holds 64 KB, so the list must not be empty. Two lines
    // of 30 bytes make 64 bytes a pass, hence 1024 passes and perChunk 2048.
    while (chunk.size() < 64 * 1024)
        for (const QByteArray& line : lines) {
            chunk += line + "\r\n";
            ++perChunk;
        }
    // The flood writes on a descriptor of its own: the socket object stays
    // with the test's thread.
    const int fd = ::dup(int(m_socket->socketDescriptor()));
    if (fd < 0)
        return;
    m_floodLines = 0;
    m_flooding = true;
    m_flood = std::thread([this, fd, chunk, perChunk] {
        // Each chunk goes out whole, so that the flood ends on a line end;
        // a console that takes nothing for two seconds ends it too.
        bool open = true;
        while (m_flooding && open) {
            qsizetype sent = 0;
            int idle = 0;
            while (sent < chunk.size() && open) {
                const ssize_t n = ::send(fd, chunk.constData() + sent, size_t(chunk.size() - sent),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    sent += n;
                    idle = 0;
                } else if (n < 0 && (errno == EAGAIN || errno == EINTR) && idle < 40) {
                    pollfd p{fd, POLLOUT, 0};
                    if (::poll(&p, 1, 50) == 0)
                        ++idle;
                } else {
                    open = false;
                }
            }
            // A chunk cut short by an error or an idle peer is left out of the count.
            if (open)
                m_floodLines += perChunk;
        }
        ::close(fd);
    });
}

// The flag is read between chunks, so the join can wait until the current chunk is out or given
// up.
qint64 LoopbackManager::stopFlood()
{
    m_flooding = false;
    if (m_flood.joinable())
        m_flood.join();
    return m_floodLines;
}

void LoopbackManager::close()
{
    stopFlood();
    m_server.close();
    if (m_socket)
        m_socket->abort();
    m_socket = nullptr;
}
