/*
 * Reduces a failed call's status and the peer's phrase to one text for the line and one for the
 * log. Both pass the phrase through printableText, so control characters from the far end reach
 * neither.
 */
#include "sipengine/CallFailure.h"

namespace CallFailure {

QString printableText(const QString& text, int limit)
{
    QString out;
    // Surrogates are dropped, so the cut can't split a pair. "Busy", a line break, a tab and
    // "Here" come out as "Busy Here".
    for (QChar c : text) {
        if (out.size() >= limit)
            break;
        if (c.isPrint() && !c.isSurrogate())
            out += c;
        else if (c.isSpace() && !out.isEmpty() && !out.endsWith(QLatin1Char(' ')))
            out += QLatin1Char(' ');
    }
    return out.trimmed();
}

namespace {

const char* knownReason(int statusCode)
{
    switch (statusCode) {
    case 486:
    case 600: return "Busy";
    case 404:
    case 604: return "Unknown number";
    case 484: return "Incomplete number";
    case 408: return "Unreachable";
    case 480: return "Not reachable now";
    case 403: return "Forbidden";
    case 487: return "Cancelled";
    case 488:
    case 606: return "Not acceptable";
    case 503: return "Service unavailable";
    case 603: return "Declined";
    default: return nullptr;
    }
}

} // namespace

QString reasonText(int statusCode, const QString& phrase)
{
    if (const char* known = knownReason(statusCode))
        return QString::fromLatin1(known);
    // A phrase of nothing but control characters comes out empty, so status 500 then shows "SIP
    // 500".
    const QString clean = printableText(phrase, MaxReasonLength);
    if (!clean.isEmpty())
        return clean;
    if (statusCode > 0)
        return QStringLiteral("SIP %1").arg(statusCode);
    return QString();
}

QString logText(const QString& number, int statusCode, const QString& phrase)
{
    // The final trim removes the blank left behind by an empty phrase.
    return QStringLiteral("number %1, SIP status %2 %3")
        .arg(printableText(number, 254))
        .arg(statusCode)
        .arg(printableText(phrase, 128))
        .trimmed();
}

} // namespace CallFailure
