/*
 * Runs the statements on the table Contact: reading for the in-memory copy, the list and the
 * export, and counting, writing, importing and deleting. Work that touches optional columns first
 * probes the table with tableColumns; the resulting column list then shapes the SQL text and the
 * order in which fields are bound or read. Nothing is kept between calls: connection, recordset
 * and column list are locals. Failures come back as text taken from the connection or recordset.
 * ReadForCopy and ReadList get their login as values, so they need no settings and can run away
 * from the window's thread.
 */
#include "contacts/SqlServerContacts.h"

#include "contacts/CAdoConnection.h"
#include "contacts/CAdoRecordset.h"
#include "contacts/ContactGlobals.h"
#include "contacts/ContactQuery.h"
#include "foundation/AppSettings.h"

namespace SqlServerContacts {

namespace {

// Ties a column name to the ContactInfo member that holds it, so one table drives selecting,
// inserting, updating and reading. Column lists hold pointers into kColumns and noteDropped
// compares those addresses, so an entry must not be copied before it is put into a list.
struct Column {
    const char* name;
    QString ContactInfo::*field;
    // Applies to reading alone: writeRow binds the whole text whatever its length.
    int max; // characters kept when read
};

// The address book's columns of a contact, as ContactInfo holds them.
const Column kColumns[] = {
    {"Name", &ContactInfo::firstName, 254},
    {"SecondName", &ContactInfo::lastName, 254},
    {"Company", &ContactInfo::company, 254},
    {"Department", &ContactInfo::department, 254},
    {"JobTitle", &ContactInfo::jobTitle, 254},
    {"Notes", &ContactInfo::notes, 8191},
    {"PhoneNumber", &ContactInfo::phoneNumber, 254},
    {"AdditionalLabel1", &ContactInfo::additionalLabel1, 254},
    {"AdditionalNumber1", &ContactInfo::additionalNumber1, 254},
    {"AdditionalLabel2", &ContactInfo::additionalLabel2, 254},
    {"AdditionalNumber2", &ContactInfo::additionalNumber2, 254},
    {"AdditionalLabel3", &ContactInfo::additionalLabel3, 254},
    {"AdditionalNumber3", &ContactInfo::additionalNumber3, 254},
    {"AdditionalLabel4", &ContactInfo::additionalLabel4, 254},
    {"AdditionalNumber4", &ContactInfo::additionalNumber4, 254},
    {"AdditionalLabel5", &ContactInfo::additionalLabel5, 254},
    {"AdditionalNumber5", &ContactInfo::additionalNumber5, 254},
};

// The search condition of the list: Name or SecondName begins with the text.
QString condition(const QString& name, QVariantList& values)
{
    // Without a search text there is neither a condition nor a value, so the statement matches the
    // whole table and values stays in step with the missing question marks.
    if (name.isEmpty())
        return QString();
    // Values are bound by position, so the pattern is added twice, once per question mark: "Ro"
    // gives "Ro%" and "Ro%", which finds Rossi as a first name or as a surname.
    values << name + QLatin1Char('%') << name + QLatin1Char('%');
    return QStringLiteral(" WHERE (Name LIKE ? OR SecondName LIKE ?)");
}

// The columns of the address book that the source's table has.
std::vector<const Column*> tableColumns(CAdoConnection& db, QString& error)
{
    // An empty result has two meanings: the probe failed and error is set, or the table has none
    // of the known columns and error is untouched. The callers give up in both cases, as a column
    // list of length zero would give invalid SQL.
    std::vector<const Column*> out;
    CAdoRecordset rs;
    // The condition is false for every row, so no contact is transferred, yet the result still
    // carries the table's field names.
    if (!db.Execute(QStringLiteral("SELECT * FROM Contact WHERE 1 = 0"), {}, rs)) {
        error = db.GetLastMessage();
        return out;
    }
    const QStringList names = rs.FieldNames();
    // The result follows the order of kColumns, not that of the table. Names are compared without
    // regard to case, so a column created as "phonenumber" is found too.
    for (const Column& c : kColumns)
        if (names.contains(QLatin1String(c.name), Qt::CaseInsensitive))
            out.push_back(&c);
    return out;
}

// The names come from kColumns and not from the user, which is why they may stand in the
// statement's text while contact values go through question marks. For Name and PhoneNumber the
// result is "Name, PhoneNumber".
QString columnList(const std::vector<const Column*>& columns)
{
    QStringList names;
    for (const Column* c : columns)
        names << QLatin1String(c->name);
    return names.join(QStringLiteral(", "));
}

// Fields are fetched by name, so a further column in the statement, such as ID, shifts nothing. A
// field that cannot be read leaves its member empty instead of failing the whole contact.
ContactInfo readRecord(CAdoRecordset& rs, const std::vector<const Column*>& columns)
{
    ContactInfo c;
    for (const Column* column : columns) {
        QString value;
        if (rs.GetFieldValue(QLatin1String(column->name), value, column->max))
            c.*(column->field) = value;
    }
    return c;
}

} // namespace

bool Open(CAdoConnection& connection)
{
    return connection.Open(AppSettings.Contact_dbUsername, AppSettings.Contact_dbPassword,
                           AppSettings.contactConnectionString);
}

// The braces fill user, password and connectionString in the order of their declaration. All three
// are QString, so a swapped pair would still compile.
Login Login::FromSettings()
{
    return {AppSettings.Contact_dbUsername, AppSettings.Contact_dbPassword, AppSettings.contactConnectionString};
}

// Works in two passes on one connection: first every ID, then the contacts up to the limit. On
// false, ids and out may already hold part of the data, so a caller must not use them.
bool ReadForCopy(const Login& login, int limit, std::vector<SourceContact>& out, QSet<qint64>& ids, QString& error)
{
    CAdoConnection db;
    if (!db.Open(login.user, login.password, login.connectionString)) {
        error = db.GetLastMessage();
        return false;
    }
    const std::vector<const Column*> columns = tableColumns(db, error);
    if (columns.empty())
        return false;
    {
        CAdoRecordset rs;
        if (!db.Execute(QStringLiteral("SELECT ID FROM Contact"), {}, rs)) {
            error = db.GetLastMessage();
            return false;
        }
        if (rs.IsEOF() == 0)
            rs.MoveFirst();
        // IsEOF gives 0 while there is a current record and -2 after a read error. The loop ends
        // on both the end and an error; the test after it tells them apart. Otherwise a broken
        // read would pass for a short table and its missing IDs for deleted contacts.
        while (rs.IsEOF() == 0) {
            long long id = 0;
            if (rs.GetFieldValue(QStringLiteral("ID"), id))
                ids.insert(id);
            rs.MoveNext();
        }
        if (rs.IsEOF() == -2) {
            error = rs.GetLastMessage();
            return false;
        }
    }
    // With no room for contacts the IDs are still delivered and the call succeeds; a limit of zero
    // or less is not handed to Execute.
    if (limit <= 0)
        return true;
    CAdoRecordset rs;
    // Sorting by ID makes the cut at the limit repeatable: the contacts with the lowest IDs are
    // kept on every run.
    if (!db.Execute(QStringLiteral("SELECT ID, ") + columnList(columns) +
                        QStringLiteral(" FROM Contact WHERE PhoneNumber IS NOT NULL ORDER BY ID"),
                    {}, rs, limit)) {
        error = db.GetLastMessage();
        return false;
    }
    if (rs.IsEOF() == 0)
        rs.MoveFirst();
    while (rs.IsEOF() == 0 && int(out.size()) < limit) {
        long long id = 0;
        if (rs.GetFieldValue(QStringLiteral("ID"), id)) {
            SourceContact c{id, readRecord(rs, columns)};
            // The statement excludes NULL numbers, this test the empty ones. Those still use up
            // the driver's limit: with limit 3 and the numbers 10, empty, 12 and 13, the result is
            // 10 and 12.
            if (!c.contact.phoneNumber.isEmpty())
                out.push_back(std::move(c));
        }
        rs.MoveNext();
    }
    if (rs.IsEOF() == -2) {
        error = rs.GetLastMessage();
        return false;
    }
    return true;
}

// Counts first, then reads the rows with the same condition and values. counted is called exactly
// once on every path and before the first call of read, so a caller can prepare its progress
// display there. A failed count is logged and reported as 0, and the rows are still tried.
ListResult ReadList(const ListRequest& request, const std::function<void(long long)>& counted,
                    const std::function<void(int)>& read)
{
    ListResult out;
    // Lines are collected in pairs and left to the caller to write out, as this may run on another
    // thread.
    const auto log = [&out](const QString& tag, const QString& text) { out.log << tag << text; };
    const QString tag = QStringLiteral("Contact DB");
    QVariantList values;
    const QString where = condition(request.name, values);

    // The user and the connection string are logged, the password never.
    log(QStringLiteral("Contact DB Username"), request.user);
    log(QStringLiteral("Contact DB Username"), request.connectionString);
    CAdoConnection db;
    long long count = 0;
    if (!db.Open(request.user, request.password, request.connectionString)) {
        log(tag, db.GetLastMessage());
        counted(0);
        return out;
    }
    log(tag, QStringLiteral("DB Opened"));
    {
        CAdoRecordset rs;
        if (db.Execute(QStringLiteral("SELECT COUNT(*) AS NUM FROM Contact") + where, values, rs)) {
            log(tag, QStringLiteral("Command Done"));
            if (rs.IsEOF() == 0 && !rs.GetFieldValue(QStringLiteral("NUM"), count))
                count = 0;
            // With 50000 matches and a limit of 40000 the caller hears 40000, which is also the
            // most the row loop can read.
            count = std::min<long long>(count, request.limit);
        } else {
            log(tag, db.GetLastMessage());
        }
    }
    counted(count);

    // The driver is asked for at most the limit; the loop stops there too.
    CAdoRecordset rs;
    if (!db.Execute(QStringLiteral("SELECT ID, Name, SecondName, Company, PhoneNumber FROM Contact") + where +
                        ContactOrderBy(request.sortColumn, request.ascending),
                    values, rs, request.limit)) {
        log(tag, db.GetLastMessage());
        return out;
    }
    int n = 0;
    if (rs.IsEOF() == 0)
        rs.MoveFirst();
    while (rs.IsEOF() == 0 && int(out.rows.size()) < request.limit) {
        long long id = 0;
        QString number, name, secondName, company;
        if (!rs.GetFieldValue(QStringLiteral("ID"), id) ||
            !rs.GetFieldValue(QStringLiteral("PhoneNumber"), number, kContactNumberMax) || number.isEmpty()) {
            log(QStringLiteral("FillList"), QStringLiteral("Some Null Field in Contact Database, tupla not valid"));
        } else {
            // A contact without a first name, surname or company is listed
            // with that column empty.
            rs.GetFieldValue(QStringLiteral("Name"), name, 254);
            rs.GetFieldValue(QStringLiteral("SecondName"), secondName, 254);
            rs.GetFieldValue(QStringLiteral("Company"), company, 254);
            ContactListRow row;
            row.id = id;
            // The order of the cells must match the headers of the contacts tab: surname, first
            // name, the optional company and department, then the number. The tab takes the last
            // cell as the number to dial, so nothing may follow it.
            row.cells << secondName << name;
            if (request.company)
                row.cells << company;
            // The empty cell keeps the number under its own header when the department column is
            // shown.
            if (request.department)
                row.cells << QString();
            row.cells << number;
            out.rows.push_back(std::move(row));
        }
        // Rejected records advance the number too, because COUNT(*) included them; otherwise the
        // progress would stop short of its range.
        read(++n);
        rs.MoveNext();
    }
    if (rs.IsEOF() == -2)
        log(tag, rs.GetLastMessage());
    return out;
}

namespace {

// The whole number in `field` of the first record the statement gives.
std::optional<long long> firstNumber(const QString& sql, const QVariantList& values, const QString& field,
                                     QString& error)
{
    CAdoConnection db;
    CAdoRecordset rs;
    long long number = 0;
    // The connection's message serves both failures, since Execute is not tried when Open failed.
    if (!Open(db) || !db.Execute(sql, values, rs)) {
        error = db.GetLastMessage();
        return std::nullopt;
    }
    // No record at all is also answered with none, which FindId relies on when nothing matches.
    if (rs.IsEOF() != 0 || !rs.GetFieldValue(field, number)) {
        error = rs.GetLastMessage();
        return std::nullopt;
    }
    return number;
}

} // namespace

std::optional<long long> Count(QString& error)
{
    return firstNumber(QStringLiteral("SELECT COUNT(*) AS NUM FROM Contact"), {}, QStringLiteral("NUM"), error);
}

std::optional<ContactInfo> Read(qint64 id, QString& error)
{
    CAdoConnection db;
    if (!Open(db)) {
        error = db.GetLastMessage();
        return std::nullopt;
    }
    const std::vector<const Column*> columns = tableColumns(db, error);
    if (columns.empty())
        return std::nullopt;
    CAdoRecordset rs;
    if (!db.Execute(QStringLiteral("SELECT ") + columnList(columns) + QStringLiteral(" FROM Contact WHERE ID = ?"),
                    {id}, rs)) {
        error = db.GetLastMessage();
        return std::nullopt;
    }
    if (rs.IsEOF() != 0)
        return std::nullopt;
    return readRecord(rs, columns);
}

// Whether "Rossi" equals "ROSSI" is decided by the collation of the table's columns, not by this
// code.
std::optional<long long> CountDuplicates(const ContactInfo& c, QString& error)
{
    return firstNumber(QStringLiteral("SELECT COUNT(*) AS NUM FROM Contact WHERE Name = ? AND SecondName = ? AND "
                                      "Company = ? AND PhoneNumber = ?"),
                       {c.firstName, c.lastName, c.company, c.phoneNumber}, QStringLiteral("NUM"), error);
}

namespace {

// The fields of a contact with text that the table has no column for.
void noteDropped(const ContactInfo& c, const std::vector<const Column*>& columns, QStringList& dropped)
{
    // The labels go with their numbers; a number left out is named.
    for (const Column& column : kColumns)
        if (!QLatin1String(column.name).startsWith(QLatin1String("AdditionalLabel")) &&
            !(c.*(column.field)).isEmpty() && std::find(columns.begin(), columns.end(), &column) == columns.end() &&
            !dropped.contains(QLatin1String(column.name)))
            dropped << QLatin1String(column.name);
}

// Inserts (id < 0) or rewrites a contact in the columns the table has.
bool writeRow(CAdoConnection& db, const std::vector<const Column*>& columns, const ContactInfo& c, qint64 id)
{
    // Values are collected in column order, which both statement forms repeat; the ID comes last
    // because its mark does. For Name and PhoneNumber with ID 7 the statement is "UPDATE Contact
    // SET Name = ?, PhoneNumber = ? WHERE ID = ?" with name, number, 7. Empty fields are written
    // as well, so an update needs the complete contact. An insert names no ID and leaves it to the
    // table.
    QVariantList values;
    QStringList sets, marks;
    for (const Column* column : columns) {
        values << c.*(column->field);
        sets << QLatin1String(column->name) + QStringLiteral(" = ?");
        marks << QStringLiteral("?");
    }
    QString sql;
    if (id < 0) {
        sql = QStringLiteral("INSERT INTO Contact (") + columnList(columns) + QStringLiteral(") VALUES (") +
              marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    } else {
        sql = QStringLiteral("UPDATE Contact SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ID = ?");
        values << id;
    }
    return db.Execute(sql, values);
}

} // namespace

bool Write(const ContactInfo& c, qint64 id, QStringList& dropped, QString& error)
{
    CAdoConnection db;
    if (!Open(db)) {
        error = db.GetLastMessage();
        return false;
    }
    const std::vector<const Column*> columns = tableColumns(db, error);
    if (columns.empty())
        return false;
    // Noted before the statement runs, so dropped can hold names even when the write then fails.
    noteDropped(c, columns, dropped);
    if (!writeRow(db, columns, c, id)) {
        error = db.GetLastMessage();
        return false;
    }
    return true;
}

bool Import(const std::vector<ContactInfo>& rows, bool replace, const std::function<void(int)>& step,
            QStringList& dropped, QString& error)
{
    CAdoConnection db;
    if (!Open(db)) {
        error = db.GetLastMessage();
        return false;
    }
    const std::vector<const Column*> columns = tableColumns(db, error);
    if (columns.empty() || !db.BeginTrans()) {
        // tableColumns may already have set error; only a failed BeginTrans, or a table without
        // known columns, still needs the connection's message.
        if (error.isEmpty())
            error = db.GetLastMessage();
        return false;
    }
    // Without replace there is nothing to delete and the import starts as successful. The deletion
    // lies inside the transaction, so a rollback brings the old contacts back.
    bool ok = !replace || db.Execute(QStringLiteral("DELETE FROM Contact"));
    int n = 0;
    for (const ContactInfo& c : rows) {
        if (!ok)
            break;
        noteDropped(c, columns, dropped);
        ok = writeRow(db, columns, c, -1);
        step(++n);
    }
    if (!ok) {
        // The message is taken before the rollback, which is a further call on the same connection
        // and could replace it.
        error = db.GetLastMessage();
        db.RollbackTrans();
        // After a rollback no contact was stored, so there is nothing to report as left out.
        dropped.clear();
        return false;
    }
    if (!db.CommitTrans()) {
        error = db.GetLastMessage();
        dropped.clear();
        return false;
    }
    return true;
}

// firstNumber takes the first record, so the descending order gives the highest ID: of matches 12
// and 40 it returns 40. This is the newest row as long as the table hands out rising IDs.
std::optional<qint64> FindId(const ContactInfo& c, QString& error)
{
    return firstNumber(QStringLiteral("SELECT ID FROM Contact WHERE Name = ? AND SecondName = ? AND "
                                      "Company = ? AND PhoneNumber = ? ORDER BY ID DESC"),
                       {c.firstName, c.lastName, c.company, c.phoneNumber}, QStringLiteral("ID"), error);
}

// Success means that the statement ran. The number of deleted rows is not looked at.
bool Remove(qint64 id, QString& error)
{
    CAdoConnection db;
    if (!Open(db) || !db.Execute(QStringLiteral("DELETE FROM Contact WHERE ID = ?"), {id})) {
        error = db.GetLastMessage();
        return false;
    }
    return true;
}

// Neither a limit nor an order is set: the rows come as the server delivers them, whatever the
// limit of the list is.
bool ReadAll(std::vector<ContactInfo>& out, QString& error)
{
    CAdoConnection db;
    if (!Open(db)) {
        error = db.GetLastMessage();
        return false;
    }
    const std::vector<const Column*> columns = tableColumns(db, error);
    if (columns.empty())
        return false;
    CAdoRecordset rs;
    if (!db.Execute(QStringLiteral("SELECT ") + columnList(columns) + QStringLiteral(" FROM Contact"), {}, rs)) {
        error = db.GetLastMessage();
        return false;
    }
    if (rs.IsEOF() == 0)
        rs.MoveFirst();
    while (rs.IsEOF() == 0) {
        ContactInfo c = readRecord(rs, columns);
        // A contact without a number is not written, as from the address book.
        if (!c.phoneNumber.isEmpty())
            out.push_back(std::move(c));
        rs.MoveNext();
    }
    return true;
}

} // namespace SqlServerContacts
