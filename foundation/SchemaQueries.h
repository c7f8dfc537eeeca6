// Small reads over an open database that the start-up code shares: whether a
// table or a column exists, and the rows of the Settings table.
#pragma once

#include <QString>

#include <functional>

class CSQLiteDB;

bool TableExists(CSQLiteDB& db, const QString& table);
bool ColumnExists(CSQLiteDB& db, const QString& table, const QString& column);

// Hands every Settings row with a name to `row`, the name cut to
// SettingTextMax and the value to valueMax characters. A failed read is
// logged by the access layer and hands nothing. Returns the SQLite result
// that ended the read (SQLITE_DONE when every row was read).
int ForEachSettingRow(CSQLiteDB& db, int valueMax, const std::function<void(const QString& name, const QString& value)>& row);
