// The call log's batch: the changes of one pass are one transaction on the
// real database file, other connections of the thread and nested event loops
// never wait on or miss its rows, and a transaction that cannot begin or
// commit loses nothing silently.
#include "EngineTestSupport.h"

#include "common/WriteTransactions.h"

#include "foundation/CSQLiteDB.h"
#include "sipengine/CallLogBatch.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QEventLoop>

namespace {

class CallLogBatchTest : public CallEngineTest {
protected:
    void SetUp() override
    {
        CallEngineTest::SetUp();
        // Two calls whose rows are open, written one by one as outside a batch.
        putCall(0, LINE_CLOSED, 7);
        putCall(1, LINE_CLOSED, 8);
        callLog.InsertDBNewRecord(0, 1);
        callLog.InsertDBNewRecord(1, 1);
        advance(60);
    }

    // The write transactions that reached the database file so far.
    std::uint32_t writes() const { return WriteTransactions(callLog.databasePath()); }

    // The CallState of a session's row as another connection reads it now.
    QVariant stateOf(int session) const
    {
        for (const auto& row : rows("Recent"))
            if (row["Active"] == QString::number(session))
                return row["CallState"];
        return QStringLiteral("<no row>");
    }

    // The failures logged so far.
    QStringList failures() const
    {
        QStringList f;
        for (const QString& entry : logs)
            if (entry.contains(QStringLiteral("fail"), Qt::CaseInsensitive))
                f << entry;
        return f;
    }
};

TEST_F(CallLogBatchTest, ThePassIsOneTransactionAndItsReadsSeeItsOwnRows)
{
    const std::uint32_t before = writes();
    {
        const CallLogBatch pass;
        putCall(2, LINE_CONNECT, 9);
        putCall(3, LINE_CONNECT, 10);
        callLog.InsertDBNewRecord(2, 1);
        callLog.InsertDBNewRecord(3, 0);
        // A blind transfer whose other leg is line 3's call: the link names
        // the ID of line 2's row, inserted in this very pass.
        callLog.TransferCallDbUpdate(2, 10, QStringLiteral("305"));
        callLog.db_closeRecord(0, 1);
        callLog.db_closeRecord(1, 0);
        callLog.db_DNDBusy(0);
        callLog.db_insertMessageBox(QStringLiteral("0301234"), QStringLiteral("Ann"),
                                    QStringLiteral("2026-03-01 11:01:00"), QStringLiteral("msg.wav"));
        // Nothing of it is in the file yet.
        EXPECT_EQ(writes(), before);
        EXPECT_FALSE(stateOf(7).isValid());
        EXPECT_EQ(rows("Recent").size(), 2);
    }
    EXPECT_EQ(writes(), before + 1);

    const auto r = rows("Recent");
    ASSERT_EQ(r.size(), 5);
    for (int i : {0, 1}) {
        EXPECT_EQ(r[i]["CallState"], QString::number(1 - i)) << i;
        EXPECT_EQ(r[i]["EndTime"], QStringLiteral("2026-03-01 11:01:00.000")) << i;
        EXPECT_EQ(r[i]["Duration"], QStringLiteral("00:01:00")) << i;
    }
    EXPECT_EQ(r[2]["DestinationNumber"], QStringLiteral("305"));
    EXPECT_EQ(r[3]["Direction"], QStringLiteral("0"));
    EXPECT_EQ(r[3]["DestinationID"], QStringLiteral("*TRANSFER*"));
    EXPECT_EQ(r[3]["Notes"], QStringLiteral("*TRANSFER* ") + r[2]["ID"].toString());
    EXPECT_EQ(r[4]["CallState"], QStringLiteral("2"));
    ASSERT_EQ(rows("MessageBox").size(), 1);
    EXPECT_EQ(rows("MessageBox")[0]["File"], QStringLiteral("msg.wav"));
    EXPECT_TRUE(failures().isEmpty()) << failures().join(" | ").toStdString();
}

// A connection of this thread that opens the file - by whatever name - finds
// the pass's rows committed and writes without waiting; one on another file
// leaves the transaction open.
TEST_F(CallLogBatchTest, AnotherConnectionOfThisThreadSeesTheRowsAndWrites)
{
    for (const bool byLink : {false, true}) {
        SetUp();
        const QString path = callLog.databasePath();
        const QString link = dir.filePath(QStringLiteral("Link%1.sqlite").arg(databases));
        ASSERT_TRUE(QFile::link(path, link));
        const QString spelling = byLink ? link : QDir::current().relativeFilePath(path);
        SCOPED_TRACE(spelling.toStdString());
        const QString session = QString::number(sipLines[0].sessionId);
        const std::uint32_t before = writes();
        {
            const CallLogBatch pass;
            callLog.db_closeRecord(0, 1);

            CSQLiteDB elsewhere;
            ASSERT_TRUE(elsewhere.open(dir.filePath(QStringLiteral("AddressBook.sqlite"))));
            elsewhere.close();
            EXPECT_EQ(writes(), before);

            CSQLiteDB notes;
            ASSERT_TRUE(notes.open(spelling));
            ASSERT_TRUE(notes.prepare(QStringLiteral("SELECT CallState FROM Recent WHERE Active = ?")));
            notes.bind({session});
            ASSERT_EQ(sqlite3_step(notes.getStmt()), SQLITE_ROW);
            EXPECT_EQ(notes.columnText(0), QStringLiteral("1"));
            notes.finalize();
            notes.execute(QStringLiteral("UPDATE Recent SET Notes = ? WHERE Active = ?"),
                          {QStringLiteral("typed"), session});
            EXPECT_EQ(notes.getLastResult(), SQLITE_OK);
            notes.close();

            // The next change opens a new transaction.
            callLog.db_closeRecord(1, 1);
            EXPECT_FALSE(stateOf(8).isValid());
        }
        EXPECT_EQ(writes(), before + 3);
        const auto r = rows("Recent");
        EXPECT_EQ(r[0]["Notes"], QStringLiteral("typed"));
        EXPECT_EQ(r[1]["CallState"], QStringLiteral("1"));
        EXPECT_TRUE(failures().isEmpty()) << failures().join(" | ").toStdString();
    }
}

TEST_F(CallLogBatchTest, ANestedEventLoopCommitsBeforeItWaits)
{
    const std::uint32_t before = writes();
    QVariant stateWhileWaiting;
    {
        const CallLogBatch pass;
        callLog.db_closeRecord(0, 1);
        QEventLoop box;
        bool first = true;
        const QMetaObject::Connection waiting =
            QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] {
                if (first)
                    stateWhileWaiting = stateOf(7);
                first = false;
                box.quit();
            });
        box.exec();
        QObject::disconnect(waiting);
        callLog.db_closeRecord(1, 1);
    }
    EXPECT_EQ(stateWhileWaiting, QStringLiteral("1"));
    EXPECT_EQ(writes(), before + 2);
    EXPECT_EQ(stateOf(8), QStringLiteral("1"));
}

