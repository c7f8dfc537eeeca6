// IPv4 datagram sockets of the console's own small protocol clients: open and
// bind, send one datagram, receive one, and wait on several sockets at once
// with a wake-up that lets another thread end the wait.
#pragma once

#include "platform/WakeDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An IPv4 address and port, both in host order. The address of a failed
// conversion is all ones (255.255.255.255).
struct UdpEndpoint {
    std::uint32_t address = 0xFFFFFFFFu;
    std::uint16_t port = 0;
    bool operator==(const UdpEndpoint&) const = default;
};

// The dotted text of an address in host order ("a.b.c.d").
std::string Ipv4Text(std::uint32_t address);
// A dotted IPv4 address in host order; false (and all ones) when the text is
// not one.
bool ParseIpv4(const std::string& text, std::uint32_t& address);

// A UDP socket bound to the dotted local address and port; -1 on failure,
// with the system error code in error.
int UdpOpenBound(const std::string& localIp, std::uint16_t port, int& error);
// Sends bytes as one datagram; false with the system error code on failure.
bool UdpSendTo(int socket, const UdpEndpoint& to, const char* bytes, std::size_t length, int& error);
// Receives one datagram into buffer (at most capacity bytes) and notes the
// sender; the byte count, or -1 on an error.
long UdpReceiveFrom(int socket, char* buffer, std::size_t capacity, UdpEndpoint& from);
// The local port a socket is bound to, 0 when it cannot be read.
std::uint16_t UdpLocalPort(int socket);

// Waits on a set of sockets; Wake (from any thread) ends the current and every
// later wait.
class UdpWaiter {
public:
    UdpWaiter() = default;
    UdpWaiter(const UdpWaiter&) = delete;
    UdpWaiter& operator=(const UdpWaiter&) = delete;

    // Blocks until at least one socket of the set is readable; ready gets the
    // readable ones. False when woken, on an error, or when the set is empty.
    bool Wait(const std::vector<int>& sockets, std::vector<int>& ready);
    void Wake();

private:
    WakeDescriptor m_wake;
};
