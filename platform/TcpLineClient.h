// A TCP client for text protocols of one line per message (ended by CR LF),
// run by one worker thread: connect, wait for data, read a line, send. Every
// wait can be woken from another thread (shutdown) and none waits on a
// connection that is gone, so the worker is joined before its socket is
// closed. Sends may come from any thread; the owner serialises them with its
// own lock. A send that fails gives the connection up at once (the worker's
// wait ends); only the worker, or its owner after joining it, closes the
// descriptors, so the worker never polls a number that was reused.
#pragma once

#include "platform/WakeDescriptor.h"

#include <QByteArray>

#include <atomic>

class TcpLineClient {
public:
    TcpLineClient();
    ~TcpLineClient();
    TcpLineClient(const TcpLineClient&) = delete;
    TcpLineClient& operator=(const TcpLineClient&) = delete;

    enum class Connect { Connected, LookupFailed, SocketFailed, ConnectFailed, Woken };
    // Resolves host (dotted address or name, first IPv4 address) and
    // connects; a previous connection is closed first.
    Connect connectTo(const QByteArray& host, int port);
    // Waits until data arrives, the connection breaks or a send gave it up;
    // false when there is no connection any more, the wait failed or was woken.
    bool waitReadable();
    // One line without its CR LF and its length; -1 when the connection is
    // lost, the worker was woken, idleMs passed without a byte, or maximum
    // bytes came without a line end. A line of 0 bytes is returned as 0.
    int readLine(QByteArray& line, int maximum, int idleMs);
    // Sends everything; false (and the connection given up) on failure.
    bool sendAll(const QByteArray& data);
    // Closes the connection, and one a failed send gave up. Worker only (or
    // after the worker ended).
    void close();
    bool isOpen() const { return m_fd.load() >= 0; }

    // Wakes every present and later wait (until rearm).
    void wake();
    void rearm();
    bool woken() const { return m_wake.woken(); }
    // Sleeps up to ms; true when woken first.
    bool sleepUnlessWoken(int ms);

private:
    // Waits for fd to be readable or writable (events), at most ms (-1: no
    // limit): 1 ready, 0 time-out, -1 woken or failed.
    int waitFor(int fd, short events, int ms);
    // Ends the connection fd after a failed send: it is shut down (a wait on
    // it returns) and left to close() to close.
    void giveUp(int fd);

    std::atomic<int> m_fd{-1};
    std::atomic<int> m_givenUp{-1};
    WakeDescriptor m_wake;
    QByteArray m_pending; // bytes read past the last line end
};
