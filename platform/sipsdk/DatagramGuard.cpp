/*
 * Decides whether a received datagram may go on to the SIP stack, and logs the refusals at a
 * limited rate. screen is the entry point: admits recognises a SIP message by its first line,
 * joins folded header lines and measures the display names, and on a refusal reportRefusal writes
 * a log line unless the same sender had one recently. The check itself keeps no state; the log
 * sink and the table of senders are shared between threads under one mutex.
 */
#include "platform/sipsdk/DatagramGuard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <map>
#include <mutex>

namespace {

std::string_view withoutCarriageReturn(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The request line ends in "SIP/2.0", the status line starts with it. Every
// method and "SIP" start with a capital letter; RTP, STUN and keep-alives do not.
bool isSipMessage(std::string_view datagram, std::size_t& firstLineEnd)
{
    if (datagram.empty() || datagram.front() < 'A' || datagram.front() > 'Z')
        return false;
    // Set for the caller too: admits starts reading header fields one byte after this position. It
    // has no use when the result is false.
    firstLineEnd = datagram.find('\n');
    if (firstLineEnd == std::string_view::npos)
        return false;
    const std::string_view first = withoutCarriageReturn(datagram.substr(0, firstLineEnd));
    return first.starts_with("SIP/2.0 ") || first.ends_with(" SIP/2.0");
}

// The longest display name of a header field's value: the text before each
// "<" that is not quoted, back to the start of the value or the last comma
// between name-addresses, without its quotes.
std::size_t longestDisplayName(std::string_view value)
{
    // One pass with three states: inside quotes, inside <...>, or plain text. Commas and "<" count
    // only in plain text, so the comma in "Doe, Jo" <sip:jo@x> does not split the name.
    std::size_t longest = 0;
    std::size_t start = 0;
    bool quoted = false;
    bool escaped = false;
    bool inAddress = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted) {
            // A backslash takes the next character with it, so \" inside a quoted name does not
            // end the quotes.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (inAddress) {
            inAddress = c != '>';
        } else if (c == '<') {
            std::string_view name = trimmed(value.substr(start, i - start));
            // The size test keeps a lone quote character from being taken for both the opening and
            // the closing one. For "Bob" with its quotes, 5 bytes become 3.
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                name = name.substr(1, name.size() - 2);
            longest = std::max(longest, name.size());
            inAddress = true;
        } else if (c == ',') {
            // A new name-address starts after the comma; without this the next name would be
            // measured together with the whole address before it.
            start = i + 1;
        }
    }
    return longest;
}

bool refuseField(const std::string& field, std::string* reason)
{
    const std::size_t colon = field.find(':');
    // This also covers the empty field that admits passes in before it has collected its first
    // header line.
    if (colon == std::string::npos)
        return false;
    const std::size_t bytes = longestDisplayName(std::string_view(field).substr(colon + 1));
    // The limit itself is allowed: 1000 bytes pass, 1001 are refused.
    if (bytes <= DatagramGuard::kMaxDisplayNameBytes)
        return false;
    if (reason)
        *reason = "a display name of " + std::to_string(bytes) + " bytes in " + std::string(trimmed(field.substr(0, colon)));
    return true;
}

// The mutex guards both the sink and the table; lastLogged holds the time of the last reported
// refusal per sender text.
struct RefusalLog {
    std::mutex mutex;
    DatagramGuard::LogSink sink;
    std::map<std::string, std::chrono::steady_clock::time_point> lastLogged;
};

RefusalLog& refusalLog()
{
    // Built on first use, with thread-safe initialisation by the language, so the order of static
    // objects in other files does not matter.
    static RefusalLog log;
    return log;
}

std::string senderText(const sockaddr* address, socklen_t length)
{
    // INET6_ADDRSTRLEN is large enough for the text of either address family. The length is
    // checked before each cast so that no bytes beyond the given address are read.
    char host[INET6_ADDRSTRLEN] = {};
    if (address && address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        return std::string(host) + ":" + std::to_string(ntohs(in->sin_port));
    }
    if (address && address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        // The brackets keep the colons of an IPv6 address apart from the one before the port.
        return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6->sin6_port));
    }
    return "an unknown sender";
}

} // namespace

bool DatagramGuard::admits(std::string_view datagram, std::string* reason)
{
    std::size_t lineEnd = 0;
    if (!isSipMessage(datagram, lineEnd))
        return true;
    // The header fields, folded lines joined, up to the empty line.
    std::string field;
    for (std::size_t start = lineEnd + 1; start < datagram.size();) {
        std::size_t end = datagram.find('\n', start);
        // A last line without a newline runs to the end of the datagram; start then becomes size +
        // 1 and the loop ends.
        if (end == std::string_view::npos)
            end = datagram.size();
        const std::string_view line = withoutCarriageReturn(datagram.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            field += ' ';
            field += trimmed(line);
            continue;
        }
        // A field is complete only once a line that does not continue it arrives, so the previous
        // field is checked here, before it is overwritten. The empty line thus still checks the
        // last header, and the body after it is not examined.
        if (refuseField(field, reason))
            return false;
        if (line.empty())
            return true;
        field.assign(line);
    }
    // Reached when the datagram ends without an empty line; the last collected field has not been
    // checked yet.
    return !refuseField(field, reason);
}

void DatagramGuard::setLogSink(LogSink sink)
{
    RefusalLog& log = refusalLog();
    std::lock_guard lock(log.mutex);
    log.sink = std::move(sink);
}

bool DatagramGuard::reportRefusal(const std::string& sender, const std::string& reason,
                                  std::chrono::steady_clock::time_point now)
{
    RefusalLog& log = refusalLog();
    LogSink sink;
    {
        std::lock_guard lock(log.mutex);
        const auto known = log.lastLogged.find(sender);
        // A suppressed refusal leaves the stored time alone, so a steady stream is still reported:
        // refusals at 0, 30 and 60 seconds are logged at 0 and 60.
        if (known != log.lastLogged.end() && now - known->second < kLogInterval)
            return false;
        // Senders not heard of for a while are forgotten, so a flood from many
        // addresses cannot grow the table without bound.
        if (log.lastLogged.size() >= 1024)
            std::erase_if(log.lastLogged, [&](const auto& entry) { return now - entry.second >= kLogInterval; });
        // When no entry was old enough to go, the whole table is dropped, and its senders count as
        // new again.
        if (log.lastLogged.size() >= 1024)
            log.lastLogged.clear();
        log.lastLogged[sender] = now;
        // The copy lets the sink run after the lock is released, so it may call back into the
        // guard without a deadlock.
        sink = log.sink;
    }
    if (sink)
        sink(QStringLiteral("DatagramGuard"),
             QStringLiteral("refused a SIP message from %1: %2 (more than %3 bytes)")
                 .arg(QString::fromStdString(sender), QString::fromStdString(reason))
                 .arg(kMaxDisplayNameBytes));
    return true;
}

bool DatagramGuard::screen(std::string_view datagram, const sockaddr* address, socklen_t addressLength)
{
    std::string reason;
    if (admits(datagram, &reason))
        return true;
    // The sender text includes the port, so two ports of one host are limited separately.
    reportRefusal(senderText(address, addressLength), reason, std::chrono::steady_clock::now());
    return false;
}
