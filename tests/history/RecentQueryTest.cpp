// The Recent list's rules over a real Runtime.sqlite with a clock standing
// still: which rows each filter admits (none from the future in Today), which
// rows are never listed, the orders of the sort columns, the time texts and
// the pictures of the codes.
#include "RecentTestSupport.h"

#include "history/RecentQuery.h"

#include <QTemporaryDir>

#include <vector>

using namespace recenttest;

namespace {

// Each fixture test writes call rows into a fresh database, reads them back through build and
// loadRows, and compares IDs only, so these tests check selection and order, not cell contents.
// The insert helpers return the new row's ID, and a test keeps it to spell out the list it
// expects. The RecentTexts tests need no database: they call the formatting functions directly
// with fixed texts and a fixed day.
class RecentQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here also skips the test body, so no test runs against a path that does
        // not exist.
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("Runtime.sqlite"));
        createRuntimeDb(db);
    }
    // The IDs the statement lists, in the list's order.
    std::vector<qint64> shown(int filter, int sortColumn = RecentQuery::kTimeColumn, bool descending = true,
                              const CallLogTime::Clock& clock = clockAt(QStringLiteral("2026-03-10 12:00:00")))
    {
        std::vector<RecentRow> rows;
        // EXPECT rather than ASSERT, because ASSERT can only return from a void function. After a
        // failed read the caller still compares the IDs and fails there too.
        EXPECT_TRUE(RecentQuery::loadRows(db, RecentQuery::build(filter, sortColumn, descending, RecentQuery::dayOf(clock)),
                                          rows, QStringLiteral("test")));
        std::vector<qint64> ids;
        for (const RecentRow& r : rows)
            ids.push_back(r.id);
        return ids;
    }
    // Adds a row that differs from Row's defaults in its start time alone. Those defaults make a
    // complete call, so only the time decides which filter lists it.
    qint64 at(const std::string& startTime)
    {
        Row r;
        r.startTime = startTime;
        return insertRow(db, r);
    }

    QTemporaryDir dir;
    QString db;
};

