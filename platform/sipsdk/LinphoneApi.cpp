/*
 * Loads the media engine's shared library on first use, trying the versioned name first, and looks
 * up its functions by name.
 */
#include "platform/sipsdk/LinphoneApi.h"

#include <dlfcn.h>

#include <mutex>

namespace {

void* library()
{
    static void* handle = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* name : {"liblinphone.so.10", "liblinphone.so"}) {
            handle = dlopen(name, RTLD_NOW | RTLD_GLOBAL);
            if (handle)
                break;
        }
    });
    // A failed load is remembered as null and not retried; the handle is not closed here, so
    // addresses already looked up stay valid.
    return handle;
}

} // namespace

bool LinphoneApi::available()
{
    return library() != nullptr;
}

void* LinphoneApi::lookup(const char* name)
{
    void* handle = library();
    return handle ? dlsym(handle, name) : nullptr;
}
