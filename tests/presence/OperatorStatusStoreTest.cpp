// The operator status written to its stores and read back: the local
// Runtime.sqlite (its own schema), a SQL Server store reached through ODBC
// (here the SQLite ODBC driver stands in for the SQL Server driver), and a
// MariaDB server started for the test. Forward numbers are kept as typed; a
// missing operator row is logged; a remote write leaves the calling thread
// at once.
#include "presence/OperatorStatusStore.h"

#include "common/FullDisk.h"
#include "common/MariaDbRunner.h"
#include "foundation/RuntimeUpgrade.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "platform/MariaDbClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

#include <sqlite3.h>

namespace {

// Gives each test its own folder, a captured log and the built-in settings. The store object and
// AppSettings are globals that outlive a test, so SetUp() and TearDown() reset what a test may
// leave behind. The static helpers of the store are tested with explicit paths and connections,
// the queued write() through AppSettings.
class OperatorStatusStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The store also writes on its own thread, so the hook can run while the test reads the
        // lines; logs is touched under logLock here and in logged(). The hook holds this fixture's
        // address and must be gone before the fixture is.
        SetAppLogHook([this](const QString& tag, const QString& text) {
            std::lock_guard<std::mutex> guard(logLock);
            logs << tag + ": " + text;
        });
        AppSettings = BuiltInSettings();
    }
    void TearDown() override
    {
        // First of the three steps: a write still in progress may log through the hook and read
        // the settings, so the store is finished before both are taken away.
        operatorStatusStore.finish(10000);
        SetAppLogHook({});
        AppSettings = BuiltInSettings();
    }
    // A SQLite file with the console's Runtime schema and a row for ANNA.
    QString runtimeDb()
    {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("Runtime.sqlite"));
        // The schema is the one in the source tree, not a copy, so a change to the OperatorStatus
        // table there is tested here as well.
        QFile schema(QStringLiteral(QV_SOURCE_DIR "/resources/db/Runtime/10-schema.sql"));
        EXPECT_TRUE(schema.open(QIODevice::ReadOnly));
        sqlite3* h = nullptr;
        sqlite3_open(path.toUtf8().constData(), &h);
        // The byte array from readAll() lives until the end of this whole expression, long enough
        // for the pointer handed to SQLite.
        EXPECT_EQ(sqlite3_exec(h, schema.readAll().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(h, "INSERT INTO OperatorStatus (OperatorID, Status) VALUES ('ANNA', '0')", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(h);
        return path;
    }
    static QString statusIn(const QString& path, const char* id = "ANNA")
    {
        sqlite3* h = nullptr;
        QString out = QStringLiteral("<none>");
        sqlite3_open(path.toUtf8().constData(), &h);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, "SELECT Status, typeof(Status) FROM OperatorStatus WHERE OperatorID = ?", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, id, -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(h);
        return out;
    }
    // Compares whole lines in the form the hook builds, "tag: text"; part of a message does not
    // match.
    bool logged(const QString& line)
    {
        std::lock_guard<std::mutex> guard(logLock);
        return logs.contains(line);
    }

    QTemporaryDir dir;
    std::mutex logLock;
    QStringList logs;
};

// The values every store must give back as they were written.
const char* const kValues[] = {"1", "0039", "+390612345678901234567", "4"};

// The local, SQL Server and MySQL writers must all log this same line, with the tag in front as
// the hook joins it.
const QString kMissing = QStringLiteral("OperatorStatus: No row of operator \"BOB\" in OperatorStatus: the status is not stored");

} // namespace

TEST_F(OperatorStatusStoreTest, TheLocalStoreKeepsWhatWasWritten)
{
    const QString db = runtimeDb();
    for (const char* value : kValues) {
        // Neighbouring values differ, so a write that did nothing would leave the previous value
        // and fail the check. Kept as a number, 0039 would come back as 39, and the long one, with
        // 21 digits, is beyond a 64-bit integer.
        EXPECT_TRUE(OperatorStatusStore::writeLocal(db, QStringLiteral("ANNA"), QString::fromLatin1(value)));
        EXPECT_EQ(statusIn(db), QString::fromLatin1(value));
    }
    // runtimeDb() adds a row for ANNA but none for BOB: an update that matches nothing must count
    // as a failure.
    EXPECT_FALSE(OperatorStatusStore::writeLocal(db, QStringLiteral("BOB"), QStringLiteral("1")));
    EXPECT_TRUE(logged(kMissing));
}

