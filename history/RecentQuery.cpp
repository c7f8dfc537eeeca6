/*
 * Turns a filter and a sort choice into SQL over the Recent table, runs it and converts the rows
 * into cell texts and picture indexes. Full and partial reads share one SELECT builder and one row
 * reader, so both apply the same order and the same listing rule. A partial read also carries each
 * row's raw sort value, with which listedBefore can place it among rows read earlier. The mark
 * passed to readList ties successive reads together and is reset whenever one fails.
 */
#include "history/RecentQuery.h"

#include "foundation/AppLog.h"
#include "foundation/CSQLiteDB.h"

#include <QDateTime>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace RecentQuery {

namespace {

// The listed columns, then (index 10) the sort column as stored.
const QString kColumns = QStringLiteral(
    "SELECT ID, Direction, CallerID, PhoneNumber, StartTime, Duration, CallState, DestinationNumber, DestinationID, "
    "Notes, ");

// The columns of the sort columns 1..7 of the list.
const char* const kSortColumns[] = {"Direction", "PhoneNumber", "StartTime", "Duration",
                                    "CallState", "DestinationNumber", "Notes"};

const QString kTransferLeg = QStringLiteral("*TRANSFER*");

// At most n UTF-16 units of a text, never half a character.
QString cut(const QString& text, int n)
{
    if (text.size() <= n)
        return text;
    // When the last kept unit is the first half of a surrogate pair, it goes too: a cut to 20
    // whose 20th unit is such a half keeps 19.
    int keep = n;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep);
}

// A column of the current row: null for NULL, else its text cut to n units.
QString column(const CSQLiteDB& db, int index, int n)
{
    if (sqlite3_column_type(db.getStmt(), index) == SQLITE_NULL)
        return QString();
    const QString text = db.columnText(index);
    // An empty text stays an empty, not a null, text.
    return text.isNull() ? QString(QLatin1String("")) : cut(text, n);
}

} // namespace

Day dayOf(const CallLogTime::Clock& clock)
{
    const qint64 now = clock.nowMs();
    const QDate date = QDateTime::fromMSecsSinceEpoch(now, clock.zone).date();
    return Day{date.toString(QStringLiteral("yyyy-MM-dd")), date.addDays(-1).toString(QStringLiteral("yyyy-MM-dd")),
               CallLogTime::recentTimeText(now, clock.zone)};
}

namespace {

// The sort column's name, an index of kSortColumns.
QLatin1String sortColumnName(int sortColumn)
{
    // A column name cannot be bound as a value, so it is spliced into the SQL, and only from the
    // fixed table. A number outside 1..7 becomes 3, which is index 2, StartTime.
    if (sortColumn < kFirstSortColumn || sortColumn > kLastSortColumn)
        sortColumn = kTimeColumn;
    return QLatin1String(kSortColumns[sortColumn - kFirstSortColumn]);
}

// The filter's condition on StartTime, with its values; empty for All.
QString filterCondition(int filter, const Day& day, QVariantList& values)
{
    // The comparison is between texts, and a longer text sorts after its own prefix: "2024-05-02
    // 08:00" is greater than "2024-05-02". The bare date therefore works as the start of its day.
    if (filter == FilterToday) {
        values << day.today << day.now;
        return QStringLiteral("StartTime > ? AND StartTime <= ?");
    }
    // With yesterday "2024-05-01" and today "2024-05-02", a call at "2024-05-01 23:59" lies
    // between the two, and one at "2024-05-02 00:00" is already past the upper end.
    if (filter == FilterYesterday) {
        values << day.yesterday << day.today;
        return QStringLiteral("StartTime > ? AND StartTime < ?");
    }
    return QString();
}

// The sort column is selected once more as the last result column, where stepRows picks up its
// uncut value. The values must stand in the order of the question marks in the joined conditions.
Statement select(int sortColumn, bool descending, const QStringList& conditions, const QVariantList& values)
{
    const QLatin1String column = sortColumnName(sortColumn);
    Statement s{kColumns + column + QStringLiteral(" FROM Recent"), values};
    if (!conditions.isEmpty())
        s.sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // SQL applies a direction only to the term before it, so it is repeated for ID. listedBefore
    // relies on ties turning round with the rest.
    const QString order = descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    s.sql += QStringLiteral(" ORDER BY ") + column + order + QStringLiteral(", ID") + order;
    return s;
}

} // namespace

