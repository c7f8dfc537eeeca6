// The BLF rows of a temporary Config.sqlite: the runtime and configuration
// loads with their rules, the configuration save (all or nothing), and the
// forced status written through from the panel's menu.
#include "blf/BlfStore.h"
#include "foundation/BlfTypes.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ConfigTables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

// Each test works inside its own temporary folder, so the relative name Config.sqlite leads to a
// fresh database built from the schema script of the source tree. A test seeds rows with raw SQL,
// calls a load, save or write function, and then checks the global tables or reads the file back
// through column(). BlfConfigTable and BlfRuntimeTable outlive a test: SetUp zeroes their counts
// but leaves old entries in place, so a test that fills entries by hand assigns blf_t() first.
class BlfStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        // This has to come before the schema runs: exec() opens Config.sqlite by its relative
        // name, and SQLite creates the file in whatever directory is current.
        QDir::setCurrent(dir.path());
        QFile schema(QStringLiteral(QV_SOURCE_DIR "/resources/db/Config/10-schema.sql"));
        ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
        exec(schema.readAll());
        BlfConfigTable.count = 0;
        blfRuntimeCount = 0;
    }
    // The old directory is restored before the member dir is destroyed, because its destructor
    // removes the folder the process would still be standing in.
    void TearDown() override { QDir::setCurrent(previous); }

    // Runs one or more statements on a connection of its own and closes it before returning, so it
    // holds no lock when the store opens the same file. A failed ASSERT here leaves only this
    // helper, not the calling test.
    void exec(const QByteArray& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open("Config.sqlite", &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // Returns the first column of every row as text. SQL NULL comes back as "<null>" so that it
    // differs from an empty string, and a statement that cannot be prepared gives an empty list.
    QStringList column(const QString& sql)
    {
        QStringList out;
        CSQLiteDB db;
        db.open(QStringLiteral("Config.sqlite"));
        if (db.prepare(sql))
            while (sqlite3_step(db.getStmt()) == SQLITE_ROW)
                out << (sqlite3_column_type(db.getStmt(), 0) == SQLITE_NULL ? QStringLiteral("<null>")
                                                                            : db.columnText(0));
        db.finalize();
        db.close();
        return out;
    }
    // The sort key is handed on unchanged; the tests below show 0 ordering by extension and 1 by
    // label.
    void loadRuntime(int sortBy)
    {
        CSQLiteDB db;
        db.open(QStringLiteral("Config.sqlite"));
        LoadBlfRuntimeTable(db, sortBy);
        db.close();
    }

    QTemporaryDir dir;
    QString previous;
};

} // namespace

TEST_F(BlfStore, ConfigurationLoadReadsFlagsAndAccountsInTheCopysForm)
{
    exec("INSERT INTO BLF (ID, Label, Label2, Ext, MonitorAccountId, DialAccountId, PickupEnabled, SpyEnabled, "
         "DialEver, MonitorMode, ShowExt, ShowLabel, ShowLabel2, GridPosX, GridPosY, DialMode, ForcedStatus) VALUES "
         "(5, 'Ann', 'Sales', '201', -1, 3, '1', 'true', 2, '1', '1', '2', '1', 4, 7, 2, 3),"
         "(9, 'Bob', NULL, '202', 0, -1, 1, 0, 1, '0', 0, 1, 0, -1, -1, 1, 0);");
    ASSERT_TRUE(LoadBlfConfigTable());
    ASSERT_EQ(BlfConfigTable.count, 2);
    const blf_t& a = BlfConfigTable.entries[0];
    EXPECT_EQ(a.ID, 5);
    EXPECT_EQ(a.Ext, "201");
    EXPECT_EQ(a.MonitorAccountId, 0) << "-1 (selected account) becomes 0";
    // Account references move up by one on loading: the stored 3 becomes 4, which leaves 0 free
    // for the selected account.
    EXPECT_EQ(a.DialAccountId, 4);
    EXPECT_TRUE(a.PickupEnabled);
    EXPECT_FALSE(a.SpyEnabled) << "only the exact text 1 sets a flag";
    EXPECT_FALSE(a.DialEver);
    EXPECT_FALSE(a.ShowLabel);
    EXPECT_EQ(a.MonitorMode, 1);
    // The first state follows MonitorMode: this row has 1 and waits as BLF_UNKNOWN, while the
    // second has 0 and starts as BLF_RESET.
    EXPECT_EQ(a.PresenceState, BLF_UNKNOWN);
    EXPECT_EQ(a.GridPosX, 4);
    EXPECT_EQ(a.DialMode, 2);
    EXPECT_EQ(a.ForcedStatus, 0) << "the configuration copy does not read the forced status";
    const blf_t& b = BlfConfigTable.entries[1];
    EXPECT_EQ(b.MonitorAccountId, 1);
    EXPECT_EQ(b.PresenceState, BLF_RESET);
    EXPECT_TRUE(b.Label2.isEmpty());
}

