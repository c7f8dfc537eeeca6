// CSQLiteDB on temporary database files: results, logged failures, bound
// values, text limits and the password scramble.
#include "foundation/CSQLiteDB.h"
#include "foundation/ScrambleKey.h"

#include "LogCapture.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

namespace {

// Runs the SQLite wrapper against real files in a temporary folder and compares what it logs with
// exact expected lists. Steps that only need SQL run go through exec, and column reads back the
// first column of a query; both open the file, do one operation and close, so data passes between
// them only through the file. Tests about statements or the connection itself hold a CSQLiteDB
// directly. The log capture lives as long as the fixture, so a log check sees everything since the
// test began or since the last clear.
class SQLiteDBTest : public ::testing::Test {
protected:
    // Declared before the capture, so it is destroyed after it: the log hook is gone before the
    // folder is deleted.
    QTemporaryDir tmp;
    LogCapture log;
    QString path(const char* name) const { return tmp.filePath(QString::fromLatin1(name)); }

    // One short-lived object per operation, as the console uses them.
    void exec(const QString& file, const QString& sql, const QVariantList& values = {})
    {
        CSQLiteDB db;
        // A fatal assertion returns only from this helper, so the calling test goes on after a
        // failure here.
        ASSERT_EQ(db.open(file), 1);
        // The outcome is not checked here; a failed step shows up in the log, which callers
        // compare afterwards.
        db.execute(sql, values);
        ASSERT_EQ(db.close(), 1);
    }
    QStringList column(const QString& file, const QString& sql)
    {
        QStringList out;
        CSQLiteDB db;
        // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(db.open(file), 1);
        // A failed prepare skips the loop and gives an empty list, which then differs from the
        // rows a caller expects.
        if (db.prepare(sql))
            while (sqlite3_step(db.getStmt()) == SQLITE_ROW)
                out << db.columnText(0);
        // Must come before close, which fails while a statement is still current.
        db.finalize();
        db.close();
        return out;
    }
};

} // namespace

TEST_F(SQLiteDBTest, OpenCreatesAnOwnerOnlyEmptyDatabase)
{
    const QString file = path("Runtime.sqlite");
    CSQLiteDB db;
    EXPECT_EQ(db.getLastResult(), 0);
    ASSERT_EQ(db.open(file), 1);
    EXPECT_TRUE(QFileInfo::exists(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &st), 0);
    // The mask drops the file-type bits, so 0100600 compares as 0600, while a group- or
    // world-readable 0644 fails.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Missing tables fail at prepare, with the SQL in the log; the statement is none.
    EXPECT_EQ(db.prepare(QStringLiteral("SELECT Name FROM Missing")), 0);
    EXPECT_EQ(db.getStmt(), nullptr);
    EXPECT_EQ(db.finalize(), 1) << "finalize after a failed prepare succeeds";
    EXPECT_EQ(db.close(), 1);
    EXPECT_THAT(log.entries(), ElementsAre(Pair(QStringLiteral("prepare"),
                                                QStringLiteral("SQL error prepare: SELECT Name FROM Missing"))));
}

TEST_F(SQLiteDBTest, OpenFailureIsLoggedAndTheHandleCanBeClosed)
{
    CSQLiteDB db;
    // SQLite creates a missing file but not missing folders, so this open has to fail.
    EXPECT_EQ(db.open(path("no/such/folder/x.sqlite")), 0);
    EXPECT_NE(db.getLastResult(), 0);
    // SQLite normally hands out a connection even when opening fails, and that still has to be
    // closed. The exact list below also shows that this close logs nothing.
    EXPECT_EQ(db.close(), 1);
    EXPECT_THAT(log.entries(), ElementsAre(Pair(QStringLiteral("open"), QStringLiteral("Error Opening DB"))));
}

