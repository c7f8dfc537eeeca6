/*
 * Writes the file set to target.new, then either swaps the whole folder by two renames, with
 * target.old as the way back, or moves the files one by one into the folder already there. Both
 * working folders are removed again on success.
 */
#include "StagedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool WriteAll(const QString& root, const QMap<QString, QByteArray>& files, QString* error)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = root + "/" + it.key();
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            *error = "cannot create folder for " + path;
            return false;
        }
        QFile file(path);
        // The byte count catches a short write; the flush brings out errors that would otherwise
        // surface only when the file closes.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(it.value()) != it.value().size()
            || !file.flush()) {
            *error = "cannot write " + path + ": " + file.errorString();
            return false;
        }
    }
    return true;
}

}  // namespace

bool StagedFolder::Install(const QString& target, const QMap<QString, QByteArray>& files, bool replaceWhole,
                           QString* error)
{
    const QString staging = target + ".new";
    const QString previous = target + ".old";
    // A leftover .new would mix its stale files into this set, and a leftover .old would make the
    // rename to that name fail.
    QDir(staging).removeRecursively();
    QDir(previous).removeRecursively();
    if (!QDir().mkpath(staging) || !WriteAll(staging, files, error)) {
        // WriteAll leaves its own message, so an empty one means that mkpath failed. This needs
        // *error to be empty on entry.
        if (error->isEmpty())
            *error = "cannot create " + staging;
        QDir(staging).removeRecursively();
        return false;
    }
    if (replaceWhole) {
        if (QFileInfo::exists(target) && !QDir().rename(target, previous)) {
            *error = "cannot move aside " + target;
            QDir(staging).removeRecursively();
            return false;
        }
        if (!QDir().rename(staging, target)) {
            *error = "cannot move " + staging + " to " + target;
            // Puts the former folder back. On a first install there is no .old and this rename
            // does nothing.
            QDir().rename(previous, target);
            QDir(staging).removeRecursively();
            return false;
        }
        QDir(previous).removeRecursively();
        return true;
    }
    // Shared folder: every file was written in full beside it; now each one
    // replaces its old version by a rename.
    QDir().mkpath(target);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString to = target + "/" + it.key();
        QDir().mkpath(QFileInfo(to).absolutePath());
        // QFile::rename does not overwrite an existing file, so the old version has to go first.
        QFile::remove(to);
        if (!QFile::rename(staging + "/" + it.key(), to)) {
            *error = "cannot move " + it.key() + " into " + target;
            QDir(staging).removeRecursively();
            return false;
        }
    }
    QDir(staging).removeRecursively();
    return true;
}