TEST_F(RecentQueryTest, EachFilterAdmitsItsDaysAndTodayNothingLaterThanNow)
{
    // Now: 10 March 2026, 12:00.
    const qint64 twoDaysAgo = at("2026-03-08 17:00:00.000");
    const qint64 yesterdayMorning = at("2026-03-09 10:00:00.000");
    const qint64 yesterdayLate = at("2026-03-09 23:59:59.000");
    // As text, this sorts before every longer time of the same day, so in the descending list it
    // stands just below midnight. Neither day filter takes it in: it lies below Today's first
    // moment and is not part of Yesterday.
    const qint64 bareToday = at("2026-03-10"); // no time part
    const qint64 midnight = at("2026-03-10 00:00:00.000");
    const qint64 morning = at("2026-03-10 09:05:00.000");
    // Equal to the clock's own time to the millisecond, which shows that Today includes its upper
    // bound, just as the midnight row shows that it includes the lower one.
    const qint64 now = at("2026-03-10 12:00:00.000");
    const qint64 laterToday = at("2026-03-10 18:00:00.000");
    const qint64 tomorrow = at("2026-03-11 08:00:00.000");

    struct Case {
        int filter;
        std::vector<qint64> ids;
    };
    const Case cases[] = {
        {RecentQuery::FilterAll,
         {tomorrow, laterToday, now, morning, midnight, bareToday, yesterdayLate, yesterdayMorning, twoDaysAgo}},
        {RecentQuery::FilterToday, {now, morning, midnight}},
        {RecentQuery::FilterYesterday, {yesterdayLate, yesterdayMorning}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(c.filter), c.ids) << "filter " << c.filter;
}

TEST_F(RecentQueryTest, AnEmptyTableListsNothingUnderEveryFilter)
{
    // shown also expects the read to succeed, so an empty result here cannot be a failed
    // statement.
    for (int filter : {RecentQuery::FilterAll, RecentQuery::FilterToday, RecentQuery::FilterYesterday})
        EXPECT_TRUE(shown(filter).empty());
}

TEST_F(RecentQueryTest, YesterdayIsTheCalendarDayBeforeAcrossADaylightSavingChange)
{
    // Half past midnight on the first day of summer time: 24 hours earlier
    // is still the day before yesterday's late evening.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // Berlin's clocks skip an hour on 29 March 2026, so that day has 23 hours. Taking 24 hours
    // from 00:30 on the 30th gives 23:30 on the 28th, while the calendar day before is the 29th.
    const RecentQuery::Day day = RecentQuery::dayOf(clockAt(QStringLiteral("2026-03-30 00:30:00"), berlin));
    EXPECT_EQ(day.today, "2026-03-30");
    EXPECT_EQ(day.yesterday, "2026-03-29");
    EXPECT_EQ(day.now, "2026-03-30 00:30:00.000");
}

TEST_F(RecentQueryTest, RowsWithAMissingColumnOrATransferLegAreNeverListed)
{
    const qint64 complete = insertRow(db, Row{});
    Row noNotes;
    noNotes.notes = null; // Notes is not tested
    const qint64 withoutNotes = insertRow(db, noNotes);
    Row pointer;
    pointer.notes = "*TRANSFER* 1"; // only DestinationID marks a leg
    const qint64 linked = insertRow(db, pointer);

    // Each row has exactly one reason to be hidden, so a condition missing from the statement
    // shows up as one extra ID and is not masked by another.
    std::vector<Row> hidden(9);
    hidden[0].direction = null;
    hidden[1].callerId = null;
    hidden[2].phoneNumber = null;
    hidden[3].startTime = null;
    hidden[4].duration = null;
    hidden[5].callState = null; // a call still running
    hidden[6].destinationNumber = null;
    hidden[7].destinationId = null;
    hidden[8].destinationId = "*TRANSFER*";
    for (const Row& r : hidden)
        insertRow(db, r);

    // The three listed rows share the default start time, so ascending order falls back to the ID,
    // which is the order of insertion.
    std::vector<qint64> ids = shown(RecentQuery::FilterAll, RecentQuery::kTimeColumn, false);
    EXPECT_EQ(ids, (std::vector<qint64>{complete, withoutNotes, linked}));
}

TEST_F(RecentQueryTest, EverySortColumnOrdersBothWays)
{
    Row a, b, c;
    a.direction = "0", a.phoneNumber = "300", a.startTime = "2026-03-10 08:00:00.000", a.duration = "00:00:09";
    a.callState = "2", a.destinationNumber = "", a.notes = "b";
    b.direction = "1", b.phoneNumber = "100", b.startTime = "2026-03-10 10:00:00.000", b.duration = "01:00:00";
    b.callState = "0", b.destinationNumber = "555", b.notes = "";
    c.direction = "1", c.phoneNumber = "200", c.startTime = "2026-03-10 09:00:00.000", c.duration = "00:10:00";
    c.callState = "1", c.destinationNumber = "444", c.notes = "a";
    // Declarators are evaluated left to right, so the IDs rise from a to c. The direction case
    // relies on this: b and c both hold "1" and are told apart by ID alone.
    const qint64 ia = insertRow(db, a), ib = insertRow(db, b), ic = insertRow(db, c);

    struct Case {
        int column;
        std::vector<qint64> ascending;
    };
    const Case cases[] = {
        {1, {ia, ib, ic}}, // direction; equal values by ID
        {2, {ib, ic, ia}}, // number
        {3, {ia, ic, ib}}, // time
        {4, {ia, ic, ib}}, // duration
        {5, {ib, ic, ia}}, // outcome
        {6, {ia, ic, ib}}, // destination
        {7, {ib, ic, ia}}, // note
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown(RecentQuery::FilterAll, c.column, false), c.ascending) << "column " << c.column;
        // The exact reverse, ties included: for direction, descending must give c, b, a, so the ID
        // order turns round together with the column.
        const std::vector<qint64> descending(c.ascending.rbegin(), c.ascending.rend());
        EXPECT_EQ(shown(RecentQuery::FilterAll, c.column, true), descending) << "column " << c.column;
    }
}

