/*
 * Launches the copied executable as a child and watches it from outside, through its process
 * state, its databases and its output file. The constructor makes the copy runnable and start()
 * launches it. waitUntil() polls while the child lives, and terminate() ends it and stores how it
 * ended. The paths are built from folder(), so the child's files and the test's reads meet in the
 * same directory. A finished console can be started again, and the results of the earlier run are
 * then cleared.
 */
#include "common/ConsoleProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <sqlite3.h>

namespace {

const QString kExecutable = QStringLiteral("Quorvel");
const QString kOutputFile = QStringLiteral("console-output.txt");

} // namespace

ConsoleProcess::ConsoleProcess()
{
    // The program folder copy leaves the executable out; this copy runs it.
    const QString source = QDir(QStringLiteral(QV_TEST_RUN_DIR)).filePath(kExecutable);
    const QString target = QDir(folder()).filePath(kExecutable);
    // The && chain stops at the first failure. QFile::copy does not overwrite, so an executable
    // already present in the folder also leaves m_valid false, and start() then refuses to run.
    m_valid = m_folder.isValid() && QFile::copy(source, target) &&
              QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

ConsoleProcess::~ConsoleProcess()
{
    // Members are destroyed only after this body, so the child is ended while its folder object
    // still exists.
    if (running()) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

bool ConsoleProcess::start()
{
    if (!m_valid || running())
        return false;
    // Each run gets a fresh QProcess; the running() check above ensures that the one replaced here
    // has ended.
    m_process = std::make_unique<QProcess>();
    m_process->setWorkingDirectory(folder());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // The user's own data folder (the provisioning download) stays inside the copy.
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_folder.path());
    // Must follow the inserts above: insert() replaces a value, so a test's QT_QPA_PLATFORM wins
    // over "offscreen".
    for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
        env.insert(it.key(), it.value());
    m_process->setProcessEnvironment(env);
    // A file, not a pipe: a console that writes much never waits for the test.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // The file is truncated at each start, so output() holds the text of the latest run only.
    m_process->setStandardOutputFile(QDir(folder()).filePath(kOutputFile));
    m_process->start(QDir(folder()).filePath(kExecutable), {});
    m_exitCode = -1;
    m_crashed = false;
    return m_process->waitForStarted(10000);
}

bool ConsoleProcess::running() const { return m_process && m_process->state() != QProcess::NotRunning; }

qint64 ConsoleProcess::processId() const { return running() ? m_process->processId() : 0; }

bool ConsoleProcess::waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Tested before the process state, so a result left by a console that has just exited
        // still counts. It is also tested at least once with a zero time-out or no process.
        if (condition())
            return true;
        if (!running() || clock.elapsed() > timeoutMs)
            return false;
        // Lets QProcess see the child's exit, so a console that died ends the wait.
        m_process->waitForFinished(50);
    }
}

bool ConsoleProcess::terminate(int timeoutMs)
{
    if (!running())
        return false;
    m_process->terminate(); // SIGTERM
    const bool ended = m_process->waitForFinished(timeoutMs);
    if (!ended) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    // A console killed after the time-out counts as crashed too, since a kill by signal is
    // reported as CrashExit.
    m_crashed = m_process->exitStatus() == QProcess::CrashExit;
    m_exitCode = m_process->exitCode();
    return ended && !m_crashed && m_exitCode == 0;
}

QMap<QString, QString> ConsoleProcess::row(const QString& database, const QString& sql) const
{
    QMap<QString, QString> result;
    sqlite3* db = nullptr;
    // Read-only, so a missing database is not created and gives an empty map, just like a query
    // without rows or with an error.
    if (sqlite3_open_v2(QFile::encodeName(QDir(folder()).filePath(database)).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000); // the console may be writing
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                // Columns that share a name share one entry, and the last one wins; give them
                // aliases in the SQL.
                result.insert(QString::fromUtf8(sqlite3_column_name(st, c)),
                              t ? QString::fromUtf8(t) : QStringLiteral("<null>"));
            }
        }
        // Comes before the close, which SQLite refuses while a statement is open. Both calls
        // accept null, as after a failed prepare.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

QString ConsoleProcess::output() const
{
    QFile file(QDir(folder()).filePath(kOutputFile));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
