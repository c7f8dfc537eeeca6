/*
 * Opens a library with dlopen and looks up its functions, writing failures into the caller's
 * string.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const char* fileName, const QString& what, QString& why)
    : m_fileName(fileName), m_why(why)
{
    m_handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* error = dlerror();
        m_why = QStringLiteral("the %1 cannot be loaded: %2")
                    .arg(what, QString::fromLocal8Bit(error ? error : fileName));
    }
}

void* SharedLibrary::Symbol(const char* symbol)
{
    // The reason stored by the constructor stays in place.
    if (!m_handle)
        return nullptr;
    void* function = dlsym(m_handle, symbol);
    if (!function)
        m_why = QStringLiteral("%1 has no %2").arg(QLatin1String(m_fileName), QLatin1String(symbol));
    return function;
}
