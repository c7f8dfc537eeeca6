// The built console, started as its own process from a copy of the program
// folder, against Kamailio on loopback and a second SDK instance as the
// caller: the console registers, an incoming call rings on it, the caller
// gives up, the Recent table of the copy keeps the call, and SIGTERM ends the
// console cleanly, unregistering its account.
#include "common/ConsoleProcess.h"
#include "common/KamailioRunner.h"
#include "common/SdkPeer.h"

#include <gtest/gtest.h>

namespace {

std::string diagnostics(ConsoleProcess& console, KamailioRunner& kamailio)
{
    return "\n--- console:\n" + console.output().toStdString() + "\n--- kamailio:\n" + kamailio.output();
}

} // namespace

TEST(ConsoleProcessEndToEnd, RegistersRingsOnAnIncomingCallAndLogsIt)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start({{"200", "pw200"}, {"300", "pw300"}})) << kamailio.error();

    ConsoleProcess console;
    ASSERT_TRUE(console.isValid());
    ASSERT_TRUE(console.addAccount(ConsoleProcess::Account::switchboard(kamailio.port())));
    ASSERT_TRUE(console.start());

    // The registrar saves the console's binding.
    ASSERT_TRUE(kamailio.waitForOutput("registered 200 expires", 15000)) << diagnostics(console, kamailio);

    SdkPeer caller;
    ASSERT_TRUE(caller.setUp("300", "pw300", kamailio.port(), "Carol Caller"));
    ASSERT_EQ(caller.registerAndWait(), PortSIP::SIP_REGISTER_SUCCESS) << diagnostics(console, kamailio);
    const int session = PortSIP_call(caller.handle(), caller.uriOf("200").c_str(), true, false);
    ASSERT_GE(session, 0);

    // The console rings: the caller hears 180, and a line carries the call,
    // whose Recent row stays open while it rings.
    const auto ringing = caller.waitFor(PortSIP::SIP_INVITE_RINGING, session);
    ASSERT_TRUE(ringing) << diagnostics(console, kamailio);
    EXPECT_EQ(ringing->statusCode, 180);
    const QString recentRows = QStringLiteral("SELECT count(*) FROM Recent");
    ASSERT_TRUE(console.waitUntil([&] { return console.query("Runtime.sqlite", recentRows) == "1"; }, 10000))
        << diagnostics(console, kamailio);
    EXPECT_EQ(console.query("Runtime.sqlite", "SELECT CallState FROM Recent"), "<null>");

    // The caller gives up; the console closes the row as not answered.
    ASSERT_EQ(PortSIP_hangUp(caller.handle(), session), 0);
    ASSERT_TRUE(console.waitUntil(
        [&] { return console.query("Runtime.sqlite", "SELECT CallState FROM Recent") == "0"; }, 10000))
        << diagnostics(console, kamailio);
    const auto recent = console.row("Runtime.sqlite", "SELECT * FROM Recent");
    EXPECT_EQ(recent["Direction"], "1");
    EXPECT_EQ(recent["PhoneNumber"], "300");
    EXPECT_EQ(recent["CallerID"], "Carol Caller");
    EXPECT_EQ(recent["Ext"], "200");
    EXPECT_NE(recent["EndTime"], "<null>");
    EXPECT_EQ(recent["Duration"].size(), 8) << recent["Duration"].toStdString();

    // SIGTERM closes the main window in its order: the account unregisters
    // and the process ends by itself with status 0.
    EXPECT_TRUE(console.terminate(8000)) << "exit code " << console.exitCode() << (console.crashed() ? " (crashed)" : "")
                                         << diagnostics(console, kamailio);
    EXPECT_TRUE(kamailio.waitForOutput("registered 200 expires 0", 3000)) << diagnostics(console, kamailio);
}