TEST_F(SQLiteDBTest, ExecuteFailuresAreLoggedWithTheirStep)
{
    const QString file = path("Config.sqlite");
    exec(file, QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT)"));
    // The first row gets ID 1, the value the constraint case below collides with.
    exec(file, QStringLiteral("INSERT INTO T (Name) VALUES (?)"), {QStringLiteral("one")});
    EXPECT_THAT(log.entries(), IsEmpty());

    const QString executing = QStringLiteral("Error Executing Query DB");
    // One statement with its values, and the texts execute must log for it, in order.
    struct Case {
        QString sql;
        QVariantList values;
        QStringList texts;
    };
    const Case cases[] = {
        // A SELECT that yields a row counts as a failure and is still finalized.
        {QStringLiteral("SELECT Name FROM T"), {}, {executing}},
        // Adding a column that exists fails at prepare; the SQL is not logged here.
        {QStringLiteral("ALTER TABLE T ADD COLUMN Name TEXT"), {}, {QStringLiteral("Error Prepare Query DB")}},
        // A constraint violation fails in the step, and SQLite's finalize
        // reports the failed step again.
        {QStringLiteral("INSERT INTO T (ID, Name) VALUES (?, ?)"), {1, QStringLiteral("dup")},
         {executing, QStringLiteral("Error Finalize Query DB")}},
        // More values than parameters: the statement is not run at all.
        {QStringLiteral("INSERT INTO T (Name) VALUES (?)"), {QStringLiteral("a"), QStringLiteral("b")},
         {QStringLiteral("Error Binding Query DB")}},
    };
    for (const Case& c : cases) {
        // Drops the entries of the case before, so each comparison covers one execute.
        log.clear();
        CSQLiteDB db;
        ASSERT_EQ(db.open(file), 1);
        db.execute(c.sql, c.values);
        EXPECT_EQ(db.getStmt(), nullptr);
        EXPECT_EQ(db.close(), 1) << "no statement is left behind: " << c.sql.toStdString();
        std::vector<LogCapture::Entry> expected;
        for (const QString& text : c.texts)
            expected.emplace_back(QStringLiteral("execute"), text);
        // Compares order as well: for the constraint case the step failure must come before the
        // finalize failure.
        EXPECT_EQ(log.entries(), expected) << c.sql.toStdString();
    }
    // All cases ran on the same file, so this also shows that the rejected inserts left no "dup",
    // "a" or "b" behind.
    EXPECT_EQ(column(file, QStringLiteral("SELECT Name FROM T ORDER BY ID")), QStringList{QStringLiteral("one")});
}

TEST_F(SQLiteDBTest, BoundValuesAreStoredAsGivenNeverAsSql)
{
    const QString file = path("AddressBook.sqlite");
    exec(file, QStringLiteral("CREATE TABLE C (Name TEXT, Num INTEGER, Rate REAL, Note TEXT)"));
    // Pasted into the SQL, the quote after O would end the literal and the rest would be read as
    // SQL. Bound, it is plain data.
    const QString hostile = QStringLiteral("O'Brien'); DROP TABLE C; --");
    exec(file, QStringLiteral("INSERT INTO C VALUES (?, ?, ?, ?)"),
         {hostile, 42, 1.5, QVariant()});
    // 1 << 40 is 1099511627776, too large for 32 bits, so a value bound as a plain int would come
    // back changed.
    exec(file, QStringLiteral("INSERT INTO C VALUES (?, ?, ?, ?)"),
         {QStringLiteral("M\u00fcller \u20ac"), qint64(1) << 40, 0.0, QStringLiteral("x")});
    EXPECT_THAT(log.entries(), IsEmpty());

    CSQLiteDB db;
    ASSERT_EQ(db.open(file), 1);
    ASSERT_EQ(db.prepare(QStringLiteral("SELECT Name, Num, Rate, Note FROM C WHERE Name = ? ORDER BY rowid")), 1);
    // Parameters are bound after prepare and before the first step. Finding the row also shows
    // that a bound text compares equal to the stored one.
    ASSERT_EQ(db.bind({hostile}), 1);
    ASSERT_EQ(sqlite3_step(db.getStmt()), SQLITE_ROW);
    EXPECT_EQ(db.columnText(0), hostile);
    EXPECT_EQ(sqlite3_column_int(db.getStmt(), 1), 42);
    EXPECT_EQ(sqlite3_column_double(db.getStmt(), 2), 1.5);
    EXPECT_EQ(sqlite3_column_type(db.getStmt(), 3), SQLITE_NULL);
    // QString treats null and empty as equal, so this only checks that a NULL column reads as no
    // text.
    EXPECT_EQ(db.columnText(3), QString());
    EXPECT_EQ(sqlite3_step(db.getStmt()), SQLITE_DONE);
    EXPECT_EQ(db.finalize(), 1);
    // The text sits in the file in the ANSI code page (UTF-8 here).
    ASSERT_EQ(db.prepare(QStringLiteral("SELECT Name, Num FROM C WHERE Num > 1000")), 1);
    // Only the second row passes the filter, since the first holds 42.
    ASSERT_EQ(sqlite3_step(db.getStmt()), SQLITE_ROW);
    // Reads the raw bytes from SQLite, past columnText, so a matching error in writing and reading
    // cannot hide.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(db.getStmt(), 0)), "M\xC3\xBCller \xE2\x82\xAC");
    EXPECT_EQ(sqlite3_column_int64(db.getStmt(), 1), qint64(1) << 40);
    EXPECT_EQ(db.finalize(), 1);
    EXPECT_EQ(db.close(), 1);
    // The same object opens again after close.
    ASSERT_EQ(db.open(file), 1);
    EXPECT_EQ(db.close(), 1);
}

