// The built console asked to end while its start-up waits for a provisioning
// server that never answers: the wait ends, the console shuts down and exits
// cleanly at once instead of waiting for the download or running on.
#include "common/ConsoleProcess.h"
#include "common/LoopbackHttpServer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

TEST(ConsoleProcessProvisioning, TerminationDuringTheDownloadEndsTheConsole)
{
    LoopbackHttpServer server(LoopbackHttpServer::Mode::Silent, "");
    ConsoleProcess console;
    ASSERT_TRUE(console.isValid());
    console.setSetting(QStringLiteral("AP_ServerURL"), server.url(QStringLiteral("/prov/")));
    ASSERT_TRUE(console.start());

    // The request reaches the server: the console now waits for the answer.
    ASSERT_TRUE(console.waitUntil([&] { return !server.requests().empty(); }, 10000)) << console.output().toStdString();

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(console.terminate(4000)) << "exit code " << console.exitCode() << "\n"
                                         << console.output().toStdString();
    EXPECT_LT(elapsed.elapsed(), 4000);
}
