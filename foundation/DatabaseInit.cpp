#include "foundation/DatabaseInit.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/CTarnixApp.h"
#include "foundation/SchemaQueries.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdlib>

int MaxLastCall = 0;

namespace {

const QString kConfigDb = QStringLiteral("Config.sqlite");
const QString kRuntimeDb = QStringLiteral("Runtime.sqlite");
const QString kLanguageDb = QStringLiteral("Language.sqlite");
const QString kConfigDefaultDb = QStringLiteral("ConfigDefault.sqlite");
const QString kRestoreFolder = QStringLiteral("restore/db/");

bool FileExistsOnDisk(const QString& path)
{
    return QFileInfo(path).isFile();
}

// execute() and whether it succeeded (the access layer logs a failure).
bool Exec(CSQLiteDB& db, const QString& sql, const QVariantList& values = {})
{
    db.execute(sql, values);
    return db.getLastResult() == SQLITE_OK;
}

struct NewColumn {
    const char* table;
    const char* column;
    const char* statement;
};

// The columns newer versions use, in the order they were introduced.
const NewColumn kConfigColumns[] = {
    {"Audio", "HandleHook", "ALTER TABLE Audio ADD HandleHook BOOL"},
    {"Account", "RegisterName", "ALTER TABLE Account ADD RegisterName TEXT"},
    {"Account", "DistinctiveRing", "ALTER TABLE Account ADD DistinctiveRing TEXT"},
    {"Account", "Domain", "ALTER TABLE Account ADD Domain TEXT"},
    {"BLF", "DialEver", "ALTER TABLE BLF ADD DialEver BOOL"},
    {"BLF", "ForcedStatus", "ALTER TABLE BLF ADD ForcedStatus INTEGER DEFAULT 0"},
    {"BLF", "GridPosX", "ALTER TABLE BLF ADD GridPosX INTEGER DEFAULT -1"},
    {"BLF", "GridPosY", "ALTER TABLE BLF ADD GridPosY INTEGER DEFAULT -1"},
    {"BLF", "GridBLFPageID", "ALTER TABLE BLF ADD GridBLFPageID INTEGER DEFAULT -1"},
    {"BLF", "DialMode", "ALTER TABLE BLF ADD DialMode INTEGER DEFAULT 1"},
};

const NewColumn kContactColumns[] = {
    {"Contact", "AdditionalLabel5", "ALTER TABLE Contact ADD AdditionalLabel5 TEXT"},
    {"Contact", "AdditionalNumber5", "ALTER TABLE Contact ADD AdditionalNumber5 TEXT"},
};

// Adds each column that its table lacks. A column already there is left
// alone, so a second start changes nothing and logs nothing.
template <size_t N>
void AddMissingColumns(CSQLiteDB& db, const NewColumn (&columns)[N])
{
    for (const NewColumn& c : columns) {
        const QString table = QLatin1String(c.table);
        if (TableExists(db, table) && !ColumnExists(db, table, QLatin1String(c.column)))
            Exec(db, QLatin1String(c.statement));
    }
}

int ReadDbVersion(CSQLiteDB& config)
{
    int version = 0;
    if (config.prepare(QStringLiteral("SELECT Name, Val FROM Settings WHERE Name = 'DbVersion'"))
        && sqlite3_step(config.getStmt()) == SQLITE_ROW) {
        QString value;
        CSQLiteDB::copyText(value, sqlite3_column_text(config.getStmt(), 1), SettingTextMax);
        version = ReadSettingInt(value);
    }
    config.finalize();
    return version;
}

void MergeDefaultSettings(CSQLiteDB& config)
{
    if (!FileExistsOnDisk(kConfigDefaultDb)) {
        AppLog(QStringLiteral("UpgradeDb"), QStringLiteral("ConfigDefault.sqlite not found: no default settings merged"));
        return;
    }
    CSQLiteDB defaults;
    if (!defaults.open(kConfigDefaultDb))
        return;
    ForEachSettingRow(defaults, SettingTextMax, [&config](const QString& name, const QString& value) {
        bool present = false;
        if (config.prepare(QStringLiteral("SELECT Name, Val FROM Settings WHERE Name = ?"))) {
            config.bind({name});
            present = sqlite3_step(config.getStmt()) == SQLITE_ROW;
        }
        config.finalize();
        if (!present)
            Exec(config, QStringLiteral("INSERT INTO Settings (Name, Val) VALUES (?, ?)"), {name, value});
    });
    defaults.close();
}

// Copies the contacts of an old Runtime.sqlite into the address book in one
// transaction and then drops the old table, so they are moved exactly once.
void MoveLegacyContacts(const QString& addressBook)
{
    if (!FileExistsOnDisk(kRuntimeDb) || !FileExistsOnDisk(addressBook))
        return;
    CSQLiteDB runtime;
    if (!runtime.open(kRuntimeDb))
        return;
    if (!TableExists(runtime, QStringLiteral("Contact"))) {
        runtime.close();
        return;
    }
    CSQLiteDB book;
    if (!book.open(addressBook)) {
        runtime.close();
        return;
    }
    bool ok = Exec(book, QStringLiteral("BEGIN"));
    if (ok && runtime.prepare(QStringLiteral("SELECT Name, SecondName, Company, PhoneNumber FROM Contact"))) {
        sqlite3_stmt* stmt = runtime.getStmt();
        int rc = SQLITE_DONE;
        while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (sqlite3_column_type(stmt, 3) == SQLITE_NULL)
                continue;
            QString name, second, company, number;
            CSQLiteDB::copyText(name, sqlite3_column_text(stmt, 0), SettingTextMax);
            CSQLiteDB::copyText(second, sqlite3_column_text(stmt, 1), SettingTextMax);
            CSQLiteDB::copyText(company, sqlite3_column_text(stmt, 2), SettingTextMax);
            CSQLiteDB::copyText(number, sqlite3_column_text(stmt, 3), 20);
            ok = Exec(book, QStringLiteral("INSERT INTO Contact (Name, SecondName, Company, PhoneNumber) VALUES (?, ?, ?, ?)"),
                      {name, second, company, number});
        }
        ok = ok && rc == SQLITE_DONE;
    } else {
        ok = false;
    }
    runtime.finalize();
    if (ok)
        ok = Exec(book, QStringLiteral("COMMIT"));
    if (!ok) {
        Exec(book, QStringLiteral("ROLLBACK"));
        AppLog(QStringLiteral("UpgradeDb"), QStringLiteral("Old contacts not moved to the address book"));
    }
    book.close();
    if (ok)
        Exec(runtime, QStringLiteral("DROP TABLE Contact"));
    runtime.close();
}