// A Runtime.sqlite of an older version declared Status INTEGER (a forward
// number 0039 came back as 39). The upgrade makes it text in one go: a write
// that fails half-way leaves the file as it was, a later one keeps every row,
// value, constraint and index, and the forward number then keeps its zeros.
TEST_F(OperatorStatusStoreTest, AnOlderRuntimeFileGetsItsStatusAsTextKeepingEveryRow)
{
    const QString db = QDir(dir.path()).filePath(QStringLiteral("Runtime.sqlite"));
    // Opens and closes the file on each call, so no connection of the test holds a lock while the
    // upgrade runs. The SQLite code is returned because one caller below expects an error.
    const auto run = [&](const char* sql) {
        sqlite3* h = nullptr;
        sqlite3_open(db.toUtf8().constData(), &h);
        const int rc = sqlite3_exec(h, sql, nullptr, nullptr, nullptr);
        sqlite3_close(h);
        return rc;
    };
    ASSERT_EQ(run("CREATE TABLE Recent (Id INTEGER PRIMARY KEY, PhoneNumber TEXT);"
                  "CREATE TABLE OperatorStatus (\n    OperatorID TEXT NOT NULL UNIQUE,\n    Status     INTEGER\n);"
                  "CREATE INDEX OperatorStatusByStatus ON OperatorStatus (Status);"
                  "INSERT INTO OperatorStatus VALUES ('', 0), ('ANNA', 39), ('BOB', NULL), ('CARL', 2);"),
              SQLITE_OK);
    // Puts the table into one string, each row as id=value:type and a space, sorted so that the
    // empty id comes first. Without ifnull() a NULL status would make the whole joined text NULL
    // and hide the row's id.
    const auto rows = [&] {
        QString out;
        sqlite3* h = nullptr;
        sqlite3_open(db.toUtf8().constData(), &h);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h,
                           "SELECT OperatorID || '=' || ifnull(Status, 'null') || ':' || typeof(Status) FROM "
                           "OperatorStatus ORDER BY OperatorID",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            out += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + QLatin1Char(' ');
        sqlite3_finalize(st);
        sqlite3_close(h);
        return out;
    };
    const QString before = QStringLiteral("=0:integer ANNA=39:integer BOB=null:null CARL=2:integer ");
    ASSERT_EQ(rows(), before);

    {
        // No room to write: nothing of the change reaches the file.
        fulldisk::FileSizeLimit full(1);
        // The limit belongs to this inner block, since the second upgrade has to be able to write
        // again.
        ASSERT_TRUE(full.set());
        EXPECT_FALSE(UpgradeRuntimeDb(db));
    }
    // The types are compared too, so rows already turned to text would show even with equal
    // values.
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(logged(QStringLiteral("UpgradeDb: OperatorStatus.Status not changed to text; the table is kept as it was")));

    EXPECT_TRUE(UpgradeRuntimeDb(db));
    // ANNA stays 39: zeros lost in the integer column cannot be recovered. BOB's NULL stays NULL
    // and does not become a text.
    EXPECT_EQ(rows(), QStringLiteral("=0:text ANNA=39:text BOB=null:null CARL=2:text "));
    sqlite3* h = nullptr;
    sqlite3_open(db.toUtf8().constData(), &h);
    sqlite3_stmt* st = nullptr;
    // One row answers three questions: the declared type of Status, whether the index still
    // exists, and whether the table OperatorStatus_upgrade is left over. "TEXT,1,0" means text,
    // index kept, nothing left.
    sqlite3_prepare_v2(h,
                       "SELECT (SELECT type FROM pragma_table_info('OperatorStatus') WHERE name = 'Status') || ',' || "
                       "(SELECT COUNT(*) FROM sqlite_master WHERE name = 'OperatorStatusByStatus') || ',' || "
                       "(SELECT COUNT(*) FROM sqlite_master WHERE name = 'OperatorStatus_upgrade')",
                       -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "TEXT,1,0");
    sqlite3_finalize(st);
    sqlite3_close(h);
    EXPECT_NE(run("INSERT INTO OperatorStatus VALUES ('ANNA', '1')"), SQLITE_OK) << "the operator id stays unique";

    // The forward number as the console stores it.
    EXPECT_TRUE(OperatorStatusStore::writeLocal(db, QStringLiteral("ANNA"), QStringLiteral("0039")));
    EXPECT_EQ(statusIn(db), QStringLiteral("0039"));
    // Once done, the upgrade finds nothing more to do.
    logs.clear();
    // A repeated call must report success without logging, and the 0039 written in between must
    // survive it.
    EXPECT_TRUE(UpgradeRuntimeDb(db));
    EXPECT_TRUE(logs.isEmpty()) << logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows(), QStringLiteral("=0:text ANNA=0039:text BOB=null:null CARL=2:text "));
}

