/*
 * Moves contacts between CSV bytes, ContactInfo rows and the Contact table. Reading a file goes
 * through splitLines, which deals with quotes and line ends, and then Parse, which finds the
 * columns by their header names; Format and Write do the reverse in a fixed column order.
 * ReadContacts and StoreContacts are the database side and work on the same rows. One column index
 * from 0 to 16 ties it together: kHeader, field() and the SELECT in ReadContacts must list the
 * columns in the same order.
 */
#include "contacts/ContactCsvFile.h"

#include "contacts/ContactRows.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/TextHelpers.h"

#include <QFile>
#include <QSaveFile>

#include <sqlite3.h>

#include <optional>

namespace ContactCsvFile {

// Parse compares these names byte for byte, so "first name" is not taken for "First Name". A
// change here also changes which files can be read.
const char* const kHeader[17] = {"PhoneNumber",       "First Name",        "Last Name",         "Company",
                                 "Department",        "JobTitle",          "Notes",             "AdditionalLabel1",
                                 "AdditionalNumber1", "AdditionalLabel2",  "AdditionalNumber2", "AdditionalLabel3",
                                 "AdditionalNumber3", "AdditionalLabel4",  "AdditionalNumber4", "AdditionalLabel5",
                                 "AdditionalNumber5"};

namespace {

// Returns a pointer into c, valid as long as c is. The index is not checked and must be 0 to 16.
QString* field(ContactInfo& c, int headerIndex)
{
    QString* const all[17] = {&c.phoneNumber,       &c.firstName,         &c.lastName,          &c.company,
                              &c.department,        &c.jobTitle,          &c.notes,             &c.additionalLabel1,
                              &c.additionalNumber1, &c.additionalLabel2,  &c.additionalNumber2, &c.additionalLabel3,
                              &c.additionalNumber3, &c.additionalLabel4,  &c.additionalNumber4, &c.additionalLabel5,
                              &c.additionalNumber5};
    return all[headerIndex];
}

using Line = std::vector<QByteArray>;

// Splits the bytes into lines of cells. Inside quotes, commas and line ends
// belong to the value and "" is one quote. None when a quote is not closed.
std::optional<std::vector<Line>> splitLines(const QByteArray& data)
{
    std::vector<Line> lines;
    Line line;
    QByteArray cell;
    // cellStarted tells whether a quote may still open the cell; lineHasText tells a blank line
    // from one with empty cells.
    bool quoted = false, cellStarted = false, lineHasText = false;
    const auto endCell = [&] {
        line.push_back(cell);
        cell.clear();
        cellStarted = false;
    };
    const auto endLine = [&] {
        // Blank lines are dropped, but a line holding just a comma counts as text and gives two
        // empty cells.
        if (lineHasText) {
            endCell();
            lines.push_back(std::move(line));
        }
        line = Line();
        cell.clear();
        cellStarted = false;
        lineHasText = false;
    };
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char ch = data[i];
        if (quoted) {
            if (ch == '"') {
                // A doubled quote adds one and skips the second, so "a""b" in quotes is read as
                // a"b.
                if (i + 1 < data.size() && data[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += ch;
            }
            continue;
        }
        switch (ch) {
        case '"':
            // A quote opens a quoted value only at the start of a cell; in 5" pipe it is an
            // ordinary character.
            if (!cellStarted && cell.isEmpty()) {
                quoted = true;
                cellStarted = true;
                lineHasText = true;
            } else {
                cell += ch;
            }
            break;
        case ',':
            lineHasText = true;
            endCell();
            break;
        case '\r':
            if (i + 1 < data.size() && data[i + 1] == '\n')
                break; // CR LF: the LF ends the line
            // A CR without LF ends a line as well.
            endLine();
            break;
        case '\n':
            endLine();
            break;
        default:
            cell += ch;
            cellStarted = true;
            lineHasText = true;
        }
    }
    if (quoted)
        return std::nullopt;
    // Takes in a last line without a line end. After a final line end there is no text, and
    // nothing is added.
    endLine();
    return lines;
}

// Quotes only values that splitLines would otherwise split or misread: a"b becomes "a""b", while
// plain text goes out unchanged.
QByteArray quote(const QByteArray& value)
{
    if (!value.contains(',') && !value.contains('"') && !value.contains('\n') && !value.contains('\r'))
        return value;
    QByteArray out = value;
    out.replace("\"", "\"\"");
    return '"' + out + '"';
}

} // namespace

// On false, rows is empty. Columns may come in any order and unknown ones are ignored; when a name
// occurs twice, the last one counts.
bool Parse(const QByteArray& data, std::vector<ContactInfo>& rows)
{
    rows.clear();
    const std::optional<std::vector<Line>> lines = splitLines(data);
    if (!lines || lines->empty() || lines->front().size() < 2)
        return false;
    int column[17];
    // -1 marks a column the file lacks. The header "Last Name,PhoneNumber" gives column[2] = 0 and
    // column[0] = 1, and the rest stay -1.
    std::fill(std::begin(column), std::end(column), -1);
    const Line& header = lines->front();
    for (size_t i = 0; i < header.size(); ++i)
        for (int k = 0; k < 17; ++k)
            if (header[i] == kHeader[k])
                column[k] = int(i);
    // The phone number and at least one of the two name columns are required; a row may still
    // leave their cells empty.
    if (column[0] < 0 || (column[1] < 0 && column[2] < 0))
        return false;
    rows.reserve(lines->size() - 1);
    for (size_t n = 1; n < lines->size(); ++n) {
        const Line& cells = (*lines)[n];
        ContactInfo c;
        // A row shorter than the header is accepted, and the fields it does not reach keep their
        // defaults.
        for (int k = 0; k < 17; ++k)
            if (column[k] >= 0 && size_t(column[k]) < cells.size())
                *field(c, k) = AnsiToWide(cells[size_t(column[k])].toStdString());
        rows.push_back(std::move(c));
    }
    return true;
}

bool ParseFile(const QString& path, std::vector<ContactInfo>& rows)
{
    // Cleared here too, so that a file that cannot be opened does not leave old rows behind.
    rows.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return Parse(file.readAll(), rows);
}

QByteArray Format(const std::vector<ContactInfo>& rows)
{
    QByteArray out;
    for (int k = 0; k < 17; ++k) {
        if (k)
            out += ',';
        out += kHeader[k];
    }
    // The header ends in CR LF and the rows in LF alone; splitLines accepts both in one file.
    out += "\r\n";
    for (const ContactInfo& row : rows) {
        // Copied because field() needs a contact it can hand out writable pointers to.
        ContactInfo c = row;
        for (int k = 0; k < 17; ++k) {
            if (k)
                out += ',';
            const std::string bytes = WideToAnsi(*field(c, k));
            out += quote(QByteArray::fromStdString(bytes));
        }
        out += '\n';
    }
    return out;
}

bool Write(const QString& path, const std::vector<ContactInfo>& rows)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The result need not be checked here: QSaveFile remembers a write error and commit() then
    // fails. Until commit() succeeds, an existing file at the path stays as it was.
    file.write(Format(rows));
    return file.commit();
}

std::vector<ContactInfo> ReadContacts(CSQLiteDB& db)
{
    std::vector<ContactInfo> rows;
    if (!db.prepare(QStringLiteral(
            "SELECT PhoneNumber, Name, SecondName, Company, Department, JobTitle, Notes, AdditionalLabel1, "
            "AdditionalNumber1, AdditionalLabel2, AdditionalNumber2, AdditionalLabel3, AdditionalNumber3, "
            "AdditionalLabel4, AdditionalNumber4, AdditionalLabel5, AdditionalNumber5 FROM Contact"))) {
        db.finalize();
        return rows;
    }
    sqlite3_stmt* st = db.getStmt();
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Contacts whose phone number is NULL are left out; an empty number is kept.
        if (sqlite3_column_type(st, 0) == SQLITE_NULL)
            continue;
        ContactInfo c;
        for (int k = 0; k < 17; ++k)
            CSQLiteDB::copyText(*field(c, k), sqlite3_column_text(st, k), 8191);
        rows.push_back(std::move(c));
    }
    db.finalize();
    return rows;
}

