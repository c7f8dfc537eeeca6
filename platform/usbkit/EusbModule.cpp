/*
 * Loads a kit library from the program folder and looks up its functions by name. load must
 * succeed before entry can find anything, and the handle is kept from then on, so a repeated load
 * returns at once.
 */
#include "platform/usbkit/EusbModule.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <string>

namespace {

// Guards folderOverride, which is replaced and read through static functions.
QMutex folderMutex;
QString folderOverride;

} // namespace

EusbModule::EusbModule(QString fileName) : fileName_(std::move(fileName)) {}

EusbModule::~EusbModule() = default;

void EusbModule::setProgramFolder(const QString& folder)
{
    QMutexLocker lock(&folderMutex);
    folderOverride = folder;
}

QString EusbModule::programFolder()
{
    QMutexLocker lock(&folderMutex);
    if (!folderOverride.isEmpty())
        return folderOverride;
    return QCoreApplication::applicationDirPath();
}

bool EusbModule::load()
{
    if (handle_)
        return true;
    // Only a plain file name is looked up, and only in the program folder: the
    // kit's name stands for "<name>.so" or "lib<name>.so" there, never a search path.
    const QString base = QFileInfo(fileName_).completeBaseName();
    if (base.isEmpty() || fileName_.contains('/') || fileName_.contains('\\'))
        return false;
    const QDir folder(programFolder());
    // "EUSBi2cHook.dll" tries "EUSBi2cHook.so", then "libEUSBi2cHook.so".
    for (const QString& candidate : {base + ".so", "lib" + base + ".so"}) {
        const QString path = folder.absoluteFilePath(candidate);
        if (!QFileInfo(path).isFile())
            continue;
        // RTLD_NOW makes unresolved functions fail here rather than at their first call;
        // RTLD_LOCAL keeps equal names such as StartThread in different libraries apart.
        handle_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle_)
            return true;
    }
    return false;
}

void* EusbModule::entry(const char* decorated) const
{
    if (!handle_ || !decorated)
        return nullptr;
    if (void* found = dlsym(handle_, decorated))
        return found;
    // "_Name@N" -> "Name"
    std::string plain(decorated);
    if (!plain.empty() && plain.front() == '_')
        plain.erase(0, 1);
    // "_RingControl@28" has become "RingControl@28" by now and ends as "RingControl".
    if (const auto at = plain.find('@'); at != std::string::npos)
        plain.erase(at);
    return plain.empty() ? nullptr : dlsym(handle_, plain.c_str());
}
