/*
 * Brings faults to the operator through one installed sink, either at once or queued. A storage
 * fault is put into plain words, recorded once per file, logged and posted to the application's
 * event loop, where the flush shows it. One mutex guards the sink, the reported files and the
 * waiting reports, and is released before the sink runs.
 */
#include "foundation/OperatorNotice.h"

#include "foundation/AppLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace {

std::mutex g_lock;
OperatorNoticeSink g_sink;
std::set<QString> g_reportedFiles;
struct Pending {
    QString caption;
    QString text;
};
std::vector<Pending> g_pending;

const QString kCaption = QStringLiteral("Error saving data");

bool OnUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void Show(const QString& caption, const QString& text)
{
    // The copy is called with g_lock released: a sink may block while its box is open, and one
    // that reports another fault would deadlock on this non-recursive mutex.
    OperatorNoticeSink sink;
    {
        std::lock_guard<std::mutex> g(g_lock);
        sink = g_sink;
    }
    if (sink)
        sink(caption, text);
}

void Queue(const QString& file, const QString& cause)
{
    // The absolute path lets a relative and a full name of one file count as the same file.
    const QString key = QFileInfo(file).absoluteFilePath();
    {
        std::lock_guard<std::mutex> g(g_lock);
        // A later fault of the same file ends here, neither logged nor queued, even when its cause
        // differs.
        if (!g_reportedFiles.insert(key).second)
            return;
        g_pending.push_back({kCaption, QStringLiteral("%1 could not be saved:\n%2.").arg(file, cause)});
    }
    AppLog(QStringLiteral("ReportStorageFault"), file + QStringLiteral(": ") + cause);
    // Without an application object the report stays in g_pending for a later flush.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { FlushStorageFaultReports(); }, Qt::QueuedConnection);
}

} // namespace

void SetOperatorNoticeSink(OperatorNoticeSink sink)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_sink = std::move(sink);
}

void NotifyOperator(const QString& tag, const QString& caption, const QString& text)
{
    AppLog(tag, caption + QStringLiteral(": ") + text);
    Show(caption, text);
}

bool IsStorageFault(int sqliteCode)
{
    // The low byte covers extended codes too: SQLITE_IOERR_WRITE, 778, gives 10, SQLITE_IOERR.
    switch (sqliteCode & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return true;
    default:
        return false;
    }
}

QString StorageFaultCause(int sqliteCode, int systemErrno)
{
    // The system error is more exact and goes first: SQLITE_IOERR with ENOSPC reads "the disk is
    // full".
    switch (systemErrno) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("the disk is full");
    case EROFS:
        return QStringLiteral("the disk is read-only");
    case EACCES:
    case EPERM:
        return QStringLiteral("the file or its folder is read-only (%1)").arg(QString::fromLocal8Bit(std::strerror(systemErrno)));
    default:
        break;
    }
    switch (sqliteCode & 0xFF) {
    case SQLITE_FULL: return QStringLiteral("the disk is full");
    case SQLITE_READONLY: return QStringLiteral("the file or its folder is read-only");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("the database is locked by another program");
    case SQLITE_PERM: return QStringLiteral("access to the file was refused");
    default: break;
    }
    if (systemErrno)
        return QString::fromLocal8Bit(std::strerror(systemErrno));
    return QString::fromLatin1(sqlite3_errstr(sqliteCode));
}

bool ReportStorageFault(const QString& file, int sqliteCode, int systemErrno)
{
    if (!IsStorageFault(sqliteCode))
        return false;
    Queue(file, StorageFaultCause(sqliteCode, systemErrno));
    return true;
}

void ReportFileFault(const QString& file, int systemErrno)
{
    // The SQLite code matters only when systemErrno is 0; the text is then SQLite's own for an I/O
    // error.
    Queue(file, StorageFaultCause(SQLITE_IOERR, systemErrno));
}

void FlushStorageFaultReports()
{
    if (!OnUiThread())
        return;
    std::vector<Pending> pending;
    {
        std::lock_guard<std::mutex> g(g_lock);
        // Emptying the list before showing anything keeps a flush re-entered from the sink's event
        // loop from showing a report twice.
        pending.swap(g_pending);
    }
    for (const Pending& p : pending)
        Show(p.caption, p.text);
}

void ResetStorageFaultReports()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_reportedFiles.clear();
    g_pending.clear();
}
