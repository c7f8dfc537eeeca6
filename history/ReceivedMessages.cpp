/*
 * Reads and changes the MessageBox table and handles the recordings its rows name. Each database
 * call opens the file, runs its statements and closes it again, so no connection or row is kept
 * between calls. Both kinds of change go through ChangeRow, which judges success by a second
 * query. DeleteRow and DeleteFile do not call each other, so the file name must be taken from a
 * loaded row before that row is deleted.
 */
#include "history/ReceivedMessages.h"

#include "foundation/AppLog.h"
#include "foundation/CSQLiteDB.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>

namespace {
// The integer a text column converts to (leading digits; 0 when none).
int ToInt(const QString& text)
{
    int value = 0;
    std::sscanf(text.toLatin1().constData(), "%d", &value);
    return value;
}
} // namespace

ReceivedMessages::ReceivedMessages(const QString& base) : m_base(base.isEmpty() ? QDir::currentPath() : base) {}

QString ReceivedMessages::DatabasePath() const { return m_base + QStringLiteral("/Runtime.sqlite"); }

QString ReceivedMessages::OrderColumn(int sortColumn)
{
    // Column 3 needs no case because Date is the default, so a stray number still gives a valid
    // ORDER BY.
    switch (sortColumn) {
    case 0: return QStringLiteral("Read");
    case 1: return QStringLiteral("Number");
    case 2: return QStringLiteral("Name");
    case 4: return QStringLiteral("File");
    default: return QStringLiteral("Date");
    }
}

QList<ReceivedMessage> ReceivedMessages::Load(int sortColumn, bool descending, bool* ok) const
{
    QList<ReceivedMessage> rows;
    // Cleared before anything can fail: an empty list alone does not tell an empty table from a
    // failed read.
    if (ok)
        *ok = false;
    // The order is one of five fixed column names; nothing of the rows goes
    // into the statement.
    const QString sql = QStringLiteral("SELECT * FROM MessageBox ORDER BY ") + OrderColumn(sortColumn) +
                        (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    CSQLiteDB db;
    if (!db.open(DatabasePath()))
        return rows;
    bool read = false;
    if (db.prepare(sql)) {
        int rc;
        while ((rc = sqlite3_step(db.getStmt())) == SQLITE_ROW) {
            ReceivedMessage m;
            // SELECT * is read by position, so these indexes depend on the column order of the
            // table; a column inserted before the last one read would shift the fields.
            m.id = ToInt(db.columnText(0).left(15));
            m.isNew = ToInt(db.columnText(1).left(15)) != 0;
            m.number = db.columnText(2).left(254);
            m.name = db.columnText(3).left(254);
            m.date = db.columnText(4).left(254);
            m.file = db.columnText(5).left(254);
            rows << m;
        }
        // Any code but SQLITE_DONE means the loop broke off early. The rows read until then are
        // still returned, with ok false.
        read = rc == SQLITE_DONE;
        if (!read)
            AppLog(QStringLiteral("FillRecList"), QStringLiteral("Error reading MessageBox"));
        db.finalize();
    }
    db.close();
    if (ok)
        *ok = read;
    return rows;
}

bool ReceivedMessages::ChangeRow(const QString& change, const QString& check, int id, const QString& failure) const
{
    CSQLiteDB db;
    if (!db.open(DatabasePath()))
        return false;
    db.execute(change, {id});
    // What the table now holds decides, not whether the change seemed to run.
    bool done = false;
    // A check that yields no row counts as failure, so marking an unknown ID heard returns false.
    // The COUNT check of DeleteRow yields a row in any case, so deleting an ID that is already
    // gone returns true.
    if (db.prepare(check) && db.bind({id}) && sqlite3_step(db.getStmt()) == SQLITE_ROW)
        done = sqlite3_column_int(db.getStmt(), 0) != 0;
    db.finalize();
    db.close();
    if (!done)
        AppLog(QStringLiteral("UpdateRecRow"), failure.arg(id));
    return done;
}

bool ReceivedMessages::MarkHeard(int id) const
{
    // The CAST compares by number, whether Read is stored as text or as an integer.
    return ChangeRow(QStringLiteral("UPDATE MessageBox SET Read = '0' WHERE ID = ?"),
                     QStringLiteral("SELECT CAST(Read AS INTEGER) = 0 FROM MessageBox WHERE ID = ?"), id,
                     QStringLiteral("Message %1 could not be marked heard"));
}

bool ReceivedMessages::DeleteRow(int id) const
{
    return ChangeRow(QStringLiteral("DELETE FROM MessageBox WHERE ID = ?"),
                     QStringLiteral("SELECT COUNT(*) = 0 FROM MessageBox WHERE ID = ?"), id,
                     QStringLiteral("Message %1 could not be deleted"));
}

QString ReceivedMessages::FilePath(const QString& file) const
{
    if (file.isEmpty() || file == QLatin1String(".") || file == QLatin1String("..") ||
        file.contains(QLatin1Char('/')) || file.contains(QLatin1Char('\\')) || file.contains(QChar(0)))
        return QString();
    return m_base + QStringLiteral("/message/incoming/") + file;
}

bool ReceivedMessages::DeleteFile(const QString& file) const
{
    const QString path = FilePath(file);
    // A recording that is already gone gives false, just like one that cannot be removed.
    return !path.isEmpty() && QFileInfo(path).isFile() && QFile::remove(path);
}

QString ReceivedMessages::FormatDate(const QString& date, const QDateTime& now)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Five values are enough, since the seconds are not shown: "2024-03-05 14:07" is accepted,
    // while "2024-03-05" yields three and comes back as text.
    if (std::sscanf(date.toLatin1().constData(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) <
        5)
        return date.left(255);
    const QDate when(year, month, day);
    const QString time = QString::asprintf("%.2d:%.2d\n", hour, minute);
    if (when == now.date())
        return time + QStringLiteral("Today");
    if (when == now.addSecs(-86400).date())
        return time + QStringLiteral("Yesterday");
    // Day and month are not padded: "2024-03-05 14:07:00" ends as "14:07" above "5/3/2024".
    return (time + QString::asprintf("%d/%d/%d", day, month, year)).left(255);
}
