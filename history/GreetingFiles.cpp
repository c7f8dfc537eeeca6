/*
 * Turns greeting names into paths below one base folder and lists, saves, deletes and selects the
 * files there. Operations that take a name get their path from GreetingPath, and its empty result
 * for a refused name makes them fail. New content reaches its final place by a rename, either of
 * the recording itself or of a finished copy. Only the base path is kept, so each call sees the
 * disk as it is.
 */
#include "history/GreetingFiles.h"

#include "foundation/AppLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {
const QString kOutgoing = QStringLiteral("message/outgoing");

// Replaces to with from in one step (POSIX rename), so a reader sees the old
// file or the new one, never none.
bool RenameOver(const QString& from, const QString& to)
{
    // A rename works within one file system only; across two it fails and both files stay as they
    // were.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}
} // namespace

GreetingFiles::GreetingFiles(const QString& base) : m_base(base.isEmpty() ? QDir::currentPath() : base) {}

bool GreetingFiles::IsGreetingName(const QString& name)
{
    if (name.isEmpty() || name.size() > kNameMax || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isNull())
            return false;
    return true;
}

QString GreetingFiles::RecordingPath() const { return m_base + QStringLiteral("/message/tmp.wav"); }

QString GreetingFiles::SelectedPath() const { return m_base + QStringLiteral("/message/selected/out.wav"); }

QString GreetingFiles::GreetingPath(const QString& name) const
{
    if (!IsGreetingName(name))
        return QString();
    return m_base + QLatin1Char('/') + kOutgoing + QLatin1Char('/') + name + QStringLiteral(".wav");
}

QStringList GreetingFiles::Names() const
{
    QStringList names;
    const QFileInfoList files = QDir(m_base + QLatin1Char('/') + kOutgoing)
                                    .entryInfoList({QStringLiteral("*.wav")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& file : files) {
        // Cutting four characters turns "holiday.wav" into "holiday". A file called just ".wav"
        // leaves an empty name, which the check below drops.
        const QString name = file.fileName().chopped(4);
        if (IsGreetingName(name))
            names << name;
    }
    return names;
}

bool GreetingFiles::Exists(const QString& name) const
{
    const QString path = GreetingPath(name);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool GreetingFiles::SaveRecording(const QString& name) const
{
    const QString target = GreetingPath(name);
    if (target.isEmpty()) {
        AppLog(QStringLiteral("SaveRecording"), QStringLiteral("Not a greeting name: ") + name);
        return false;
    }
    // A successful save uses up tmp.wav, so a second save without a new recording fails here.
    if (!QFileInfo(RecordingPath()).isFile() || !RenameOver(RecordingPath(), target)) {
        AppLog(QStringLiteral("SaveRecording"), QStringLiteral("Error moving the recording to ") + target);
        return false;
    }
    return true;
}

bool GreetingFiles::Delete(const QString& name) const
{
    const QString path = GreetingPath(name);
    if (path.isEmpty() || !QFile::remove(path)) {
        AppLog(QStringLiteral("DeleteGreeting"), QStringLiteral("Error deleting the greeting ") + name);
        return false;
    }
    return true;
}

bool GreetingFiles::CopyToSelected(const QString& name) const
{
    const QString source = GreetingPath(name);
    const QString part = SelectedPath() + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a side file left by an interrupted copy would make every
    // later copy fail.
    QFile::remove(part);
    if (source.isEmpty() || !QFile::copy(source, part) || !RenameOver(part, SelectedPath())) {
        // The rename is the last step, so on any failure out.wav is untouched and just the side
        // file has to go.
        QFile::remove(part);
        AppLog(QStringLiteral("CopyToSelected"), QStringLiteral("Error copying the greeting ") + name);
        return false;
    }
    return true;
}
