// The call-log writer: Recent rows from start to close, rejected and
// forwarded calls, transfers, MessageBox rows and durations.
#include "EngineTestSupport.h"

#include "sipengine/CallLogTime.h"

namespace {

// This zone is one hour ahead of UTC in winter and two in summer. It changes on 29 March and 25
// October in 2026, the two nights that the clock change tests use.
const QTimeZone berlin("Europe/Berlin");

// Start and end are texts in the form the StartTime and EndTime columns hold. They are read as
// Berlin wall clock time, so the zone decides how much real time lies between them.
struct DurationCase {
    const char* start;
    const char* end;
    const char* expected;
};

TEST(CallLogTime, DurationBetweenRecentTimes)
{
    // Hours run on past 24 instead of turning into days: 1 March 10:00:00 to 5 March 14:00:01 is
    // four days, four hours and one second, so 4 * 24 + 4 gives 100:00:01.
    const DurationCase cases[] = {
        {"2026-03-01 10:00:00.000", "2026-03-01 11:02:05.000", "01:02:05"},
        {"2026-03-01 10:00:00.000", "2026-03-05 14:00:01.000", "100:00:01"},
        {"2026-03-01 10:00:00.000", "2026-03-01 10:00:00.000", "00:00:00"},
        // A clock set back gives no negative duration.
        {"2026-03-01 10:00:00.000", "2026-03-01 09:59:00.000", "00:00:00"},
        // Unreadable times measure nothing.
        {"", "2026-03-01 10:00:00.000", "00:00:00"},
        {"2026-02-30 10:00:00.000", "2026-03-01 10:00:00.000", "00:00:00"},
        // Spring forward: 01:50 CET to 03:10 CEST is twenty minutes.
        {"2026-03-29 01:50:00.000", "2026-03-29 03:10:00.000", "00:20:00"},
    };
    // One assertion serves the whole table, so the pair of times is streamed to tell which case
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(CallLogTime::formatCallDuration(QString::fromLatin1(c.start), QString::fromLatin1(c.end), berlin),
                  QString::fromLatin1(c.expected))
            << c.start << " -> " << c.end;
}

TEST(CallLogTime, TextsOfTheLog)
{
    // The odd 234 ms show that the texts are cut to whole seconds: the Recent form still ends in
    // .000, and the MessageBox form has no fraction. 10:00 UTC becomes 11:00 because Berlin is on
    // winter time.
    const qint64 t = 1772359200000LL + 1234; // 2026-03-01 10:00:01.234 UTC
    EXPECT_EQ(CallLogTime::recentTimeText(t, berlin), QStringLiteral("2026-03-01 11:00:01.000"));
    EXPECT_EQ(CallLogTime::messageDateText(t, berlin), QStringLiteral("2026-03-01 11:00:01"));
}

using CallLogTest = CallEngineTest;

TEST_F(CallLogTest, CallRowFromStartToClose)
{
    SIPLine& l = putCall(0, LINE_CONNECT, 7);
    // The note is on the line before the row is inserted, yet the new row must have empty Notes.
    // It is the close that copies the line's note.
    l.note = QStringLiteral("Wants a call back");
    callLog.InsertDBNewRecord(0, 1);
    auto r = rows("Recent");
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0]["Direction"], QStringLiteral("1"));
    EXPECT_EQ(r[0]["PhoneNumber"], QStringLiteral("0301234"));
    EXPECT_EQ(r[0]["CallerID"], QStringLiteral("Ann Smith"));
    EXPECT_EQ(r[0]["StartTime"], QStringLiteral("2026-03-01 11:00:00.000"));
    EXPECT_EQ(r[0]["Ext"], QStringLiteral("201"));
    EXPECT_EQ(r[0]["Notes"], QString());
    // Active holds the call's session number. Together with Ext it is the key by which a later
    // close finds this row.
    EXPECT_EQ(r[0]["Active"], QStringLiteral("7"));
    // An invalid variant means SQL NULL here. A row counts as open while its CallState is NULL, so
    // an insert that wrote 0 would make a running call look finished.
    EXPECT_FALSE(r[0]["CallState"].isValid());
    EXPECT_FALSE(r[0]["EndTime"].isValid());
    EXPECT_FALSE(r[0]["Duration"].isValid());
    EXPECT_FALSE(host.events.contains(QStringLiteral("refreshRecentTab")));

    // 3725 seconds are 1 h 2 min 5 s, which moves the end from 11:00:00 to 12:02:05.
    advance(3725);
    // The second argument is the outcome code that ends up in CallState. The close also reloads
    // the Recent tab, which the insert did not do.
    callLog.db_closeRecord(0, 1);
    r = rows("Recent");
    EXPECT_EQ(r[0]["CallState"], QStringLiteral("1"));
    EXPECT_EQ(r[0]["EndTime"], QStringLiteral("2026-03-01 12:02:05.000"));
    EXPECT_EQ(r[0]["Duration"], QStringLiteral("01:02:05"));
    EXPECT_EQ(r[0]["Notes"], QStringLiteral("Wants a call back"));
    EXPECT_TRUE(host.events.contains(QStringLiteral("refreshRecentTab")));
}