void UpgradeAddressBook(const QString& addressBook)
{
    if (!FileExistsOnDisk(addressBook))
        return;
    CSQLiteDB book;
    if (book.open(addressBook)) {
        AddMissingColumns(book, kContactColumns);
        book.close();
    }
}

// The check of one main database; false when the program must end.
bool CheckOrRestore(HWND owner, const QString& name, const QString& restoredText, const QString& missingText,
                    const QString& caption)
{
    QFile current(name);
    if (current.open(QIODevice::ReadOnly))
        return true;
    const QString spare = kRestoreFolder + name;
    QFile copy(spare);
    if (copy.open(QIODevice::ReadOnly)) {
        copy.close();
        // Copy beside the target, then replace it, so no half copy is left.
        const QString temp = name + QStringLiteral(".restore");
        QFile::remove(temp);
        bool ok = QFile::copy(spare, temp);
        ok = ok && QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(name);
        ok = ok && QFile::rename(temp, name);
        if (ok) {
            MessageBox(owner, restoredText, caption, MB_OK | MB_ICONERROR);
            return true;
        }
        QFile::remove(temp);
        AppLog(QStringLiteral("InitializeDb"), QStringLiteral("Restore of %1 failed").arg(name));
    }
    MessageBox(owner, missingText, caption, MB_OK | MB_ICONERROR);
    return false;
}

void CloseOpenCalls()
{
    CSQLiteDB runtime;
    if (!runtime.open(kRuntimeDb))
        return;
    if (runtime.prepare(QStringLiteral("UPDATE Recent SET Active = '0' WHERE Active <> '0'"))) {
        if (sqlite3_step(runtime.getStmt()) != SQLITE_DONE)
            AppLog(QStringLiteral("InitializeDb"), QStringLiteral("Update Recent call not completed"));
    }
    runtime.finalize();
    runtime.close();
}

