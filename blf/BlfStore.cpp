#include "blf/BlfStore.h"

#include "blf/BlfTypes.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"

#include <QDir>

#include <sqlite3.h>

namespace {

bool isNull(CSQLiteDB& db, int c) { return sqlite3_column_type(db.getStmt(), c) == SQLITE_NULL; }

void readInt(CSQLiteDB& db, int c, int& field)
{
    if (!isNull(db, c))
        field = ReadSettingInt(db.columnText(c));
}

void readFlag(CSQLiteDB& db, int c, bool& field)
{
    if (!isNull(db, c))
        field = db.columnText(c) == QLatin1String("1");
}

void readText(CSQLiteDB& db, int c, QString& field)
{
    if (!isNull(db, c))
        CSQLiteDB::copyText(field, sqlite3_column_text(db.getStmt(), c), BlfTextMax);
}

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

QString BlfConfigDatabasePath() { return QDir::current().filePath(QStringLiteral("Config.sqlite")); }

int LoadBlfConfigTable(CSQLiteDB& db)
{
    BlfConfigTable.count = 0;
    const int limit = BlfLimit();
    if (db.prepare(QStringLiteral("SELECT ID, Label, Label2, Ext, MonitorAccountId, DialAccountId, PickupEnabled, "
                                  "SpyEnabled, DialEver, MonitorMode, ShowExt, ShowLabel, ShowLabel2, GridPosX, "
                                  "GridPosY, GridBLFPageID, DialMode FROM BLF ORDER BY ID"))) {
        while (BlfConfigTable.count < limit && sqlite3_step(db.getStmt()) == SQLITE_ROW) {
            blf_t& e = BlfConfigTable.entries[BlfConfigTable.count];
            e = blf_t();
            readInt(db, 0, e.ID);
            readText(db, 1, e.Label);
            readText(db, 2, e.Label2);
            readText(db, 3, e.Ext);
            readInt(db, 4, e.MonitorAccountId);
            readInt(db, 5, e.DialAccountId);
            readFlag(db, 6, e.PickupEnabled);
            readFlag(db, 7, e.SpyEnabled);
            readFlag(db, 8, e.DialEver);
            e.MonitorMode = !isNull(db, 9) && db.columnText(9) == QLatin1String("1") ? 1 : 0;
            readFlag(db, 10, e.ShowExt);
            readFlag(db, 11, e.ShowLabel);
            readFlag(db, 12, e.ShowLabel2);
            readInt(db, 13, e.GridPosX);
            readInt(db, 14, e.GridPosY);
            readInt(db, 16, e.DialMode);
            e.MonitorAccountId = BlfConfigAccountRef(e.MonitorAccountId);
            e.DialAccountId = BlfConfigAccountRef(e.DialAccountId);
            e.PresenceState = e.MonitorMode == 0 ? BLF_RESET : BLF_UNKNOWN;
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
    if (!exec(db, QStringLiteral("BEGIN IMMEDIATE"))) {
        AppLog(QStringLiteral("SaveBlfConfigTable"), QStringLiteral("Cannot start the rewrite of BLF"));
        return false;
    }
    bool ok = exec(db, QStringLiteral("DELETE FROM BLF"));
    const int count = std::min(BlfConfigTable.count, BlfLimit());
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