TEST_F(CallLogTest, PhoneNumberCarriesThePrefixOnlyForInboundCalls)
{
    AppSettings.PrefixEnabled = 1;
    // The pattern exempts a number that it matches as a whole. 305 is three digits and stays as it
    // is, while 0301234 merely contains three digits and still gets the 0 in front.
    AppSettings.PrefixRegExp = QStringLiteral("[0-9]{3}");
    AppSettings.PrefixOutbound = QStringLiteral("0");
    putCall(0, LINE_ALERT_IN, 1);
    putCall(1, LINE_TRYING, 2);
    putCall(2, LINE_ALERT_IN, 3).dialledNumber = QStringLiteral("305");
    callLog.InsertDBNewRecord(0, 1);
    // The second argument is the direction, 1 for inbound and 0 for outbound. This call has the
    // same number as the first, so the direction alone explains why no prefix is added.
    callLog.InsertDBNewRecord(1, 0);
    callLog.InsertDBNewRecord(2, 1);
    const auto r = rows("Recent");
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0]["PhoneNumber"], QStringLiteral("00301234"));
    EXPECT_EQ(r[1]["PhoneNumber"], QStringLiteral("0301234"));
    EXPECT_EQ(r[1]["Direction"], QStringLiteral("0"));
    EXPECT_EQ(r[2]["PhoneNumber"], QStringLiteral("305"));
}

TEST_F(CallLogTest, DurationAcrossTheAutumnClockChangeIsTheRealOne)
{
    // The start is 00:30 UTC. Clocks go back at 01:00 UTC, so the end at 01:10 UTC reads 02:10,
    // twenty minutes before the start on the wall clock.
    nowMs = 1792888200000LL; // 2026-10-25 02:30 CEST
    putCall(0, LINE_CONNECT, 4);
    callLog.InsertDBNewRecord(0, 0);
    advance(40 * 60); // 02:10 CET, forty minutes later
    callLog.db_closeRecord(0, 1);
    const auto r = rows("Recent");
    EXPECT_EQ(r[0]["StartTime"], QStringLiteral("2026-10-25 02:30:00.000"));
    EXPECT_EQ(r[0]["EndTime"], QStringLiteral("2026-10-25 02:10:00.000"));
    // The two stored texts would give a negative span, which formatCallDuration turns into zero.
    // The forty minutes can therefore not come from the texts alone.
    EXPECT_EQ(r[0]["Duration"], QStringLiteral("00:40:00"));
}

