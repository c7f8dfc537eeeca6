// Database start-up: the upgrade of an older Config.sqlite, the check (and
// restore from "restore/db/") of the three main databases, the closing of
// call rows left open, the archive of old calls and the compaction.
// All paths are relative to the working directory (the program folder).
#pragma once

#include "platform/WinTypes.h"

#include <QString>


// Newest Recent rows kept at start (Settings MaxLastCall; 200 when it cannot
// be read). Set by InitializeDb.
extern int MaxLastCall;

// Brings Config.sqlite up to the current layout: adds the missing default
// settings rows from ConfigDefault.sqlite, the newer columns, and moves the
// contacts of an old Runtime.sqlite into the address book (once); an older
// Runtime.sqlite gets its OperatorStatus.Status as text (UpgradeRuntimeDb). The
// databases are checked and restored first (EnsureDatabases), so a restored
// copy is upgraded too; a missing database is never created here.
// Always returns true.
bool UpgradeDb(bool force);

// Makes sure the databases are usable (EnsureDatabases), then closes call
// rows left open, moves old calls into the archive and compacts the
// databases; returns true. A step that finds its database locked by another
// program is skipped for this run (logged) and runs again at the next start;
// all steps together wait a short time at most for locks. The compactions run
// on threads of their own.
bool InitializeDb(HWND owner = nullptr);

// What the start-up check found of one database file.
struct DatabaseHealth {
    enum Kind { Ok, Missing, Folder, Damaged } kind;
    QString reason; // "is empty", "lacks its table Recent", ...
};
// Checks a database file without changing it: present, a file, readable, an
// SQLite database that passes "PRAGMA quick_check" and has requiredTable. A
// database locked by another program counts as usable.
DatabaseHealth CheckDatabaseFile(const QString& path, const QString& requiredTable);

// Checks Config.sqlite (table Settings), Runtime.sqlite (Recent),
// Language.sqlite (Translate_Runtime) and the local address book (Contact).
// A missing or damaged one is replaced by its spare copy from "restore/db/":
// the copy is made under a temporary name, the damaged file is renamed aside
// ("<name>.damaged-<yyyyMMdd-HHmmss>") and the copy renamed into its place;
// nothing is deleted and the operator is told once. When a main database
// cannot be restored (no usable copy, a folder in its place, a failed copy)
// the operator is told why and the program ends with a non-zero exit status
// (EndProcess); the result is then false.
bool EnsureDatabases(HWND owner = nullptr);