TEST_F(SQLiteDBTest, PrepareKeepsOnlyTheFirstStatementAndReleasesAForgottenOne)
{
    const QString file = path("Config.sqlite");
    exec(file, QStringLiteral("CREATE TABLE T (A TEXT)"));
    CSQLiteDB db;
    ASSERT_EQ(db.open(file), 1);
    // SQLite compiles just the first statement of a text. Had the DROP run too, the next prepare
    // would fail for want of the table.
    ASSERT_EQ(db.prepare(QStringLiteral("INSERT INTO T VALUES ('a'); DROP TABLE T;")), 1);
    EXPECT_EQ(sqlite3_step(db.getStmt()), SQLITE_DONE);
    // Prepared again without finalize: the older statement does not keep the file busy.
    ASSERT_EQ(db.prepare(QStringLiteral("SELECT A FROM T")), 1);
    // The failed close leaves the connection usable, so finalize and a second close succeed. A
    // leaked INSERT statement would make that second close fail as well.
    EXPECT_EQ(db.close(), 0) << "a current statement keeps the connection open";
    EXPECT_EQ(db.finalize(), 1);
    EXPECT_EQ(db.close(), 1);
    EXPECT_THAT(log.entries(), ElementsAre(Pair(QStringLiteral("close"), QStringLiteral("Error Closing DB"))));
    EXPECT_EQ(column(file, QStringLiteral("SELECT A FROM T")), QStringList{QStringLiteral("a")});
}

TEST_F(SQLiteDBTest, CopyTextCutsAndAlwaysTerminates)
{
    const std::string text300(300, 'x');
    const auto* col = reinterpret_cast<const unsigned char*>(text300.c_str());

    // Room for 254 units and the terminator at index 254.
    char16_t buf[255];
    // The filler makes a missing terminator or an untouched unit visible.
    std::fill(std::begin(buf), std::end(buf), u'#');
    CSQLiteDB::copyText(buf, col, 254);
    EXPECT_EQ(QString::fromUtf16(buf), QString(254, QLatin1Char('x')));
    EXPECT_EQ(buf[254], u'\0');

    std::fill(std::begin(buf), std::end(buf), u'#');
    // With n = 20 the field is units 0 to 20: "ab" fills 0 and 1, zeros fill 2 to 20, and 21 keeps
    // its filler.
    CSQLiteDB::copyText(buf, reinterpret_cast<const unsigned char*>("ab"), 20);
    EXPECT_EQ(QString::fromUtf16(buf), QStringLiteral("ab"));
    for (int i = 2; i <= 20; ++i)
        EXPECT_EQ(buf[i], u'\0') << "the rest of the field is cleared";
    EXPECT_EQ(buf[21], u'#') << "nothing beyond n + 1 units is touched";

    std::fill(std::begin(buf), std::end(buf), u'#');
    CSQLiteDB::copyText(buf, nullptr, 15);
    EXPECT_EQ(buf[0], u'\0');

    // A character outside the basic plane is never cut in half.
    const char* phone = "12\xF0\x9F\x93\x9E"; // "12" + one character of two units
    QString s;
    // The text needs four units, 1, 2 and a surrogate pair. A limit of 3 falls inside the pair, so
    // the whole pair is dropped and two units remain.
    CSQLiteDB::copyText(s, reinterpret_cast<const unsigned char*>(phone), 3);
    EXPECT_EQ(s, QStringLiteral("12"));
    CSQLiteDB::copyText(s, reinterpret_cast<const unsigned char*>(phone), 4);
    EXPECT_EQ(s.size(), 4);
    // The string still holds four units from the call before, so a null column must clear it, not
    // leave it alone.
    CSQLiteDB::copyText(s, nullptr, 4);
    EXPECT_TRUE(s.isEmpty());
}

