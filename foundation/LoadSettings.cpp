#include "foundation/LoadSettings.h"

#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ConfigTables.h"
#include "foundation/SchemaQueries.h"

namespace {

std::function<void()>& LoadedHook()
{
    static std::function<void()> hook;
    return hook;
}

void LoadSettingKeys(CSQLiteDB& db)
{
    ForEachSettingRow(db, SettingLongTextMax,
                      [](const QString& name, const QString& value) { StoreSettingValue(AppSettings, name, value); });
    FinishSettingsLoad(AppSettings);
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
