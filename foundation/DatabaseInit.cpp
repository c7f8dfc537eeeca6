/*
 * Gets the program's SQLite files ready for use through two entry points. Both begin with
 * EnsureDatabases, which checks the main files and restores damaged ones, and missing required
 * ones, from spare copies where it can. UpgradeDb then merges default settings, adds columns,
 * moves old contacts and records the layout version. InitializeDb closes calls left open, reads
 * MaxLastCall, archives old calls by it and compacts the files in parallel. AppSettings must
 * already be filled, since it says whether and where there is a local address book.
 */
#include "foundation/DatabaseInit.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/OperatorNotice.h"
#include "foundation/ProcessRules.h"
#include "foundation/RuntimeUpgrade.h"
#include "foundation/SchemaQueries.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// How many recent calls to keep. It is 0 until ReadMaxLastCall has run, so nothing that depends on
// it may come earlier.
int MaxLastCall = 0;

namespace {

// The names carry no folder, so they are found relative to the current directory, which must be
// the data folder before any function here is called.
const QString kConfigDb = QStringLiteral("Config.sqlite");
const QString kRuntimeDb = QStringLiteral("Runtime.sqlite");
const QString kLanguageDb = QStringLiteral("Language.sqlite");
const QString kConfigDefaultDb = QStringLiteral("ConfigDefault.sqlite");
const QString kRestoreFolder = QStringLiteral("restore/db/");
// What one start-up step may wait for locks when the start-up as a whole has
// not set a budget.
constexpr int kStepLockBudgetMs = 2000;

// False for a folder as well as for a missing path, so callers pass over both.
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

// One column to add. The statement must name the same table and column as the first two fields,
// because the check for a missing column uses those fields and not the statement.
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
        // A missing table is passed over, since ALTER TABLE would fail on it. Rows already in the
        // table get the statement's DEFAULT, or null where it has none.
        if (TableExists(db, table) && !ColumnExists(db, table, QLatin1String(c.column)))
            Exec(db, QLatin1String(c.statement));
    }
}

// Gives 0 when the row is missing or cannot be read, so UpgradeDb then treats the file as older
// than any layout number above 0.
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
    // The version is still recorded by UpgradeDb when the defaults file is absent; the other
    // upgrade steps do not depend on it.
    if (!FileExistsOnDisk(kConfigDefaultDb)) {
        AppLog(QStringLiteral("UpgradeDb"), QStringLiteral("ConfigDefault.sqlite not found: no default settings merged"));
        return;
    }
    CSQLiteDB defaults;
    if (!defaults.open(kConfigDefaultDb))
        return;
    // One transaction for the whole merge: the file is locked once rather
    // than for every default setting, and the rows added are written together.
    const bool inTransaction = Exec(config, QStringLiteral("BEGIN"));
    ForEachSettingRow(defaults, SettingTextMax, [&config](const QString& name, const QString& value) {
        // A setting is added only when its name is absent, so a value the user has changed is
        // never overwritten by the default.
        bool present = false;
        if (config.prepare(QStringLiteral("SELECT Name, Val FROM Settings WHERE Name = ?"))) {
            config.bind({name});
            present = sqlite3_step(config.getStmt()) == SQLITE_ROW;
        }
        // The lookup statement is finalized before the insert runs on the same connection, and
        // also when the prepare failed.
        config.finalize();
        if (!present)
            Exec(config, QStringLiteral("INSERT INTO Settings (Name, Val) VALUES (?, ?)"), {name, value});
    });
    // If BEGIN failed there is no transaction to close, and each insert has been committed on its
    // own. A failed COMMIT can leave the transaction open, so it is rolled back before the
    // connection is used for the next upgrade step.
    if (inTransaction && !Exec(config, QStringLiteral("COMMIT"))) {
        AppLog(QStringLiteral("UpgradeDb"), QStringLiteral("Default settings not merged: COMMIT failed"));
        Exec(config, QStringLiteral("ROLLBACK"));
    }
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
    // The table's absence is the sign that the contacts were moved earlier or never existed, and
    // ends the work before the address book is opened.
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
        // Keeps the last step result so that the end of the rows can be told from a read error
        // after the loop. An empty table ends with SQLITE_DONE too, and so is dropped like one
        // that was copied.
        int rc = SQLITE_DONE;
        while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            // A contact without a phone number is not carried over, and does not count as a
            // failure.
            if (sqlite3_column_type(stmt, 3) == SQLITE_NULL)
                continue;
            QString name, second, company, number;
            CSQLiteDB::copyText(name, sqlite3_column_text(stmt, 0), SettingTextMax);
            CSQLiteDB::copyText(second, sqlite3_column_text(stmt, 1), SettingTextMax);
            CSQLiteDB::copyText(company, sqlite3_column_text(stmt, 2), SettingTextMax);
            // Numbers are cut at 20, much shorter than the limit used for the names.
            CSQLiteDB::copyText(number, sqlite3_column_text(stmt, 3), 20);
            ok = Exec(book, QStringLiteral("INSERT INTO Contact (Name, SecondName, Company, PhoneNumber) VALUES (?, ?, ?, ?)"),
                      {name, second, company, number});
        }
        // A read that broke off half way must not be committed, because the old table is dropped
        // after a commit and the unread contacts would go with it.
        ok = ok && rc == SQLITE_DONE;
    } else {
        ok = false;
    }
    // Must come before the DROP TABLE below: SQLite refuses to drop a table while a statement on
    // the connection is still reading.
    runtime.finalize();
    if (ok)
        ok = Exec(book, QStringLiteral("COMMIT"));
    if (!ok) {
        Exec(book, QStringLiteral("ROLLBACK"));
        AppLog(QStringLiteral("UpgradeDb"), QStringLiteral("Old contacts not moved to the address book"));
    }
    book.close();
    // Only after the address book has committed its copy; on any failure the old table stays and
    // the move is tried again by the next upgrade.
    if (ok)
        Exec(runtime, QStringLiteral("DROP TABLE Contact"));
    runtime.close();
}

