// The process rules of the application: one instance at a time, a restart
// that waits for the instance it replaces, the theme fall-back, the machine id,
// and the real program started and closed on a built program folder.
#include "app/CTarnixApp.h"
#include "common/ProgramFolderFixture.h"
#include "controls/CThemeFiles.h"
#include "foundation/AppSettings.h"
#include "foundation/ProcessRules.h"
#include "platform/HardwareAddress.h"
#include "platform/MessageBox.h"
#include "platform/NamedLock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A child process that holds a named lock until it is told to go.
class LockHolder {
public:
    // Returns only after the child has reported that its Acquire() came back, so a test may call
    // the code under test right after building a holder. The forked child plays the part of
    // another running instance.
    LockHolder(const QString& name, const QString& folder)
    {
        // One pipe for each direction: "ready" carries the child's report, "go" the parent's order
        // to end.
        int ready[2], go[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(go), 0);
        m_pid = ::fork();
        // The child leaves by _exit, so it runs neither the remaining tests nor any destructor;
        // the lock goes when the process ends, as it does for a real instance.
        if (m_pid == 0) {
            NamedLock lock(name, folder);
            lock.Acquire();
            char b = 1;
            [[maybe_unused]] auto w = ::write(ready[1], &b, 1);
            // Blocks here, with the lock held, until release() sends its byte.
            [[maybe_unused]] auto r = ::read(go[0], &b, 1);
            ::_exit(0);
        }
        char b;
        EXPECT_EQ(::read(ready[0], &b, 1), 1);
        m_go = go[1];
        ::close(ready[0]);
        ::close(ready[1]);
        ::close(go[0]);
    }
    // Sends the byte and then waits for the child, so the lock is free when this returns. m_pid
    // becomes -1 afterwards, which makes a second call, such as the one from the destructor, do
    // nothing; a failed fork also leaves nothing to release.
    void release()
    {
        if (m_pid <= 0)
            return;
        char b = 1;
        [[maybe_unused]] auto w = ::write(m_go, &b, 1);
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_go);
        m_pid = -1;
    }
    ~LockHolder() { release(); }

private:
    pid_t m_pid = -1;
    int m_go = -1;
};

// Replaces the message box and the process exit by recorders. The code under test would otherwise
// wait for an operator or end the test program; here it returns, and the tests compare what it
// showed and the status it asked for.
struct ProcessRules : ::testing::Test {
    void SetUp() override
    {
        SetMessageBoxHook([this](const QString& text, const QString& caption, UINT) {
            boxes << caption + ": " + text;
            return IDOK;
        });
        SetProcessExitHook([this](int code) { exitCodes.push_back(code); });
    }
    // The hooks capture this fixture, so they must go before it is destroyed. useRestoreTheme is a
    // global that the theme test switches on, and the next test expects it off.
    void TearDown() override
    {
        SetMessageBoxHook({});
        SetProcessExitHook({});
        useRestoreTheme = false;
    }
    QStringList boxes;
    std::vector<int> exitCodes;
};

} // namespace

TEST_F(ProcessRules, SecondInstanceShowsItsMessageAndEnds)
{
    ProgramFolderFixture folder;
    LockHolder first(QStringLiteral("Check Runnning Mutex"), folder.path());
    // The holder's child already has the guard in this folder. The expected status is 0, because a
    // second start is not a failure; a guard that cannot be used at all ends with 1 in a later
    // test.
    EnsureSingleInstance();
    EXPECT_EQ(boxes, QStringList{"Error Running Application: Application Already Running"});
    EXPECT_EQ(exitCodes, std::vector<int>{0});
}

TEST_F(ProcessRules, RestartWaitsForTheReplacedInstanceToEndBeforeTheSingleInstanceCheck)
{
    ProgramFolderFixture folder;
    // The replaced instance has let its restart guard go but is still ending,
    // so it holds its single-instance guard for a moment longer.
    LockHolder ending(QStringLiteral("Check Runnning Mutex"), folder.path());
    // With this argument the same held guard as in the test above must lead to waiting, not to the
    // message.
    SetCommandLine({QStringLiteral("--Restart")});
    // The release has to come from another thread, since EnsureSingleInstance() keeps this one
    // busy until the guard is free.
    std::thread ends([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ending.release();
    });
    EnsureSingleInstance();
    ends.join();
    // The command line is global and TearDown() leaves it alone, so it is emptied here; otherwise
    // later tests would count as restart launches.
    SetCommandLine({});
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(exitCodes.empty());
}

