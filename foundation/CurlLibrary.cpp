/*
 * Opens libcurl at run time and fills a table of its functions, which counts as loaded only when
 * every function was found and the library initialised; otherwise the reason is left in why.
 */
#include "foundation/CurlLibrary.h"

#include "platform/SharedLibrary.h"

namespace {

bool Load(CurlLibrary& l, QString& why)
{
    SharedLibrary library("libcurl.so.4", QStringLiteral("HTTP library"), why);
    if (!library.Resolve("curl_global_init", l.global_init) || !library.Resolve("curl_easy_init", l.easy_init)
        || !library.Resolve("curl_easy_setopt", l.easy_setopt) || !library.Resolve("curl_easy_perform", l.easy_perform)
        || !library.Resolve("curl_easy_getinfo", l.easy_getinfo)
        || !library.Resolve("curl_easy_cleanup", l.easy_cleanup)
        || !library.Resolve("curl_easy_strerror", l.easy_strerror))
        return false;
    // libcurl needs its global set-up before other calls, so it is done here, once the function
    // pointers are known.
    if (l.global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        why = QStringLiteral("the HTTP library did not initialise");
        return false;
    }
    return true;
}

} // namespace

const CurlLibrary* CurlLibrary::Get(QString* why) { return SharedLibrary::Once<CurlLibrary>(why, Load); }