TEST_F(RecentQueryTest, AFailedReadSaysSoAndLeavesTheRowsAlone)
{
    execSql(db, "DROP TABLE Recent");
    // Starts with one row, so that a failed read which emptied the vector would be noticed.
    std::vector<RecentRow> rows(1);
    EXPECT_FALSE(RecentQuery::loadRows(db, RecentQuery::build(0, 3, true, RecentQuery::dayOf(clockAt("2026-03-10 12:00:00"))),
                                       rows, QStringLiteral("test")));
    EXPECT_EQ(rows.size(), 1u);
}

TEST(RecentTexts, TimeTextNamesTodayAndYesterdayAndDatesOtherwise)
{
    const RecentQuery::Day day = RecentQuery::dayOf(clockAt(QStringLiteral("2026-03-10 12:00:00")));
    struct Case {
        const char* start;
        const char* separator;
        const char* text;
    };
    // Seconds are dropped, not rounded: 23:59:59 reads 23:59. Dates put the day first without
    // leading zeros, so 2024-07-03 becomes 3/7/2024, and tomorrow gets a date like any other day.
    const Case cases[] = {
        {"2026-03-10 09:05:00.000", "\n", "09:05\nToday"},
        {"2026-03-09 23:59:59.000", "\n", "23:59\nYesterday"},
        {"2024-07-03 14:30:00.000", "\n", "14:30\n3/7/2024"},
        {"2024-07-03 14:30:00.000", " ", "14:30 3/7/2024"},
        {"2026-03-10 09:05:00.000", " ", "09:05 Today"},
        {"2026-03-11 07:00:00.000", "\n", "07:00\n11/3/2026"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecentQuery::formatCallTime(QString::fromLatin1(c.start), day, QString::fromLatin1(c.separator)),
                  QString::fromLatin1(c.text));
}

TEST(RecentTexts, PicturesOfDirectionsAndOutcomes)
{
    struct Case {
        const char* code;
        int outcome;
        int direction;
    };
    // Outcome codes 0 to 4 map to the code plus 2, while 5, 6 and 8 keep their value, so "3" and
    // "5" share picture 5. Directions keep the code itself. Codes without a picture give -1.
    const Case cases[] = {
        {"0", 2, 0}, {"1", 3, 1}, {"2", 4, 2}, {"3", 5, 3},  {"4", 6, 4},
        {"5", 5, 5}, {"6", 6, 6}, {"8", 8, 8}, {"9", -1, -1}, {"x", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecentQuery::callStatePicture(QString::fromLatin1(c.code)), c.outcome) << c.code;
        EXPECT_EQ(RecentQuery::directionPicture(QString::fromLatin1(c.code)), c.direction) << c.code;
    }
}

TEST(RecentTexts, NumberCellCutsTheNumberAndTheWhole)
{
    RecentRow r;
    r.phoneNumber = QString(25, QLatin1Char('1'));
    r.callerId = QStringLiteral("Zoë");
    EXPECT_EQ(RecentQuery::numberCell(r, QStringLiteral("\n")), QString(20, QLatin1Char('1')) + QStringLiteral("\nZoë"));
    // The number is cut first, then the joined text: 20 digits, the separator and 300 letters make
    // 321 characters, of which 255 remain, leaving 234 of the name.
    r.callerId = QString(300, QLatin1Char('n'));
    EXPECT_EQ(RecentQuery::numberCell(r, QStringLiteral("\n")).size(), 255);
    r.destinationNumber = QStringLiteral("555");
    r.destinationId = QStringLiteral("Desk");
    EXPECT_EQ(RecentQuery::destinationCell(r, QStringLiteral(" ")), QStringLiteral("555 Desk"));
}

} // namespace
