#include "blf/BlfStore.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ConfigTables.h"

#include <QDir>
#include <QStringList>

#include <sqlite3.h>

namespace {

bool exec(CSQLiteDB& db, const QString& sql, const QVariantList& values = {})
{
    if (!db.prepare(sql))
        return false;
    bool ok = db.bind(values) == 1;
    const int rc = ok ? sqlite3_step(db.getStmt()) : SQLITE_ERROR;
    ok = ok && (rc == SQLITE_DONE || rc == SQLITE_ROW);
    db.finalize();
    return ok;
}

} // namespace

bool blfConfigTableLoaded = false;

QString BlfConfigDatabasePath() { return QDir::current().filePath(QStringLiteral("Config.sqlite")); }

int LoadBlfConfigTable(CSQLiteDB& db)
{
    BlfConfigTable.count = 0;
    const int limit = BlfLimit();
    if (db.prepare(QStringLiteral("SELECT ") + BlfRowColumns + QStringLiteral(" FROM BLF ORDER BY ID"))) {
        while (BlfConfigTable.count < limit && sqlite3_step(db.getStmt()) == SQLITE_ROW) {
            blf_t& e = BlfConfigTable.entries[BlfConfigTable.count];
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
    blfConfigTableLoaded = true;
    return true;
}

bool WriteBlfConfigRows(CSQLiteDB& db)
{
    const int count = std::min(BlfConfigTable.count, BlfLimit());
    // The rows the table no longer names go first, so that nothing below
    // touches them.
    QStringList kept;
    for (int i = 0; i < count; ++i)
        if (BlfConfigTable.entries[i].ID > 0)
            kept << QString::number(BlfConfigTable.entries[i].ID);
    bool ok = exec(db, QStringLiteral("DELETE FROM BLF WHERE ID NOT IN (SELECT value FROM json_each(?))"),
                   {QStringLiteral("[") + kept.join(QLatin1Char(',')) + QStringLiteral("]")});
    for (int i = 0; ok && i < count; ++i) {
        blf_t& e = BlfConfigTable.entries[i];
        const QVariantList values{e.Label, e.Label2, e.Ext, BlfStoredAccountRef(e.MonitorAccountId),
                                  BlfStoredAccountRef(e.DialAccountId), int(e.PickupEnabled), int(e.SpyEnabled),
                                  int(e.DialEver), e.MonitorMode, int(e.ShowExt), int(e.ShowLabel), int(e.ShowLabel2),
                                  e.GridPosX, e.GridPosY, 0, e.DialMode};
        if (e.ID > 0) {
            QVariantList keyed = values;
            keyed << e.ID;
            ok = exec(db,
                      QStringLiteral("UPDATE BLF SET Label = ?, Label2 = ?, Ext = ?, MonitorAccountId = ?, "
                                     "DialAccountId = ?, PickupEnabled = ?, SpyEnabled = ?, DialEver = ?, "
                                     "MonitorMode = ?, ShowExt = ?, ShowLabel = ?, ShowLabel2 = ?, GridPosX = ?, "
                                     "GridPosY = ?, GridBLFPageID = ?, DialMode = ? WHERE ID = ?"),
                      keyed);
            if (ok && sqlite3_changes(db.getDb()) == 1)
                continue;
            // A key without its row (a save rolled back after the entry got
            // it) is inserted under the same key below.
        }
        QVariantList row = values;
        row.prepend(e.ID > 0 ? QVariant(e.ID) : QVariant());
        ok = ok && exec(db,
                        QStringLiteral("INSERT INTO BLF (ID, Label, Label2, Ext, MonitorAccountId, DialAccountId, "
                                       "PickupEnabled, SpyEnabled, DialEver, MonitorMode, ShowExt, ShowLabel, "
                                       "ShowLabel2, GridPosX, GridPosY, GridBLFPageID, DialMode) VALUES (?, ?, ?, ?, "
                                       "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        row);
        if (ok)
            e.ID = static_cast<int>(sqlite3_last_insert_rowid(db.getDb()));
    }
    return ok;
}

bool SaveBlfConfigTable(CSQLiteDB& db)
{
    if (!exec(db, QStringLiteral("BEGIN IMMEDIATE"))) {
        AppLog(QStringLiteral("SaveBlfConfigTable"), QStringLiteral("Cannot start the rewrite of BLF"));
        return false;
    }
    if (WriteBlfConfigRows(db) && exec(db, QStringLiteral("COMMIT")))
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
