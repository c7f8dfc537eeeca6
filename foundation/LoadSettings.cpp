/*
 * Loads the stored configuration over one database connection: setting rows first, then the
 * configuration tables. The connection is closed before the installed hook runs, so the hook finds
 * the loaded values in place and no connection of this load open.
 */
#include "foundation/LoadSettings.h"

#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ConfigTables.h"
#include "foundation/OperatorNotice.h"
#include "foundation/SchemaQueries.h"

#include <sqlite3.h>

namespace {

std::function<void()>& LoadedHook()
{
    // Built on first use, so a hook can be installed even during static initialisation.
    static std::function<void()> hook;
    return hook;
}

void LoadSettingKeys(CSQLiteDB& db)
{
    const int rc = ForEachSettingRow(db, SettingLongTextMax, [](const QString& name, const QString& value) {
        StoreSettingValue(AppSettings, name, value);
    });
    FinishSettingsLoad(AppSettings);
    // Extended SQLite codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT, 517,
    // gives 517 & 0xFF = 5, SQLITE_BUSY.
    const int primary = rc & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        // The run goes on with the built-in settings; the operator must know.
        NotifyOperator(QStringLiteral("LoadSettings"), QStringLiteral("Error load configuration db"),
                       QStringLiteral("%1 is locked by another program.\nThe built-in settings are used until the "
                                      "next start.")
                           .arg(db.getPath()));
    }
}

} // namespace

void SetSettingsLoadedHook(std::function<void()> hook)
{
    LoadedHook() = std::move(hook);
}

void LoadSettings(const QString& path)
{
    // A start-up step: a database locked elsewhere holds it up briefly only.
    const CSQLiteDB::StartupLockScope locks(2000);
    CSQLiteDB db;
    db.open(path);
    LoadSettingKeys(db);
    LoadConfigTables(db);
    db.close();
    if (LoadedHook())
        LoadedHook()();
}