Statement build(int filter, int sortColumn, bool descending, const Day& day)
{
    QVariantList values;
    const QString condition = filterCondition(filter, day, values);
    return select(sortColumn, descending, condition.isEmpty() ? QStringList() : QStringList{condition}, values);
}

Statement changedRows(int filter, int sortColumn, bool descending, const Day& day, const std::vector<qint64>& ids,
                      const QString& sinceNow)
{
    // Values are appended in the order their marks appear: the filter's, the IDs, then the two
    // times. Today with two IDs binds six values.
    QVariantList values;
    QStringList conditions;
    const QString condition = filterCondition(filter, day, values);
    if (!condition.isEmpty())
        conditions << condition;
    QStringList marks;
    for (qint64 id : ids) {
        marks << QStringLiteral("?");
        values << id;
    }
    // Without IDs this reads "ID IN ()", which SQLite accepts as matching nothing, so for Today
    // the time range alone can still find rows.
    QString which = QStringLiteral("ID IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    // The outer brackets keep the OR together, since the condition is joined to the filter's with
    // AND.
    if (filter == FilterToday) {
        which = QLatin1Char('(') + which + QStringLiteral(" OR (StartTime > ? AND StartTime <= ?))");
        values << sinceNow << day.now;
    }
    conditions << which;
    return select(sortColumn, descending, conditions, values);
}

// Compares the kinds first, then the values, then the IDs. Numbers compare by value, so 9 comes
// before 10, while as texts "10" comes before "9". This has to match the ORDER BY of select, or a
// row placed by it would land elsewhere than after a full read.
bool listedBefore(int kindA, const QByteArray& valueA, qint64 idA, int kindB, const QByteArray& valueB, qint64 idB,
                  bool descending)
{
    int order = kindA < kindB ? -1 : kindA > kindB ? 1 : 0;
    if (order == 0 && kindA == SortNumber) {
        const double a = valueA.toDouble(), b = valueB.toDouble();
        order = a < b ? -1 : a > b ? 1 : 0;
    } else if (order == 0 && kindA != SortNull) {
        // SQLite's BINARY collation: the bytes, then the shorter first.
        const int n = static_cast<int>(std::min(valueA.size(), valueB.size()));
        // Only the common length is compared, so "12" and "123" tie here and the length then puts
        // "12" first.
        order = std::memcmp(valueA.constData(), valueB.constData(), static_cast<size_t>(n));
        if (order == 0)
            order = valueA.size() < valueB.size() ? -1 : valueA.size() > valueB.size() ? 1 : 0;
    }
    if (order == 0)
        order = idA < idB ? -1 : idA > idB ? 1 : 0;
    // Two entries equal in kind, value and ID give false in both directions, which keeps this a
    // strict order.
    return descending ? order > 0 : order < 0;
}

// Only null counts as missing. A stored empty text passes, which is why column keeps empty and
// null apart.
bool isRowShown(const RecentRow& row)
{
    for (const QString* c : {&row.direction, &row.callerId, &row.phoneNumber, &row.startTime, &row.duration,
                             &row.callState, &row.destinationNumber, &row.destinationId})
        if (c->isNull())
            return false;
    return row.destinationId.left(255) != kTransferLeg;
}

namespace {

// Steps the prepared statement to its end, keeping the rows isRowShown
// accepts; the result of the last step.
int stepRows(const CSQLiteDB& db, std::vector<RecentRow>& rows)
{
    sqlite3_stmt* st = db.getStmt();
    // The fixed list fills indexes 0 to 9, so an eleventh column is the sort value. A statement
    // without one leaves the row's sort kind and value at their defaults.
    const bool sorted = sqlite3_column_count(st) > 10;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        RecentRow r;
        r.id = sqlite3_column_int64(st, 0);
        r.direction = column(db, 1, 15);
        r.callerId = column(db, 2, 254);
        r.phoneNumber = column(db, 3, 20);
        r.startTime = column(db, 4, 254);
        r.duration = column(db, 5, 254);
        r.callState = column(db, 6, 15);
        r.destinationNumber = column(db, 7, 254);
        r.destinationId = column(db, 8, 254);
        r.notes = column(db, 9, 1023);
        // The note is shown as empty for NULL, but a sort by Notes still tells the two apart
        // through the sort kind read below.
        if (r.notes.isNull())
            r.notes = QLatin1String("");
        if (!isRowShown(r))
            continue;
        if (sorted) {
            switch (sqlite3_column_type(st, 10)) {
            case SQLITE_NULL: r.sortKind = SortNull; break;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                r.sortKind = SortNumber;
                // 17 significant digits are enough to bring a double back exactly, so listedBefore
                // compares the same value that was read here.
                r.sortValue = QByteArray::number(sqlite3_column_double(st, 10), 'g', 17);
                break;
            case SQLITE_BLOB:
                r.sortKind = SortBlob;
                r.sortValue = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 10)), sqlite3_column_bytes(st, 10));
                break;
            default:
                r.sortKind = SortText;
                r.sortValue = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 10)),
                                         sqlite3_column_bytes(st, 10));
                break;
            }
        }
        rows.push_back(std::move(r));
    }
    // Rows read before an error are already in the vector, so the caller must check for
    // SQLITE_DONE before using them.
    return rc;
}

