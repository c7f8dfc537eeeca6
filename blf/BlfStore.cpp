/*
 * Moves the BLF rows between Config.sqlite and the tables in memory. Loading fills BlfConfigTable
 * row by row and converts the account references; saving converts them back and replaces the rows
 * in one transaction. WriteBlfForcedStatus bypasses the configuration copy and updates a single
 * column for a runtime entry. The overloads without a connection open one, call the overload that
 * takes it and close it again.
 */
#include "blf/BlfStore.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ConfigTables.h"

#include <QDir>

#include <sqlite3.h>

namespace {

// Runs one statement from prepare to finalize. A failed prepare or bind gives false without a
// step.
bool exec(CSQLiteDB& db, const QString& sql, const QVariantList& values = {})
{
    if (!db.prepare(sql))
        return false;
    bool ok = db.bind(values) == 1;
    const int rc = ok ? sqlite3_step(db.getStmt()) : SQLITE_ERROR;
    // Success means that the statement ran, not that it changed a row: an UPDATE matching nothing
    // also ends in SQLITE_DONE.
    ok = ok && (rc == SQLITE_DONE || rc == SQLITE_ROW);
    db.finalize();
    return ok;
}

} // namespace

QString BlfConfigDatabasePath() { return QDir::current().filePath(QStringLiteral("Config.sqlite")); }

int LoadBlfConfigTable(CSQLiteDB& db)
{
    BlfConfigTable.count = 0;
    const int limit = BlfLimit();
    if (db.prepare(QStringLiteral("SELECT ") + BlfRowColumns + QStringLiteral(" FROM BLF ORDER BY ID"))) {
        // The count is tested before the step, so once the limit is reached no further row is
        // fetched or stored.
        while (BlfConfigTable.count < limit && sqlite3_step(db.getStmt()) == SQLITE_ROW) {
            blf_t& e = BlfConfigTable.entries[BlfConfigTable.count];
            // Resets the slot, which may still hold an entry of an earlier load.
            e = blf_t();
            ReadBlfRow(db, e);
            e.MonitorAccountId = BlfConfigAccountRef(e.MonitorAccountId);
            e.DialAccountId = BlfConfigAccountRef(e.DialAccountId);
            ++BlfConfigTable.count;
        }
    }
    db.finalize();
    return BlfConfigTable.count;
}

bool LoadBlfConfigTable()
{
    CSQLiteDB db;
    if (!db.open(BlfConfigDatabasePath())) {
        AppLog(QStringLiteral("LoadBlfConfigTable"), QStringLiteral("Cannot open Config.sqlite"));
        return false;
    }
    LoadBlfConfigTable(db);
    db.close();
    return true;
}

bool SaveBlfConfigTable(CSQLiteDB& db)
{
    // IMMEDIATE takes SQLite's write lock at the start, so a database held by another writer fails
    // here, before any row is deleted.
    if (!exec(db, QStringLiteral("BEGIN IMMEDIATE"))) {
        AppLog(QStringLiteral("SaveBlfConfigTable"), QStringLiteral("Cannot start the rewrite of BLF"));
        return false;
    }
    bool ok = exec(db, QStringLiteral("DELETE FROM BLF"));
    const int count = std::min(BlfConfigTable.count, BlfLimit());
    // The first failed insert ends the loop, and the ROLLBACK below brings the deleted rows back.
    for (int i = 0; ok && i < count; ++i) {
        const blf_t& e = BlfConfigTable.entries[i];
        ok = exec(db,
                  QStringLiteral("INSERT INTO BLF (Label, Label2, Ext, MonitorAccountId, DialAccountId, PickupEnabled, "
                                 "SpyEnabled, DialEver, MonitorMode, ShowExt, ShowLabel, ShowLabel2, GridPosX, "
                                 "GridPosY, GridBLFPageID, DialMode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                 "?, ?)"),
                  {e.Label, e.Label2, e.Ext, BlfStoredAccountRef(e.MonitorAccountId),
                   BlfStoredAccountRef(e.DialAccountId), int(e.PickupEnabled), int(e.SpyEnabled), int(e.DialEver),
                   e.MonitorMode, int(e.ShowExt), int(e.ShowLabel), int(e.ShowLabel2), e.GridPosX, e.GridPosY, 0,
                   e.DialMode});
    }
    // A failed COMMIT also falls through to the ROLLBACK, since the transaction can still be open
    // then.
    if (ok && exec(db, QStringLiteral("COMMIT")))
        return true;
    exec(db, QStringLiteral("ROLLBACK"));
    AppLog(QStringLiteral("SaveBlfConfigTable"), QStringLiteral("Rewrite of BLF failed; the stored rows are kept"));
    return false;
}

bool SaveBlfConfigTable()
{
    CSQLiteDB db;
    if (!db.open(BlfConfigDatabasePath())) {
        AppLog(QStringLiteral("SaveBlfConfigTable"), QStringLiteral("Cannot open Config.sqlite"));
        return false;
    }
    const bool ok = SaveBlfConfigTable(db);
    db.close();
    return ok;
}

bool WriteBlfForcedStatus(int runtimeIndex, int status)
{
    // The index is checked first because the second test already reads the table.
    if (!BlfIsRuntimeIndex(runtimeIndex) || !BlfEntryHasTableRow(BlfRuntimeTable[runtimeIndex]))
        return false;
    CSQLiteDB db;
    if (!db.open(BlfConfigDatabasePath())) {
        AppLog(QStringLiteral("WriteBlfForcedStatus"), QStringLiteral("Cannot open Config.sqlite"));
        return false;
    }
    const bool ok = exec(db, QStringLiteral("UPDATE BLF SET ForcedStatus = ? WHERE ID = ?"),
                         {status, BlfRuntimeTable[runtimeIndex].ID});
    db.close();
    if (!ok)
        AppLog(QStringLiteral("WriteBlfForcedStatus"), QStringLiteral("Update of ForcedStatus failed"));
    return ok;
}
