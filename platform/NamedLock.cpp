/*
 * Takes an exclusive flock() on a lock file that is opened on first use. The descriptor then stays
 * open until destruction, so acquiring again after Release() reuses it. Since flock() belongs to
 * the open file, two NamedLock objects on one path exclude each other even within a process.
 */
#include "platform/NamedLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

NamedLock::NamedLock(const QString& name, const QString& folder)
{
    const QString dir = folder.isEmpty() ? QDir::currentPath() : folder;
    m_path = QDir(dir).filePath(name + QStringLiteral(".lock"));
}

NamedLock::~NamedLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // also ends the lock
}

bool NamedLock::openFile()
{
    if (m_fd >= 0)
        return true;
    // Close-on-exec: a process this one starts (a restart) must not inherit it.
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        m_error = errno;
    return m_fd >= 0;
}

NamedLock::Result NamedLock::TryAcquire()
{
    if (m_held)
        return Result::Acquired;
    if (!openFile())
        return Result::Failed;
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        // A signal interrupted the call, which says nothing about the lock, so it is tried again.
        if (errno == EINTR)
            continue;
        // Contention is no error: m_error keeps its earlier value.
        if (errno == EWOULDBLOCK)
            return Result::HeldElsewhere;
        m_error = errno;
        return Result::Failed;
    }
    m_held = true;
    return Result::Acquired;
}

bool NamedLock::Acquire()
{
    if (m_held)
        return true;
    if (!openFile())
        return false;
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            m_error = errno;
            return false;
        }
    }
    m_held = true;
    return true;
}

void NamedLock::Release()
{
    if (m_held && m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
    m_held = false;
}