TEST_F(CallLogTest, RowOfAnEarlierRunIsMeasuredFromItsStoredTime)
{
    // The row is written past the call log, as if the program had been restarted during the call.
    // The stored StartTime is then the sole source for the duration.
    exec(callLog.databasePath(), "INSERT INTO Recent (Direction, StartTime, Ext, Notes, Active) "
                                 "VALUES ('1', '2026-03-29 01:50:00.000', '201', 'typed during the call', '9')");
    // The first number is 01:50 CET, the row's start. Twenty minutes later the clock reads 03:10,
    // so subtracting the texts without the zone would give 01:20:00.
    nowMs = 1774745400000LL + 20 * 60 * 1000; // 03:10 CEST
    // Session 9 and the first account, whose Ext is 201, match the seeded row. The line gets a
    // different note so that the last check can tell which of the two was kept.
    putCall(0, LINE_CONNECT, 9).note = QStringLiteral("line note");
    callLog.db_closeRecord(0, 1);
    const auto r = rows("Recent");
    EXPECT_EQ(r[0]["Duration"], QStringLiteral("00:20:00"));
    // A note written into the row during the call survives the close.
    EXPECT_EQ(r[0]["Notes"], QStringLiteral("typed during the call"));
}

TEST_F(CallLogTest, CloseTouchesOnlyTheNewestRowOfTheSession)
{
    // Both rows share session number 5 with the call below, since such numbers can come up again.
    // The first is an older, closed call of the same Ext; the second is open but belongs to Ext
    // 202. A lookup by session alone, or one that took the oldest match, would change the wrong
    // row.
    exec(callLog.databasePath(),
         "INSERT INTO Recent (Direction, StartTime, EndTime, Duration, CallState, Ext, Notes, Active) VALUES "
         "('0', '2026-02-01 09:00:00.000', '2026-02-01 09:01:00.000', '00:01:00', '1', '201', 'old', '5'),"
         "('0', '2026-02-01 09:00:00.000', NULL, NULL, NULL, '202', '', '5')");
    putCall(0, LINE_CONNECT, 5);
    callLog.InsertDBNewRecord(0, 0);
    advance(10);
    callLog.db_closeRecord(0, 0);
    const auto r = rows("Recent");
    ASSERT_EQ(r.size(), 3);
    // The old row must keep its end and its note, or a new call would rewrite the history of an
    // earlier one.
    EXPECT_EQ(r[0]["EndTime"], QStringLiteral("2026-02-01 09:01:00.000"));
    EXPECT_EQ(r[0]["Notes"], QStringLiteral("old"));
    EXPECT_FALSE(r[1]["CallState"].isValid()) << "another account's row stays open";
    EXPECT_EQ(r[2]["CallState"], QStringLiteral("0"));
    EXPECT_EQ(r[2]["Duration"], QStringLiteral("00:00:10"));
}

TEST_F(CallLogTest, CloseWithoutRowLogsAndChangesNothing)
{
    // No insert comes before the close, so there is no row for session 3. The close must report
    // this and neither create a row nor reload the tab.
    putCall(0, LINE_CONNECT, 3);
    callLog.db_closeRecord(0, 1);
    EXPECT_TRUE(logged(QStringLiteral("db_closeRecord: Get recent record fail")));
    EXPECT_TRUE(rows("Recent").isEmpty());
    EXPECT_TRUE(host.events.isEmpty());

    // A line without an account is never looked up with account -1.
    logs.clear();
    // The last argument puts the call on account -1, which has no Ext to search by or to store.
    // Both the close and the insert end in their failure message and leave the table empty.
    putCall(1, LINE_CONNECT, 3, -1);
    callLog.db_closeRecord(1, 1);
    callLog.InsertDBNewRecord(1, 1);
    EXPECT_TRUE(logged(QStringLiteral("db_closeRecord: Get recent record fail")));
    EXPECT_TRUE(logged(QStringLiteral("InsertDBNewRecord: Exec Recent Call Failed")));
    EXPECT_TRUE(rows("Recent").isEmpty());
}