void UpgradeAddressBook(const QString& addressBook)
{
    // The setting need not name a local file. If it does not, there is nothing to upgrade here.
    if (!FileExistsOnDisk(addressBook))
        return;
    CSQLiteDB book;
    if (book.open(addressBook)) {
        AddMissingColumns(book, kContactColumns);
        book.close();
    }
}

// SQLite's extended result codes keep the primary code in the low byte, so the mask catches the
// variants too: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY.
bool IsBusy(int rc)
{
    const int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void LogSkipped(const QString& step, const QString& file)
{
    AppLog(QStringLiteral("InitializeDb"),
           QStringLiteral("%1 skipped: %2 is locked by another program; it runs again at the next start").arg(step, file));
}

} // namespace

// Goes from cheap tests to costly ones: the file's presence, its first 16 bytes, SQLite's own
// check, then the required table. The first failure decides the result, and its reason is worded
// to follow the file name in a message. A file that is merely locked comes back as Ok, because a
// wrong verdict of damage would make EnsureDatabases replace a good file.
DatabaseHealth CheckDatabaseFile(const QString& path, const QString& requiredTable)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {DatabaseHealth::Missing, QStringLiteral("is missing")};
    if (info.isDir())
        return {DatabaseHealth::Folder, QStringLiteral("is a folder, not a database")};
    const QByteArray native = QFile::encodeName(path);
    // Read directly, before SQLite opens the file. The descriptor is closed again first, because
    // closing any descriptor of a file drops the process's POSIX locks on it, including those of
    // SQLite.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {DatabaseHealth::Damaged, QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)))};
    char header[16] = {};
    const ssize_t got = ::read(fd, header, sizeof header);
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0;
    ::close(fd);
    // Tested before the header, as an empty file would otherwise be reported as not being an
    // SQLite database.
    if (sized && st.st_size == 0)
        return {DatabaseHealth::Damaged, QStringLiteral("is empty")};
    // The comparison covers 15 characters and the terminating zero byte, which is part of the
    // 16-byte SQLite signature. A file shorter than that fails on the byte count.
    if (got != static_cast<ssize_t>(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)
        return {DatabaseHealth::Damaged, QStringLiteral("is not an SQLite database")};

    sqlite3* db = nullptr;
    // Opened for writing (never created) so that a journal left by a crash
    // is rolled back first: such a file is not damaged.
    int rc = sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    DatabaseHealth health{DatabaseHealth::Ok, QString()};
    // SQLite reads little or nothing of the file on opening, so damage inside it shows up only in
    // the queries that follow.
    if (rc != SQLITE_OK) {
        health = {DatabaseHealth::Damaged, QStringLiteral("cannot be opened (%1)").arg(QString::fromLatin1(sqlite3_errstr(rc)))};
    } else {
        CSQLiteDB::ApplyBusyWait(db);
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
        QByteArray verdict;
        if (rc == SQLITE_OK) {
            // The check returns a single row "ok" for a sound file and otherwise rows that
            // describe problems, so the first row is enough to decide.
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW)
                verdict = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
        // The low byte is compared for the read-only case as well, so that extended codes such as
        // the one for a journal that needs a rollback are included. The table test is then skipped
        // and the health stays Ok.
        if (IsBusy(rc) || (rc & 0xFF) == SQLITE_READONLY) {
            // Held by another program, or a crash's journal that cannot be
            // rolled back now: not damaged for all we know.
            AppLog(QStringLiteral("InitializeDb"), path + QStringLiteral(" not checked this time: ")
                                                       + QString::fromLatin1(sqlite3_errstr(rc)));
        } else if (rc != SQLITE_ROW || verdict != "ok") {
            health = {DatabaseHealth::Damaged, QStringLiteral("failed its integrity check")};
        } else {
            // SQLite ignores case in table names, and the lookup does the same.
            rc = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", -1,
                                    &st, nullptr);
            const QByteArray table = requiredTable.toUtf8();
            if (rc == SQLITE_OK) {
                sqlite3_bind_text(st, 1, table.constData(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
                rc = sqlite3_step(st);
            }
            sqlite3_finalize(st);
            // No row means the table is not there. A lock met at this point leaves the verdict at
            // Ok, as it does in the integrity check.
            if (rc == SQLITE_DONE)
                health = {DatabaseHealth::Damaged, QStringLiteral("lacks its table %1").arg(requiredTable)};
            else if (rc != SQLITE_ROW && !IsBusy(rc))
                health = {DatabaseHealth::Damaged, QStringLiteral("cannot be read (%1)").arg(QString::fromLatin1(sqlite3_errstr(rc)))};
        }
    }
    // Reached on every path after the open, since a handle from a failed open has to be released
    // too.
    sqlite3_close(db);
    return health;
}

namespace {

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Copies from to a new file to (owner-only), flushed to the disk; 0 or the
// system error.
int CopyWhole(const QString& from, const QString& to)
{
    // Ends with either a complete copy on the disk or no file at to, apart from one that was there
    // before: O_EXCL makes the call fail on an existing file rather than write into it.
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        // Saved before the close, which could change errno.
        const int err = errno;
        ::close(in);
        return err;
    }
    int err = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0)
            break;
        // A write may take less than it was given. With 65536 bytes read and 40000 accepted, the
        // next round writes the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                err = errno;
                break;
            }
            done += w;
        }
        if (err)
            break;
    }
    // The data must be on the disk before the caller renames the copy into place; otherwise a
    // power loss could leave the final name on an incomplete file.
    if (!err && ::fsync(out) != 0)
        err = errno;
    // Some file systems report a write error only on close, so its result counts, but it does not
    // replace an earlier error.
    if (::close(out) != 0 && !err)
        err = errno;
    ::close(in);
    if (err)
        ::unlink(QFile::encodeName(to).constData());
    return err;
}

