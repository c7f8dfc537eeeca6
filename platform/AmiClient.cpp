/*
 * Runs one request at a time over a single TCP connection and gathers the messages that answer it.
 * Action sends a request and then pulls messages from ReadMessage, which pulls lines from
 * ReadLine, the one place that receives bytes. Bytes beyond the current line wait in m_pending for
 * the next call, so replies may arrive split or joined at any point. The failures of Action leave
 * the socket open; closing it is up to the caller.
 */
#include "platform/AmiClient.h"
#include "platform/Ipv4Connect.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

bool sameKey(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The end of a list shows either in its EventList field or in an event name such as
// "PeerlistComplete".
bool isComplete(const AmiMessage& m) { return sameKey(m.value("EventList"), "Complete") || m.value("Event").endsWith("Complete"); }

} // namespace

QByteArray AmiMessage::value(const QByteArray& key) const
{
    for (const auto& [k, v] : fields)
        if (sameKey(k, key))
            return v;
    // An absent key and a key with an empty value look alike here; has() tells them apart.
    return QByteArray();
}

bool AmiMessage::has(const QByteArray& key) const
{
    for (const auto& field : fields)
        if (sameKey(field.first, key))
            return true;
    return false;
}

AmiClient::~AmiClient() { Close(); }

void AmiClient::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // Left in place, bytes of the old connection would be read as the greeting of the next one.
    m_pending.clear();
}

bool AmiClient::Connect(const QByteArray& host, int port, int timeoutMs)
{
    // An earlier connection is dropped even when the arguments are then refused.
    Close();
    if (port <= 0 || port > 65535 || host.isEmpty())
        return false;
    in_addr address{};
    if (!LookupIPv4(host, address))
        return false;
    bool inProgress = false;
    const int fd = StartTcpConnect(address, port, inProgress);
    if (fd < 0)
        return false;
    int r = 0;
    if (inProgress) {
        // A socket turns writable when the connect ends, well or badly, so ConnectSucceeded must
        // still tell which it was.
        pollfd p{fd, POLLOUT, 0};
        r = ::poll(&p, 1, timeoutMs) == 1 && ConnectSucceeded(fd) ? 0 : -1;
    }
    if (r != 0) {
        ::close(fd);
        return false;
    }
    // ReadLine works on m_fd, so the socket is handed over before the greeting is read; from here
    // Close releases it.
    m_fd = fd;
    m_replyBytes = 0;
    if (!ReadLine(m_greeting, timeoutMs)) {
        Close();
        return false;
    }
    return true;
}

bool AmiClient::ReadLine(QByteArray& line, int idleMs)
{
    // The idle clock restarts with every chunk received, so idleMs limits silence, not the whole
    // wait.
    auto lastByte = std::chrono::steady_clock::now();
    for (;;) {
        const int end = int(m_pending.indexOf('\n'));
        // With "ab\r\ncd" pending, end is 3: the line becomes "ab", four bytes are removed and
        // counted, and "cd" stays for the next call.
        if (end >= 0 && end <= kMaxLine) {
            line = m_pending.left(end);
            if (line.endsWith('\r'))
                line.chop(1);
            m_pending.remove(0, end + 1);
            m_replyBytes += end + 1;
            return m_replyBytes <= kMaxReplyBytes;
        }
        if (m_pending.size() > kMaxLine || m_fd < 0)
            return false;
        const auto left = std::chrono::milliseconds(idleMs) - (std::chrono::steady_clock::now() - lastByte);
        const int waitMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
        pollfd p{m_fd, POLLIN, 0};
        // A negative timeout would make poll wait without limit, so a used-up wait fails before
        // the call.
        if (waitMs <= 0 || ::poll(&p, 1, waitMs) != 1)
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        // Nothing was received, so lastByte stays as it is and the idle limit keeps running.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false; // closed, possibly mid-reply
        m_pending.append(buffer, int(n));
        lastByte = std::chrono::steady_clock::now();
    }
}

