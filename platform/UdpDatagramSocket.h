// A UDP socket bound on every local IPv4 address, read by one thread whose
// wait can be woken from another (shutdown), with the sender of each
// datagram.
#pragma once

#include "platform/WakeDescriptor.h"

#include <QByteArray>

#include <cstdint>

class UdpDatagramSocket {
public:
    UdpDatagramSocket();
    ~UdpDatagramSocket();
    UdpDatagramSocket(const UdpDatagramSocket&) = delete;
    UdpDatagramSocket& operator=(const UdpDatagramSocket&) = delete;

    // Binds port (0: one the system picks) on all local addresses; 0 when
    // bound, otherwise the system's error number (EACCES: a port below 1024
    // without the capability to bind it).
    int bind(int port);
    // The bound port, 0 when not bound.
    int port() const { return m_port; }
    void close();

    enum class Receive { Datagram, Woken, Failed };
    // Waits for one datagram: at most maximum bytes of it (the rest of a
    // longer one is dropped) and its sender's IPv4 address, in network order.
    Receive receive(QByteArray& datagram, uint32_t& sender, int maximum);
    // Wakes the present and every later wait (until rearm).
    void wake();
    void rearm();

    // The IPv4 address of a host (dotted address, or the first address of a
    // name) in network order; false when there is none.
    static bool resolve(const QByteArray& host, uint32_t& address);
    // A text for an address in network order ("a.b.c.d").
    static QByteArray addressText(uint32_t address);

private:
    int m_fd = -1;
    int m_port = 0;
    WakeDescriptor m_wake;
};
