/*
 * Turns a host into an IPv4 address, starts a TCP connect without waiting for it, and reads how
 * that connect ended. Only the name lookup may block.
 */
#include "platform/Ipv4Connect.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

bool LookupIPv4(const QByteArray& host, in_addr& address)
{
    if (host.isEmpty())
        return false;
    // A dotted address is taken as it is, without asking the resolver.
    if (::inet_pton(AF_INET, host.constData(), &address) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

int StartTcpConnect(const in_addr& address, int port, bool& inProgress)
{
    inProgress = false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr = address;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
        return fd;
    if (errno == EINPROGRESS) {
        inProgress = true;
        return fd;
    }
    // close() may overwrite errno, which the caller reads to learn why the connect failed.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

// Reading SO_ERROR also clears it, so ask once per connect: a second call would no longer see the
// failure.
bool ConnectSucceeded(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}