TEST_F(OperatorStatusStoreTest, TheSqlServerStoreWritesThroughOdbcOffTheCallingThread)
{
    const QString db = runtimeDb();
    // The driver is named in the string itself, so no data source has to be set up, but SQLite3
    // must be registered with ODBC on the machine.
    const QString connection = QStringLiteral("DRIVER=SQLite3;Database=") + db + QLatin1Char(';');
    for (const char* value : kValues) {
        EXPECT_TRUE(OperatorStatusStore::writeSqlServer(connection, {}, {}, QStringLiteral("ANNA"),
                                                        QString::fromLatin1(value)));
        EXPECT_EQ(statusIn(db), QString::fromLatin1(value));
    }
    EXPECT_FALSE(OperatorStatusStore::writeSqlServer(connection, {}, {}, QStringLiteral("BOB"), QStringLiteral("1")));
    EXPECT_TRUE(logged(kMissing));
    EXPECT_FALSE(OperatorStatusStore::writeSqlServer(QStringLiteral("DRIVER=NoSuchDriver;"), {}, {},
                                                     QStringLiteral("ANNA"), QStringLiteral("1")));

    // Through the settings: queued, written on the store's thread.
    AppSettings.OpStatus_dbType = DbTypeSqlServer;
    // For SQL Server the queued write takes its connection from Contact_dbServer; the MySQL test
    // further down sets OpStatus_dbServer instead.
    AppSettings.Contact_dbServer = connection;
    AppSettings.OperatorID = QStringLiteral("ANNA");
    operatorStatusStore.write(QStringLiteral("ANNA"), QStringLiteral("3"));
    operatorStatusStore.write(QStringLiteral("ANNA"), QStringLiteral("0021"));
    // Without this wait the file could be read before the store's thread has written. Of the two
    // queued values the later one, 0021, must be what remains.
    ASSERT_TRUE(operatorStatusStore.flush(10000));
    EXPECT_EQ(statusIn(db), QStringLiteral("0021"));
    EXPECT_TRUE(logged(QStringLiteral("Runtime DB: Command Done")));
}

