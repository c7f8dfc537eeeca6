// A client of a telephone system's manager interface over TCP: text messages
// of "Key: Value" lines ended by a blank line, command output ended by
// "--END COMMAND--" (or carried in "Output:" lines). Every action is sent with
// an ActionID of its own, and its reply is made of the messages that carry
// that ActionID; events and stale replies in between are skipped. Lines,
// messages and replies are bounded; a peer that sends more, goes quiet for
// longer than the idle limit, or closes mid-reply fails the action.
#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

struct AmiMessage {
    QList<std::pair<QByteArray, QByteArray>> fields; // in the order received
    QList<QByteArray> output;                        // command output lines

    // The first value of key, compared without regard to case; empty when
    // the message has none.
    QByteArray value(const QByteArray& key) const;
    bool has(const QByteArray& key) const;
};

class AmiClient {
public:
    static constexpr int kMaxLine = 4096;
    static constexpr int kMaxReplyBytes = 512000;
    static constexpr int kMaxFields = 256;

    AmiClient() = default;
    ~AmiClient();
    AmiClient(const AmiClient&) = delete;
    AmiClient& operator=(const AmiClient&) = delete;

    // Resolves host (dotted IPv4 address or name) and connects within
    // timeoutMs; then reads the greeting line. False on any failure.
    bool Connect(const QByteArray& host, int port, int timeoutMs);
    // Sends the action with its fields and its own ActionID and collects the
    // reply. False when a value holds a line break, the send fails, or the
    // reply does not come whole.
    bool Action(const QByteArray& action, const QList<std::pair<QByteArray, QByteArray>>& fields,
                QList<AmiMessage>& reply, int idleMs);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // The greeting line the peer sent.
    const QByteArray& Greeting() const { return m_greeting; }

private:
    // One line without its line end; false when the peer closed, idleMs
    // passed without a byte, or the line grew past kMaxLine.
    bool ReadLine(QByteArray& line, int idleMs);
    bool ReadMessage(AmiMessage& message, int idleMs);
    bool SendAll(const QByteArray& data);

    int m_fd = -1;
    QByteArray m_pending;
    QByteArray m_greeting;
    int m_nextId = 1;
    qint64 m_replyBytes = 0;
};
