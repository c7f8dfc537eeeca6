/*
 * Fetches one http or https address into memory with libcurl, blocking the caller until the
 * transfer ends, fails, times out or is cancelled. HttpGet sets up a handle for each request;
 * during easy_perform libcurl calls WriteCallback, which gathers the body in a Target up to the
 * size limit, and ProgressCallback, which polls the cancel flag. The outcome of both is then
 * merged into the reply.
 */
#include "foundation/HttpGet.h"

#include "foundation/CurlLibrary.h"
#include "foundation/TextHelpers.h"

#include <string>

namespace {

struct Target {
    QByteArray data;
    qint64 maxBytes = 0;
    bool cut = false;
    bool tooLarge = false;
};

size_t WriteCallback(char* data, size_t size, size_t count, void* target)
{
    auto* t = static_cast<Target*>(target);
    const qint64 bytes = qint64(size * count);
    // With maxBytes 10, 8 bytes held and 5 arriving, cut mode keeps 2 and reports all 5 as taken,
    // so the transfer still ends normally. Later blocks then append 0 bytes.
    if (t->data.size() + bytes > t->maxBytes) {
        t->tooLarge = true;
        if (!t->cut)
            return 0; // aborts the transfer
        t->data.append(data, t->maxBytes - t->data.size());
        return size * count;
    }
    t->data.append(data, bytes);
    return size * count;
}

int ProgressCallback(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* flag = static_cast<const std::atomic<bool>*>(cancel);
    // A non-zero result makes libcurl abort; without a flag the transfer cannot be cancelled.
    return flag && flag->load() ? 1 : 0;
}

} // namespace

HttpGetReply HttpGet(const HttpGetRequest& request)
{
    HttpGetReply reply;
    const QString scheme = request.url.section(QLatin1Char(':'), 0, 0).toLower();
    const bool https = scheme == QLatin1String("https");
    if (!https && scheme != QLatin1String("http")) {
        reply.refusedScheme = true;
        reply.error = QStringLiteral("only http and https addresses are used");
        return reply;
    }
    const CurlLibrary* http = CurlLibrary::Get(&reply.error);
    if (!http)
        return reply;
    CURL* curl = http->easy_init();
    if (!curl) {
        reply.error = QStringLiteral("no HTTP handle");
        return reply;
    }
    Target target;
    target.maxBytes = request.maxBytes;
    target.cut = request.cutAtMaxBytes;
    const std::string url = WideToAnsi(request.url);
    const std::string user = WideToAnsi(request.user);
    const std::string password = WideToAnsi(request.password);
    http->easy_setopt(curl, CURLOPT_URL, url.c_str());
    http->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    http->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (request.followRedirects) {
        http->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        http->easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    }
    http->easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteCallback);
    http->easy_setopt(curl, CURLOPT_WRITEDATA, &target);
    // Lets libcurl give up early when the server announces a larger size. In cut mode this would
    // lose the part that is wanted.
    if (!request.cutAtMaxBytes)
        http->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    http->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    http->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    http->easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    // libcurl calls the progress function only while NOPROGRESS is 0.
    http->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    http->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    http->easy_setopt(curl, CURLOPT_XFERINFODATA, request.cancel);
    // Over plain http only Digest is allowed, because Basic would send the password readable.
    if (!request.user.isEmpty() && !request.password.isEmpty()) {
        http->easy_setopt(curl, CURLOPT_HTTPAUTH, https ? CURLAUTH_ANY : CURLAUTH_DIGEST);
        http->easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        http->easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    }
    const CURLcode rc = http->easy_perform(curl);
    // The status has to be read before the cleanup frees the handle.
    http->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    http->easy_cleanup(curl);

    // An announced size over the limit ends the transfer before WriteCallback could set its flag.
    reply.tooLarge = target.tooLarge || rc == CURLE_FILESIZE_EXCEEDED;
    reply.body = std::move(target.data);
    // Tells only that the transfer completed: a 404 answer counts too, so callers have to look at
    // status as well.
    reply.transferred = rc == CURLE_OK;
    if (!reply.transferred)
        reply.error = QString::fromLatin1(http->easy_strerror(rc));
    return reply;
}

// Meant for a single value, not a whole address, since ":" and "/" are encoded too; a space
// becomes %20.
QString UrlEncoded(const QString& text)
{
    const std::string bytes = WideToAnsi(text);
    return QString::fromLatin1(QByteArray(bytes.data(), qsizetype(bytes.size())).toPercentEncoding());
}
