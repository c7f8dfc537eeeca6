/*
 * Rebuilds OperatorStatus with a TEXT Status column: create a second table from the edited CREATE
 * text, copy the rows, compare the counts, drop the old table and rename the new one.
 * UpgradeRuntimeDb opens the file; MigrateStatusColumn does the work, reading through Column and
 * changing through Exec. The schema is read before the transaction, and every change lies inside
 * it.
 */
#include "foundation/RuntimeUpgrade.h"

#include "foundation/AppLog.h"
#include "foundation/CSQLiteDB.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <sqlite3.h>

namespace {

const QString kTable = QStringLiteral("OperatorStatus");
const QString kUpgradeTable = QStringLiteral("OperatorStatus_upgrade");

// The first column of every row of a query, as text; its one parameter, if
// any, is the table's name.
QStringList Column(CSQLiteDB& db, const QString& sql)
{
    QStringList out;
    if (db.prepare(sql)) {
        if (sqlite3_bind_parameter_count(db.getStmt()) > 0)
            db.bind({kTable});
        while (sqlite3_step(db.getStmt()) == SQLITE_ROW)
            out << db.columnText(0);
    }
    db.finalize();
    return out;
}

bool Exec(CSQLiteDB& db, const QString& sql)
{
    db.execute(sql);
    return db.getLastResult() == SQLITE_OK;
}

// The table's CREATE statement with Status declared TEXT and the new name;
// empty when its text is not of a shape this change understands.
QString UpgradeStatement(const QString& create, const QString& declaredType)
{
    static const QRegularExpression head(QStringLiteral(R"(^\s*CREATE\s+TABLE\s+[^(]*\()"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Status must follow the opening parenthesis or a comma, so a longer name that ends in Status
    // does not match. The lookahead keeps a declared type INT from matching the front of INTEGER.
    const QRegularExpression column(QStringLiteral(R"(([(,]\s*["`\[]?Status["`\]]?\s+))") +
                                        QRegularExpression::escape(declaredType) + QStringLiteral(R"((?![A-Za-z0-9_]))"),
                                    QRegularExpression::CaseInsensitiveOption);
    if (!head.match(create).hasMatch())
        return QString();
    QString text = create;
    text.replace(head, QStringLiteral("CREATE TABLE ") + kUpgradeTable + QStringLiteral(" ("));
    // Matched after the head is replaced, so the offsets fit the text edited below.
    const QRegularExpressionMatch m = column.match(text);
    if (!m.hasMatch())
        return QString();
    // Puts back the delimiter and the name as written: ", Status INTEGER NOT NULL" becomes ",
    // Status TEXT NOT NULL".
    text.replace(m.capturedStart(), m.capturedLength(), m.captured(1) + QStringLiteral("TEXT"));
    return text;
}

bool MigrateStatusColumn(CSQLiteDB& db)
{
    const QStringList types =
        Column(db, QStringLiteral("SELECT type FROM pragma_table_info(?) WHERE name = 'Status' COLLATE NOCASE"));
    // No row means no table or no such column. A table already changed also leaves here, so
    // repeated runs do nothing.
    if (types.isEmpty() || types.first().compare(QStringLiteral("TEXT"), Qt::CaseInsensitive) == 0)
        return true;
    const QStringList creates = Column(
        db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    const QString create = creates.isEmpty() ? QString() : UpgradeStatement(creates.first(), types.first());
    if (create.isEmpty()) {
        AppLog(QStringLiteral("UpgradeDb"),
               QStringLiteral("OperatorStatus left as it is: its layout is not one this version knows"));
        return false;
    }
    // Indexes and triggers go with the old table; they are made again on the new one.
    const QStringList companions = Column(
        db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') AND tbl_name = ? "
                           "COLLATE NOCASE AND sql IS NOT NULL"));

    // IMMEDIATE takes the write lock at once, so no other connection can change rows between the
    // copy and the drop.
    bool ok = Exec(db, QStringLiteral("BEGIN IMMEDIATE"));
    const bool begun = ok;
    ok = ok && Exec(db, create);
    // SELECT * copies by position, which fits because both tables share one column order. The TEXT
    // column stores the number 39 as '39'.
    ok = ok && Exec(db, QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(kUpgradeTable, kTable));
    if (ok) {
        // Every row came over.
        const QString count = QStringLiteral("SELECT COUNT(*) FROM %1");
        const QStringList before = Column(db, count.arg(kTable));
        const QStringList after = Column(db, count.arg(kUpgradeTable));
        // A failed count gives an empty list, so two failed counts must not pass as equal.
        ok = !before.isEmpty() && before == after;
    }
    ok = ok && Exec(db, QStringLiteral("DROP TABLE %1").arg(kTable));
    ok = ok && Exec(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(kUpgradeTable, kTable));
    // The saved statements name the original table, so they can run only after the rename.
    for (const QString& sql : companions)
        ok = ok && Exec(db, sql);
    ok = ok && Exec(db, QStringLiteral("COMMIT"));
    if (!ok) {
        // A failed COMMIT also comes here and is rolled back.
        if (begun)
            Exec(db, QStringLiteral("ROLLBACK"));
        AppLog(QStringLiteral("UpgradeDb"),
               QStringLiteral("OperatorStatus.Status not changed to text; the table is kept as it was"));
        return false;
    }
    AppLog(QStringLiteral("UpgradeDb"), QStringLiteral("OperatorStatus.Status changed to text"));
    return true;
}

} // namespace

bool UpgradeRuntimeDb(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return true;
    CSQLiteDB db;
    if (!db.open(path))
        return false;
    const bool ok = MigrateStatusColumn(db);
    db.close();
    return ok;
}
