// Which rows the program's own connections wrote since a reader's last read,
// and that anything else touching the file sends the reader back to a full
// read: another connection's write, a database in write-ahead mode.
#include "foundation/CSQLiteDB.h"
#include "foundation/DatabaseChanges.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using Rows = std::optional<std::vector<std::int64_t>>;

Rows ids(std::initializer_list<std::int64_t> l) { return std::vector<std::int64_t>(l); }

class DatabaseChangesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("t.sqlite"));
        write("CREATE TABLE A (ID INTEGER PRIMARY KEY AUTOINCREMENT, V TEXT);"
              "CREATE TABLE B (ID INTEGER PRIMARY KEY, V TEXT);"
              "INSERT INTO A (V) VALUES ('1'), ('2'), ('3');");
    }
    // Statements through the program's own connection.
    void write(const char* sql)
    {
        CSQLiteDB db;
        ASSERT_TRUE(db.open(path));
        ASSERT_EQ(sqlite3_exec(db.getDb(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db.getDb());
        db.close();
    }
    // A connection of another program.
    sqlite3* other()
    {
        if (!elsewhere)
            sqlite3_open(path.toUtf8().constData(), &elsewhere);
        return elsewhere;
    }
    void writeElsewhere(const char* sql)
    {
        ASSERT_EQ(sqlite3_exec(other(), sql, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(elsewhere); }
    // A reader's read transaction: the rows of A since the mark (sorted).
    Rows read(DatabaseChanges::Mark& mark, bool first = false)
    {
        CSQLiteDB db;
        EXPECT_TRUE(db.open(path));
        sqlite3_exec(db.getDb(), "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
        Rows rows;
        if (first)
            mark = DatabaseChanges::Now(db.getDb());
        else
            rows = DatabaseChanges::RowsSince(db.getDb(), QStringLiteral("A"), mark);
        sqlite3_exec(db.getDb(), "COMMIT", nullptr, nullptr, nullptr);
        db.close();
        if (rows)
            std::sort(rows->begin(), rows->end());
        return rows;
    }

    QTemporaryDir dir;
    QString path;
    sqlite3* elsewhere = nullptr;
};

TEST_F(DatabaseChangesTest, OwnWritesNameTheirRowsOfTheTableAsked)
{
    DatabaseChanges::Mark mark;
    read(mark, true);
    ASSERT_TRUE(mark.valid);
    EXPECT_EQ(read(mark), ids({})); // nothing written

    write("INSERT INTO A (V) VALUES ('4')");
    write("UPDATE A SET V = 'x' WHERE ID = 2; INSERT INTO B VALUES (7, 'b');");
    write("BEGIN; UPDATE A SET V = 'y' WHERE ID = 1; ROLLBACK;"); // rolled back: nothing
    write("UPDATE A SET V = 'z' WHERE ID = 99");                  // no row: nothing
    write("UPDATE A SET V = '3' WHERE ID = 3");                   // as it was: no page written
    write("INSERT INTO A (V) VALUES ('5')");
    EXPECT_EQ(read(mark), ids({2, 3, 4, 5}));
    EXPECT_EQ(read(mark), ids({}));

    // A DELETE of the whole table names every row.
    write("DELETE FROM A");
    EXPECT_EQ(read(mark), ids({1, 2, 3, 4, 5}));
    // A schema change names no rows: the reader reads everything. (The DROP
    // itself goes through as asked.)
    write("DROP TABLE B");
    EXPECT_NE(sqlite3_exec(other(), "SELECT * FROM B", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(read(mark), std::nullopt);
    EXPECT_EQ(read(mark), ids({}));
}

TEST_F(DatabaseChangesTest, AnyOtherChangeOfTheFileMeansReadingEverything)
{
    DatabaseChanges::Mark mark;
    read(mark, true);
    write("INSERT INTO A (V) VALUES ('4')");
    writeElsewhere("UPDATE A SET V = 'x' WHERE ID = 1");
    write("INSERT INTO A (V) VALUES ('5')");
    EXPECT_EQ(read(mark), std::nullopt);
    ASSERT_TRUE(mark.valid); // the full read starts from here
    write("INSERT INTO A (V) VALUES ('6')");
    EXPECT_EQ(read(mark), ids({6}));

    // A mark that never was, and a file in write-ahead mode, cannot be followed.
    DatabaseChanges::Mark none;
    EXPECT_EQ(read(none), std::nullopt);
    writeElsewhere("PRAGMA journal_mode = WAL");
    DatabaseChanges::Mark wal;
    read(wal, true);
    EXPECT_FALSE(wal.valid);
}

} // namespace
