// The received messages in a temporary program folder with the real Runtime
// schema: every row is listed in the chosen order whatever VALID holds, a
// message counts as heard only when its row says so, and no File value
// reaches outside message/incoming.
#include "history/ReceivedMessages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

// Builds Runtime.sqlite from the schema in the source tree and fills it with three messages whose
// number, name and date orders differ enough to tell the sort columns apart.
class MessageStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("message/incoming"));
        QFile schema(QStringLiteral(QV_SOURCE_DIR "/resources/db/Runtime/10-schema.sql"));
        ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
        exec(schema.readAll().constData());
        // Read is '1' for a message not yet heard, so Ann and Cid are new and Bob is not. The
        // first two rows take the schema's default for VALID; Cid has NULL there and must be
        // listed all the same.
        exec("INSERT INTO MessageBox (Read, Number, Name, Date, File) VALUES "
             "('1', '201', 'Ann', '2026-03-02 10:00:00', 'a.wav'),"
             "('0', '305', 'Bob', '2026-03-01 09:00:00', 'b.wav');"
             "INSERT INTO MessageBox (Read, Number, Name, Date, File, VALID) VALUES "
             "('1', '102', 'Cid', '2026-03-03 08:00:00', 'c.wav', NULL);");
    }
    // Uses a connection of its own and closes it again, so the store under test sees the change
    // through the file. The first call creates the database.
    void exec(const char* sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dir.filePath("Runtime.sqlite").toUtf8().constData(), &db), SQLITE_OK);
        char* error = nullptr;
        // The message is null when the statement succeeds, hence the fallback text; sqlite3_free
        // accepts null as well.
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    static QStringList numbers(const QList<ReceivedMessage>& rows)
    {
        QStringList out;
        for (const ReceivedMessage& m : rows)
            out << m.number;
        return out;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(MessageStoreTest, ListsEveryRowInTheChosenOrder)
{
    const ReceivedMessages store(dir.path());
    bool ok = false;
    // Columns count from 0 as Read, Number, Name, Date, File, so 3 sorts by Date and true means
    // descending: 3 March, 2 March, 1 March.
    const QList<ReceivedMessage> newest = store.Load(3, true, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(numbers(newest), QStringList({"102", "201", "305"}));
    EXPECT_EQ(numbers(store.Load(3, false)), QStringList({"305", "201", "102"}));
    EXPECT_EQ(numbers(store.Load(1, false)), QStringList({"102", "201", "305"}));
    EXPECT_EQ(numbers(store.Load(99, true)), QStringList({"102", "201", "305"})); // Date for anything else

    const ReceivedMessage& ann = newest.at(1);
    EXPECT_EQ(ann.name, "Ann");
    EXPECT_EQ(ann.file, "a.wav");
    EXPECT_EQ(ann.date, "2026-03-02 10:00:00");
    EXPECT_TRUE(ann.isNew);
    EXPECT_FALSE(newest.at(2).isNew);

    EXPECT_EQ(ReceivedMessages::OrderColumn(0), "Read");
    EXPECT_EQ(ReceivedMessages::OrderColumn(4), "File");
}

TEST_F(MessageStoreTest, HeardOnlyWhenTheRowSaysSo)
{
    const ReceivedMessages store(dir.path());
    // By descending number the rows are 305, 201, 102, so index 1 is Ann.
    const int ann = store.Load(1, true).at(1).id;
    EXPECT_TRUE(store.MarkHeard(ann));
    EXPECT_FALSE(store.Load(1, true).at(1).isNew);

    // A table that refuses the change: the message stays new.
    exec("UPDATE MessageBox SET Read = '1';"
         "CREATE TRIGGER refuse BEFORE UPDATE ON MessageBox BEGIN SELECT RAISE(ABORT, 'read-only'); END;");
    // The trigger aborts the update, so the call must report failure and Read must keep its '1'.
    EXPECT_FALSE(store.MarkHeard(ann));
    EXPECT_TRUE(store.Load(1, true).at(1).isNew);
    // A plain UPDATE that matches no row succeeds in SQLite and does not fire the row trigger, so
    // this false has to come from noticing that nothing changed.
    EXPECT_FALSE(store.MarkHeard(9999)); // no such row
}

TEST_F(MessageStoreTest, DeleteRowAndFilesStayInTheIncomingFolder)
{
    const ReceivedMessages store(dir.path());
    const int ann = store.Load(1, true).at(1).id;
    EXPECT_TRUE(store.DeleteRow(ann));
    EXPECT_EQ(store.Load(3, true).size(), 2);

    QFile f(dir.filePath("message/incoming/b.wav"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(store.DeleteFile("b.wav"));
    EXPECT_FALSE(f.exists());
    EXPECT_FALSE(store.DeleteFile("b.wav")); // already gone

    QFile outside(dir.filePath("Runtime.sqlite"));
    // From message/incoming the first name climbs to the database itself, a file that really
    // exists; the check after the loop shows that it survived the attempts to delete it.
    for (const char* bad : {"../../Runtime.sqlite", "../x.wav", "..", ".", "", "sub\\x.wav"}) {
        EXPECT_TRUE(store.FilePath(QString::fromLatin1(bad)).isEmpty()) << bad;
        EXPECT_FALSE(store.DeleteFile(QString::fromLatin1(bad))) << bad;
    }
    EXPECT_TRUE(outside.exists());
    // No c.wav was ever created here: the path is formed from the name alone and does not tell
    // whether the file exists.
    EXPECT_EQ(store.FilePath("c.wav"), dir.path() + "/message/incoming/c.wav");
}

TEST(MessageDates, TodayYesterdayAndOlder)
{
    // Half past midnight separates calendar days from elapsed hours: 23:59 on 1 March is only 31
    // minutes earlier but counts as yesterday. Older dates show day and month without leading
    // zeros, and text that is not a date comes back unchanged.
    const QDateTime now(QDate(2026, 3, 2), QTime(0, 30));
    const struct {
        const char* date;
        const char* shown;
    } cases[] = {
        {"2026-03-02 00:05:09", "00:05\nToday"},
        {"2026-03-01 23:59:00", "23:59\nYesterday"},
        {"2026-02-28 07:08:00", "07:08\n28/2/2026"},
        {"2025-12-31 18:00:00", "18:00\n31/12/2025"},
        {"not a date", "not a date"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReceivedMessages::FormatDate(QString::fromLatin1(c.date), now), QString::fromLatin1(c.shown))
            << c.date;
}