void ReadMaxLastCall()
{
    CSQLiteDB config;
    if (!config.open(kConfigDb))
        return;
    Exec(config, QStringLiteral("VACUUM;"));
    bool haveRow = false;
    QString value;
    bool isNull = true;
    if (config.prepare(QStringLiteral("SELECT Val FROM Settings WHERE Name = 'MaxLastCall'"))
        && sqlite3_step(config.getStmt()) == SQLITE_ROW) {
        haveRow = true;
        isNull = sqlite3_column_type(config.getStmt(), 0) == SQLITE_NULL;
        CSQLiteDB::copyText(value, sqlite3_column_text(config.getStmt(), 0), SettingTextMax);
    }
    config.finalize();
    config.close();
    const int count = ReadSettingInt(value);
    if (!haveRow || isNull || count < 1) {
        // Without a usable value 200 calls are kept; 0 or less would archive
        // nearly every call.
        AppLog(QStringLiteral("InitializeDb"), QStringLiteral("MaxLastCall setted to default: db problem"));
        MaxLastCall = 200;
    } else {
        MaxLastCall = count;
    }
}

// Moves the Recent rows older than the newest MaxLastCall + 1 into Offline,
// copy and delete in one transaction.
void ArchiveOldCalls()
{
    CSQLiteDB runtime;
    if (!runtime.open(kRuntimeDb))
        return;
    bool haveMax = false;
    long long maxId = 0;
    if (runtime.prepare(QStringLiteral("SELECT MAX (Id) FROM Recent")) && sqlite3_step(runtime.getStmt()) == SQLITE_ROW
        && sqlite3_column_type(runtime.getStmt(), 0) != SQLITE_NULL) {
        haveMax = true;
        maxId = sqlite3_column_int64(runtime.getStmt(), 0);
    }
    runtime.finalize();
    const long long cutOff = maxId - MaxLastCall;
    if (haveMax && cutOff >= 1) {
        Exec(runtime, QStringLiteral("BEGIN"));
        if (!Exec(runtime, QStringLiteral("INSERT INTO Offline SELECT * FROM Recent WHERE Id < ?"), {cutOff})) {
            AppLog(QStringLiteral("InitializeDb"), QStringLiteral("Insert Offline call not completed"));
            Exec(runtime, QStringLiteral("ROLLBACK"));
        } else if (!Exec(runtime, QStringLiteral("DELETE FROM Recent WHERE Id < ?"), {cutOff})) {
            AppLog(QStringLiteral("InitializeDb"), QStringLiteral("Delete recent call not completed"));
            Exec(runtime, QStringLiteral("ROLLBACK"));
        } else {
            Exec(runtime, QStringLiteral("COMMIT"));
        }
    }
    runtime.close();
}

void Compact(const QString& path)
{
    if (!FileExistsOnDisk(path))
        return;
    CSQLiteDB db;
    if (db.open(path)) {
        Exec(db, QStringLiteral("VACUUM;"));
        db.close();
    }
}

} // namespace

bool UpgradeDb(bool force)
{
    const QString addressBook = AppSettings.Contact_dbServer;
    if (FileExistsOnDisk(kConfigDb)) {
        CSQLiteDB config;
        if (config.open(kConfigDb)) {
            const int version = ReadDbVersion(config);
            if (force || version < CurrentDbLayoutVersion()) {
                MergeDefaultSettings(config);
                AddMissingColumns(config, kConfigColumns);
                MoveLegacyContacts(addressBook);
                UpgradeAddressBook(addressBook);
                Exec(config, QStringLiteral("UPDATE Settings SET Val = ? WHERE Name = 'DbVersion'"),
                     {QString::number(CurrentDbLayoutVersion())});
            }
            config.close();
        }
    }
    UpgradeAddressBook(addressBook);
    return true;
}

bool InitializeDb(HWND owner)
{
    const struct {
        const QString& name;
        const char* what;
        const char* caption;
    } databases[] = {
        {kConfigDb, "configuration", "Error load configuration db"},
        {kRuntimeDb, "runtime", "Error load runtime db"},
        {kLanguageDb, "language", "Error load language db"},
    };
    for (const auto& d : databases) {
        const QString what = QLatin1String(d.what);
        const QString restored = QStringLiteral("Error occurred loading the %1 db.\nA new %1 db was created.").arg(what);
        const QString missing = QStringLiteral("Error occurred loading the %1 db.\nPlease reinstall the application.").arg(what);
        if (!CheckOrRestore(owner, d.name, restored, missing, QLatin1String(d.caption))) {
            AppLog(QStringLiteral("InitializeDb"), QStringLiteral("%1 missing and no copy to restore").arg(d.name));
            EndProcess(0);
            return false;
        }
    }
    CloseOpenCalls();
    ReadMaxLastCall();
    ArchiveOldCalls();
    Compact(kConfigDb);
    Compact(kRuntimeDb);
    Compact(kLanguageDb);
    if (AppSettings.Contact_dbType == DbTypeLocal)
        Compact(AppSettings.Contact_dbServer);
    return true;
}
