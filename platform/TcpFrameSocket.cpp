/*
 * Carries length-prefixed messages over TCP. connectTo() gives the caller a descriptor, which
 * sendAll() writes to and readFrame() reads one whole frame from; waitReadable() picks the
 * descriptors that have something to read. Both waiting calls also poll the shared m_wake
 * descriptor, so wake() can end them from outside.
 */
#include "platform/TcpFrameSocket.h"
#include "platform/Ipv4Connect.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace {

constexpr int kConnectWaitMs = 5000;
constexpr int kSendWaitMs = 5000;

// Polls one descriptor for events, at most ms: 1 ready, 0 time-out, -1 failed.
int pollOne(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    for (;;) {
        // A signal restarts the wait with the full ms.
        const int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR)
            continue;
        return r < 0 ? -1 : (r == 0 ? 0 : 1);
    }
}

} // namespace

void TcpFrameSocket::wake() { m_wake.wake(); }

void TcpFrameSocket::rearm() { m_wake.rearm(); }

TcpFrameSocket::Connect TcpFrameSocket::connectTo(const QByteArray& host, int port, int& fd)
{
    fd = -1;
    in_addr address{};
    if (!LookupIPv4(host, address))
        return Connect::LookupFailed;
    bool inProgress = false;
    const int s = StartTcpConnect(address, port, inProgress);
    // Running out of descriptors or memory is a local problem and is told apart from a peer that
    // cannot be reached.
    if (s < 0)
        return errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM ? Connect::SocketFailed
                                                                                          : Connect::ConnectFailed;
    // A failed connect also makes the socket writable, so the outcome is checked after the poll.
    if (inProgress && !(pollOne(s, POLLOUT, kConnectWaitMs) > 0 && ConnectSucceeded(s))) {
        ::close(s);
        return Connect::ConnectFailed;
    }
    fd = s;
    return Connect::Connected;
}

bool TcpFrameSocket::sendAll(int fd, const QByteArray& data)
{
    if (fd < 0)
        return false;
    qsizetype sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The limit applies to each stall, not to the whole message.
        if (n < 0 && errno == EAGAIN && pollOne(fd, POLLOUT, kSendWaitMs) > 0)
            continue;
        ::shutdown(fd, SHUT_RDWR);
        // Part of a frame may be out already, so the stream cannot be used further. The shutdown
        // also ends a reader waiting on it; closing fd stays with the caller.
        return false;
    }
    return true;
}

// The length goes high byte first and does not count itself: 300 bytes give 0x01 0x2C. Two bytes
// can express at most 65535.
QByteArray TcpFrameSocket::frame(const QByteArray& pdu)
{
    QByteArray out;
    out.reserve(pdu.size() + 2);
    out.append(char((pdu.size() >> 8) & 0xFF));
    out.append(char(pdu.size() & 0xFF));
    out.append(pdu);
    return out;
}

// Waits without a time limit. False means woken or a failed poll, and ready is then empty.
bool TcpFrameSocket::waitReadable(const std::vector<int>& fds, std::vector<int>& ready)
{
    ready.clear();
    if (m_wake.woken())
        return false;
    std::vector<pollfd> set;
    // The wake descriptor holds index 0, which is why the scan below starts at 1.
    set.push_back({m_wake.fd(), POLLIN, 0});
    for (int fd : fds)
        set.push_back({fd, POLLIN, 0});
    for (;;) {
        const int r = ::poll(set.data(), nfds_t(set.size()), -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0 || m_wake.woken() || (set[0].revents & POLLIN))
            return false;
        break;
    }
    // Hang-ups and errors count as ready, so that the following read discovers them.
    for (size_t i = 1; i < set.size(); ++i)
        if (set[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))
            ready.push_back(set[i].fd);
    return true;
}

// On Read::Frame the result still includes its two length bytes. A wake-up takes precedence over
// data that is ready.
TcpFrameSocket::Read TcpFrameSocket::readFrame(int fd, QByteArray& frame, int idleMs)
{
    frame.clear();
    qsizetype wanted = 2;
    auto lastByte = std::chrono::steady_clock::now();
    while (frame.size() < wanted) {
        // The idle time runs from the last byte received, so a slow but steady sender does not
        // time out.
        const auto left = std::chrono::milliseconds(idleMs) - (std::chrono::steady_clock::now() - lastByte);
        const int waitMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
        if (waitMs <= 0)
            return Read::Idle;
        pollfd set[2] = {{m_wake.fd(), POLLIN, 0}, {fd, POLLIN, 0}};
        const int r = ::poll(set, 2, waitMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (m_wake.woken() || (r > 0 && (set[0].revents & POLLIN)))
            return Read::Woken;
        if (r < 0)
            return Read::Closed;
        if (r == 0)
            return Read::Idle;
        char buffer[4096];
        // Reads no further than this frame; bytes of the next one stay in the socket.
        const qsizetype room = wanted - frame.size();
        const ssize_t n = ::recv(fd, buffer, size_t(room < qsizetype(sizeof buffer) ? room : qsizetype(sizeof buffer)), 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return Read::Closed;
        frame.append(buffer, qsizetype(n));
        lastByte = std::chrono::steady_clock::now();
        // Bytes 0x01 0x2C raise wanted from 2 to 302. A length of 0 leaves it at 2 and the frame
        // is complete.
        if (wanted == 2 && frame.size() == 2)
            wanted = 2 + ((qsizetype(uint8_t(frame[0])) << 8) | uint8_t(frame[1]));
    }
    return Read::Frame;
}
