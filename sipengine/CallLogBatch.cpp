#include "sipengine/CallLogBatch.h"

#include "foundation/AppLog.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/TextHelpers.h"

#include <QAbstractEventDispatcher>
#include <QObject>

#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>

namespace {

int openBatches = 0;
// A transaction could not begin in this pass: its changes run one by one.
bool oneByOne = false;
// The open transaction's connection and its database file.
std::unique_ptr<CSQLiteDB> connection;
QString connectionPath;
struct stat connectionFile {};
bool fileKnown = false;

bool fileOf(const QString& path, struct stat& st)
{
    return ::stat(WideToAnsi(path).c_str(), &st) == 0;
}

// Commits the open transaction and closes its connection. A transaction that
// an error already rolled back, or whose commit fails, lost the pass's
// changes so far: that is logged.
void endTransaction()
{
    if (!connection)
        return;
    CSQLiteDB::SetBeforeOpenHook(nullptr);
    const std::unique_ptr<CSQLiteDB> db = std::move(connection);
    sqlite3* handle = db->getDb();
    const bool committed =
        !sqlite3_get_autocommit(handle) && sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!committed) {
        AppLog(QStringLiteral("UpdateCallState"), QStringLiteral("Exec Recent Call Failed: COMMIT"));
        if (!sqlite3_get_autocommit(handle))
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    db->close();
}

// Another connection of this thread is about to open a file: when it is the
// batch's, the batch commits first, so that the other connection neither
// waits for the batch's lock nor misses its rows.
void commitBeforeOpen(const QString& path)
{
    if (!connection)
        return;
    struct stat other {};
    if (path == connectionPath ||
        (fileKnown && fileOf(path, other) && other.st_dev == connectionFile.st_dev &&
         other.st_ino == connectionFile.st_ino))
        endTransaction();
}

// An event loop that the handling starts (a message box) commits what the
// pass wrote so far before it waits for the operator.
void commitBeforeWaiting()
{
    static bool watching = false;
    if (watching)
        return;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] { endTransaction(); });
        watching = true;
    }
}

} // namespace

CallLogBatch::CallLogBatch()
{
    commitBeforeWaiting();
    ++openBatches;
}

CallLogBatch::~CallLogBatch()
{
    if (--openBatches > 0)
        return;
    endTransaction();
    oneByOne = false;
}

CSQLiteDB* CallLogBatch::connectionFor(const QString& path)
{
    if (openBatches == 0 || oneByOne)
        return nullptr;
    // A transaction on another file, or one that an error rolled back, ends
    // before the change.
    if (connection && (path != connectionPath || sqlite3_get_autocommit(connection->getDb())))
        endTransaction();
    if (connection)
        return connection.get();

    auto db = std::make_unique<CSQLiteDB>();
    if (!db->open(path) || sqlite3_exec(db->getDb(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        db->close();
        oneByOne = true;
        return nullptr;
    }
    connection = std::move(db);
    connectionPath = path;
    fileKnown = fileOf(path, connectionFile);
    CSQLiteDB::SetBeforeOpenHook(&commitBeforeOpen);
    return connection.get();
}
