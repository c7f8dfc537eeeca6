/*
 * Answers schema questions and walks the Settings table on a connection the caller has already
 * opened. Each function prepares one statement, steps it and finalizes it, also when the prepare
 * failed.
 */
#include "foundation/SchemaQueries.h"

#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"

#include <sqlite3.h>

// Table and column names are compared as SQLite compares identifiers:
// without regard to the case of ASCII letters.
bool TableExists(CSQLiteDB& db, const QString& table)
{
    bool found = false;
    if (db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"))) {
        db.bind({table});
        found = sqlite3_step(db.getStmt()) == SQLITE_ROW;
    }
    db.finalize();
    return found;
}

bool ColumnExists(CSQLiteDB& db, const QString& table, const QString& column)
{
    bool found = false;
    if (db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE"))) {
        db.bind({table, column});
        found = sqlite3_step(db.getStmt()) == SQLITE_ROW;
    }
    db.finalize();
    return found;
}

int ForEachSettingRow(CSQLiteDB& db, int valueMax, const std::function<void(const QString& name, const QString& value)>& row)
{
    int rc = SQLITE_ERROR;
    if (db.prepare(QStringLiteral("SELECT Name, Val FROM Settings"))) {
        sqlite3_stmt* stmt = db.getStmt();
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (sqlite3_column_type(stmt, 0) == SQLITE_NULL)
                continue;
            QString name;
            QString value;
            // Both texts are copied before the next step, which ends the life of SQLite's
            // pointers.
            CSQLiteDB::copyText(name, sqlite3_column_text(stmt, 0), SettingTextMax);
            CSQLiteDB::copyText(value, sqlite3_column_text(stmt, 1), valueMax);
            row(name, value);
        }
    } else {
        // Nothing was stepped, so the result of the prepare is what the caller gets.
        rc = db.getLastResult();
    }
    db.finalize();
    return rc;
}