TEST_F(SQLiteDBTest, ScrambledPasswordsRoundTripThroughTheDatabase)
{
    const QString file = path("Config.sqlite");
    exec(file, QStringLiteral("CREATE TABLE Account (ID INTEGER, Password TEXT)"));
    // A unit whose scrambled form is a single quote must survive storage too.
    const QChar quoteMaker(char16_t(u'\'' ^ kScrambleKey));
    // XOR undoes itself, so the third password starts with the unit that the key turns into a
    // single quote.
    const QString passwords[] = {QString(), QStringLiteral("secret"), QString(quoteMaker) + QStringLiteral("pa'ss"),
                                 QStringLiteral("\u00fc\u20ac!")};
    int id = 0;
    for (const QString& pw : passwords) {
        QString stored = pw;
        CSQLiteDB::scramble(stored);
        EXPECT_EQ(stored.size(), pw.size());
        // An empty password has no unit to change, so its scrambled form equals it.
        if (!pw.isEmpty()) {
            EXPECT_NE(stored, pw);
        }
        // IDs run from 1 to 4 in array order, so ORDER BY ID lines the rows up with the passwords.
        exec(file, QStringLiteral("INSERT INTO Account VALUES (?, ?)"), {++id, stored});
    }
    const QStringList read = column(file, QStringLiteral("SELECT Password FROM Account ORDER BY ID"));
    // Fatal, because the indexing below needs all four rows.
    ASSERT_EQ(read.size(), 4);
    EXPECT_EQ(read[2].at(0), QLatin1Char('\'')) << "stored as one single quote";
    for (int i = 0; i < 4; ++i) {
        QString back = read[i];
        EXPECT_EQ(CSQLiteDB::unscramble(back), passwords[i].size());
        EXPECT_EQ(back, passwords[i]);
    }
    EXPECT_THAT(log.entries(), IsEmpty());
}

TEST_F(SQLiteDBTest, ConcurrentWritersLoseNoUpdates)
{
    const QString file = path("Runtime.sqlite");
    exec(file, QStringLiteral("CREATE TABLE Counter (N INTEGER)"));
    exec(file, QStringLiteral("INSERT INTO Counter VALUES (0)"));
    constexpr int kPerThread = 60;
    // Every update uses its own connection, so the two threads compete for the file lock. The
    // addition is a single statement, which SQLite runs as one transaction, so neither thread can
    // write back an outdated N.
    auto writer = [&] {
        for (int i = 0; i < kPerThread; ++i) {
            CSQLiteDB db;
            db.open(file);
            db.execute(QStringLiteral("UPDATE Counter SET N = N + 1"));
            db.close();
        }
    };
    std::thread a(writer), b(writer);
    a.join();
    b.join();
    // Two threads with 60 updates each must give 120; an update given up on a locked file would
    // lower the count.
    EXPECT_EQ(column(file, QStringLiteral("SELECT N FROM Counter")), QStringList{QString::number(2 * kPerThread)});
    EXPECT_THAT(log.entries(), IsEmpty());
}
