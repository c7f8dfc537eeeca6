#include "presence/SipMessage.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <random>

namespace {

constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr unsigned kAlphabetSize = 62;
// Bytes at or above this would make some letters likelier than others.
constexpr unsigned kUnbiasedLimit = 256 - 256 % kAlphabetSize;

void FillRandom(std::uint8_t* bytes, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = getrandom(bytes + done, length - done, 0);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            // No getrandom: the library's non-deterministic source.
            std::random_device device;
            for (; done < length; ++done)
                bytes[done] = static_cast<std::uint8_t>(device());
        }
    }
}

} // namespace

QString MakeSipToken(int n)
{
    QString token;
    if (n <= 0)
        return token;
    token.reserve(n);
    std::uint8_t pool[64];
    while (token.size() < n) {
        FillRandom(pool, sizeof pool);
        for (std::uint8_t b : pool) {
            if (b >= kUnbiasedLimit)
                continue;
            token += QLatin1Char(kAlphabet[b % kAlphabetSize]);
            if (token.size() == n)
                break;
        }
    }
    return token;
}

namespace {

// The next line at or after from that begins with name (without regard to
// case), searched in the header part only (up to the empty line): its start,
// or -1.
qsizetype FindHeaderLine(const QString& text, const QString& name, qsizetype from)
{
    const qsizetype headersEnd = text.indexOf(QStringLiteral("\r\n\r\n"));
    const qsizetype limit = headersEnd < 0 ? text.size() : headersEnd + 2;
    // The first line is the request or status line, never a header.
    qsizetype line = text.indexOf(QStringLiteral("\r\n"));
    if (line < 0)
        return -1;
    line += 2;
    while (line < limit) {
        if (line >= from && QStringView(text).mid(line).startsWith(name, Qt::CaseInsensitive))
            return line;
        const qsizetype next = text.indexOf(QStringLiteral("\r\n"), line);
        if (next < 0)
            return -1;
        line = next + 2;
    }
    return -1;
}

} // namespace

QString GetHeader(const QString& text, const QString& name, bool keepName)
{
    if (name.isEmpty())
        return {};
    const qsizetype at = FindHeaderLine(text, name, 0);
    if (at <= 0)
        return {};
    const qsizetype end = text.indexOf(QStringLiteral("\r\n"), at);
    if (end < 0)
        return {};
    QString line = text.mid(at, end - at);
    if (!keepName)
        line.remove(0, name.size());
    return line;
}

QString GetHeaderLines(const QString& text, const QString& name)
{
    QString result;
    if (name.isEmpty())
        return result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = FindHeaderLine(text, name, from);
        if (at <= 0)
            break;
        const qsizetype end = text.indexOf(QStringLiteral("\r\n"), at);
        if (end < 0)
            break;
        result += text.mid(at, end + 2 - at);
        from = end + 2;
    }
    return result;
}

QString HeaderValue(const QString& line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    return (colon < 0 ? line : line.mid(colon + 1)).trimmed();
}
