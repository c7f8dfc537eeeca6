/*
 * Finds a function first among what the process has already loaded, then in a library beside the
 * executable.
 */
#include "platform/ProgramModule.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

void* ProgramModule::Entry(const char* fileName, const char* entryName, int openFlags, const QString& what,
                           QString* error)
{
    // Linked by the program itself: already loaded.
    if (void* entry = dlsym(RTLD_DEFAULT, entryName))
        return entry;
    // The link is resolved, so the folder is that of the real executable, not the working
    // directory or a symlink's place.
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QString path = QDir(folder).absoluteFilePath(QString::fromLatin1(fileName));
    // Tested apart from dlopen so that an absent file gets its own message.
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("%1 is missing").arg(path);
        return nullptr;
    }
    void* library = dlopen(QFile::encodeName(path).constData(), openFlags);
    if (!library) {
        // dlerror() clears its message when read and may return null.
        const char* why = dlerror();
        *error = QStringLiteral("%1 cannot be loaded: %2").arg(path, QString::fromLocal8Bit(why ? why : "unknown error"));
        return nullptr;
    }
    void* entry = dlsym(library, entryName);
    if (!entry)
        *error = QStringLiteral("%1 is not %2 (no %3)").arg(path, what, QString::fromLatin1(entryName));
    return entry;
}
