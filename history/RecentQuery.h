// What the Recent tab reads of the call log: the statement behind each filter
// and sort, the rule that decides which Recent rows are listed, the time text
// of a call and the pictures of its direction and outcome. Everything here is
// free of windows, so the rules can be checked over a database alone.
#pragma once

#include "foundation/DatabaseChanges.h"
#include "sipengine/CallLogTime.h"

#include <QByteArray>

#include <QString>
#include <QVariantList>

#include <vector>

// One Recent row as the tab reads it. A NULL column reads as a null QString.
struct RecentRow {
    qint64 id = 0;
    QString direction;
    QString callerId;
    QString phoneNumber;
    QString startTime;
    QString duration;
    QString callState;
    QString destinationNumber;
    QString destinationId;
    QString notes;
    // The value of the column the list is sorted by, as stored (uncut), for
    // placing a row among rows read earlier: its kind (SortNull, SortNumber,
    // SortText, SortBlob, in SQLite's order) and its bytes (a number's
    // value as text).
    int sortKind = 0;
    QByteArray sortValue;
};

namespace RecentQuery {

enum Filter { FilterAll = 0, FilterToday = 1, FilterYesterday = 2 };

// The list's column that orders it: 1 direction .. 7 note; never 0.
constexpr int kFirstSortColumn = 1;
constexpr int kLastSortColumn = 7;
constexpr int kTimeColumn = 3;

// A statement with its values bound in order.
struct Statement {
    QString sql;
    QVariantList values;
};

// The local dates the filters compare with, taken from the clock at one
// moment: today and yesterday as "yyyy-MM-dd" (yesterday is the calendar day
// before, also across a daylight-saving change) and now as a Recent time text.
struct Day {
    QString today;
    QString yesterday;
    QString now;
};
Day dayOf(const CallLogTime::Clock& clock);

// The statement of the list: every listed column of Recent, the filter's
// rows, in the order the list shows them (ties by ID in the same direction).
// Today admits rows stamped after today's date and not after now; Yesterday
// rows stamped after yesterday's date and before today's.
Statement build(int filter, int sortColumn, bool descending, const Day& day);

// The statement of the rows among ids that the filter lists now, in the
// list's order; for Today also the rows stamped after the earlier now
// (sinceNow) and not after this one, which time alone brought into the day.
Statement changedRows(int filter, int sortColumn, bool descending, const Day& day, const std::vector<qint64>& ids,
                      const QString& sinceNow);

enum SortKind { SortNull = 0, SortNumber = 1, SortText = 2, SortBlob = 3 };
// Whether row a comes before row b in a list sorted by their sort values in
// that direction, ties by ID in the same direction, as build() orders them.
bool listedBefore(int kindA, const QByteArray& valueA, qint64 idA, int kindB, const QByteArray& valueB, qint64 idB,
                  bool descending);

// One read of the list for a tab that keeps what it read before.
struct Reading {
    // Everything the filter lists, in order (a full read), or only the rows
    // written since the mark (rows then holds those of them the filter lists
    // now, changed every ID that was written).
    bool full = true;
    std::vector<RecentRow> rows;
    std::vector<qint64> changed;
};
// Reads the list at path: only the changed rows when the mark is valid,
// incremental is asked for and every change since the mark is known (see
// DatabaseChanges), at most maxChanged of them; everything otherwise. The
// mark moves on to this read. False, logged under tag, when the database or
// a statement fails; the mark is then invalid.
bool readList(const QString& path, int filter, int sortColumn, bool descending, const Day& day, bool incremental,
              const QString& sinceNow, DatabaseChanges::Mark& mark, Reading& out, const QString& tag);
constexpr std::size_t kMaxChangedRows = 256;

// Listed rows: none of Direction .. DestinationID is NULL (a call still
// running has no CallState) and DestinationID is not "*TRANSFER*" (the other
// leg of a transfer). ID and Notes play no part.
bool isRowShown(const RecentRow& row);

// Runs a statement on the database at path and appends the rows that
// isRowShown accepts, in statement order. False, with the reason logged
// under tag, when the database or the statement fails; out is then unchanged.
bool loadRows(const QString& path, const Statement& statement, std::vector<RecentRow>& out, const QString& tag);

// The time text of a StartTime: "hh:mm\nToday", "hh:mm\nYesterday" or
// "hh:mm\nd/m/yyyy" (day and month without leading zeros) against the
// clock's today; separator is "\n" or " ". A text that is not a time reads
// as it is.
QString formatCallTime(const QString& startTime, const Day& day, const QString& separator);
// The parts of a StartTime the time text shows; parseCallTime is false for a
// text that is not a time (fewer than year to minute read).
struct CallTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
};
bool parseCallTime(const QString& startTime, CallTime& out);
QString formatCallTime(const CallTime& time, const Day& day, const QString& separator);

// Picture indexes of the tab's image list.
enum Picture {
    PictureOut = 0,
    PictureIn = 1,
    PictureMissed = 2,
    PictureAnswered = 3,
    PictureRejected = 4,
    PictureTransferred = 5,
    PictureMessageBox = 6,
    PictureNotes = 7,
    PictureDial = 8,
    PictureCount = 9,
    PictureNone = -1,
};
// The outcome's picture of a CallState: 0..4 to 2..6, any other number to
// itself while it names a picture, otherwise none.
int callStatePicture(const QString& callState);
// The direction's picture: the integer value of Direction, none when it names
// no picture.
int directionPicture(const QString& direction);

// The number cell (column 2) and the destination cell (column 6): the number
// (at most 20 characters) or destination, the separator and the name, cut to
// 255 characters.
QString numberCell(const RecentRow& row, const QString& separator);
QString destinationCell(const RecentRow& row, const QString& separator);

} // namespace RecentQuery