bool AmiClient::ReadMessage(AmiMessage& message, int idleMs)
{
    message = AmiMessage();
    QByteArray line;
    bool follows = false;  // raw command output until "--END COMMAND--"
    bool outputDone = false;
    for (;;) {
        if (!ReadLine(line, idleMs))
            return false;
        // In raw output, blank lines and lines with colons are content, so this comes before the
        // field parsing. After the end marker, lines are fields again until a blank one.
        if (follows && !outputDone) {
            const int end = int(line.indexOf("--END COMMAND--"));
            if (end >= 0) {
                // The marker may share a line with the last output: "abc--END COMMAND--" still
                // yields "abc".
                if (end > 0)
                    message.output << line.left(end);
                outputDone = true;
                continue;
            }
            const int colon = int(line.indexOf(": "));
            const QByteArray key = colon > 0 ? line.left(colon) : QByteArray();
            // These two headers count as fields just until the first output line is stored; later
            // the same text is output.
            if (message.output.isEmpty() && (sameKey(key, "ActionID") || sameKey(key, "Privilege")))
                message.fields.append({key, line.mid(colon + 2)});
            else
                message.output << line;
            continue;
        }
        if (line.isEmpty()) {
            if (message.fields.isEmpty())
                continue; // blank lines between messages
            return true;
        }
        // This bounds the fields; output lines are bounded by the byte count that ReadLine keeps.
        if (message.fields.size() >= kMaxFields)
            return false;
        const int colon = int(line.indexOf(':'));
        if (colon <= 0) {
            message.output << line; // a line of no field: kept as output
            continue;
        }
        const QByteArray key = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Just one space after the colon is dropped, so indentation survives: "Output:   x" gives
        // "x" with two spaces before it.
        if (sameKey(key, "Output"))
            message.output << line.mid(colon + 1).mid(line.mid(colon + 1).startsWith(' ') ? 1 : 0);
        else
            message.fields.append({key, value});
        if (sameKey(key, "Response") && sameKey(value, "Follows"))
            follows = true;
    }
}

bool AmiClient::SendAll(const QByteArray& data)
{
    qsizetype sent = 0;
    while (m_fd >= 0 && sent < data.size()) {
        // send may take just a part of the data; MSG_NOSIGNAL turns a closed peer into an error
        // instead of a signal that ends the process.
        const ssize_t n = ::send(m_fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        pollfd p{m_fd, POLLOUT, 0};
        if (n < 0 && errno == EAGAIN && ::poll(&p, 1, 5000) == 1)
            continue;
        return false;
    }
    return sent == data.size();
}

bool AmiClient::Action(const QByteArray& action, const QList<std::pair<QByteArray, QByteArray>>& fields,
                       QList<AmiMessage>& reply, int idleMs)
{
    reply.clear();
    if (m_fd < 0)
        return false;
    const QByteArray id = "qv-" + QByteArray::number(m_nextId++);
    QByteArray request = "Action: " + action + "\r\nActionID: " + id + "\r\n";
    for (const auto& [key, value] : fields) {
        // Checked before anything is sent, so a refused request leaves no half message with the
        // peer.
        if (key.contains('\r') || key.contains('\n') || value.contains('\r') || value.contains('\n'))
            return false; // a value must not start a field or a message of its own
        request += key + ": " + value + "\r\n";
    }
    request += "\r\n";
    if (!SendAll(request))
        return false;
    // The byte limit starts anew for this reply, and skipped events count towards it.
    m_replyBytes = 0;
    bool listFollows = false;
    for (;;) {
        AmiMessage message;
        if (!ReadMessage(message, idleMs))
            return false;
        if (message.value("ActionID") != id)
            continue; // an event, or the reply to an earlier action
        reply << message;
        if (reply.size() == 1) {
            const QByteArray response = message.value("Response");
            // The first matching message decides. An error response is a complete reply too, so
            // true means that the answer came whole, not that the action succeeded.
            listFollows = sameKey(response, "Success") &&
                          (sameKey(message.value("EventList"), "start") ||
                           message.value("Message").contains("will follow"));
            if (!listFollows)
                return true;
            continue;
        }
        // A list ends with its completion event; an old-style single result
        // ("will follow" without a list) with its one event.
        if (isComplete(message) || !reply.first().has("EventList"))
            return true;
    }
}
