// ConfigStore: one connection to a configuration database for a page's load
// or save. A save runs inside one transaction: every statement is checked,
// the first failure is remembered (and logged under the caller's tag), and
// Commit writes everything or nothing. A store that is destroyed without a
// successful Commit rolls back, so a failed save never leaves half a table.
#pragma once

#include "foundation/CSQLiteDB.h"

#include <QString>
#include <QVariantList>

#include <functional>

class ConfigStore {
public:
    // Opens the database (a plain file name of the program folder).
    ConfigStore(const QString& path, const QString& tag);
    ~ConfigStore();
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    bool IsOpen() const { return m_open; }

    // Reads Val of the Settings row with that name; found is false when the
    // row is missing or the query failed (failed is set then).
    QString ReadSetting(const QString& name, bool* found = nullptr);
    // Runs a query with bound values and returns the first column of every
    // row; ok (optional) is false when the query failed.
    QStringList Column(const QString& sql, const QVariantList& values = {}, bool* ok = nullptr);

    // Starts the transaction of a save. False when it cannot start.
    bool Begin();
    // One statement with its values bound; false (and the save marked failed)
    // when it does not run to its end. Nothing runs after a failure.
    bool Exec(const QString& sql, const QVariantList& values = {});
    // UPDATE Settings SET Val = ? WHERE Name = ?, the value as text.
    bool UpdateSetting(const QString& name, const QString& value);
    bool UpdateSetting(const QString& name, int value) { return UpdateSetting(name, QString::number(value)); }
    // Updates the Settings row with that name, or inserts it when the
    // database has none.
    bool WriteSetting(const QString& name, const QString& value);
    bool WriteSetting(const QString& name, int value) { return WriteSetting(name, QString::number(value)); }
    // Runs a step of the save that works on the connection itself; its
    // failure (false) marks the save failed with the text given.
    bool ExecWith(const std::function<bool(CSQLiteDB&)>& step, const QString& what);
    // Commits when every statement ran, otherwise rolls back; true when
    // the transaction was committed.
    bool Commit();
    bool Failed() const { return m_failed; }

private:
    void Fail(const QString& what);

    CSQLiteDB m_db;
    QString m_tag;
    bool m_open = false;
    bool m_inTransaction = false;
    bool m_failed = false;
};
