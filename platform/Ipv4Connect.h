// The IPv4 steps the console's TCP and UDP clients share: a host (dotted
// address or name) to its first IPv4 address, and a non-blocking TCP socket
// whose connect has been started.
#pragma once

#include <QByteArray>

#include <netinet/in.h>

// The first IPv4 address of host; false for an empty or unknown host.
bool LookupIPv4(const QByteArray& host, in_addr& address);

// A non-blocking, close-on-exec TCP socket connecting to address:port.
// Returns the socket, or -1 (errno tells why). inProgress is true when the
// connect has yet to complete: the caller waits for POLLOUT and then reads
// SO_ERROR (ConnectSucceeded).
int StartTcpConnect(const in_addr& address, int port, bool& inProgress);

// After POLLOUT on a connect in progress: whether it succeeded.
bool ConnectSucceeded(int fd);
