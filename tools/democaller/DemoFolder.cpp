/*
 * Copies a program folder with cp, then edits the SQLite databases in the copy. The setters only
 * supply a database name, a statement with numbered placeholders and the values; run does the work
 * for all of them. copyFrom has to come first, because run opens existing databases and does not
 * create them. A failed step leaves its reason in error_, which a later success does not clear.
 */
#include "DemoFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <sqlite3.h>

bool DemoFolder::copyFrom(const QString& programFolder)
{
    // Tested before anything is removed, so a mistyped program folder does not cost the existing
    // demo folder.
    if (!QFile::exists(QDir(programFolder).filePath(QStringLiteral("Config.sqlite")))) {
        error_ = QStringLiteral("no program folder at ") + programFolder;
        return false;
    }
    QDir(folder_).removeRecursively();
    // The "/." makes cp copy the contents, hidden files included, instead of nesting the program
    // folder inside folder_. A cp that cannot be started gives a negative result, which also
    // counts as failure.
    if (!QDir().mkpath(folder_)
        || QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), programFolder + QStringLiteral("/."), folder_})
               != 0) {
        error_ = QStringLiteral("cannot copy ") + programFolder + QStringLiteral(" to ") + folder_;
        return false;
    }
    QDirIterator locks(folder_, {QStringLiteral("*.lock")}, QDir::Files, QDirIterator::Subdirectories);
    while (locks.hasNext())
        QFile::remove(locks.next());
    return true;
}

bool DemoFolder::run(const QString& database, const char* sql, const QList<QStringList>& rows)
{
    sqlite3* db = nullptr;
    bool done = false;
    const QByteArray file = QDir(folder_).filePath(database).toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        // Waits up to 2 s for another connection's lock instead of failing at once.
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        done = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
               && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
        for (const QStringList& values : rows) {
            if (!done)
                break;
            // A statement that has been stepped must be reset before it takes new values. Reset
            // keeps the old bindings, so rows should all have the same length.
            sqlite3_reset(st);
            for (int i = 0; i < values.size(); ++i) {
                const QByteArray v = values[i].toUtf8();
                // Placeholders count from 1: values[0] goes to ?1. SQLITE_TRANSIENT makes SQLite
                // copy the bytes, since v is gone after this round.
                sqlite3_bind_text(st, i + 1, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            }
            done = sqlite3_step(st) == SQLITE_DONE;
        }
        sqlite3_finalize(st);
        done = done && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!done)
            error_ = database + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        error_ = QStringLiteral("cannot open ") + database;
    }
    // Closing rolls back a transaction that never reached COMMIT, so a failing row undoes the
    // earlier ones. The handle needs closing after a failed open too.
    sqlite3_close(db);
    return done;
}

// Changes existing rows only; a name that matches no row still returns true.
bool DemoFolder::setSetting(const QString& name, const QString& value)
{
    return run(QStringLiteral("Config.sqlite"), "UPDATE Settings SET Val = ?1 WHERE Name = ?2", {{value, name}});
}

bool DemoFolder::addAccount(const QString& name, const QString& ext, int serverPort)
{
    // ?2 is used twice: the extension is also the login.
    return run(QStringLiteral("Config.sqlite"),
               "INSERT INTO Account (Name, Ext, RegServer, Login, Password, Proxy, Accept, ServerSipPort, "
               "LocalSipPort, ProxySipPort, BindIP, MonitorSipPort, MonitorOnly, Domain, DistinctiveRing) "
               "VALUES (?1, ?2, '127.0.0.1', ?2, '', '', 0, ?3, 0, 0, '', 0, 0, '', '')",
               {{name, ext, QString::number(serverPort)}});
}

bool DemoFolder::addLamps(const QList<QStringList>& lamps)
{
    return run(QStringLiteral("Config.sqlite"),
               "INSERT INTO BLF (Label, Label2, Ext, MonitorAccountId, DialAccountId, MonitorMode, ShowExt, "
               "ShowLabel, ShowLabel2) VALUES (?1, ?2, ?3, -1, -1, 1, 1, 1, 1)",
               lamps);
}

bool DemoFolder::addContact(const QString& name, const QString& company, const QString& department,
                            const QString& number)
{
    return run(QStringLiteral("AddressBook.sqlite"),
               "INSERT INTO Contact (Name, Company, Department, PhoneNumber) VALUES (?1, ?2, ?3, ?4)",
               {{name, company, department, number}});
}