// A call that no line carries any more is closed by its session, once: a
// row already closed keeps its outcome, and a call without a row (a parked
// call's own call to its target) changes and logs nothing.
TEST_F(CallLogTest, CloseBySessionClosesAnOpenRowOnlyOnce)
{
    putCall(0, LINE_ALERT_OUT, 12);
    callLog.InsertDBNewRecord(0, 0);
    // The first close falls at four seconds with code 5, the second at eight seconds with code 0.
    // If the second took effect, the row would show 0 and 00:00:08.
    advance(4);
    callLog.closeRowOfSession(0, 12, 5);
    advance(4);
    callLog.closeRowOfSession(0, 12, 0);
    // Session 13 has no row. Unlike db_closeRecord, which logs a failed lookup, this way of
    // closing stays silent, as the empty log below shows.
    callLog.closeRowOfSession(0, 13, 0);
    const auto r = rows("Recent");
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0]["CallState"], QStringLiteral("5"));
    EXPECT_EQ(r[0]["Duration"], QStringLiteral("00:00:04"));
    EXPECT_TRUE(logs.isEmpty()) << logs.join('\n').toStdString();
}

TEST_F(CallLogTest, RowWithoutStartTimeIsClosedWithZeroDuration)
{
    // StartTime is left NULL. The close then takes the end time as the start, so the row still
    // gets an outcome and a duration of zero instead of staying open.
    exec(callLog.databasePath(), "INSERT INTO Recent (Direction, Ext, Active) VALUES ('1', '201', '8')");
    putCall(0, LINE_CONNECT, 8);
    callLog.db_closeRecord(0, 1);
    EXPECT_TRUE(logged(QStringLiteral("db_closeRecord: start time not found. starttime = endtime")));
    const auto r = rows("Recent");
    EXPECT_EQ(r[0]["CallState"], QStringLiteral("1"));
    EXPECT_EQ(r[0]["Duration"], QStringLiteral("00:00:00"));
}

TEST_F(CallLogTest, RefusedAndForwardedCallsAreInsertedClosed)
{
    // No line carries a refused call, so its number, name and session come from this shared
    // record. It has to be filled before either insert runs.
    rejectedCallRecord.dialledNumber = QStringLiteral("0309999");
    rejectedCallRecord.displayName = QStringLiteral("Bob");
    rejectedCallRecord.sessionId = 12;
    ForwardNumber = QStringLiteral("0175555");
    // The argument picks the account, here the one with Ext 202. The session is the record's own
    // 12.
    callLog.db_DNDBusy(1);
    // The session passed in, 13, goes into Active in place of the record's 12, and ForwardNumber
    // becomes the row's destination.
    callLog.TransferCallDbInsert_DND(13, 0);
    const auto r = rows("Recent");
    ASSERT_EQ(r.size(), 2);
    for (const auto& row : r) {
        EXPECT_EQ(row["Direction"], QStringLiteral("1"));
        EXPECT_EQ(row["PhoneNumber"], QStringLiteral("0309999"));
        EXPECT_EQ(row["CallerID"], QStringLiteral("Bob"));
        EXPECT_EQ(row["StartTime"], QStringLiteral("2026-03-01 11:00:00.000"));
        // These calls were never connected, so the row is complete at once: end equals start and
        // no later close is needed. That is also why the insert itself reloads the tab, once per
        // row.
        EXPECT_EQ(row["EndTime"], row["StartTime"]);
        EXPECT_EQ(row["Duration"], QStringLiteral("00:00:00"));
        EXPECT_EQ(row["Notes"], QString());
    }
    EXPECT_EQ(r[0]["CallState"], QStringLiteral("2"));
    EXPECT_EQ(r[0]["Ext"], QStringLiteral("202"));
    EXPECT_EQ(r[0]["Active"], QStringLiteral("12"));
    EXPECT_EQ(r[0]["DestinationNumber"], QString());
    EXPECT_EQ(r[1]["CallState"], QStringLiteral("3"));
    EXPECT_EQ(r[1]["DestinationNumber"], QStringLiteral("0175555"));
    EXPECT_EQ(r[1]["Active"], QStringLiteral("13"));
    EXPECT_EQ(host.events.count(QStringLiteral("refreshRecentTab")), 2);
}

TEST_F(CallLogTest, OnlyCodesUpToFiveReloadTheRecentTab)
{
    // 0 and 5 are the ends of the range that reloads; 6, 7 and -1 lie just outside it or beyond.
    // Two reloads out of five codes are expected.
    for (int code : {0, 5, 6, 7, -1})
        CallLog::refreshRecentForState(code);
    EXPECT_EQ(host.events.count(QStringLiteral("refreshRecentTab")), 2);
}

