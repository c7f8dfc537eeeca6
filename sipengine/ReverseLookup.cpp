/*
 * Fetches a caller's name over HTTP: the address is built from the settings and the number, the
 * request blocks within fixed limits, and the reply goes to ReadAtomFeedName. A failed transfer, a
 * status outside 200..299 and a reply without a name all end in an empty string, and the log tells
 * them apart.
 */
#include "sipengine/ReverseLookup.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/HttpGet.h"
#include "sipengine/ReverseLookupFeed.h"
#include "sipengine/SIPEngine.h"

#include <algorithm>

namespace {
const QString kTag = QStringLiteral("reverseLookupName");
}

QString ReverseLookupUrl(const QString& serviceUrl, const QString& number, const QString& key)
{
    return serviceUrl + UrlEncoded(number) + QStringLiteral("&key=") + key;
}

QString reverseLookupName(int line, const QString& number)
{
    HttpGetRequest request;
    request.url = ReverseLookupUrl(AppSettings.YP_Search_URL, number, AppSettings.YP_Search_KEY);
    // The engine's limit is forced into 1..2000 ms: 5000 becomes 2000, and 0 becomes 1.
    request.totalTimeoutMs = std::clamp(sipEngine.reverseLookupTimeoutMs, 1, kMaxReverseLookupMs);
    request.connectTimeoutMs = request.totalTimeoutMs;
    request.maxBytes = kReverseLookupReplyBytes;
    // A feed cut before its closing tag does not parse and so yields no name.
    request.cutAtMaxBytes = true;
    request.followRedirects = true;
    const HttpGetReply reply = HttpGet(request);
    // The address carries the service's key: it is never logged.
    if (!reply.transferred) {
        AppLog(kTag, QStringLiteral("Line %1: lookup failed: %2").arg(line).arg(reply.error));
        return QString();
    }
    if (reply.status < 200 || reply.status > 299) {
        AppLog(kTag, QStringLiteral("Line %1: lookup refused: HTTP status %2").arg(line).arg(reply.status));
        return QString();
    }
    const QString name = ReadAtomFeedName(reply.body);
    if (name.isEmpty())
        AppLog(kTag, QStringLiteral("Line %1: no name in the reply").arg(line));
    return name;
}
