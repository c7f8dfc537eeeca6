/*
 * Gives the data tests their paths, a small SQLite wrapper and a pattern search over source files.
 * The paths derive from two directories fixed at compile time. A Db holds one connection from
 * construction to destruction; Exec and Rows both compile and bind through Prepare, then step the
 * statement and finalize it before returning. Column, Columns and Schema are built on Rows. The
 * PrintTo functions make failed comparisons readable.
 */
#include "DataTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

namespace datatest {

QString RunDir()
{
    return QStringLiteral(QV_TEST_RUN_DIR);
}

QString SourceDir()
{
    return QStringLiteral(QV_SOURCE_DIR);
}

QString BuiltDatabase(const QString& name)
{
    return QDir::cleanPath(RunDir() + QStringLiteral("/../resources/db/") + name + QStringLiteral(".sqlite"));
}

QString MkdbPath()
{
    return QDir::cleanPath(RunDir() + QStringLiteral("/../tools/mkdb/mkdb"));
}

Db::Db(const QString& path, bool writable)
{
    // Neither mode includes the create flag, so a missing file fails to open instead of appearing
    // as an empty database.
    const int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must still be closed.
        // The null left behind is harmless to the destructor's close.
        sqlite3_close(db);
        db = nullptr;
    }
}

Db::~Db()
{
    sqlite3_close(db);
}

// Compiles the statement without running it, so parameters may stay unbound and no data changes.
// An empty result means success; text holding no statement is reported as an error.
QString Db::PrepareError(const QString& sql) const
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    QString error;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        error = QString::fromUtf8(sqlite3_errmsg(db));
    else if (!stmt)
        error = QStringLiteral("no statement");
    sqlite3_finalize(stmt);
    return error;
}

namespace {

// The caller finalizes the returned statement; null means it did not compile.
sqlite3_stmt* Prepare(sqlite3* db, const QString& sql, const QStringList& params)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        return nullptr;
    for (int i = 0; i < params.size(); ++i) {
        const QByteArray value = params[i].toUtf8();
        // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy the text, as value is
        // gone after this pass.
        sqlite3_bind_text(stmt, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    return stmt;
}

} // namespace

bool Db::Exec(const QString& sql, const QStringList& params) const
{
    sqlite3_stmt* stmt = Prepare(db, sql, params);
    if (!stmt)
        return false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

std::vector<QStringList> Db::Rows(const QString& sql, const QStringList& params) const
{
    std::vector<QStringList> rows;
    sqlite3_stmt* stmt = Prepare(db, sql, params);
    if (!stmt)
        return rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            // SQL NULL becomes the word NULL, which keeps it distinct from an empty string.
            row << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
        }
        rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    return rows;
}

QStringList Db::Column(const QString& sql, const QStringList& params) const
{
    QStringList values;
    for (const QStringList& row : Rows(sql, params))
        values << row.value(0);
    return values;
}

QStringList Db::Columns(const QString& table) const
{
    return Column(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table});
}

QStringList Db::Schema() const
{
    return Column(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY name"));
}

// The pattern needs a capture group, because only the first group of each match is kept.
QStringList CaptureAll(const QString& relativePath, const QString& pattern)
{
    QFile file(SourceDir() + QLatin1Char('/') + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(1);
    return found;
}

} // namespace datatest

// In the global namespace like QString itself, so that GoogleTest finds it by argument-dependent
// lookup.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}
