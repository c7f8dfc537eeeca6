/*
 * Stores an operator's status either at once in the local SQLite file or, for MySQL and SQL
 * Server, through a queue that one worker thread empties. write() copies the settings and values
 * into a job and starts the thread when none is running; run() takes the jobs in order and calls
 * the matching static writer. The queue and the busy and stop flags share one mutex and one
 * condition variable, on which both the worker and flush() wait.
 */
#include "presence/OperatorStatusStore.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/TextHelpers.h"
#include "platform/MariaDbClient.h"
#include "platform/OdbcClient.h"

#include <chrono>

#include <sqlite3.h>

OperatorStatusStore operatorStatusStore;

namespace {

const QString kTag = QStringLiteral("OperatorStatus");

QByteArray ansi(const QString& text) { return QByteArray::fromStdString(WideToAnsi(text)); }

void logMissingRow(const QString& operatorId)
{
    AppLog(kTag, QStringLiteral("No row of operator \"%1\" in OperatorStatus: the status is not stored")
                         .arg(operatorId.left(64)));
}

} // namespace

// Waits for no queued write: jobs not yet begun are dropped, and the join lasts as long as a write
// already in progress.
OperatorStatusStore::~OperatorStatusStore() { finish(0); }

void OperatorStatusStore::write(const QString& operatorId, const QString& value)
{
    const int type = AppSettings.OpStatus_dbType;
    if (type != DbTypeMySql && type != DbTypeSqlServer) {
        writeLocal(QStringLiteral("Runtime.sqlite"), operatorId, value);
        return;
    }
    // The job carries its own copies of the settings, so the worker never reads AppSettings and a
    // later change does not touch writes already queued.
    Job job;
    job.type = type;
    job.operatorId = operatorId;
    job.value = value;
    if (type == DbTypeMySql) {
        job.server = AppSettings.OpStatus_dbServer;
        job.catalog = AppSettings.OpStatus_dbCatalog;
        job.user = AppSettings.OpStatus_dbUsername;
        job.password = AppSettings.OpStatus_dbPassword;
    } else {
        job.server = AppSettings.Contact_dbServer;
        job.user = AppSettings.Contact_dbUsername;
        job.password = AppSettings.Contact_dbPassword;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_jobs.push_back(std::move(job));
    if (!m_thread.joinable()) {
        // finish() leaves m_stop set; a new thread that still saw it would return before taking a
        // job.
        m_stop = false;
        m_thread = std::thread([this] { run(); });
    }
    // notify_all, because flush() callers wait on the same condition variable and a single wake-up
    // could go to one of them instead of the worker.
    m_changed.notify_all();
}

bool OperatorStatusStore::flush(int ms)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // An empty queue is not enough: the last job has left the queue while it is still being
    // written, and m_busy covers that time.
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_jobs.empty() && !m_busy; });
}

void OperatorStatusStore::finish(int ms)
{
    flush(ms);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
        m_jobs.clear();
    }
    // Sent and joined without the mutex, which the worker needs in order to wake, see m_stop and
    // return.
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void OperatorStatusStore::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        // Stop is tested before the queue, so it wins over jobs still waiting.
        if (m_stop)
            return;
        const Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set before the mutex is released, so flush() never sees an empty queue and an idle
        // worker while this job is unwritten.
        m_busy = true;
        // The database call runs unlocked, so write() can queue further jobs while a server is
        // slow.
        lock.unlock();
        if (job.type == DbTypeMySql)
            writeMySql(job.server, job.catalog, job.user, job.password, job.operatorId, job.value);
        else
            writeSqlServer(job.server, job.user, job.password, job.operatorId, job.value);
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

bool OperatorStatusStore::writeLocal(const QString& path, const QString& operatorId, const QString& value)
{
    CSQLiteDB db;
    if (!db.open(path))
        return false;
    bool stored = false;
    if (db.prepare(QString::fromLatin1(kStatement)) && db.bind({value, operatorId})) {
        const int rc = sqlite3_step(db.getStmt());
        if (rc == SQLITE_DONE) {
            // An UPDATE that matches no row also ends with SQLITE_DONE; only the change count
            // tells that the operator has no row.
            stored = sqlite3_changes(db.getDb()) > 0;
            if (!stored)
                logMissingRow(operatorId);
        } else {
            db.reportWriteFault(rc);
        }
    }
    db.finalize();
    db.close();
    return stored;
}

void OperatorStatusStore::splitServer(const QString& server, QByteArray& host, int& port)
{
    const QByteArray text = ansi(server);
    const qsizetype colon = text.indexOf(':');
    host = colon < 0 ? text : text.left(colon);
    bool ok = false;
    // "db1:3307" gives host db1 and port 3307. "db1" leaves ok false, and "db1:" or "db1:70000"
    // fails the checks below, so all three get 3306.
    port = colon < 0 ? 0 : text.mid(colon + 1).toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        port = 3306;
}

bool OperatorStatusStore::writeMySql(const QString& server, const QString& catalog, const QString& user,
                                     const QString& password, const QString& operatorId, const QString& value)
{
    QByteArray host;
    int port = 3306;
    splitServer(server, host, port);
    MariaDbClient db;
    if (!db.connect(host, port, ansi(user), ansi(password), ansi(catalog))) {
        AppLog(kTag, QStringLiteral("MySQL: ") + db.lastError());
        return false;
    }
    const long long rows = db.execute(kStatement, {value.toUtf8(), operatorId.toUtf8()});
    if (rows < 0)
        AppLog(kTag, QStringLiteral("MySQL: ") + db.lastError());
    else if (rows == 0)
        logMissingRow(operatorId);
    return rows > 0;
}

bool OperatorStatusStore::writeSqlServer(const QString& connection, const QString& user, const QString& password,
                                         const QString& operatorId, const QString& value)
{
    OdbcClient db;
    if (!db.connect(ansi(connection), ansi(user), ansi(password))) {
        AppLog(QStringLiteral("Runtime DB"), db.lastError());
        return false;
    }
    AppLog(QStringLiteral("Runtime DB"), QStringLiteral("DB Opened"));
    const long long rows = db.execute(kStatement, {ansi(value), ansi(operatorId)});
    if (rows < 0) {
        AppLog(QStringLiteral("Runtime DB"), db.lastError());
        return false;
    }
    AppLog(QStringLiteral("Runtime DB"), QStringLiteral("Command Done"));
    if (rows == 0)
        logMissingRow(operatorId);
    return rows > 0;
}
