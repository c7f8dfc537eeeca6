#include "foundation/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace {

constexpr const char* kCurlLibraryName = "libcurl.so.4";

template <typename F>
bool Resolve(void* library, const char* name, F& function, QString& why)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    if (!function)
        why = QStringLiteral("%1 has no %2").arg(QLatin1String(kCurlLibraryName), QLatin1String(name));
    return function != nullptr;
}

} // namespace

const CurlLibrary* CurlLibrary::Get(QString* why)
{
    static CurlLibrary library;
    static const CurlLibrary* loaded = nullptr;
    static QString failure;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle = dlopen(kCurlLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            failure = QStringLiteral("the HTTP library cannot be loaded: %1")
                          .arg(QString::fromLocal8Bit(error ? error : kCurlLibraryName));
            return;
        }
        CurlLibrary l;
        if (!Resolve(handle, "curl_global_init", l.global_init, failure)
            || !Resolve(handle, "curl_easy_init", l.easy_init, failure)
            || !Resolve(handle, "curl_easy_setopt", l.easy_setopt, failure)
            || !Resolve(handle, "curl_easy_perform", l.easy_perform, failure)
            || !Resolve(handle, "curl_easy_getinfo", l.easy_getinfo, failure)
            || !Resolve(handle, "curl_easy_cleanup", l.easy_cleanup, failure)
            || !Resolve(handle, "curl_easy_strerror", l.easy_strerror, failure))
            return; // the library stays loaded: it may be in use elsewhere
        if (l.global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
            failure = QStringLiteral("the HTTP library did not initialise");
            return;
        }
        library = l;
        loaded = &library;
    });
    if (!loaded && why)
        *why = failure;
    return loaded;
}
