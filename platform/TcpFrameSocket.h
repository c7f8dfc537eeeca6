// TCP connections that carry length-framed binary PDUs: two bytes of length,
// most significant first, then that many bytes. One reader thread waits on a
// set of such connections and reads whole frames; every wait can be woken
// from another thread (shutdown), so the reader is joined before its sockets
// are closed. Sends come from any thread; the owner serialises them per
// connection with its own lock.
#pragma once

#include "platform/WakeDescriptor.h"

#include <QByteArray>

#include <vector>

class TcpFrameSocket {
public:
    TcpFrameSocket() = default;
    TcpFrameSocket(const TcpFrameSocket&) = delete;
    TcpFrameSocket& operator=(const TcpFrameSocket&) = delete;

    enum class Connect { Connected, LookupFailed, SocketFailed, ConnectFailed };
    // Resolves host (dotted address, or a name: its first IPv4 address) and
    // connects within a few seconds; fd is the new connection on success.
    static Connect connectTo(const QByteArray& host, int port, int& fd);
    // Sends every byte; false when the connection took them not all (it is
    // then shut down, so a reader waiting on it sees its end).
    static bool sendAll(int fd, const QByteArray& data);
    // Frame of one PDU: the two length bytes followed by the PDU.
    static QByteArray frame(const QByteArray& pdu);

    // Waits until one of fds has data or an end to read; ready gets those.
    // False when the wait was woken or failed.
    bool waitReadable(const std::vector<int>& fds, std::vector<int>& ready);

    enum class Read { Frame, Closed, Idle, Woken };
    // One whole frame (length bytes included) into frame. Closed: the peer
    // ended the connection (or it broke); Idle: idleMs passed without a
    // byte while the frame was incomplete.
    Read readFrame(int fd, QByteArray& frame, int idleMs);

    // Wakes every present and later wait (until rearm).
    void wake();
    void rearm();
    bool woken() const { return m_wake.woken(); }

private:
    WakeDescriptor m_wake;
};
