#include "foundation/LoadSettings.h"

#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ConfigTables.h"

#include <sqlite3.h>

namespace {

std::function<void()>& LoadedHook()
{
    static std::function<void()> hook;
    return hook;
}

void LoadSettingKeys(CSQLiteDB& db)
{
    if (db.prepare(QStringLiteral("SELECT Name, Val FROM Settings"))) {
        sqlite3_stmt* stmt = db.getStmt();
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            if (sqlite3_column_type(stmt, 0) == SQLITE_NULL)
                continue;
            QString name;
            QString value;
            CSQLiteDB::copyText(name, sqlite3_column_text(stmt, 0), SettingTextMax);
            CSQLiteDB::copyText(value, sqlite3_column_text(stmt, 1), SettingLongTextMax);
            StoreSettingValue(AppSettings, name, value);
        }
    }
    FinishSettingsLoad(AppSettings);
    db.finalize();
}

} // namespace

void SetSettingsLoadedHook(std::function<void()> hook)
{
    LoadedHook() = std::move(hook);
}

void LoadSettings(const QString& path)
{
    CSQLiteDB db;
    db.open(path);
    LoadSettingKeys(db);
    LoadConfigTables(db);
    db.close();
    if (LoadedHook())
        LoadedHook()();
}
