// The built console linked to a manager that floods it with queue counts: a
// termination request still ends the console at once.
#include "common/ConsoleProcess.h"
#include "common/LoopbackManager.h"
#include "common/PumpUntil.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

// Runs the built console as a separate process against a loopback manager, waits until the link is
// up, floods it with lines and then measures how long the console takes to end on request.
TEST(ManagerLinkProcess, TerminationWhileTheManagerFloodsEndsTheConsoleAtOnce)
{
    LoopbackManager manager;
    ConsoleProcess console;
    ASSERT_TRUE(console.isValid());
    console.setSetting(QStringLiteral("KR_TCP_Manager"), QStringLiteral("1"));
    console.setSetting(QStringLiteral("KR_ServerAddr"), QStringLiteral("127.0.0.1"));
    console.setSetting(QStringLiteral("KR_ServerPort"), QString::number(manager.port()));
    ASSERT_TRUE(console.start());
    // The console's first line shows that the link is up, so the flood cannot start before there
    // is a connection.
    ASSERT_TRUE(PumpUntil([&] { return !manager.lines().isEmpty(); }, 20000)) << console.output().toStdString();
    ASSERT_TRUE(manager.lines().first().startsWith("PHONE$"));

    manager.startFlood({"UPDATEQUEUE|a?b?c", "UPDATEAGENT$5$", "UPDATEQUEUE?x"});
    ASSERT_TRUE(PumpUntil([&] { return manager.floodedLines() >= 300'000; }, 20000))
        << "the console took " << manager.floodedLines() << " lines";

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(console.terminate(5000)) << "exit code " << console.exitCode() << "\n"
                                         << console.output().toStdString();
    // Stricter than the limit given to terminate, so an exit that succeeds there but drags on
    // still fails here.
    EXPECT_LT(elapsed.elapsed(), 2000);
}