// A transaction that cannot begin (the file is locked elsewhere beyond the
// wait) leaves the change to its own transaction, which fails and logs as
// without a batch; the rest of the pass is written change by change.
TEST_F(CallLogBatchTest, ATransactionThatCannotBeginLeavesEachChangeToItsOwn)
{
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(callLog.databasePath().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        const CallLogBatch pass;
        {
            const CSQLiteDB::StartupLockScope shortWait(20);
            callLog.db_closeRecord(0, 1);
        }
        EXPECT_TRUE(logs.contains(QStringLiteral("UpdateCallState: Exec Recent Call Failed: UPDATE Recent SET "
                                                 "CallState = ?, EndTime = ?, Duration = ?, Notes = ? WHERE ID = ?")))
            << logs.join(" | ").toStdString();
        ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);

        callLog.db_closeRecord(1, 1);
        EXPECT_EQ(stateOf(8), QStringLiteral("1"));
    }
    sqlite3_close(other);
    EXPECT_FALSE(stateOf(7).isValid());
}

// A commit that fails (a reader holds the file beyond the wait) is logged and
// rolled back: the rows stay open and the file is free again.
TEST_F(CallLogBatchTest, AFailedCommitIsLoggedAndRolledBack)
{
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(callLog.databasePath().toUtf8().constData(), &reader), SQLITE_OK);
    sqlite3_stmt* reading = nullptr;
    {
        const CSQLiteDB::StartupLockScope shortWait(50);
        {
            const CallLogBatch pass;
            callLog.db_closeRecord(0, 1);
            ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT ID FROM Recent", -1, &reading, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);
        }
    }
    sqlite3_finalize(reading);
    sqlite3_close(reader);
    EXPECT_TRUE(logs.contains(QStringLiteral("UpdateCallState: Exec Recent Call Failed: COMMIT")))
        << logs.join(" | ").toStdString();
    EXPECT_FALSE(stateOf(7).isValid());

    logs.clear();
    callLog.db_closeRecord(1, 1);
    EXPECT_EQ(stateOf(8), QStringLiteral("1"));
    EXPECT_TRUE(failures().isEmpty()) << failures().join(" | ").toStdString();
}

} // namespace
