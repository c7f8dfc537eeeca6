/*
 * Keeps one TCP connection and cuts its byte stream into lines. connectTo publishes the descriptor
 * in m_fd; waitReadable and readLine then poll it through waitFor, beside the wake descriptor, and
 * bytes not yet handed out stay in m_pending between calls. Sending and reading threads meet only
 * in the atomics m_fd and m_givenUp: a failed send moves the descriptor from the first to the
 * second, and close() empties both.
 */
#include "platform/TcpLineClient.h"
#include "platform/Ipv4Connect.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>

namespace {

// How long one wait for data lasts before it looks again whether the
// connection is still the one it waits on.
constexpr int kRecheckMs = 1000;
// How long a send waits for room in the socket's buffer.
constexpr int kSendWaitMs = 5000;

} // namespace

TcpLineClient::TcpLineClient() = default;

TcpLineClient::~TcpLineClient() { close(); }

void TcpLineClient::wake() { m_wake.wake(); }

void TcpLineClient::rearm() { m_wake.rearm(); }

int TcpLineClient::waitFor(int fd, short events, int ms)
{
    // Tested before polling as well, so an earlier wake ends this wait even if the wake descriptor
    // could not be made.
    if (m_wake.woken())
        return -1;
    pollfd fds[2] = {{m_wake.fd(), POLLIN, 0}, {fd, events, 0}};
    // Without a socket (fd -1, as sleepUnlessWoken passes) only the wake descriptor is polled,
    // which makes this a sleep that can be cut short.
    const int count = fd >= 0 ? 2 : 1;
    for (;;) {
        const int r = ::poll(fds, count, ms);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || m_wake.woken() || (fds[0].revents & POLLIN))
            return -1;
        if (r == 0)
            return 0;
        // An error or hang-up on fd counts as ready too; the caller's next recv or send finds out
        // which it was.
        return 1;
    }
}

bool TcpLineClient::sleepUnlessWoken(int ms) { return waitFor(-1, 0, ms) < 0; }

TcpLineClient::Connect TcpLineClient::connectTo(const QByteArray& host, int port)
{
    close();
    // Leftover bytes of the previous connection would otherwise become the start of the new one's
    // first line.
    m_pending.clear();
    in_addr address{};
    if (!LookupIPv4(host, address))
        return Connect::LookupFailed;
    bool inProgress = false;
    const int fd = StartTcpConnect(address, port, inProgress);
    if (fd < 0)
        return errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM ? Connect::SocketFailed
                                                                                          : Connect::ConnectFailed;
    int r = 0;
    if (inProgress) {
        const int ready = waitFor(fd, POLLOUT, -1);
        if (ready < 0) {
            ::close(fd);
            return m_wake.woken() ? Connect::Woken : Connect::ConnectFailed;
        }
        // Writable only means that the attempt has ended, so its outcome is checked separately.
        r = ConnectSucceeded(fd) ? 0 : -1;
    }
    if (r != 0) {
        ::close(fd);
        return Connect::ConnectFailed;
    }
    m_fd = fd;
    return Connect::Connected;
}

bool TcpLineClient::waitReadable()
{
    // Lines that came with an earlier recv are already out of the socket, so poll would not report
    // them.
    if (!m_pending.isEmpty())
        return true;
    for (;;) {
        const int fd = m_fd;
        if (fd < 0)
            return false;
        const int ready = waitFor(fd, POLLIN, kRecheckMs);
        // A send may have given the connection up during the wait, in which case m_fd is now -1.
        if (ready < 0 || m_fd != fd)
            return false;
        if (ready > 0)
            return true;
    }
}

int TcpLineClient::readLine(QByteArray& line, int maximum, int idleMs)
{
    const auto idleLimit = std::chrono::milliseconds(idleMs);
    auto lastByte = std::chrono::steady_clock::now();
    for (;;) {
        const int end = m_pending.indexOf("\r\n");
        if (end >= 0 && end <= maximum) {
            line = m_pending.left(end);
            // Removes the CR LF too: "OK\r\nNEXT" gives end 2, drops 4 bytes and leaves "NEXT" for
            // the next call.
            m_pending.remove(0, end + 2);
            return end;
        }
        if (m_pending.size() > maximum)
            return -1;
        const int fd = m_fd;
        if (fd < 0)
            return -1;
        // The limit runs from the last byte, not from the start of the line: with idleMs 1000 and
        // a byte 300 ms ago, 700 ms remain.
        const auto left = idleLimit - (std::chrono::steady_clock::now() - lastByte);
        const int waitMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
        if (waitMs <= 0)
            return -1;
        if (waitFor(fd, POLLIN, waitMs) <= 0)
            return -1;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return -1;
        m_pending.append(buffer, int(n));
        lastByte = std::chrono::steady_clock::now();
    }
}

bool TcpLineClient::sendAll(const QByteArray& data)
{
    int fd = m_fd;
    if (fd < 0)
        return false;
    qsizetype sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE, which by default ends the process.
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, kSendWaitMs) > 0)
            continue;
        giveUp(fd);
        return false;
    }
    return true;
}

void TcpLineClient::giveUp(int fd)
{
    // Succeeds only while m_fd still holds this descriptor; fd keeps its value then, so it can be
    // used below.
    if (!m_fd.compare_exchange_strong(fd, -1))
        return; // already closed or given up
    ::shutdown(fd, SHUT_RDWR);
    m_givenUp = fd;
}

void TcpLineClient::close()
{
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    const int givenUp = m_givenUp.exchange(-1);
    if (givenUp >= 0)
        ::close(givenUp);
}
