// A small HTTP server for tests: listens on a free port of 127.0.0.1 in its
// own thread (the code under test may block its caller), answers one
// connection at a time in the chosen way, records every request, and stops in
// its destructor.
#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

class LoopbackHttpServer : public QThread {
public:
    enum class Mode {
        Ok,         // 200 with the body
        NotFound,   // 404
        Partial,    // 200 announcing more bytes than it sends
        Silent,     // accepts and never answers
        Drip,       // 200, then one byte of the body every 100 ms
        Huge,       // 200 with 5 MB of body and no length given
        BasicAuth,  // 401 asking for Basic until "op:se:cret" comes
        DigestAuth, // 401 asking for Digest until a Digest answer comes
    };

    LoopbackHttpServer(Mode mode, QByteArray body);
    ~LoopbackHttpServer() override;

    std::vector<QByteArray> requests() const;
    quint16 port() const { return m_port; }
    QString url(const QString& path = QString()) const;
    const QByteArray expectedBasicAuth = "Authorization: Basic " + QByteArray("op:se:cret").toBase64();

protected:
    void run() override;

private:
    void answer(class QTcpSocket& socket, const QByteArray& request);

    Mode m_mode;
    QByteArray m_body;
    std::promise<quint16> m_portReady;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::vector<QByteArray> m_received;
};