TEST_F(ProcessRules, RestartWaitsForThePreviousInstance)
{
    ProgramFolderFixture folder;
    SetCommandLine({QStringLiteral("--Restart")});
    EXPECT_TRUE(IsRestartLaunch());
    SetCommandLine({QStringLiteral("-x"), QStringLiteral("a--Restartb")});
    EXPECT_TRUE(IsRestartLaunch()) << "a substring anywhere in the command line";
    SetCommandLine({QStringLiteral("--restart")});
    EXPECT_FALSE(IsRestartLaunch()) << "case-sensitive";

    // Nobody holds the guard: no wait at all.
    WaitForPreviousInstance();

    // The command line is now "--restart", which is no restart launch, and still the wait below
    // must hold: WaitForPreviousInstance() depends on the guard alone.
    LockHolder previous(QStringLiteral("YOUR_RESTART-MUTEX_NAME"), folder.path());
    // Written by the waiter and read by the test thread, hence atomic.
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        WaitForPreviousInstance();
        done = true;
    });
    // The waiter cannot pass while the previous instance holds the guard.
    for (int i = 0; i < 20 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop gives the waiter up to 20 x 5 ms = 100 ms to slip through wrongly, and stops early
    // if it does.
    EXPECT_FALSE(done.load());
    // Must come before the join, which would otherwise wait for a thread that cannot finish.
    previous.release();
    waiter.join();
    EXPECT_TRUE(done.load());
}

TEST_F(ProcessRules, ThemeFallsBackToTheRestoreThemeAndEndsWhenBothFail)
{
    ProgramFolderFixture folder;
    CThemeFiles probe;
    // The probe only works out paths. ThemeFolder() is called before ImagePath(), and
    // RestoreFolder() before GetFolder() further down, so each path belongs to the theme about to
    // be damaged.
    probe.ThemeFolder();
    const QString first = CThemeFiles::CheckedImages().first();
    const QString themeImage = CThemeFiles::FindFile(probe.ImagePath(first));
    ASSERT_TRUE(QFile::exists(themeImage)) << themeImage.toStdString();

    // With both themes complete the check passes silently; this is the baseline for the two
    // damaged states.
    EXPECT_TRUE(CheckThemeAtStartup());
    EXPECT_TRUE(boxes.isEmpty());

    // One missing image is enough to reject the selected theme. The check still returns true,
    // because the restore theme takes over, and no exit is asked for.
    ASSERT_TRUE(QFile::remove(themeImage));
    EXPECT_TRUE(CheckThemeAtStartup());
    EXPECT_TRUE(useRestoreTheme);
    EXPECT_EQ(boxes, QStringList{"Error load theme: Error occurred loading the selected theme.\nLoading a safe "
                                 "configuration."});
    EXPECT_TRUE(exitCodes.empty());

    probe.RestoreFolder();
    // The last image this time: the ones before it are still there, so the check has to reach the
    // end of its list to notice.
    const QString last = CThemeFiles::CheckedImages().last();
    // Among the checked images this name is looked up as a bitmap; any other last entry would be a
    // PNG.
    const bool lastIsBitmap = last == QLatin1String("DialNumber");
    QString restoreImage = QDir(probe.GetFolder()).filePath(last + (lastIsBitmap ? ".bmp" : ".png"));
    restoreImage = CThemeFiles::FindFile(restoreImage);
    ASSERT_TRUE(QFile::remove(restoreImage)) << restoreImage.toStdString();
    boxes.clear();
    EXPECT_FALSE(CheckThemeAtStartup());
    // The selected theme is still damaged, so its message comes again before the one about the
    // default theme. The size is asserted because boxes[1] is read next.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1], "Error load theme: Error occurred loading the default theme.\nPlease reinstall the "
                        "application.");
    EXPECT_EQ(exitCodes, std::vector<int>{1});
}

TEST_F(ProcessRules, ThemeCheckUsesTheDefaultThemeWhenTheConfigurationCannotBeRead)
{
    // The empty array stands for a missing file, not for an empty one; the other entry overwrites
    // the database with text.
    for (const QByteArray& config : {QByteArray(), QByteArray("garbage, no database")}) {
        ProgramFolderFixture folder;
        if (config.isEmpty()) {
            ASSERT_TRUE(QFile::remove("Config.sqlite"));
        } else {
            QFile f("Config.sqlite");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(config);
        }
        // Puts the global settings back to the built-in ones, so a theme name left by an earlier
        // test or round cannot influence the result.
        AppSettings = BuiltInSettings();
        EXPECT_TRUE(CheckThemeAtStartup());
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(useRestoreTheme);
        EXPECT_EQ(AppSettings.Theme, "Default");
    }
}

