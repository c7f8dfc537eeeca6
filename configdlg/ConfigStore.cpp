/*
 * Runs reads and transactional writes over one SQLite connection, steered by m_open,
 * m_inTransaction and m_failed. A save calls Begin, then Exec, the setting writers or ExecWith,
 * then Commit; once Fail has set m_failed, later write steps return false without touching the
 * database. Reads through Column only log a failed query and leave m_failed alone. Nothing resets
 * m_failed, so a store that has failed cannot start another save.
 */
#include "configdlg/ConfigStore.h"

#include "foundation/AppLog.h"

#include <sqlite3.h>

ConfigStore::ConfigStore(const QString& path, const QString& tag) : m_tag(tag)
{
    m_open = m_db.open(path) != 0;
    if (!m_open) {
        m_failed = true;
        AppLog(m_tag, QStringLiteral("Cannot open ") + path);
    }
}

ConfigStore::~ConfigStore()
{
    // A statement still open can make sqlite3_close refuse, so it is finalized first.
    m_db.finalize();
    if (m_inTransaction)
        sqlite3_exec(m_db.getDb(), "ROLLBACK", nullptr, nullptr, nullptr);
    if (m_db.getDb())
        m_db.close();
}

void ConfigStore::Fail(const QString& what)
{
    if (!m_failed)
        AppLog(m_tag, what);
    m_failed = true;
}

QString ConfigStore::ReadSetting(const QString& name, bool* found)
{
    bool ok = false;
    const QStringList values = Column(QStringLiteral("SELECT Val FROM Settings WHERE Name = ?"), {name}, &ok);
    if (found)
        *found = ok && !values.isEmpty();
    return values.isEmpty() ? QString() : values.first();
}

QStringList ConfigStore::Column(const QString& sql, const QVariantList& values, bool* ok)
{
    QStringList out;
    bool good = m_open && m_db.prepare(sql) && m_db.bind(values);
    int rc = SQLITE_DONE;
    while (good && (rc = sqlite3_step(m_db.getStmt())) == SQLITE_ROW)
        out << m_db.columnText(0);
    // A result other than SQLITE_DONE, such as SQLITE_BUSY, ends the loop as a failure; rows read
    // before it are still returned, so only ok tells a partial list from a full one.
    good = good && rc == SQLITE_DONE;
    m_db.finalize();
    if (!good)
        AppLog(m_tag, QStringLiteral("Query failed: ") + sql);
    if (ok)
        *ok = good;
    return out;
}

bool ConfigStore::Begin()
{
    if (!m_open || m_failed)
        return false;
    // IMMEDIATE takes the write lock now, so a competing writer shows up here rather than midway
    // through the save.
    if (sqlite3_exec(m_db.getDb(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail(QStringLiteral("Cannot start the transaction: ") + QString::fromUtf8(sqlite3_errmsg(m_db.getDb())));
        return false;
    }
    m_inTransaction = true;
    return true;
}

bool ConfigStore::Exec(const QString& sql, const QVariantList& values)
{
    if (m_failed || !m_open)
        return false;
    bool good = m_db.prepare(sql) && m_db.bind(values);
    if (good)
        good = sqlite3_step(m_db.getStmt()) == SQLITE_DONE;
    // Read before finalize, since later SQLite calls may replace the message.
    const QString error = QString::fromUtf8(sqlite3_errmsg(m_db.getDb()));
    m_db.finalize();
    if (!good)
        Fail(QStringLiteral("Statement failed (") + error + QStringLiteral("): ") + sql);
    return good;
}

bool ConfigStore::UpdateSetting(const QString& name, const QString& value)
{
    return Exec(QStringLiteral("UPDATE Settings SET Val = ? WHERE Name = ?"), {value, name});
}

bool ConfigStore::WriteSetting(const QString& name, const QString& value)
{
    if (!UpdateSetting(name, value))
        return false;
    // SQLite counts matched rows even when the value stays the same, so zero means the name has no
    // row yet.
    if (sqlite3_changes(m_db.getDb()) > 0)
        return true;
    return Exec(QStringLiteral("INSERT INTO Settings (Name, Val) VALUES (?, ?)"), {name, value});
}

bool ConfigStore::ExecWith(const std::function<bool(CSQLiteDB&)>& step, const QString& what)
{
    if (m_failed || !m_open)
        return false;
    if (step(m_db))
        return true;
    m_db.finalize();
    Fail(what);
    return false;
}

bool ConfigStore::Commit()
{
    if (!m_inTransaction)
        return false;
    if (m_failed) {
        sqlite3_exec(m_db.getDb(), "ROLLBACK", nullptr, nullptr, nullptr);
        m_inTransaction = false;
        return false;
    }
    const int rc = sqlite3_exec(m_db.getDb(), "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Fail(QStringLiteral("Cannot commit: ") + QString::fromUtf8(sqlite3_errmsg(m_db.getDb())));
        // A COMMIT refused with SQLITE_BUSY leaves the transaction open, so it is ended here.
        sqlite3_exec(m_db.getDb(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    m_inTransaction = false;
    return rc == SQLITE_OK;
}
