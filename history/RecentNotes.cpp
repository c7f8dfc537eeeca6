/*
 * Reads and updates the note of one call, found by its ID. The write starts with a read of the
 * stored text and stops there when nothing differs; otherwise it runs a single UPDATE on a second
 * connection of its own. Failures of that UPDATE gather as one text, which goes both to the log
 * and to the caller.
 */
#include "history/RecentNotes.h"

#include "foundation/AppLog.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/OperatorNotice.h"

#include <sqlite3.h>

namespace RecentNotes {

namespace {
constexpr int kMaxNote = 1023;
constexpr int kMaxNumber = 254;
}

bool read(const QString& dbPath, qint64 id, QString& note, const QString& tag, QString* phoneNumber)
{
    note.clear();
    if (phoneNumber)
        *phoneNumber = QString();
    CSQLiteDB db;
    if (!db.open(dbPath))
        return false;
    bool found = false;
    if (db.prepare(QStringLiteral("SELECT PhoneNumber, Notes FROM Recent WHERE ID = ?")) && db.bind({id})) {
        const int rc = sqlite3_step(db.getStmt());
        if (rc == SQLITE_ROW) {
            found = true;
            // A NULL column gives a null pointer here, so the note keeps the empty text set at the
            // start.
            if (const auto* text = sqlite3_column_text(db.getStmt(), 1))
                CSQLiteDB::copyText(note, text, kMaxNote);
            if (const auto* number = sqlite3_column_text(db.getStmt(), 0); number && phoneNumber) {
                CSQLiteDB::copyText(*phoneNumber, number, kMaxNumber);
                // A stored empty number has to come back empty but not null, because null stands
                // for a NULL column.
                if (phoneNumber->isNull())
                    *phoneNumber = QLatin1String("");
            }
        } else if (rc != SQLITE_DONE) {
            // SQLITE_DONE without a row only means that no row has this ID, so that case returns
            // false without a log entry.
            AppLog(tag, QStringLiteral("Recent Call Database read failed: ") + QString::fromLatin1(sqlite3_errstr(rc)));
        }
    }
    db.finalize();
    db.close();
    return found;
}

WriteResult write(const QString& dbPath, qint64 id, const QString& text, QString* cause, const QString& tag)
{
    QString stored;
    read(dbPath, id, stored, tag);
    if (stored == text)
        return WriteResult::Unchanged;

    CSQLiteDB db;
    QString why;
    if (!db.open(dbPath)) {
        why = QStringLiteral("the call list cannot be opened");
    } else if (!db.prepare(QStringLiteral("UPDATE Recent SET Notes = ? WHERE ID = ?")) || !db.bind({text, id})) {
        why = QStringLiteral("the call list cannot be read");
    } else {
        // An UPDATE that matches no row also ends in SQLITE_DONE, so only the change count tells
        // that the ID is gone. Both the count and the system error belong to the open connection
        // and are read before it closes.
        const int rc = sqlite3_step(db.getStmt());
        if (rc != SQLITE_DONE)
            why = StorageFaultCause(rc, sqlite3_system_errno(db.getDb()));
        else if (sqlite3_changes(db.getDb()) == 0)
            why = QStringLiteral("the call is no longer in the list");
    }
    db.finalize();
    db.close();
    // The cause doubles as the outcome: it stays empty only when the UPDATE ran and changed a row.
    if (why.isEmpty())
        return WriteResult::Written;
    AppLog(tag, QStringLiteral("Execute Query Failed in Recent Call Database: ") + why);
    if (cause)
        *cause = why;
    return WriteResult::Failed;
}

} // namespace RecentNotes
