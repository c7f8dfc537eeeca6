// Databases under faults at start-up, on a copy of the built program folder:
// damaged files are kept aside and replaced by their spare copies, a failed
// restore leaves the original and names the cause, a folder in a database's
// place ends the program, locks hold the start-up up only briefly, and a
// failed write reaches the operator in the themed box.
#include "LogCapture.h"
#include "SettingsTestDb.h"
#include "common/ProgramFolderFixture.h"

#include "app/CTarnixApp.h"
#include "console/CTarnixDlg.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/DatabaseInit.h"
#include "foundation/LoadSettings.h"
#include "foundation/OperatorNotice.h"
#include "foundation/ProcessRules.h"
#include "foundation/TranslatedTexts.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

namespace {

// Every write of this process beyond `bytes` fails as on a full disk while
// the object lives ("File too large" instead of a signal).
class FileSizeLimit {
public:
    // The signal is ignored before the limit is lowered, because by default SIGXFSZ would end the
    // test program at the first write past the limit.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Just the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse order: the limit goes first, so no write can meet the
    // default signal handler while the limit still holds.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Another program's connection holding a database with BEGIN EXCLUSIVE.
class ExclusiveHolder {
public:
    // The lock is taken at once, not at the first write, and lasts until the object goes out of
    // scope.
    explicit ExclusiveHolder(const QString& path)
    {
        sqlite3_open(path.toUtf8().constData(), &m_db);
        EXPECT_EQ(sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~ExclusiveHolder()
    {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }

private:
    sqlite3* m_db = nullptr;
};

// Shared setting for the fault tests. They name most databases by relative paths, so the copied
// program folder has to be the working directory.
class DatabaseFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so no test damages
        // files outside a valid copy.
        ASSERT_TRUE(folder.isValid());
        AppSettings = BuiltInSettings();
        // Which faults were already reported is remembered across the process, so a report from an
        // earlier test would otherwise suppress one expected here.
        ResetStorageFaultReports();
        SetOperatorNoticeSink([this](const QString& caption, const QString& text) { notices << caption + "|" + text; });
        // Exit requests are recorded instead of carried out; the test program keeps running and
        // can check the code.
        SetProcessExitHook([this](int code) { exits.push_back(code); });
    }
    // Both hooks captured this fixture by pointer, so they must be gone before the object is
    // destroyed.
    void TearDown() override
    {
        SetOperatorNoticeSink({});
        SetProcessExitHook({});
        ResetStorageFaultReports();
        // Covers a test that leaves between Begin and End; the budget must not carry over into the
        // next one.
        CSQLiteDB::EndStartupLockBudget();
    }
    QByteArray Read(const QString& name) const
    {
        QFile f(name);
        // The marker keeps a file that cannot be opened apart from an empty one, which is a real
        // case in these tests.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    void Write(const QString& name, const QByteArray& bytes)
    {
        QFile f(name);
        // A fatal assertion in a helper returns from the helper alone; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
        f.write(bytes);
    }
    // Finds the kept copies beside the database. The listing gives bare names, so the folder is
    // put in front and the results can be read and removed wherever the database lies.
    QStringList Aside(const QString& name) const
    {
        const QFileInfo info(name);
        QStringList found = QDir(info.absolutePath()).entryList({info.fileName() + ".damaged-*"}, QDir::Files);
        for (QString& f : found)
            f = info.absolutePath() + "/" + f;
        return found;
    }
    // Gives the bytes of a sound SQLite file that has none of the expected tables. The file is
    // removed again, since CREATE TABLE would fail on the next call if it were still there.
    QByteArray WrongTables()
    {
        const QString path = folder.path() + "/wrong.sqlite";
        RunSql(path, "CREATE TABLE Other (A TEXT); INSERT INTO Other VALUES ('x');");
        const QByteArray bytes = Read(path);
        QFile::remove(path);
        return bytes;
    }

    ProgramFolderFixture folder;
    QStringList notices;
    std::vector<int> exits;
};

TEST_F(DatabaseFaults, DamagedDatabasesAreKeptAsideAndRestoredWithOneNotice)
{
    const QString book = AppSettings.Contact_dbServer;
    // QFile::copy does not overwrite, so this also asserts that the copied folder has no spare
    // address book yet. Without a spare the last group of cases could not be restored.
    ASSERT_TRUE(QFile::copy(book, "restore/db/AddressBook.sqlite"));
    const struct {
        QString file;
        QString table;
        QString caption;
    } databases[] = {
        {"Config.sqlite", "Settings", "Error load configuration db"},
        {"Runtime.sqlite", "Recent", "Error load runtime db"},
        {"Language.sqlite", "Translate_Runtime", "Error load language db"},
        {book, "Contact", "Error load address book"},
    };
    for (const auto& db : databases) {
        const QByteArray original = Read(db.file);
        // More than 8192 bytes means that the truncated half is over 4096 bytes. It still begins
        // with a whole SQLite header, so it is rejected by the integrity check and not for its
        // first bytes.
        ASSERT_GT(original.size(), 8192) << db.file.toStdString();
        // One kind of damage for each reason the check can name here. The garbage is 20 bytes
        // times 200, so 4000 bytes: long enough for a header, but without the SQLite signature.
        const struct {
            const char* damage;
            QByteArray bytes;
            const char* reason;
        } damages[] = {
            {"garbage", QByteArray("this is no database\n").repeated(200), "is not an SQLite database"},
            {"empty", QByteArray(), "is empty"},
            {"truncated", original.left(original.size() / 2), "failed its integrity check"},
            {"wrong tables", WrongTables(), "lacks its table"},
        };
        for (const auto& d : damages) {
            SCOPED_TRACE(db.file.toStdString() + ": " + d.damage);
            notices.clear();
            Write(db.file, d.bytes);
            // The upgrade already finds and replaces the damaged file. InitializeDb then meets a
            // good one, which is why the two calls together may raise just one notice.
            EXPECT_TRUE(UpgradeDb(true));
            EXPECT_TRUE(InitializeDb());
            EXPECT_TRUE(exits.empty());
            ASSERT_EQ(notices.size(), 1) << notices.join("\n").toStdString();
            EXPECT_TRUE(notices[0].startsWith(db.caption + "|")) << notices[0].toStdString();
            EXPECT_TRUE(notices[0].contains(d.reason)) << notices[0].toStdString();
            EXPECT_EQ(CheckDatabaseFile(db.file, db.table).kind, DatabaseHealth::Ok);
            const QStringList aside = Aside(db.file);
            ASSERT_EQ(aside.size(), 1);
            // The operator must be able to find the kept file, so the notice has to give its name.
            EXPECT_TRUE(notices[0].contains(QFileInfo(aside[0]).fileName()));
            EXPECT_EQ(Read(aside[0]), d.bytes) << "the damaged file is kept as it was";
            // Removed so that the next round again finds exactly one kept file.
            QFile::remove(aside[0]);
        }
    }
}

TEST_F(DatabaseFaults, FailedRestoreKeepsTheOriginalAndNamesTheCause)
{
    // 15 bytes times 100 gives 1500 bytes. It is written before the limit is set, so the damage
    // itself is complete.
    const QByteArray garbage = QByteArray("not a database ").repeated(100);
    Write("Config.sqlite", garbage);
    {
        // The disk fills up while the spare copy is made.
        FileSizeLimit full(4096);
        EXPECT_FALSE(EnsureDatabases());
    }
    EXPECT_EQ(exits, std::vector<int>{1});
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains("File too large")) << notices[0].toStdString();
    // The cause is the disk and not a missing spare copy, so advice to reinstall would mislead the
    // operator.
    EXPECT_FALSE(notices[0].contains("reinstall"));
    EXPECT_EQ(Read("Config.sqlite"), garbage);
    // The failure came before the exchange: neither a kept copy nor a half-written one may remain
    // beside the original.
    EXPECT_TRUE(Aside("Config.sqlite").isEmpty());
    EXPECT_FALSE(QFile::exists("Config.sqlite.restoring"));
}

TEST_F(DatabaseFaults, MissingSpareCopyOrAFolderInPlaceEndsTheProgram)
{
    ASSERT_TRUE(QFile::remove("Language.sqlite"));
    // A folder makes the name exist although there is no file to open, so it has to be told apart
    // from a missing database.
    ASSERT_TRUE(QDir().mkdir("Language.sqlite"));
    EXPECT_FALSE(EnsureDatabases());
    EXPECT_EQ(exits, std::vector<int>{1});
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains("is a folder")) << notices[0].toStdString();

