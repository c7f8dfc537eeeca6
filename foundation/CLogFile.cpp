/*
 * Writes time-stamped lines to a log file that stays open between writes. The constructor only
 * works out a dated path; Write has a file once Open, OpenDefault or Reopen has succeeded, and
 * until then lines are dropped. One mutex guards the file handle, so lines from several threads do
 * not mix.
 */
#include "foundation/CLogFile.h"

#include "foundation/AppLog.h"
#include "foundation/TextHelpers.h"

#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

CLogFile::CLogFile() : m_path(BuildDefaultPath()) {}

CLogFile::~CLogFile() { Close(); }

QString CLogFile::BuildDefaultPath()
{
    const QDate today = QDate::currentDate();
    return QDir::currentPath() + QStringLiteral("/log/") +
           QString::asprintf("%.4d_%.2d_%.2d.log", today.year(), today.month(), today.day());
}

bool CLogFile::Open(const QString& path, bool append)
{
    m_path = path;
    QString name = path;
    // With the program in /opt/app, log/a.log becomes /opt/app/log/a.log; a.b has three characters
    // and stays relative to the current directory.
    if (path.size() >= 4 && !QDir::isAbsolutePath(path)) {
        const QString programFolder = QCoreApplication::applicationDirPath();
        if (!programFolder.isEmpty())
            name = programFolder + QLatin1Char('/') + path;
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_file)
            std::fclose(m_file);
        m_file = std::fopen(WideToAnsi(name).c_str(), append ? "ab" : "wb");
        m_openedPath = m_file ? path : QString();
        if (m_file)
            return true;
    }
    // A missing "log" folder is not created.
    AppLog(QStringLiteral("Open"), QStringLiteral("Cannot open ") + name);
    MessageBox(nullptr, QStringLiteral("Impossible to locate current Log Directory"), QStringLiteral("Error"), MB_OK);
    return false;
}

bool CLogFile::OpenDefault() { return Open(m_path, true); }

bool CLogFile::Reopen(const QString& path, bool append)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_file && path == m_openedPath)
            return true;
    }
    // The guard's block has ended by now: Close and Open lock m_lock themselves, and one thread
    // must not lock a std::mutex twice.
    Close();
    return Open(path, append);
}

bool CLogFile::Close()
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_file)
        return false;
    std::fclose(m_file);
    m_file = nullptr;
    return true;
}

void CLogFile::Write(const QString& text)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_file)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    const QString prefix = QString::asprintf("%04d/%02d/%02d %02d:%02d:%02d:%03d \t", d.year(), d.month(), d.day(),
                                             t.hour(), t.minute(), t.second(), t.msec());
    // Whole lines are written, however long; CR LF ends each line.
    const std::string line = WideToAnsi(prefix + text) + "\r\n";
    std::fwrite(line.data(), 1, line.size(), m_file);
    // Flushing each line hands it to the system at once, so it survives a crash of the program.
    std::fflush(m_file);
}
