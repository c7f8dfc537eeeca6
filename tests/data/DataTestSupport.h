// Small helpers for the default-data tests: read-only access to the built
// databases of the program folder and plain SQLite queries.
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>
#include <string>
#include <vector>

struct sqlite3;

namespace datatest {

// The program folder the build fills, and the source tree.
QString RunDir();
QString SourceDir();
// A database as the build made it, before it was installed into the program
// folder (where the console changes it as it runs): "Config", "Runtime", ...
QString BuiltDatabase(const QString& name);
// The database tool built beside the program folder.
QString MkdbPath();

// One SQLite connection, closed when it goes out of scope.
class Db
{
public:
    // Opens `path` read-only, or read-write when `writable` is true. The
    // file must exist; IsOpen() tells.
    explicit Db(const QString& path, bool writable = false);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    bool IsOpen() const { return db != nullptr; }
    // Prepares `sql` (its first statement); on failure returns SQLite's
    // message, on success an empty text. Nothing is run.
    QString PrepareError(const QString& sql) const;
    // Runs `sql` with the given text parameters; false on any failure.
    bool Exec(const QString& sql, const QStringList& params = {}) const;
    // The rows of `sql`, each column as text ("NULL" for a null column).
    std::vector<QStringList> Rows(const QString& sql, const QStringList& params = {}) const;
    // The first column of every row of `sql`.
    QStringList Column(const QString& sql, const QStringList& params = {}) const;
    // Column names of `table` in their order.
    QStringList Columns(const QString& table) const;
    // The SQL of every table, sorted by table name.
    QStringList Schema() const;

private:
    sqlite3* db = nullptr;
};

// Every string literal of a source file (relative to the source tree) that
// the regular expression's first capture finds; empty when the file is absent.
QStringList CaptureAll(const QString& relativePath, const QString& pattern);

} // namespace datatest

// Readable failure messages for texts and lists of texts.
void PrintTo(const QString& text, std::ostream* os);
void PrintTo(const QStringList& list, std::ostream* os);
