#include "history/RecentQuery.h"

#include "foundation/AppLog.h"
#include "foundation/CSQLiteDB.h"

#include <QDateTime>

#include <sqlite3.h>

#include <cstdio>

namespace RecentQuery {

namespace {

const QString kColumns = QStringLiteral(
    "SELECT ID, Direction, CallerID, PhoneNumber, StartTime, Duration, CallState, DestinationNumber, DestinationID, "
    "Notes FROM Recent");

// The columns of the sort columns 1..7 of the list.
const char* const kSortColumns[] = {"Direction", "PhoneNumber", "StartTime", "Duration",
                                    "CallState", "DestinationNumber", "Notes"};

const QString kTransferLeg = QStringLiteral("*TRANSFER*");

// At most n UTF-16 units of a text, never half a character.
QString cut(const QString& text, int n)
{
    if (text.size() <= n)
        return text;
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

Statement build(int filter, int sortColumn, bool descending, const Day& day)
{
    Statement s{kColumns, {}};
    if (filter == FilterToday) {
        s.sql += QStringLiteral(" WHERE StartTime > ? AND StartTime <= ?");
        s.values = {day.today, day.now};
    } else if (filter == FilterYesterday) {
        s.sql += QStringLiteral(" WHERE StartTime > ? AND StartTime < ?");
        s.values = {day.yesterday, day.today};
    }
    if (sortColumn < kFirstSortColumn || sortColumn > kLastSortColumn)
        sortColumn = kTimeColumn;
    const QString order = descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    s.sql += QStringLiteral(" ORDER BY ") + QLatin1String(kSortColumns[sortColumn - kFirstSortColumn]) + order +
             QStringLiteral(", ID") + order;
    return s;
}

Statement byId(qint64 id) { return Statement{kColumns + QStringLiteral(" WHERE ID = ?"), {id}}; }

bool isRowShown(const RecentRow& row)
{
    for (const QString* c : {&row.direction, &row.callerId, &row.phoneNumber, &row.startTime, &row.duration,
                             &row.callState, &row.destinationNumber, &row.destinationId})
        if (c->isNull())
            return false;
    return row.destinationId.left(255) != kTransferLeg;
}

bool loadRows(const QString& path, const Statement& statement, std::vector<RecentRow>& out, const QString& tag)
{
    CSQLiteDB db;
    if (!db.open(path)) {
        AppLog(tag, QStringLiteral("Recent Call Database not opened"));
        return false;
    }
    if (!db.prepare(statement.sql) || !db.bind(statement.values)) {
        AppLog(tag, QStringLiteral("Recent Call Database not readable"));
        db.finalize();
        db.close();
        return false;
    }
    std::vector<RecentRow> rows;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(db.getStmt())) == SQLITE_ROW) {
        RecentRow r;
        r.id = sqlite3_column_int64(db.getStmt(), 0);
        r.direction = column(db, 1, 15);
        r.callerId = column(db, 2, 254);
        r.phoneNumber = column(db, 3, 20);
        r.startTime = column(db, 4, 254);
        r.duration = column(db, 5, 254);
        r.callState = column(db, 6, 15);
        r.destinationNumber = column(db, 7, 254);
        r.destinationId = column(db, 8, 254);
        r.notes = column(db, 9, 1023);
        if (r.notes.isNull())
            r.notes = QLatin1String("");
        if (isRowShown(r))
            rows.push_back(std::move(r));
    }
    db.finalize();
    db.close();
    if (rc != SQLITE_DONE) {
        AppLog(tag, QStringLiteral("Recent Call Database read failed: ") + QString::fromLatin1(sqlite3_errstr(rc)));
        return false;
    }
    out.insert(out.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    return true;
}

QString formatCallTime(const QString& startTime, const Day& day, const QString& separator)
{
    const QByteArray bytes = startTime.toLatin1();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (std::sscanf(bytes.constData(), "%d-%d-%d %d:%d:%d.%d", &y, &mo, &d, &h, &mi, &s, &ms) < 5)
        return startTime;
    const QString clock = QString::asprintf("%.2d:%.2d", h, mi);
    const QString date = QString::asprintf("%d-%.2d-%.2d", y, mo, d);
    if (date == day.today)
        return clock + separator + QStringLiteral("Today");
    if (date == day.yesterday)
        return clock + separator + QStringLiteral("Yesterday");
    return clock + separator + QString::asprintf("%d/%d/%d", d, mo, y);
}

namespace {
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
    return cut(cut(row.phoneNumber, 20) + separator + row.callerId, 255);
}

QString destinationCell(const RecentRow& row, const QString& separator)
{
    return cut(row.destinationNumber + separator + row.destinationId, 255);
}

} // namespace RecentQuery