// Prepares, binds and steps a statement on an open database.
bool runRows(CSQLiteDB& db, const Statement& statement, std::vector<RecentRow>& rows, const QString& tag)
{
    // The statement is finalized on both paths, so none is left open when the caller commits or
    // closes.
    if (!db.prepare(statement.sql) || !db.bind(statement.values)) {
        AppLog(tag, QStringLiteral("Recent Call Database not readable"));
        db.finalize();
        return false;
    }
    const int rc = stepRows(db, rows);
    db.finalize();
    if (rc != SQLITE_DONE) {
        AppLog(tag, QStringLiteral("Recent Call Database read failed: ") + QString::fromLatin1(sqlite3_errstr(rc)));
        return false;
    }
    return true;
}

// A statement without values whose rows do not matter.
bool runPlain(CSQLiteDB& db, const char* sql)
{
    if (!db.prepare(QString::fromLatin1(sql)))
        return false;
    // One step is enough to run BEGIN or COMMIT or to touch the database with a SELECT. A returned
    // row counts as success just as the end does.
    const int rc = sqlite3_step(db.getStmt());
    sqlite3_reset(db.getStmt());
    db.finalize();
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

} // namespace

bool loadRows(const QString& path, const Statement& statement, std::vector<RecentRow>& out, const QString& tag)
{
    CSQLiteDB db;
    if (!db.open(path)) {
        AppLog(tag, QStringLiteral("Recent Call Database not opened"));
        return false;
    }
    // Rows are collected aside because a step can fail after several have been read; they join the
    // caller's list only once the whole read has succeeded.
    std::vector<RecentRow> rows;
    const bool read = runRows(db, statement, rows, tag);
    db.close();
    if (!read)
        return false;
    out.insert(out.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    return true;
}

// Tries the changed rows first and falls back to the full statement. After a partial read, an ID
// in changed that has no row in rows was deleted or is no longer listed, so both lists are needed
// to bring an earlier list up to date.
bool readList(const QString& path, int filter, int sortColumn, bool descending, const Day& day, bool incremental,
              const QString& sinceNow, DatabaseChanges::Mark& mark, Reading& out, const QString& tag)
{
    out = Reading{};
    CSQLiteDB db;
    if (!db.open(path)) {
        AppLog(tag, QStringLiteral("Recent Call Database not opened"));
        mark = DatabaseChanges::Mark{};
        return false;
    }
    // One read transaction: the changes and the rows are of the same moment.
    const bool begun = runPlain(db, "BEGIN");
    // A plain BEGIN in SQLite takes no snapshot until something is read. This small SELECT fixes
    // it before the mark is looked at, so a write from elsewhere cannot fall between the mark and
    // the rows.
    bool read = begun && runPlain(db, "SELECT 1 FROM sqlite_master LIMIT 1");
    if (read) {
        std::optional<std::vector<std::int64_t>> changed;
        if (incremental)
            changed = DatabaseChanges::RowsSince(db.getDb(), QStringLiteral("Recent"), mark);
        else
            mark = DatabaseChanges::Now(db.getDb());
        // An unset result means the changes are not known. That case and more than 256 entries,
        // counted before duplicates are dropped, both lead to the full read.
        if (changed && changed->size() <= kMaxChangedRows) {
            out.full = false;
            out.changed.assign(changed->begin(), changed->end());
            // unique drops only neighbours that are equal, so the IDs are sorted first: 7, 3, 7
            // becomes 3, 7.
            std::sort(out.changed.begin(), out.changed.end());
            out.changed.erase(std::unique(out.changed.begin(), out.changed.end()), out.changed.end());
            // With nothing written there is nothing to query, except for Today, where passing time
            // can bring in a row that was stamped ahead of the last read.
            if (!out.changed.empty() || filter == FilterToday)
                read = runRows(db, changedRows(filter, sortColumn, descending, day, out.changed, sinceNow), out.rows, tag);
        } else {
            read = runRows(db, build(filter, sortColumn, descending, day), out.rows, tag);
        }
    } else {
        AppLog(tag, QStringLiteral("Recent Call Database not readable"));
    }
    // The transaction is ended after a failed read too, before the connection closes.
    if (begun)
        runPlain(db, "COMMIT");
    db.close();
    // Rows gathered before the failure are dropped, and the cleared mark no longer claims that the
    // caller has seen anything.
    if (!read) {
        out = Reading{};
        mark = DatabaseChanges::Mark{};
    }
    return read;
}

bool parseCallTime(const QString& startTime, CallTime& out)
{
    const QByteArray bytes = startTime.toLatin1();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    // Five fields are enough, so "2024-05-07 9:05" is read although it has no seconds. On failure
    // out keeps its former value.
    if (std::sscanf(bytes.constData(), "%d-%d-%d %d:%d:%d.%d", &y, &mo, &d, &h, &mi, &s, &ms) < 5)
        return false;
    out = CallTime{y, mo, d, h, mi};
    return true;
}

QString formatCallTime(const CallTime& t, const Day& day, const QString& separator)
{
    const QString clock = QString::asprintf("%.2d:%.2d", t.hour, t.minute);
    // Month and day are padded to two digits to match the form of the day's texts, as in
    // "2024-05-07". The visible date further down is unpadded, so the same day shows as 7/5/2024.
    const QString date = QString::asprintf("%d-%.2d-%.2d", t.year, t.month, t.day);
    if (date == day.today)
        return clock + separator + QStringLiteral("Today");
    if (date == day.yesterday)
        return clock + separator + QStringLiteral("Yesterday");
    return clock + separator + QString::asprintf("%d/%d/%d", t.day, t.month, t.year);
}

QString formatCallTime(const QString& startTime, const Day& day, const QString& separator)
{
    CallTime t;
    return parseCallTime(startTime, t) ? formatCallTime(t, day, separator) : startTime;
}

namespace {
// An offset of 0 means no shift. With offset 2, "1" gives 3 and "4" gives 6, while "5" stays 5 and
// "9" gives none. Empty or non-numeric text gives none as well.
int pictureOf(const QString& text, int offsetForOutcome)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return PictureNone;
    if (offsetForOutcome && value >= 0 && value <= 4)
        return value + offsetForOutcome;
    return value >= 0 && value < PictureCount ? value : PictureNone;
}
} // namespace

int callStatePicture(const QString& callState) { return pictureOf(callState, PictureMissed); }

int directionPicture(const QString& direction) { return pictureOf(direction, 0); }

QString numberCell(const RecentRow& row, const QString& separator)
{
    // The separator counts towards the 255: a number of 20 and a separator of one leave 234 units
    // for the name.
    return cut(cut(row.phoneNumber, 20) + separator + row.callerId, 255);
}

QString destinationCell(const RecentRow& row, const QString& separator)
{
    // The destination has no shorter limit of its own, so one of 254 units and a one-unit
    // separator fill the cell and leave no room for the name.
    return cut(row.destinationNumber + separator + row.destinationId, 255);
}

} // namespace RecentQuery