TEST_F(CallLogTest, AttendedTransferLinksTheOtherLegToTheCallsRow)
{
    struct Case {
        const char* noteA;
        const char* noteB;
        const char* rowNotes;
    };
    // Two missing notes leave the row's Notes empty. If just one leg has a note, the other is
    // filled in as "No notes". The prompt text "Write a note..." counts as a missing note and must
    // not reach the log.
    const Case cases[] = {
        {"", "", ""},
        {"Invoice question", "", "Invoice question + No notes"},
        {"Write a note...", "Call back", "No notes + Call back"},
    };
    int session = 20;
    for (const auto& c : cases) {
        // Rows pile up over the loop, so both legs get a fresh session number in each round.
        // Otherwise the lookup could hit a row of the round before; for the same reason the last
        // two rows are read below.
        SIPLine& a = putCall(0, LINE_CONNECT, ++session);
        SIPLine& b = putCall(1, LINE_CONNECT, ++session);
        a.note = QString::fromLatin1(c.noteA);
        b.note = QString::fromLatin1(c.noteB);
        b.dialledNumber = QStringLiteral("305");
        callLog.InsertDBNewRecord(0, 1);
        callLog.InsertDBNewRecord(1, 0);
        // Both arguments are line indexes here. The first is the call that is handed over, the
        // second the leg to its target.
        callLog.TransferCallDbUpdate(0, 1);
        const auto r = rows("Recent");
        const auto& rowA = r[r.size() - 2];
        const auto& rowB = r[r.size() - 1];
        EXPECT_EQ(rowA["DestinationNumber"], QStringLiteral("305"));
        EXPECT_EQ(rowA["Notes"], QString::fromLatin1(c.rowNotes)) << c.noteA << "/" << c.noteB;
        EXPECT_NE(rowA["DestinationID"], QStringLiteral("*TRANSFER*"));
        EXPECT_EQ(rowB["DestinationNumber"], QStringLiteral("305"));
        EXPECT_EQ(rowB["DestinationID"], QStringLiteral("*TRANSFER*"));
        // The second leg's row points back to the call by ID: if the first row has ID 1, its Notes
        // read "*TRANSFER* 1". Its own note is not lost, because it was merged into the first row.
        EXPECT_EQ(rowB["Notes"], QStringLiteral("*TRANSFER* ") + rowA["ID"].toString());
        if (*c.rowNotes == 0) {
            EXPECT_EQ(a.note, QString());
            EXPECT_EQ(b.note, QString());
        }
    }
}

TEST_F(CallLogTest, BlindTransferKeepsTheCallsOwnRowListed)
{
    SIPLine& l = putCall(0, LINE_CONNECT, 30);
    l.note = QStringLiteral("Sales");
    putCall(1, LINE_CONNECT, 31);
    callLog.InsertDBNewRecord(0, 1);
    callLog.InsertDBNewRecord(1, 0);

    callLog.TransferCallDbUpdate(0, 0, QString()); // no number: nothing
    // Session 30 is the line's own call. Its row gets the destination but no *TRANSFER* mark, and
    // its note stays in place of a link to itself.
    callLog.TransferCallDbUpdate(0, 30, QStringLiteral("0406666"));
    auto r = rows("Recent");
    EXPECT_EQ(r[0]["DestinationNumber"], QStringLiteral("0406666"));
    EXPECT_NE(r[0]["DestinationID"], QStringLiteral("*TRANSFER*"));
    EXPECT_EQ(r[0]["Notes"], QStringLiteral("Sales"));
    EXPECT_EQ(r[1]["DestinationNumber"], QString());

    callLog.TransferCallDbUpdate(0, 31, QStringLiteral("0406666"));
    r = rows("Recent");
    EXPECT_EQ(r[1]["DestinationID"], QStringLiteral("*TRANSFER*"));
    EXPECT_EQ(r[1]["Notes"], QStringLiteral("*TRANSFER* ") + r[0]["ID"].toString());
}