TEST_F(ProcessRules, UnusableSingleInstanceLockStopsTheProgramWithItsCause)
{
    ProgramFolderFixture folder;
    // A folder where the lock file belongs: it cannot be opened.
    ASSERT_TRUE(QDir().mkdir("Check Runnning Mutex.lock"));
    EnsureSingleInstance();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Error Running Application: ")) << boxes[0].toStdString();
    // The system's own text for the failed open has to reach the operator, not just a general
    // message.
    EXPECT_TRUE(boxes[0].contains("Is a directory")) << boxes[0].toStdString();
    EXPECT_EQ(exitCodes, std::vector<int>{1});
}

TEST(MachineId, TwelveUpperCaseHexDigitsFromTheHardwareAddress)
{
    // Laid out like /sys/class/net: a folder for each interface with its address in a file.
    // FirstHardwareAddress() takes the root as an argument, so the result does not depend on the
    // test machine.
    QTemporaryDir sys;
    const auto addInterface = [&](const char* name, const char* address) {
        QDir(sys.path()).mkpath(name);
        QFile f(QDir(sys.path()).filePath(QString(name) + "/address"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(address);
    };
    addInterface("lo", "00:00:00:00:00:00\n");
    addInterface("dummy0", "00:00:00:00:00:00\n");
    addInterface("eth0", "52:54:00:ab:cd:ef\n");
    addInterface("wlan0", "11:22:33:44:55:66\n");
    // The two all-zero addresses are passed over although dummy0 sorts before eth0. No interface
    // here has a "device" entry, yet an address is found: such an entry is preferred, not
    // required.
    EXPECT_EQ(FirstHardwareAddress(sys.path()).toHex().toUpper(), "525400ABCDEF");

    // A bridge that sorts first by name gives way to an interface backed by a device.
    QTemporaryDir mixed;
    const auto addTo = [](const QTemporaryDir& d, const char* name, const char* address, bool device) {
        QDir(d.path()).mkpath(name);
        if (device)
            QDir(d.path()).mkpath(QString(name) + "/device");
        QFile f(QDir(d.path()).filePath(QString(name) + "/address"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(address);
    };
    addTo(mixed, "br-5f2a", "02:42:9c:11:22:33\n", false);
    addTo(mixed, "docker0", "02:42:ac:11:00:01\n", false);
    addTo(mixed, "enp3s0", "00:1b:21:aa:bb:cc\n", true);
    EXPECT_EQ(FirstHardwareAddress(mixed.path()).toHex().toUpper(), "001B21AABBCC");

    // No interface gives an empty result, while StableMachineBytes() must still deliver six bytes,
    // the same ones at both calls.
    QTemporaryDir none;
    EXPECT_TRUE(FirstHardwareAddress(none.path()).isEmpty());
    EXPECT_EQ(StableMachineBytes().size(), 6);
    EXPECT_EQ(StableMachineBytes(), StableMachineBytes());

    ComputeMachineId();
    const QString id = QString::fromLatin1(machineId);
    EXPECT_EQ(id.size(), 12);
    EXPECT_EQ(id, id.toUpper());
    bool ok = false;
    // Twelve hex digits are 48 bits and fit into 64, so a correct id cannot fail here by overflow.
    id.toULongLong(&ok, 16);
    EXPECT_TRUE(ok);
}

TEST(Program, StartsOnItsProgramFolderAndClosesCleanly)
{
    ProgramFolderFixture folder;
    // The start-up must get as far as the shutdown saves.
    folder.setSetting("APPLogOnStart", "0");
    QProcess program;
    program.setWorkingDirectory(folder.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QV_TEST_RUN_DIR "/Quorvel"), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    // Running: it holds the single-instance guard.
    NamedLock probe(QStringLiteral("Check Runnning Mutex"), folder.path());
    bool running = false;
    // Up to 400 rounds of 25 ms, about 10 seconds. If the probe gets the guard itself, it must
    // give it back at once, or the starting program would take the probe for a running instance.
    // waitForFinished() is the pause and returns early when the program ends.
    for (int i = 0; i < 400 && !running; ++i) {
        running = probe.TryAcquire() == NamedLock::Result::HeldElsewhere;
        if (!running) {
            probe.Release();
            program.waitForFinished(25);
        }
    }
    ASSERT_TRUE(running) << program.readAllStandardError().toStdString();
    ASSERT_EQ(program.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    // Read only after the program has ended, so its last write is in the database.
    EXPECT_EQ(folder.query("Config.sqlite", "SELECT count(*) FROM Audio WHERE SelectedStart = 1"), "1")
        << "the shutdown saved the audio device";
}

namespace {

// The built program started offscreen on a program folder copy.
struct ProgramRun {
    // Only begins the start; the tests call waitForStarted() before relying on the process.
    explicit ProgramRun(const QString& folder)
    {
        process.setWorkingDirectory(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QV_TEST_RUN_DIR "/Quorvel"), {});
    }
    // Covers a test that leaves early through a failed ASSERT. The run is declared after the
    // folder fixture and so destroyed before it: no program is left working in a folder that goes
    // away.
    ~ProgramRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Waits (bounded) until the condition holds or the program has ended.
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 15000)
    {
        // Counts the pauses, not the time spent in the condition: 15000 ms are 600 rounds.
        for (int waited = 0; waited < timeoutMs; waited += 25) {
            if (condition())
                return true;
            // The program's last act may have met the condition, so it is asked once more after
            // the end.
            if (process.state() == QProcess::NotRunning)
                return condition();
            process.waitForFinished(25);
        }
        return condition();
    }
    // Asks for an orderly end, unlike the kill() in the destructor. Needs a running process:
    // QProcess reports id 0 for one that is not, and kill() with 0 signals the caller's own
    // process group.
    void terminate() { ::kill(static_cast<pid_t>(process.processId()), SIGTERM); }
    QProcess process;
};

} // namespace

TEST(Program, DamagedConfigurationIsKeptAsideRestoredAndTheProgramRuns)
{
    ProgramFolderFixture folder;
    folder.setSetting("APPLogOnStart", "0");
    {
        QFile f(folder.path() + "/Config.sqlite");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 8000 bytes of text without an SQLite header, easy to recognise in the copy at the end.
        f.write(QByteArray("damaged ").repeated(1000));
    }
    ProgramRun run(folder.path());
    ASSERT_TRUE(run.process.waitForStarted(10000));
    // Lists the folder anew at each call; the pattern leaves open what follows "damaged-".
    const auto aside = [&] { return QDir(folder.path()).entryList({"Config.sqlite.damaged-*"}, QDir::Files); };
    ASSERT_TRUE(run.waitFor([&] { return aside().size() == 1; })) << run.process.readAllStandardError().toStdString();
    // Rows in Settings show that a usable database has taken the damaged one's place.
    EXPECT_EQ(folder.query("Config.sqlite", "SELECT count(*) FROM Settings") != "0", true);
    // The restore message waits for the operator; the end request closes it
    // and then the program, which ends normally.
    ASSERT_EQ(run.process.state(), QProcess::Running);
    run.terminate();
    ASSERT_TRUE(run.process.waitForFinished(30000));
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0) << run.process.readAllStandardError().toStdString();
    QFile kept(folder.path() + "/" + aside().value(0));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().startsWith("damaged damaged"));
}

TEST(Program, MissingDatabaseWithoutSpareCopyEndsWithAFailureStatus)
{
    ProgramFolderFixture folder;
    ASSERT_TRUE(QFile::remove(folder.path() + "/Runtime.sqlite"));
    // The spare copy goes too, so there is nothing to restore from.
    ASSERT_TRUE(QFile::remove(folder.path() + "/restore/db/Runtime.sqlite"));
    ProgramRun run(folder.path());
    ASSERT_TRUE(run.process.waitForStarted(10000));
    // Its message waits for the operator; the end request answers it,
    // whether it comes before or after the message is up.
    NamedLock probe(QStringLiteral("Check Runnning Mutex"), folder.path());
    // Each try is followed by a release, so the probe never keeps the guard from the program it is
    // waiting for.
    ASSERT_TRUE(run.waitFor([&] {
        const bool held = probe.TryAcquire() == NamedLock::Result::HeldElsewhere;
        probe.Release();
        return held;
    }));
    run.terminate();
    ASSERT_TRUE(run.process.waitForFinished(30000));
    // Normal exit together with a non-zero status: the program chose to end with a failure and was
    // not struck down by the signal.
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(run.process.exitCode(), 0);
    EXPECT_TRUE(run.process.readAllStandardError().contains("Runtime.sqlite"));
    // SQLite by default creates a missing file when it is opened, so this checks that no empty
    // database was left behind.
    EXPECT_FALSE(QFile::exists(folder.path() + "/Runtime.sqlite"));
}
