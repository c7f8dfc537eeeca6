/*
 * Wraps the datagram socket calls around plain descriptors, which belong to the caller:
 * UdpOpenBound hands one out, and UdpWaiter only polls those it is given. Addresses and ports stay
 * in host order in UdpEndpoint and are swapped to network order only next to the system calls. A
 * reader typically lets Wait fill the ready list and then calls UdpReceiveFrom on each entry.
 */
#include "platform/UdpSocket.h"

#include "platform/SocketHandle.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in ToSockaddr(const UdpEndpoint& endpoint)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(endpoint.address);
    sa.sin_port = htons(endpoint.port);
    return sa;
}

} // namespace

std::string Ipv4Text(std::uint32_t address)
{
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

bool ParseIpv4(const std::string& text, std::uint32_t& address)
{
    in_addr parsed{};
    // inet_pton accepts only four decimal parts, so a host name or a short form such as "10.1" is
    // refused.
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
        address = 0xFFFFFFFFu;
        return false;
    }
    address = ntohl(parsed.s_addr);
    return true;
}

int UdpOpenBound(const std::string& localIp, std::uint16_t port, int& error)
{
    error = 0;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // Room for a burst of notifications (the system caps it at its maximum).
    const int receiveBuffer = 4 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    UdpEndpoint local;
    local.port = port;
    if (localIp.empty())
        local.address = INADDR_ANY;
    else if (!ParseIpv4(localIp, local.address)) {
        error = EINVAL;
        CloseSocketHandle(fd);
        return -1;
    }
    const sockaddr_in sa = ToSockaddr(local);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        // Taken before the descriptor is closed, which could change errno.
        error = errno;
        CloseSocketHandle(fd);
        return -1;
    }
    return fd;
}

bool UdpSendTo(int socket, const UdpEndpoint& to, const char* bytes, std::size_t length, int& error)
{
    error = 0;
    const sockaddr_in sa = ToSockaddr(to);
    const ssize_t sent = ::sendto(socket, bytes, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    // A datagram is sent as a unit, so a short count is treated as a failure; it sets no errno,
    // hence EMSGSIZE.
    if (sent < 0 || static_cast<std::size_t>(sent) != length) {
        error = sent < 0 ? errno : EMSGSIZE;
        return false;
    }
    return true;
}

long UdpReceiveFrom(int socket, char* buffer, std::size_t capacity, UdpEndpoint& from)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // Does not block even on a blocking socket: with nothing queued it returns -1 at once and
    // leaves from untouched. A datagram longer than capacity loses its tail.
    const ssize_t got = ::recvfrom(socket, buffer, capacity, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
    if (got < 0)
        return -1;
    from.address = ntohl(sa.sin_addr.s_addr);
    from.port = ntohs(sa.sin_port);
    return static_cast<long>(got);
}

std::uint16_t UdpLocalPort(int socket)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

bool UdpWaiter::Wait(const std::vector<int>& sockets, std::vector<int>& ready)
{
    ready.clear();
    // Without a wake descriptor no other thread could end the wait, so it is not begun.
    if (sockets.empty() || m_wake.fd() < 0)
        return false;
    std::vector<pollfd> fds;
    fds.reserve(sockets.size() + 1);
    // The wake descriptor takes entry 0; the sockets follow from entry 1, which is where the loop
    // below starts.
    fds.push_back({m_wake.fd(), POLLIN, 0});
    for (int s : sockets)
        fds.push_back({s, POLLIN, 0});
    for (;;) {
        const int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        break;
    }
    if (fds[0].revents != 0)
        return false;
    for (std::size_t i = 1; i < fds.size(); ++i) {
        // A descriptor that is not open fails the whole wait; ready may be partly filled by then,
        // so it counts only when true is returned.
        if (fds[i].revents & POLLNVAL)
            return false;
        // A socket with a pending error is listed as ready too, so that the next receive on it
        // collects the error.
        if (fds[i].revents & (POLLIN | POLLERR))
            ready.push_back(fds[i].fd);
    }
    return true;
}

void UdpWaiter::Wake() { m_wake.wake(); }