// Stores all rows or none, in one transaction. The caller must not have one open on this
// connection, as BEGIN would then fail and the call return false.
bool StoreContacts(CSQLiteDB& db, const std::vector<ContactInfo>& rows, bool replace, bool stampLastUpdate,
                   std::vector<qint64>* ids, const std::vector<qint64>* givenIds,
                   const std::function<void(int)>& progress)
{
    // IMMEDIATE takes the write lock at the start, so a database locked by another writer is
    // noticed before anything is deleted.
    if (sqlite3_exec(db.getDb(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    bool ok = !replace || sqlite3_exec(db.getDb(), "DELETE FROM Contact", nullptr, nullptr, nullptr) == SQLITE_OK;
    std::vector<qint64> out;
    out.reserve(rows.size());
    for (size_t i = 0; ok && i < rows.size(); ++i) {
        // -1 is passed for a row without a given id, also when givenIds is shorter than rows.
        const qint64 wanted = givenIds && i < givenIds->size() ? (*givenIds)[i] : -1;
        const std::optional<qint64> id = ContactRows::Insert(db, rows[i], wanted, stampLastUpdate);
        ok = id.has_value();
        if (ok)
            out.push_back(*id);
        if (ok && progress)
            progress(int(i) + 1);
    }
    // A COMMIT that fails can leave the transaction open, so it is rolled back just like a failed
    // insert, and the deleted contacts come back.
    if (!ok || sqlite3_exec(db.getDb(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(db.getDb(), "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    // Filled only after the commit, so on failure the caller's list is unchanged. The ids are in
    // the order of rows.
    if (ids)
        *ids = std::move(out);
    return true;
}

} // namespace ContactCsvFile
