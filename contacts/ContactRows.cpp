/*
 * Writes and reads rows of Contact on a connection the caller passes in. kColumns, fieldsOf and
 * kCount describe the same columns by position, and Values, InsertSql, Update and Read rely on
 * that common order, so a new column must go into all three at the same place. The writing
 * functions pass their SQL and values to run, which carries one statement from prepare to
 * finalize.
 */
#include "contacts/ContactRows.h"

#include "foundation/CSQLiteDB.h"

#include <QStringList>

#include <sqlite3.h>

namespace ContactRows {

// Update splits this text at a comma followed by one blank, so the separators must stay exactly
// like that.
const char* const kColumns =
    "Name, SecondName, Company, Department, JobTitle, Notes, PhoneNumber, AdditionalLabel1, AdditionalNumber1, "
    "AdditionalLabel2, AdditionalNumber2, AdditionalLabel3, AdditionalNumber3, AdditionalLabel4, AdditionalNumber4, "
    "AdditionalLabel5, AdditionalNumber5";

namespace {

// Returns a pointer into c, valid only as long as c lives; i must be 0 to 16 and is not checked.
QString* fieldsOf(ContactInfo& c, int i)
{
    QString* const all[] = {&c.firstName,         &c.lastName,          &c.company,           &c.department,
                            &c.jobTitle,          &c.notes,             &c.phoneNumber,       &c.additionalLabel1,
                            &c.additionalNumber1, &c.additionalLabel2,  &c.additionalNumber2, &c.additionalLabel3,
                            &c.additionalNumber3, &c.additionalLabel4,  &c.additionalNumber4, &c.additionalLabel5,
                            &c.additionalNumber5};
    return all[i];
}

constexpr int kCount = 17;

bool run(CSQLiteDB& db, const QString& sql, const QVariantList& values)
{
    if (!db.prepare(sql))
        return false;
    // Only SQLITE_DONE counts as success, so this suits statements that return no rows. The
    // statement is finalized after a failed bind or step too.
    const bool ok = db.bind(values) && sqlite3_step(db.getStmt()) == SQLITE_DONE;
    db.finalize();
    return ok;
}

} // namespace

QVariantList Values(const ContactInfo& c)
{
    QVariantList v;
    // fieldsOf hands out writable pointers, so a const contact is read through a copy.
    ContactInfo copy = c;
    for (int i = 0; i < kCount; ++i)
        v << *fieldsOf(copy, i);
    return v;
}

QString InsertSql(bool withId, bool stampLastUpdate)
{
    QString columns = QString::fromLatin1(kColumns);
    QStringList marks;
    for (int i = 0; i < kCount; ++i)
        marks << QStringLiteral("?");
    // The ID leads both lists because Insert puts its value in front of the others.
    if (withId) {
        columns = QStringLiteral("ID, ") + columns;
        marks.prepend(QStringLiteral("?"));
    }
    if (stampLastUpdate) {
        columns += QStringLiteral(", LastUpdate");
        // The time is computed inside the SQL and has no question mark, so stamping does not
        // change the number of values to bind.
        marks << QStringLiteral("datetime('now','localtime')");
    }
    return QStringLiteral("INSERT INTO Contact (%1) VALUES (%2)").arg(columns, marks.join(QLatin1Char(',')));
}

std::optional<qint64> Insert(CSQLiteDB& db, const ContactInfo& c, qint64 id, bool stampLastUpdate)
{
    QVariantList values = Values(c);
    // An id of 0 is written as given; only negative ones are left to the database. The same test
    // must choose the statement below.
    if (id >= 0)
        values.prepend(id);
    if (!run(db, InsertSql(id >= 0, stampLastUpdate), values))
        return std::nullopt;
    // SQLite keeps this value per connection, so it has to be read before another insert runs
    // there.
    return sqlite3_last_insert_rowid(db.getDb());
}

bool Update(CSQLiteDB& db, const ContactInfo& c, qint64 id, bool stampLastUpdate)
{
    QStringList sets;
    for (const QString& column : QString::fromLatin1(kColumns).split(QStringLiteral(", ")))
        sets << column + QStringLiteral("=?");
    if (stampLastUpdate)
        sets << QStringLiteral("LastUpdate=datetime('now','localtime')");
    QVariantList values = Values(c);
    // The ID belongs to the WHERE clause, whose question mark comes after those of the columns.
    values << id;
    // An UPDATE that matches no row also ends with SQLITE_DONE; the change count is what reveals a
    // missing ID.
    return run(db, QStringLiteral("UPDATE Contact SET %1 WHERE ID=?").arg(sets.join(QStringLiteral(", "))), values) &&
           sqlite3_changes(db.getDb()) > 0;
}

bool Remove(CSQLiteDB& db, qint64 id) { return run(db, QStringLiteral("DELETE FROM Contact WHERE ID=?"), {id}); }

std::optional<ContactInfo> Read(CSQLiteDB& db, qint64 id)
{
    if (!db.prepare(QStringLiteral("SELECT %1 FROM Contact WHERE ID=?").arg(QString::fromLatin1(kColumns))))
        return std::nullopt;
    std::optional<ContactInfo> out;
    if (db.bind({id}) && sqlite3_step(db.getStmt()) == SQLITE_ROW) {
        ContactInfo c;
        for (int i = 0; i < kCount; ++i)
            *fieldsOf(c, i) = db.columnText(i);
        out = c;
    }
    db.finalize();
    return out;
}

std::optional<qint64> FindDuplicate(CSQLiteDB& db, const ContactInfo& c)
{
    if (!db.prepare(QStringLiteral(
            "SELECT ID FROM Contact WHERE Name=? AND SecondName=? AND Company=? AND PhoneNumber=?")))
        return std::nullopt;
    std::optional<qint64> out;
    // Only the first row found is taken. An SQL comparison with NULL is not true, so a row with
    // NULL in one of the four columns does not match.
    if (db.bind({c.firstName, c.lastName, c.company, c.phoneNumber}) && sqlite3_step(db.getStmt()) == SQLITE_ROW)
        out = sqlite3_column_int64(db.getStmt(), 0);
    db.finalize();
    return out;
}

void ChangeCase(ContactInfo& c, int mode)
{
    if (mode != 1 && mode != 2)
        return;
    // This covers notes, labels and numbers as well as the names.
    for (int i = 0; i < kCount; ++i) {
        QString* f = fieldsOf(c, i);
        *f = mode == 1 ? f->toLower() : f->toUpper();
    }
}

} // namespace ContactRows
