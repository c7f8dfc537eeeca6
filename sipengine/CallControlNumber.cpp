/*
 * Turns what was dialled into a checked user part and builds the callee URI around it. normalize
 * works on a copy in a fixed order: leading plus, escapes, optional digit filter, then the checks.
 * The checks come last so that they see the decoded text, not its escaped form. calleeUri checks
 * nothing itself and expects a user part that has passed normalize.
 */
#include "sipengine/CallControlNumber.h"

#include <QByteArray>

namespace CallControlNumber {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes the first "%XX" escape; false when none is left.
bool unescapeFirst(QByteArray& bytes)
{
    // Each call scans from the front, so a decoded byte can complete a new escape: "%2541" becomes
    // "%41" and then "A". A "%" without two hex digits behind it is stepped over and stays in the
    // text.
    for (qsizetype i = 0; i + 2 < bytes.size(); ++i) {
        if (bytes[i] != '%')
            continue;
        const int hi = hexValue(bytes[i + 1]);
        const int lo = hexValue(bytes[i + 2]);
        if (hi < 0 || lo < 0)
            continue;
        bytes.replace(i, 3, QByteArray(1, static_cast<char>(hi * 16 + lo)));
        return true;
    }
    return false;
}

bool isDialChar(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))
        return true;
    switch (u) {
    case '+': case '*': case '#': case '-': case '.': case '_': case '!': case '~': case '(': case ')':
        return true;
    default:
        return false;
    }
}

} // namespace

// An empty text passes too, which is why normalize tests for emptiness first.
bool isDialString(const QString& text)
{
    for (QChar c : text)
        if (!isDialChar(c))
            return false;
    return true;
}

bool normalize(QString& text, int mode, bool digitOnly, QString* reason)
{
    QString work = text;
    if (work.startsWith(QLatin1Char('+')))
        work.replace(0, 1, QStringLiteral("00"));

    // Escapes are decoded on the byte form of the text (UTF-8, the console's
    // narrow code page); each decoding shortens it, so the loop ends.
    QByteArray bytes = work.toUtf8();
    while (unescapeFirst(bytes)) {
    }
    work = QString::fromUtf8(bytes);

    if (digitOnly || mode == 5) {
        QString digits;
        for (QChar c : work)
            if (c.isDigit() && c.unicode() < 128)
                digits += c;
            else if (c == QLatin1Char('*') || c == QLatin1Char('#'))
                digits += c;
        work = digits;
    }

    QString why;
    if (work.isEmpty())
        why = QStringLiteral("empty number");
    else if (!isDialString(work))
        why = QStringLiteral("not a dial string");
    else if (work.size() > MaxFieldLength)
        why = QStringLiteral("number too long");
    if (!why.isEmpty()) {
        text.clear();
        if (reason)
            *reason = why;
        return false;
    }
    text = work;
    return true;
}

QString calleeUri(const QString& user, const QString& domain, const QString& registrar, int registrarPort)
{
    if (!domain.isEmpty())
        return QStringLiteral("sip:%1@%2").arg(user, domain);
    // Port 5060 is the SIP default and is left out; user 100 with port 5070 gives
    // "sip:100@registrar:5070".
    if (registrarPort == 5060)
        return QStringLiteral("sip:%1@%2").arg(user, registrar);
    return QStringLiteral("sip:%1@%2:%3").arg(user, registrar).arg(registrarPort);
}

} // namespace CallControlNumber
