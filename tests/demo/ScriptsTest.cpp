// scripts/demo and scripts/bench started as a user starts them, in their
// short modes, on the binaries of this build: each must print its table, end
// by itself with status 0 and leave nothing running (its process group empty,
// the console gone, the PBX's port free again).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

// Starts a script, waits for it to end and collects its exit status, merged output and process
// group, then checks from outside that nothing it started is left. The tests take pids, ports and
// table figures out of the printed text with regular expressions, so the wording of that output is
// part of what they depend on. They check the exit status first, and then look up the group in
// /proc and, for the demo, try to bind the PBX's port.
struct ScriptRun {
    int exitCode = -1;
    QString output;
    qint64 group = 0;
};

// Runs scripts/<name> with the build folder of this test in envName.
ScriptRun runScript(const QString& name, const QStringList& args, const QString& envName)
{
    const QString build = QDir(QStringLiteral(QV_TEST_RUN_DIR)).absoluteFilePath(QStringLiteral(".."));
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inserted after the system environment is copied, so it replaces a value the developer's
    // shell may have set.
    env.insert(envName, QDir::cleanPath(build));
    // Lets the Qt programs run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    script.setProcessEnvironment(env);
    // Both streams end up in one text, so a pattern finds its line whichever stream the script
    // wrote it to.
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(QV_SOURCE_DIR) + QStringLiteral("/scripts/") + name, args);
    ScriptRun run;
    // On a timeout exitCode keeps its -1, so the tests fail on it. The second wait collects the
    // killed script, and its output so far is still read for the failure message.
    if (!script.waitForFinished(90000)) {
        script.kill();
        script.waitForFinished(5000);
    } else if (script.exitStatus() == QProcess::NormalExit) {
        run.exitCode = script.exitCode();
    }
    run.output = QString::fromUtf8(script.readAll());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("processes: group (\\d+)")).match(run.output);
    // 0 means the script never printed its group. The tests require a value above 0 before they
    // call membersOf, as an empty result would otherwise prove nothing.
    run.group = m.hasMatch() ? m.captured(1).toLongLong() : 0;
    return run;
}

// The processes of a process group that still exist.
QStringList membersOf(qint64 group)
{
    QStringList members;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // Names that aren't numbers, such as "self", convert to 0 and are skipped. A process may
        // also end between the listing and the open, which counts as gone.
        if (pid.toLongLong() <= 0 || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (name) state ppid pgrp ...": the name may hold spaces and brackets.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // The split starts behind the last bracket, so "42 (a b) S 1 40 ..." gives S, 1, 40 and
        // index 2 is the process group.
        if (fields.size() > 2 && fields[2].toLongLong() == group)
            members << QString::fromLatin1(text.left(text.lastIndexOf(')') + 1));
    }
    return members;
}

// Binding succeeds only if no other socket holds the port on loopback. The probe's own socket is
// closed before the return, so it doesn't keep the port itself.
bool udpPortFree(int port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return free;
}

int captured(const QString& text, const QString& pattern)
{
    // MultilineOption makes ^ match at the start of each line and not just at the start of the
    // whole output. Without a match the result is -1, which fails both the "at least 1" and the
    // "above 0" checks.
    const QRegularExpressionMatch m = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

TEST(DemoScript, SelftestRingsTheConsoleThenStopsEverything)
{
    const ScriptRun run = runScript(QStringLiteral("demo"), {QStringLiteral("--selftest"), QStringLiteral("5")},
                                    QStringLiteral("QV_DEMO_BUILD_DIR"));
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.output);
    EXPECT_TRUE(run.output.contains(QStringLiteral("console registered after"))) << qPrintable(run.output);
    // The table: the console was rung, colleagues called each other.
    EXPECT_GE(captured(run.output, QStringLiteral("^caller rings the console, hangs up\\s+(\\d+)")), 1)
        << qPrintable(run.output);
    // The same row again, this time skipping the first number to capture the second column.
    EXPECT_GE(captured(run.output, QStringLiteral("^caller rings the console, hangs up\\s+\\d+\\s+(\\d+)")), 1)
        << qPrintable(run.output);
    EXPECT_GE(captured(run.output, QStringLiteral("^colleague calls colleague\\s+(\\d+)")), 1) << qPrintable(run.output);
    EXPECT_TRUE(run.output.contains(QStringLiteral("caller left to the answering machine")));

    ASSERT_GT(run.group, 0) << qPrintable(run.output);
    // Comparing with an empty list, rather than testing a flag, makes a failure print the pid and
    // name of each process left.
    EXPECT_EQ(membersOf(run.group), QStringList());
    const int consolePid = captured(run.output, QStringLiteral("console started \\(pid (\\d+)\\)"));
    ASSERT_GT(consolePid, 0);
    // Checked by pid as well, which would also find a console that had moved to another process
    // group.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(consolePid)));
    const int pbxPort = captured(run.output, QStringLiteral("Kamailio on 127\\.0\\.0\\.1:(\\d+)"));
    ASSERT_GT(pbxPort, 0);
    EXPECT_TRUE(udpPortFree(pbxPort));
}

TEST(BenchScript, QuickRunPrintsEveryFigureThenStopsEverything)
{
    const ScriptRun run = runScript(QStringLiteral("bench"), {QStringLiteral("--quick")},
                                    QStringLiteral("QV_BENCH_BUILD_DIR"));
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.output);
    for (const char* row : {"incoming INVITE -> line drawn ringing", "start -> window shown, account registered",
                            "resident memory, 26 accounts + 1000 lamps", "burst of 1000 lamp changes, all redrawn",
                            "longest UI stall during the burst"}) {
        // The row titles are escaped because characters such as the plus sign have a meaning in a
        // pattern. The match takes the whole line, so the check below can look for "no figure"
        // behind the title.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^%1 .*$").arg(QRegularExpression::escape(QLatin1String(row))),
                               QRegularExpression::MultilineOption)
                .match(run.output);
        ASSERT_TRUE(m.hasMatch()) << row << "\n" << qPrintable(run.output);
        EXPECT_FALSE(m.captured(0).contains(QStringLiteral("no figure"))) << qPrintable(m.captured(0));
    }
    ASSERT_GT(run.group, 0) << qPrintable(run.output);
    EXPECT_EQ(membersOf(run.group), QStringList());
}
