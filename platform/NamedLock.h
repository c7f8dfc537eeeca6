// Named locks between processes of the console: a lock file in the program
// folder held with flock(). The single-instance and restart guards use them;
// a lock is released when its holder closes it or its process ends.
#pragma once

#include <QString>

class NamedLock {
public:
    // The lock file is "<folder>/<name>.lock"; the folder defaults to the
    // working directory (the program folder).
    explicit NamedLock(const QString& name, const QString& folder = QString());
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    enum class Result { Acquired, HeldElsewhere, Failed };
    // Takes the lock without waiting.
    Result TryAcquire();
    // Waits without a time limit until the lock is free and takes it.
    bool Acquire();
    // Gives the lock up (the file stays).
    void Release();
    bool IsHeld() const { return m_held; }
    // The system error of the last failed open or lock (0 when none).
    int LastError() const { return m_error; }
    QString Path() const { return m_path; }

private:
    bool openFile();
    QString m_path;
    int m_fd = -1;
    bool m_held = false;
    int m_error = 0;
};
