/*
 * Copies the built program folder into a temporary one, makes that the working directory and lets
 * tests read and change the SQLite databases in it. The working directory belongs to the whole
 * process, so two fixtures alive at once must end in reverse order. Each database call opens and
 * closes its own connection, so no handle of the fixture's stays open between calls.
 */
#include "common/ProgramFolderFixture.h"

#include "foundation/CSQLiteDB.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace {
bool copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(from).relativeFilePath(src);
        // Lock files are skipped at every depth, but the name "Quorvel" only directly under the
        // source folder.
        if (rel.endsWith(QLatin1String(".lock")) || rel == QLatin1String("Quorvel"))
            continue;
        const QString dst = QDir(to).filePath(rel);
        if (QFileInfo(src).isDir()) {
            QDir().mkpath(dst);
        } else if (!QFile::copy(src, dst)) {
            return false;
        } else {
            // QFile::copy carries the source's permissions over, so a read-only file would stay
            // read-only in the copy; the tests need to write to it.
            QFile::setPermissions(dst, QFile::ReadOwner | QFile::WriteOwner);
        }
    }
    return true;
}
} // namespace

ProgramFolderFixture::ProgramFolderFixture()
{
    // Has to be read before setCurrent() below, since the destructor returns to it.
    m_previous = QDir::currentPath();
    m_valid = m_dir.isValid() && copyTree(QStringLiteral(QV_TEST_RUN_DIR), m_dir.path());
    QDir::setCurrent(m_dir.path());
}

// The body runs before m_dir is destroyed, so the process has left the folder by the time it is
// removed.
ProgramFolderFixture::~ProgramFolderFixture() { QDir::setCurrent(m_previous); }

// Only updates: a name without a row in Settings changes nothing, and the caller is not told.
void ProgramFolderFixture::setSetting(const QString& name, const QString& value)
{
    sqlite3* db = nullptr;
    sqlite3_open(QDir(path()).filePath(QStringLiteral("Config.sqlite")).toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE Settings SET Val = ?1 WHERE Name = ?2", -1, &st, nullptr);
    const QByteArray v = value.toUtf8(), n = name.toUtf8();
    sqlite3_bind_text(st, 1, v.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, n.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

bool ProgramFolderFixture::addAccount(const Account& a)
{
    // Scrambling works in place, so it is done on a copy and the caller's account keeps the plain
    // password.
    QString stored = a.password;
    CSQLiteDB::scramble(stored);
    // The order must match ?1 to ?8 in the INSERT: values[0], the name, is bound to ?1 and
    // values[7], the domain, to ?8.
    const QStringList values{a.name, a.ext, a.regServer, a.login, stored, QString::number(a.serverSipPort),
                             QString::number(a.localSipPort), a.domain};
    sqlite3* db = nullptr;
    bool done = false;
    if (sqlite3_open_v2(QDir(path()).filePath(QStringLiteral("Config.sqlite")).toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "INSERT INTO Account (Name, Ext, RegServer, Login, Password, Proxy, Accept, "
                               "ServerSipPort, LocalSipPort, ProxySipPort, BindIP, MonitorSipPort, MonitorOnly, "
                               "Domain, DistinctiveRing) VALUES (?1, ?2, ?3, ?4, ?5, '', 0, ?6, ?7, 0, '', 0, 0, ?8, '')",
                               -1, &st, nullptr) == SQLITE_OK) {
            for (int i = 0; i < values.size(); ++i) {
                const QByteArray v = values[i].toUtf8();
                // v ends with each pass of the loop, so SQLite is told to take its own copy.
                sqlite3_bind_text(st, i + 1, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            }
            done = sqlite3_step(st) == SQLITE_DONE;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return done;
}

// An empty string means no row, a failed open or a failed statement, but also an empty text value;
// a NULL reads "<null>". The read-only open makes a missing database fail instead of creating it.
QString ProgramFolderFixture::query(const QString& database, const QString& sql)
{
    sqlite3* db = nullptr;
    QString result;
    if (sqlite3_open_v2(QDir(path()).filePath(database).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            result = t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QStringLiteral("<null>");
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

// sqlite3_open creates a missing database file. Statements run in order up to the first that
// fails, and earlier ones keep their effect unless the SQL opened a transaction.
bool ProgramFolderFixture::exec(const QString& database, const QString& sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QDir(path()).filePath(database).toUtf8().constData(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}
