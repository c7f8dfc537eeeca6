/*
 * Finds one header in raw SIP text by walking it line by line, without building a parsed message.
 * The requested name and the name on each header line both go through trim and longName before
 * equalsNoCase compares them, so compact and long spellings meet in one form. The first match
 * collects its continuation lines and is returned as a copy of its own, independent of the message
 * buffer.
 */
#include "platform/sipsdk/linphone/SipMessageText.h"

#include <cctype>

namespace {

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter: tolower is undefined for negative values, which a plain char can hold for
    // bytes above 0x7F.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The long name of a compact header form (RFC 3261 section 7.3.3 and extensions).
std::string_view longName(std::string_view name)
{
    static const struct { const char* compact; const char* full; } forms[] = {
        {"i", "Call-ID"}, {"m", "Contact"}, {"e", "Content-Encoding"}, {"l", "Content-Length"},
        {"c", "Content-Type"}, {"f", "From"}, {"s", "Subject"}, {"k", "Supported"}, {"t", "To"},
        {"v", "Via"}, {"o", "Event"}, {"r", "Refer-To"}, {"b", "Referred-By"}, {"x", "Session-Expires"},
        {"u", "Allow-Events"}, {"a", "Accept-Contact"}, {"j", "Reject-Contact"}, {"d", "Request-Disposition"},
    };
    // Only a single letter can be a compact form: "F" gives "From", while an unknown letter or a
    // longer name comes back unchanged.
    if (name.size() == 1)
        for (const auto& f : forms)
            if (equalsNoCase(name, f.compact))
                return f.full;
    return name;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::optional<std::string> SipMessageText::headerValue(std::string_view message, std::string_view name)
{
    const std::string_view wanted = longName(trim(name));
    if (wanted.empty())
        return std::nullopt;

    // Skip the start line; headers end at the first empty line.
    size_t pos = message.find('\n');
    if (pos == std::string_view::npos)
        return std::nullopt;
    ++pos;
    while (pos < message.size()) {
        size_t end = message.find('\n', pos);
        if (end == std::string_view::npos)
            end = message.size();
        std::string_view line = message.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            break;
        // Moved on before the tests below, so that each continue goes to the next line.
        pos = end + 1;

        const size_t colon = line.find(':');
        // A line starting with a blank continues a header already passed over; a colon inside it
        // must not be read as ending a name.
        if (colon == std::string_view::npos || line.front() == ' ' || line.front() == '\t')
            continue;
        if (!equalsNoCase(longName(trim(line.substr(0, colon))), wanted))
            continue;

        std::string value(trim(line.substr(colon + 1)));
        // Continuation lines start with a blank and belong to this header.
        while (pos < message.size() && (message[pos] == ' ' || message[pos] == '\t')) {
            size_t next = message.find('\n', pos);
            if (next == std::string_view::npos)
                next = message.size();
            const std::string_view more = trim(message.substr(pos, next - pos));
            if (!more.empty()) {
                // "Subject: a" followed by "  b" gives "a b"; an empty first line adds no leading
                // space.
                if (!value.empty())
                    value += ' ';
                value += more;
            }
            pos = next + 1;
        }
        return value;
    }
    return std::nullopt;
}