// Within one folder the rename is a single step that replaces an existing target, so no one sees a
// half-made file under the final name.
int RenameFile(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

// The side files SQLite keeps beside a database; a journal left by the
// damaged file must never be played into the restored one.
const char* const kSideFiles[] = {"-journal", "-wal", "-shm"};

// A name beside path that tells what it is and when it was put aside.
QString AsideName(const QString& path)
{
    const QString base = path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    // A second file put aside within the same second gets "-2", the next "-3", so an earlier one
    // is not overwritten by the rename.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

// One entry of the list EnsureDatabases works through. CheckDatabaseFile tests both the file and
// its spare copy for the table named here.
struct MainDatabase {
    QString name;
    QString what;    // "configuration", "runtime", ...
    QString caption; // of its messages
    QString table;   // a table the program cannot do without
    bool required;   // the program cannot run without it
};

// What became of a restore. EnsureDatabases stops on Fatal only; after the other results it goes
// on to the next file.
enum class Outcome { Ok, Restored, Fatal, Skipped };

// Puts the spare copy of db in place of a missing or damaged file: the copy
// is made beside it under a temporary name first, then the damaged file (and
// its journals) is renamed aside, then the copy renamed into place. Nothing
// is deleted; on any failure the original stays where it was.
Outcome RestoreDatabase(HWND owner, const MainDatabase& db, const DatabaseHealth& health)
{
    const QString lead = QStringLiteral("Error occurred loading the %1 db.\n").arg(db.what);
    // Only the file name is used, so an address book kept in another folder still has its spare
    // copy in the restore folder.
    const QString spare = kRestoreFolder + QFileInfo(db.name).fileName();
    // The spare copy has to pass the same test as the file it replaces, before anything is moved.
    const DatabaseHealth spareHealth = CheckDatabaseFile(spare, db.table);
    if (spareHealth.kind != DatabaseHealth::Ok) {
        AppLog(QStringLiteral("InitializeDb"), QStringLiteral("%1 %2 and its spare copy %3 %4")
                                                   .arg(db.name, health.reason, spare, spareHealth.reason));
        if (!db.required) {
            NotifyOperator(QStringLiteral("InitializeDb"), db.caption,
                           lead + QStringLiteral("%1 %2 and no copy could replace it.").arg(db.name, health.reason));
            return Outcome::Skipped;
        }
        NotifyOperator(QStringLiteral("InitializeDb"), db.caption, lead + QStringLiteral("Please reinstall the application."));
        EndProcess(1, QStringLiteral("%1 %2 and no copy to restore").arg(db.name, health.reason));
        return Outcome::Fatal;
    }

    // Shared ending of the steps below: it tells the operator which step failed and why, ends the
    // process and gives Fatal. Each step undoes its own work before or by the time it calls this.
    const auto fail = [&](const QString& step, int err) {
        NotifyOperator(QStringLiteral("InitializeDb"), db.caption,
                       lead + QStringLiteral("%1 %2, and the spare copy could not be put in place:\n%3 (%4).\n"
                                             "%1 was left as it is.")
                                  .arg(db.name, health.reason, step, ErrnoText(err)));
        EndProcess(1, QStringLiteral("%1 not restored: %2 (%3)").arg(db.name, step, ErrnoText(err)));
        return Outcome::Fatal;
    };

    // Beside the target rather than in a temporary folder, because a rename works only within one
    // file system.
    const QString temp = db.name + QStringLiteral(".restoring");
    if (QFileInfo(temp).isFile())
        QFile::remove(temp); // a copy left half made by an earlier attempt
    if (const int err = CopyWhole(spare, temp))
        return fail(QStringLiteral("copying ") + spare, err);

    QString aside;
    // A missing file has nothing to put aside; aside then stays empty, and the code below uses
    // that to tell the two cases apart.
    if (health.kind != DatabaseHealth::Missing) {
        aside = AsideName(db.name);
        if (const int err = RenameFile(db.name, aside)) {
            QFile::remove(temp);
            return fail(QStringLiteral("keeping the damaged file aside"), err);
        }
    }
    for (const char* side : kSideFiles) {
        const QString sideFile = db.name + QLatin1String(side);
        // A side file takes the name of the database put aside plus its own ending, so the pair
        // still belongs together for SQLite. When the database itself was missing, a fresh aside
        // name is made for it.
        if (QFileInfo::exists(sideFile))
            RenameFile(sideFile, (aside.isEmpty() ? AsideName(db.name) : aside) + QLatin1String(side));
    }
    if (const int err = RenameFile(temp, db.name)) {
        // The damaged file goes back under its own name, so the next start finds it and can try
        // the restore again.
        if (!aside.isEmpty())
            RenameFile(aside, db.name);
        QFile::remove(temp);
        return fail(QStringLiteral("renaming the copy into place"), err);
    }
    QString text = lead + QStringLiteral("A new %1 db was created.").arg(db.what);
    if (!aside.isEmpty())
        text += QStringLiteral("\n%1 %2; it was kept as %3.").arg(db.name, health.reason, aside);
    NotifyOperator(QStringLiteral("InitializeDb"), db.caption, text);
    return Outcome::Restored;
}

QList<MainDatabase> MainDatabases()
{
    QList<MainDatabase> list = {
        {kConfigDb, QStringLiteral("configuration"), QStringLiteral("Error load configuration db"), QStringLiteral("Settings"), true},
        {kRuntimeDb, QStringLiteral("runtime"), QStringLiteral("Error load runtime db"), QStringLiteral("Recent"), true},
        {kLanguageDb, QStringLiteral("language"), QStringLiteral("Error load language db"), QStringLiteral("Translate_Runtime"), true},
    };
    // The address book is listed only when it is a local file. It is the one entry not required,
    // so its loss does not stop the start.
    if (AppSettings.Contact_dbType == DbTypeLocal && !AppSettings.Contact_dbServer.isEmpty())
        list.append({AppSettings.Contact_dbServer, QStringLiteral("address book"), QStringLiteral("Error load address book"),
                     QStringLiteral("Contact"), false});
    return list;
}

} // namespace

// False only when a required file could not be made usable, in which case EndProcess has already
// been called. The caller must then leave the databases alone.
bool EnsureDatabases(HWND owner)
{
    for (const MainDatabase& db : MainDatabases()) {
        const DatabaseHealth health = CheckDatabaseFile(db.name, db.table);
        if (health.kind == DatabaseHealth::Ok)
            continue;
        if (health.kind == DatabaseHealth::Missing && !db.required)
            continue; // the main window reports a missing address book
        // A folder is not moved aside or replaced; the operator is told, and only a required
        // database ends the process.
        if (health.kind == DatabaseHealth::Folder) {
            NotifyOperator(QStringLiteral("InitializeDb"), db.caption,
                           QStringLiteral("Error occurred loading the %1 db.\n%2 %3.").arg(db.what, db.name, health.reason));
            if (!db.required)
                continue;
            EndProcess(1, db.name + QLatin1Char(' ') + health.reason);
            return false;
        }
        AppLog(QStringLiteral("InitializeDb"), db.name + QLatin1Char(' ') + health.reason);
        if (RestoreDatabase(owner, db, health) == Outcome::Fatal)
            return false;
    }
    return true;
}

namespace {

// Calls still marked active at start were cut off when the program last ended. The WHERE clause
// keeps rows already closed from being written again; a null Active does not match it and stays
// null.
void CloseOpenCalls()
{
    CSQLiteDB runtime;
    if (!runtime.open(kRuntimeDb))
        return;
    if (runtime.prepare(QStringLiteral("UPDATE Recent SET Active = '0' WHERE Active <> '0'"))) {
        // Stepped directly so that the result code can tell a lock, which is only logged as
        // skipped, from a real failure.
        const int rc = sqlite3_step(runtime.getStmt());
        if (IsBusy(rc))
            LogSkipped(QStringLiteral("Closing the calls left open"), kRuntimeDb);
        else if (rc != SQLITE_DONE)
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
    // VACUUM cannot run inside a transaction or beside a running statement, so it comes before the
    // query is prepared. Its failure does not stop the setting from being read.
    if (!Exec(config, QStringLiteral("VACUUM;")) && IsBusy(config.getLastResult()))
        LogSkipped(QStringLiteral("Compacting"), kConfigDb);
    bool haveRow = false;
    QString value;
    bool isNull = true;
    if (config.prepare(QStringLiteral("SELECT Val FROM Settings WHERE Name = 'MaxLastCall'"))
        && sqlite3_step(config.getStmt()) == SQLITE_ROW) {
        haveRow = true;
        isNull = sqlite3_column_type(config.getStmt(), 0) == SQLITE_NULL;
        CSQLiteDB::copyText(value, sqlite3_column_text(config.getStmt(), 0), SettingTextMax);
    }
    // Both are released before the value is judged, so this connection is gone when InitializeDb
    // later compacts the same file on another one.
    config.finalize();
    config.close();
    // A text that is no usable number falls under the same default as a missing row if it reads as
    // less than 1.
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
    // MAX over an empty table gives one row holding null, which must not be taken for an Id;
    // haveMax then stays false and nothing is archived.
    if (runtime.prepare(QStringLiteral("SELECT MAX (Id) FROM Recent")) && sqlite3_step(runtime.getStmt()) == SQLITE_ROW
        && sqlite3_column_type(runtime.getStmt(), 0) != SQLITE_NULL) {
        haveMax = true;
        maxId = sqlite3_column_int64(runtime.getStmt(), 0);
    }
    runtime.finalize();
    // With a highest Id of 1000 and MaxLastCall 200 the cut-off is 800: rows up to 799 move and
    // 800 to 1000 stay, 201 calls if no Id is missing. With a highest Id of 200 or less it falls
    // below 1 and the step is left out.
    const long long cutOff = maxId - MaxLastCall;
    if (haveMax && cutOff >= 1) {
        Exec(runtime, QStringLiteral("BEGIN"));
        // SELECT * matches columns by position, so Offline and Recent must have the same number of
        // columns in the same order; a column added to one has to be added to the other.
        if (!Exec(runtime, QStringLiteral("INSERT INTO Offline SELECT * FROM Recent WHERE Id < ?"), {cutOff})
            && IsBusy(runtime.getLastResult())) {
            LogSkipped(QStringLiteral("Archiving old calls"), kRuntimeDb);
            Exec(runtime, QStringLiteral("ROLLBACK"));
        } else if (runtime.getLastResult() != SQLITE_OK) {
            AppLog(QStringLiteral("InitializeDb"), QStringLiteral("Insert Offline call not completed"));
            Exec(runtime, QStringLiteral("ROLLBACK"));
        } else if (!Exec(runtime, QStringLiteral("DELETE FROM Recent WHERE Id < ?"), {cutOff})) {
            // The rollback also takes back the rows just copied, so no call ends up in both
            // tables.
            AppLog(QStringLiteral("InitializeDb"), QStringLiteral("Delete recent call not completed"));
            Exec(runtime, QStringLiteral("ROLLBACK"));
        } else {
            Exec(runtime, QStringLiteral("COMMIT"));
        }
    }
    runtime.close();
}

// Runs on a thread of its own, so it opens and closes its own connection and shares none with the
// other files' compactions.
void Compact(const QString& path)
{
    if (!FileExistsOnDisk(path))
        return;
    CSQLiteDB db;
    if (db.open(path)) {
        if (!Exec(db, QStringLiteral("VACUUM;")) && IsBusy(db.getLastResult()))
            LogSkipped(QStringLiteral("Compacting"), path);
        db.close();
    }
}

} // namespace

bool UpgradeDb(bool force)
{
    const CSQLiteDB::StartupLockScope locks(kStepLockBudgetMs);
    // The files are checked (and restored) before they are upgraded, so a
    // restored copy is upgraded too.
    if (!EnsureDatabases())
        return true;
    const QString addressBook = AppSettings.Contact_dbServer;
    if (FileExistsOnDisk(kConfigDb)) {
        CSQLiteDB config;
        if (config.open(kConfigDb)) {
            // Read before the merge, which could otherwise add a DbVersion row from the defaults
            // and make an old file look current.
            const int version = ReadDbVersion(config);
            if (force || version < CurrentDbLayoutVersion()) {
                MergeDefaultSettings(config);
                AddMissingColumns(config, kConfigColumns);
                MoveLegacyContacts(addressBook);
                UpgradeAddressBook(addressBook);
                // Written last, so an upgrade cut short is run again at the next call; the steps
                // before it pass over what is already done.
                Exec(config, QStringLiteral("UPDATE Settings SET Val = ? WHERE Name = 'DbVersion'"),
                     {QString::number(CurrentDbLayoutVersion())});
            }
            config.close();
        }
    }
    // Runs whatever the stored version is, so an address book chosen after the last upgrade gets
    // its columns too. For a book upgraded just above it finds nothing to add.
    UpgradeAddressBook(addressBook);
    UpgradeRuntimeDb(kRuntimeDb);
    return true;
}

bool InitializeDb(HWND owner)
{
    const CSQLiteDB::StartupLockScope locks(kStepLockBudgetMs);
    if (!EnsureDatabases(owner))
        return false;
    // These three use the runtime and configuration files one after another. Archiving needs the
    // MaxLastCall read just before it, and compaction comes last so that the space of the archived
    // rows can be given back.
    CloseOpenCalls();
    ReadMaxLastCall();
    ArchiveOldCalls();
    // Each file is compacted on a thread of its own: the compactions touch
    // nothing in common and mostly wait for the disk to take their writes.
    std::vector<QString> files{kConfigDb, kRuntimeDb, kLanguageDb};
    if (AppSettings.Contact_dbType == DbTypeLocal)
        files.push_back(AppSettings.Contact_dbServer);
    std::vector<std::thread> compactions;
    // The threads are joined before the function returns: destroying a joinable std::thread ends
    // the process, and the caller can count on no compaction still holding a lock.
    compactions.reserve(files.size());
    for (const QString& file : files)
        compactions.emplace_back(Compact, file);
    for (std::thread& compaction : compactions)
        compaction.join();
    return true;
}