TEST_F(BlfStore, BothLoadsStopAtTheCapacity)
{
    // The recursive query makes 1005 rows with extensions 1 to 1005, five more than fit. Entry 999
    // then holds "1000", so it is the tail that is dropped.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1005) "
         "INSERT INTO BLF (Ext, Label) SELECT i, 'L' || i FROM n;");
    ASSERT_TRUE(LoadBlfConfigTable());
    EXPECT_EQ(BlfConfigTable.count, 1000);
    EXPECT_EQ(BlfConfigTable.entries[999].Ext, "1000");
    loadRuntime(0);
    EXPECT_EQ(blfRuntimeCount, 1000);
}

TEST_F(BlfStore, RuntimeLoadOrdersExtensionsAsNumbers)
{
    exec("INSERT INTO BLF (Ext, Label, MonitorMode, ForcedStatus) VALUES ('100', 'c', '1', 2), ('9', 'b', '0', 0), "
         "('10', 'a', '1', 0), ('abc', 'e', '1', 0), ('B', 'd', '1', 0);");
    loadRuntime(0);
    ASSERT_EQ(blfRuntimeCount, 5);
    QStringList order;
    for (int i = 0; i < blfRuntimeCount; ++i)
        order << BlfRuntimeTable[i].Ext;
    // As text the numbers would run 10, 100, 9. Extensions that are not numbers come first, and B
    // precedes abc although it was inserted after it.
    EXPECT_EQ(order, (QStringList{"B", "abc", "9", "10", "100"}));
    EXPECT_EQ(BlfRuntimeTable[4].ForcedStatus, 2);
    EXPECT_EQ(BlfRuntimeTable[2].PresenceState, BLF_RESET);
    EXPECT_EQ(BlfRuntimeTable[4].RetriesLeft, 10);
    loadRuntime(1);
    EXPECT_EQ(BlfRuntimeTable[0].Ext, "10") << "ordered by label";
}