TEST_F(CallLogTest, ParkedCallHandoverNamesTheTargetsNumber)
{
    struct Case {
        const char* target;
        const char* number;
    };
    // The number is the part between the scheme and the @. A doubled scheme is skipped, so
    // "sip:sip:306@pbx" gives 306, and a target without an @ gives an empty number.
    const Case cases[] = {{"sip:305@pbx.example", "305"}, {"sip:sip:306@pbx", "306"}, {"sip:307", ""}};
    int session = 40;
    for (const auto& c : cases) {
        SIPLine& l = putCall(0, LINE_QUEUE, ++session);
        l.transferTarget = QString::fromLatin1(c.target);
        // The prompt text stands in the note field as if nothing had been typed, so Notes must
        // stay empty.
        l.note = host.placeholder;
        callLog.InsertDBNewRecord(0, 1);
        callLog.TransferCallDbUpdate(0);
        const auto r = rows("Recent");
        EXPECT_EQ(r.last()["DestinationNumber"], QString::fromLatin1(c.number)) << c.target;
        EXPECT_EQ(r.last()["Notes"], QString());
    }
}

TEST_F(CallLogTest, MessageBoxRowIsNewAndValid)
{
    callLog.db_insertMessageBox(QStringLiteral("0301234"), QStringLiteral("Ann"), QStringLiteral("2026-03-01 11:00:00"),
                                QStringLiteral("msg_0301234.wav"));
    const auto r = rows("MessageBox");
    ASSERT_EQ(r.size(), 1);
    // A fresh row is written with Read 1, so the column can't be taken as a plain "has been read"
    // flag.
    EXPECT_EQ(r[0]["Read"], QStringLiteral("1"));
    EXPECT_EQ(r[0]["Number"], QStringLiteral("0301234"));
    EXPECT_EQ(r[0]["Name"], QStringLiteral("Ann"));
    EXPECT_EQ(r[0]["Date"], QStringLiteral("2026-03-01 11:00:00"));
    EXPECT_EQ(r[0]["File"], QStringLiteral("msg_0301234.wav"));
    EXPECT_EQ(r[0]["VALID"], QStringLiteral("1"));
}

TEST_F(CallLogTest, QuotesInValuesAreStoredAsTheyAre)
{
    SIPLine& l = putCall(0, LINE_CONNECT, 50);
    // Pasted into the statement, the apostrophe would end the text early and the rest would run as
    // SQL. One row with the unchanged name shows that the value is stored purely as data.
    l.displayName = QStringLiteral("O'Brien'); DROP TABLE Recent; --");
    callLog.InsertDBNewRecord(0, 1);
    const auto r = rows("Recent");
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0]["CallerID"], l.displayName);
}

TEST_F(CallLogTest, FailedStatementsAreLoggedWithTheirTexts)
{
    // The file has no tables, so the statements fail although a database can be opened under this
    // path.
    callLog.setDatabasePath(dir.filePath(QStringLiteral("Empty.sqlite")));
    putCall(0, LINE_CONNECT, 60);
    callLog.InsertDBNewRecord(0, 1);
    callLog.db_DNDBusy(0);
    callLog.TransferCallDbInsert_DND(61, 0);
    callLog.TransferCallDbUpdate(0, 0, QStringLiteral("305"));
    EXPECT_TRUE(logged(QStringLiteral("InsertDBNewRecord: Exec Recent Call Failed")));
    EXPECT_TRUE(logged(QStringLiteral("db_DNDBusy: DND Busy Failed")));
    EXPECT_TRUE(logged(QStringLiteral("TransferCallDbInsert_DND: Exec Recent Call Failed")));
    EXPECT_TRUE(logged(QStringLiteral("TransferCallDbUpdate: Exec Recent Call Failed")));
    // A failed insert must not reload the tab, since there is nothing new to show.
    EXPECT_FALSE(host.events.contains(QStringLiteral("refreshRecentTab")));
}

} // namespace
