// The SIP engine's preparation during the start-up, seen from outside the
// built program: the engine's library is loaded beside the start, the first
// instance takes what was prepared and registers, a start without the library
// says why, and a start that makes no instance or ends at the login still
// ends cleanly.
// The program's start-up marks (QV_BENCH_TRACE) tell which steps it reached.
#include "common/ConsoleProcess.h"
#include "common/KamailioRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

class StartupPreparation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(console.isValid());
        trace = QDir(console.folder()).filePath(QStringLiteral("startup.trace"));
        console.setEnvironment(QStringLiteral("QV_BENCH_TRACE"), trace);
    }

    void addAccount()
    {
        ASSERT_TRUE(console.addAccount(ConsoleProcess::Account::switchboard(kamailio.port())));
    }

    // The marks written so far, in order.
    QStringList marks() const
    {
        QFile file(trace);
        QStringList names;
        if (!file.open(QIODevice::ReadOnly))
            return names;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() >= 2)
                names << QString::fromLatin1(parts[1]);
        }
        return names;
    }
    bool marked(const QString& mark) const { return marks().contains(mark); }
    std::string diagnostics() const
    {
        return "\n--- marks: " + marks().join(' ').toStdString() + "\n--- console:\n" + console.output().toStdString();
    }
    // SIGTERM: the program ends by itself, with status 0.
    void expectCleanEnd()
    {
        EXPECT_TRUE(console.terminate(15000)) << diagnostics();
        EXPECT_FALSE(console.crashed()) << diagnostics();
        EXPECT_EQ(console.exitCode(), 0) << diagnostics();
    }

    KamailioRunner kamailio;
    ConsoleProcess console;
    QString trace;
};

} // namespace

TEST_F(StartupPreparation, FirstInstanceTakesThePreparedEngineAndRegisters)
{
    ASSERT_TRUE(kamailio.start({{"200", "pw200"}})) << kamailio.error();
    addAccount();
    ASSERT_TRUE(console.start());
    ASSERT_TRUE(kamailio.waitForOutput("registered 200 expires", 15000)) << diagnostics() << kamailio.output();
    ASSERT_TRUE(console.waitUntil([&] { return marked(QStringLiteral("registered")); }, 10000)) << diagnostics();

    // Made once, right after the engine started, and before the window showed:
    // in time or waited for.
    const QStringList seen = marks();
    const qsizetype sip = seen.indexOf(QStringLiteral("sip"));
    ASSERT_GE(sip, 0) << diagnostics();
    ASSERT_GT(seen.size(), sip + 1) << diagnostics();
    EXPECT_TRUE(seen[sip + 1] == QStringLiteral("sip-prepared") || seen[sip + 1] == QStringLiteral("sip-prepared-late"))
        << diagnostics();
    EXPECT_EQ(seen.filter(QStringLiteral("sip-prepared")).size(), 1) << diagnostics();
    EXPECT_LT(sip, seen.indexOf(QStringLiteral("shown"))) << diagnostics();
    expectCleanEnd();
    // The preparation's own core looks for no sound device aloud.
    EXPECT_FALSE(console.output().contains(QStringLiteral("liblinphone-"))) << diagnostics();
}

TEST_F(StartupPreparation, WithoutAnyAccountNoInstanceTakesItAndTheProgramEndsCleanly)
{
    ASSERT_TRUE(console.start());
    ASSERT_TRUE(console.waitUntil([&] { return marked(QStringLiteral("shown")); }, 15000)) << diagnostics();
    EXPECT_TRUE(marked(QStringLiteral("sip"))) << diagnostics();
    EXPECT_TRUE(marks().filter(QStringLiteral("sip-prepared")).isEmpty()) << diagnostics();
    expectCleanEnd();
}

TEST_F(StartupPreparation, EndingAtTheLoginStartsNoEngineAndEndsCleanly)
{
    ASSERT_TRUE(kamailio.start({{"200", "pw200"}})) << kamailio.error();
    addAccount();
    console.setSetting(QStringLiteral("DoLoginAtStartup"), QStringLiteral("1"));
    ASSERT_TRUE(console.start());
    // The start-up step runs; the login waits for the operator.
    ASSERT_TRUE(console.waitUntil([&] { return marked(QStringLiteral("startup")); }, 15000)) << diagnostics();
    expectCleanEnd();
    EXPECT_FALSE(marked(QStringLiteral("sip"))) << diagnostics();
    EXPECT_EQ(kamailio.output().find("registered 200"), std::string::npos);
}

TEST_F(StartupPreparation, TheExecutableLeavesLiblinphoneToTheEnginesLibrary)
{
    // What the executable needs before main() runs: no library of the SIP
    // stack, whose loading is most of the start's time before main(), and
    // none of the libraries opened when first needed: the HTTP library (the
    // first download) and the database and directory clients (the first
    // connection to an outside contact source or directory).
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QDir(console.folder()).filePath(QStringLiteral(QV_PROGRAM_NAME))});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString needed = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(needed.contains(QStringLiteral("libQt6Core"))) << needed.toStdString();
    for (const char* stack : {"liblinphone", "libmediastreamer", "libbellesip", "libbctoolbox", "libortp", "libcurl", "libodbc",
                              "libmariadb", "libldap", "liblber"})
        EXPECT_FALSE(needed.contains(QLatin1String(stack))) << stack << "\n" << needed.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(console.folder()).filePath(QStringLiteral("libQuorvelSip.so"))));
}

TEST_F(StartupPreparation, WithoutTheEnginesLibraryTheWindowShowsAndTheReasonIsPrinted)
{
    ASSERT_TRUE(kamailio.start({{"200", "pw200"}})) << kamailio.error();
    addAccount();
    ASSERT_TRUE(QFile::remove(QDir(console.folder()).filePath(QStringLiteral("libQuorvelSip.so"))));
    ASSERT_TRUE(console.start());
    ASSERT_TRUE(console.waitUntil([&] { return marked(QStringLiteral("shown")); }, 15000)) << diagnostics();
    ASSERT_TRUE(console.waitUntil(
        [&] { return console.output().contains(QStringLiteral("libQuorvelSip.so is missing")); }, 10000))
        << diagnostics();
    expectCleanEnd();
    EXPECT_EQ(kamailio.output().find("registered 200"), std::string::npos);
}