TEST_F(BlfStore, SaveRewritesTheTableInOrderWithStoredAccountReferences)
{
    // This row must be gone after the save, along with its forced status of 3.
    exec("INSERT INTO BLF (Ext, ForcedStatus) VALUES ('old', 3);");
    BlfConfigTable.count = 3;
    // The three cases of the way back to the stored form: 0 and -1 both become -1, and 4 becomes
    // 3.
    const int monitor[3] = {0, -1, 4};
    for (int i = 0; i < 3; ++i) {
        blf_t& e = BlfConfigTable.entries[i];
        e = blf_t();
        e.Ext = QString::number(300 + i);
        e.Label = QStringLiteral("Näme %1").arg(i);
        e.MonitorAccountId = monitor[i];
        e.DialAccountId = 1;
        e.MonitorMode = 1;
        e.ShowExt = true;
        e.GridPosX = i;
        e.GridPosY = -1;
        e.DialMode = 2;
    }
    ASSERT_TRUE(SaveBlfConfigTable());
    EXPECT_EQ(column("SELECT Ext FROM BLF ORDER BY ID"), (QStringList{"300", "301", "302"}));
    EXPECT_EQ(column("SELECT MonitorAccountId FROM BLF ORDER BY ID"), (QStringList{"-1", "-1", "3"}));
    EXPECT_EQ(column("SELECT DialAccountId FROM BLF ORDER BY ID"), (QStringList{"0", "0", "0"}));
    // DISTINCT folds equal rows together, so a single "0/0" proves that all three rows carry these
    // values.
    EXPECT_EQ(column("SELECT DISTINCT ForcedStatus || '/' || GridBLFPageID FROM BLF"), (QStringList{"0/0"}));
    EXPECT_EQ(column("SELECT Label FROM BLF ORDER BY ID").value(0), QStringLiteral("Näme 0"));
    // column() turns everything into text, so typeof is needed to see that the position is stored
    // as a number.
    EXPECT_EQ(column("SELECT typeof(GridPosX) FROM BLF").value(0), "integer");
}

TEST_F(BlfStore, FailedSaveKeepsTheStoredRows)
{
    // The trigger lets "new" in and refuses "bad", so the save fails halfway. Both old rows can
    // only be there afterwards, without "new", if the whole save is undone.
    exec("INSERT INTO BLF (Ext) VALUES ('keep1'), ('keep2');"
         "CREATE TRIGGER refuse BEFORE INSERT ON BLF WHEN NEW.Ext = 'bad' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    BlfConfigTable.count = 2;
    BlfConfigTable.entries[0] = blf_t();
    BlfConfigTable.entries[0].Ext = QStringLiteral("new");
    BlfConfigTable.entries[1] = blf_t();
    BlfConfigTable.entries[1].Ext = QStringLiteral("bad");
    EXPECT_FALSE(SaveBlfConfigTable());
    EXPECT_EQ(column("SELECT Ext FROM BLF ORDER BY ID"), (QStringList{"keep1", "keep2"}));
}

TEST_F(BlfStore, ForcedStatusIsWrittenToTheEntrysRow)
{
    // The IDs 7 and 8 differ from the indexes 0 and 1, so a write that took the index for the ID
    // would miss the row.
    exec("INSERT INTO BLF (ID, Ext) VALUES (7, '201'), (8, '202');");
    loadRuntime(3);
    ASSERT_EQ(blfRuntimeCount, 2);
    EXPECT_TRUE(WriteBlfForcedStatus(1, FORCED_AWAY));
    EXPECT_EQ(column("SELECT ForcedStatus FROM BLF ORDER BY ID"), (QStringList{"0", "2"}));

    BlfRuntimeTable[0].Provisioned = true; // no row of its own
    EXPECT_FALSE(WriteBlfForcedStatus(0, FORCED_DND));
    EXPECT_FALSE(WriteBlfForcedStatus(5, FORCED_DND)) << "no such entry";
    EXPECT_EQ(column("SELECT ForcedStatus FROM BLF ORDER BY ID"), (QStringList{"0", "2"}));
    // The runtime table is global, so the flag is cleared for the tests that follow.
    BlfRuntimeTable[0].Provisioned = false;
}

// The configuration form counts accounts from 1 with 0 for the selected one; the stored form
// counts from 0 with -1. Going back, zero and every negative reference tried here give -1.
TEST(BlfAccounts, ReferencesConvertBothWays)
{
    EXPECT_EQ(BlfConfigAccountRef(-1), 0);
    EXPECT_EQ(BlfConfigAccountRef(3), 4);
    EXPECT_EQ(BlfStoredAccountRef(0), -1);
    EXPECT_EQ(BlfStoredAccountRef(-1), -1);
    EXPECT_EQ(BlfStoredAccountRef(-7), -1);
    EXPECT_EQ(BlfStoredAccountRef(4), 3);
}