// The loop ends with "4", which is then written once more: MySQL by default counts only changed
// rows as affected, so a count of zero must not be taken for a missing operator.
TEST_F(OperatorStatusStoreTest, TheMySqlStoreWritesToARealServer)
{
    MariaDbRunner server;
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    ASSERT_TRUE(server.exec("CREATE DATABASE ops;"
                            "CREATE USER 'op'@'%' IDENTIFIED BY 'pw$1';"
                            "GRANT ALL ON ops.* TO 'op'@'%';"
                            "CREATE TABLE ops.OperatorStatus (OperatorID VARCHAR(64), Status VARCHAR(32));"
                            "INSERT INTO ops.OperatorStatus VALUES ('ANNA', '0');"))
            << server.output().toStdString();
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    for (const char* value : kValues) {
        EXPECT_TRUE(OperatorStatusStore::writeMySql(host, QStringLiteral("ops"), QStringLiteral("op"),
                                                    QStringLiteral("pw$1"), QStringLiteral("ANNA"),
                                                    QString::fromLatin1(value)));
        EXPECT_EQ(server.query("SELECT Status FROM ops.OperatorStatus WHERE OperatorID = 'ANNA'"), QByteArray(value));
    }
    // The same value again still finds the row.
    EXPECT_TRUE(OperatorStatusStore::writeMySql(host, QStringLiteral("ops"), QStringLiteral("op"), QStringLiteral("pw$1"),
                                                QStringLiteral("ANNA"), QStringLiteral("4")));
    EXPECT_FALSE(OperatorStatusStore::writeMySql(host, QStringLiteral("ops"), QStringLiteral("op"), QStringLiteral("pw$1"),
                                                 QStringLiteral("BOB"), QStringLiteral("1")));
    EXPECT_TRUE(logged(kMissing));
    EXPECT_FALSE(OperatorStatusStore::writeMySql(host, QStringLiteral("ops"), QStringLiteral("op"),
                                                 QStringLiteral("wrong"), QStringLiteral("ANNA"), QStringLiteral("1")));
    // A quote in the operator id is a value, not SQL.
    EXPECT_FALSE(OperatorStatusStore::writeMySql(host, QStringLiteral("ops"), QStringLiteral("op"), QStringLiteral("pw$1"),
                                                 QStringLiteral("x' OR '1'='1"), QStringLiteral("1")));
    // Pasted into the statement, the quoted id would have made the condition true for ANNA's row
    // and set it to 1. The "4" also shows that the refused login changed nothing.
    EXPECT_EQ(server.query("SELECT Status FROM ops.OperatorStatus WHERE OperatorID = 'ANNA'"), QByteArray("4"));
}

// A missing, empty, zero or non-numeric port falls back to 3306, the usual MySQL port, and the
// host is still cut at the colon.
TEST_F(OperatorStatusStoreTest, ServerTextsGiveHostAndPort)
{
    const struct {
        const char* text;
        const char* host;
        int port;
    } cases[] = {{"db.example", "db.example", 3306}, {"db.example:3307", "db.example", 3307},
                 {"db.example:0", "db.example", 3306}, {"db.example:", "db.example", 3306},
                 {"db.example:abc", "db.example", 3306}};
    for (const auto& c : cases) {
        QByteArray host;
        // No case expects -1, so a port that was never assigned is noticed.
        int port = -1;
        OperatorStatusStore::splitServer(QString::fromLatin1(c.text), host, port);
        EXPECT_EQ(host, QByteArray(c.host)) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST_F(OperatorStatusStoreTest, AServerThatDoesNotAnswerNeverHoldsTheCaller)
{
    // Takes connections and never answers them.
    QTcpServer silent;
    // The system completes the TCP connection by itself, and a MySQL client then waits for the
    // server's greeting, which never comes. The listener is destroyed when the test body ends,
    // before TearDown() waits for the store.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    AppSettings.OpStatus_dbType = DbTypeMySql;
    AppSettings.OpStatus_dbServer = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    AppSettings.OpStatus_dbCatalog = QStringLiteral("ops");
    QElapsedTimer elapsed;
    elapsed.start();
    operatorStatusStore.write(QStringLiteral("ANNA"), QStringLiteral("1"));
    operatorStatusStore.write(QStringLiteral("ANNA"), QStringLiteral("0"));
    // The limit covers both calls together: write() may only queue, and connecting is left to the
    // store's thread.
    EXPECT_LT(elapsed.elapsed(), 200);
    // With no time to wait, flush() reports that work is still pending, so the quick return above
    // did not come from dropping the writes.
    EXPECT_FALSE(operatorStatusStore.flush(0));
}
