/*
 * Holds one IPv4 datagram socket and waits on it together with a wake descriptor. bind opens the
 * socket and must succeed before receive can deliver anything; close() returns the object to its
 * unbound state, and bind starts with it, so binding again replaces the socket. The address
 * helpers use no object state.
 */
#include "platform/UdpDatagramSocket.h"
#include "platform/Ipv4Connect.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

UdpDatagramSocket::UdpDatagramSocket() = default;

UdpDatagramSocket::~UdpDatagramSocket() { close(); }

int UdpDatagramSocket::bind(int port)
{
    close();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        // Saved first, because closing the descriptor may overwrite errno.
        const int error = errno;
        ::close(fd);
        return error;
    }
    // Reads the address back, since for port 0 only the system knows which port it chose.
    socklen_t length = sizeof at;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
    m_fd = fd;
    m_port = ntohs(at.sin_port);
    return 0;
}

void UdpDatagramSocket::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_port = 0;
}

void UdpDatagramSocket::wake() { m_wake.wake(); }

void UdpDatagramSocket::rearm() { m_wake.rearm(); }

UdpDatagramSocket::Receive UdpDatagramSocket::receive(QByteArray& datagram, uint32_t& sender, int maximum)
{
    datagram.clear();
    if (m_fd < 0)
        return Receive::Failed;
    pollfd set[2] = {{m_wake.fd(), POLLIN, 0}, {m_fd, POLLIN, 0}};
    for (;;) {
        if (m_wake.woken())
            return Receive::Woken;
        const int r = ::poll(set, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        // The wake is looked at before the socket, so a shutdown wins over a datagram that arrived
        // at the same time.
        if (m_wake.woken() || (r > 0 && (set[0].revents & POLLIN)))
            return Receive::Woken;
        if (r < 0 || (set[1].revents & (POLLERR | POLLNVAL)))
            return Receive::Failed;
        break;
    }
    datagram.resize(maximum);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(m_fd, datagram.data(), size_t(maximum), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from),
                                 &length);
    if (n < 0) {
        datagram.clear();
        // An interrupted or empty read is no failure: the caller gets an empty datagram, and
        // sender keeps its old value.
        return errno == EINTR || errno == EAGAIN ? Receive::Datagram : Receive::Failed;
    }
    // MSG_TRUNC makes recvfrom return the full length of the datagram, even beyond the buffer:
    // with maximum 512 and 700 bytes sent, n is 700 and the result is cut to 512.
    datagram.resize(n < maximum ? qsizetype(n) : maximum);
    sender = from.sin_addr.s_addr;
    return Receive::Datagram;
}

bool UdpDatagramSocket::resolve(const QByteArray& host, uint32_t& address)
{
    in_addr a{};
    if (!LookupIPv4(host, a))
        return false;
    address = a.s_addr;
    return true;
}

QByteArray UdpDatagramSocket::addressText(uint32_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return QByteArray(text);
}
