// The stack's datagram reader, defined by the SIP engine's library so that the
// stack's libraries find this one first: the library loads them with its own
// symbols ahead of theirs (SipSdkModule), and a program that links it finds
// it before the stack's libraries below it. The toolbox library's own reader
// receives the datagram; DatagramGuard (in the program) decides whether the
// stack gets it.
#include "platform/sipsdk/DatagramGuard.h"

#include <bctoolbox/port.h>

#include <dlfcn.h>
#include <sys/socket.h>

#include <cerrno>

extern "C" ssize_t bctbx_recvfrom(bctbx_socket_t socket, void* buffer, size_t length, int flags,
                                  struct sockaddr* address, socklen_t* addressLength)
{
    using Reader = ssize_t (*)(bctbx_socket_t, void*, size_t, int, struct sockaddr*, socklen_t*);
    static const Reader library = reinterpret_cast<Reader>(dlsym(RTLD_NEXT, "bctbx_recvfrom"));
    const ssize_t received = library ? library(socket, buffer, length, flags, address, addressLength)
                                     : ::recvfrom(socket, buffer, length, flags, address, addressLength);
    if (received <= 0 || (flags & MSG_PEEK) != 0)
        return received;
    if (DatagramGuard::screen(std::string_view(static_cast<const char*>(buffer), static_cast<std::size_t>(received)),
                              address, addressLength ? *addressLength : 0))
        return received;
    errno = EAGAIN;
    return -1;
}