    exits.clear();
    notices.clear();
    ASSERT_TRUE(QDir().rmdir("Language.sqlite"));
    // Second half: a damaged file whose spare is gone. Language.sqlite is absent as well by now,
    // so the notices are not counted here.
    Write("Runtime.sqlite", "junk");
    ASSERT_TRUE(QFile::remove("restore/db/Runtime.sqlite"));
    EXPECT_FALSE(EnsureDatabases());
    EXPECT_EQ(exits, std::vector<int>{1});
    EXPECT_EQ(Read("Runtime.sqlite"), "junk") << "nothing is deleted";
}

TEST_F(DatabaseFaults, LockedDatabasesHoldTheStartUpUpBrieflyAndHousekeepingRunsNextTime)
{
    // Active '7' marks a row that the housekeeping in InitializeDb sets to '0'; its value later
    // shows whether that step ran.
    RunSql("Runtime.sqlite", "INSERT INTO Recent (PhoneNumber, Active) VALUES ('201', '7');");
    {
        ExclusiveHolder config("Config.sqlite");
        ExclusiveHolder runtime("Runtime.sqlite");
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        // One budget spans all four calls below. The test bounds their total time, under 4500 ms,
        // and not each single wait.
        CSQLiteDB::BeginStartupLockBudget(3000);
        // The results of these calls are not checked, because locked files may make them fail;
        // what counts is the time, the notice and that no exit is requested.
        UpgradeDb(true);
        InitializeDb();
        LoadSettings("Config.sqlite");
        LoadLanguageDb("Language.sqlite");
        CSQLiteDB::EndStartupLockBudget();
        EXPECT_LT(timer.elapsed(), 4500);
        EXPECT_TRUE(exits.empty());
        // The operator learns that the settings could not be read.
        ASSERT_EQ(notices.size(), 1) << notices.join("\n").toStdString();
        EXPECT_TRUE(notices[0].contains("Config.sqlite is locked by another program")) << notices[0].toStdString();
        // Searches the whole log, since other entries may come before the one about the skipped
        // housekeeping.
        bool skipped = false;
        for (const auto& e : log.entries())
            skipped = skipped || (e.first == "InitializeDb" && e.second.contains("skipped"));
        EXPECT_TRUE(skipped);
        EXPECT_TRUE(Aside("Config.sqlite").isEmpty()) << "a locked database is not damaged";
        EXPECT_TRUE(Aside("Runtime.sqlite").isEmpty());
    }
    // The holders are gone with the inner scope. The unchanged '7' proves that the locked run left
    // the row alone, and the next InitializeDb closes it.
    EXPECT_EQ(QueryText("Runtime.sqlite", "SELECT Active FROM Recent WHERE PhoneNumber = '201'"), "7");
    EXPECT_TRUE(InitializeDb());
    EXPECT_EQ(QueryText("Runtime.sqlite", "SELECT Active FROM Recent WHERE PhoneNumber = '201'"), "0");
}

TEST_F(DatabaseFaults, WriteOnAFullDiskAtShutdownIsShownOnceInTheThemedBox)
{
    // Takes out the recording sink from SetUp, so that the notices go through the installed
    // handler and a real box appears.
    SetOperatorNoticeSink({});
    InstallOperatorNotices();
    // Answers plain message boxes at once, so that none of them can block the test.
    SetMessageBoxHook([](const QString&, const QString&, UINT) { return IDOK; });
    QStringList shown;
    QTimer watcher;
    // A modal box runs its own event loop, in which this timer still fires. That is how the test
    // can read and close a box while the code that opened it is waiting.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The class is matched by name, and other modal windows are left alone.
        if (!modal || !modal->inherits("MessageAlert"))
            return;
        QString text;
        for (QLabel* label : modal->findChildren<QLabel*>())
            text += label->text();
        shown << modal->windowTitle() + "|" + text;
        // Queued, so the box closes from its event loop after this handler has returned, not in
        // the middle of it.
        QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
    });
    watcher.start(10);
    {
        CTarnixDlg dlg;
        dlg.Create();
        {
            // With a limit of one byte practically any save made while closing fails.
            FileSizeLimit full(1);
            dlg.OnClose();
            // A second failed write of the same file is not shown again.
            CSQLiteDB db;
            db.open("Config.sqlite");
            // Neither result is looked at; this write is here to fail on a file that has already
            // been reported.
            db.execute("UPDATE Notes SET SavedNote = ?", {QString(5000, 'n')});
            db.close();
        }
        // Reports still waiting are shown now, with the limit lifted and the dialog still alive.
        FlushStorageFaultReports();
    }
    SetMessageBoxHook({});
    SetOperatorNoticeSink({});
    // Other files can fail under the same limit and get boxes of their own, so just those naming
    // Config.sqlite are counted.
    const QStringList config = shown.filter("Config.sqlite");
    ASSERT_EQ(config.size(), 1) << shown.join("\n").toStdString();
    EXPECT_TRUE(config[0].startsWith("Error saving data|")) << config[0].toStdString();
    EXPECT_TRUE(config[0].contains("File too large")) << config[0].toStdString();
}

} // namespace
