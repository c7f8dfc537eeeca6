// The built console, started offscreen from a copy of the program folder with
// a presence account and two lamps in its databases, against Kamailio as
// dialog-state presence server: it subscribes every lamp (through the digest
// challenge), answers the NOTIFYs a call between two phones brings, and
// unsubscribes when the system ends it.
#include "common/ConsoleProcess.h"
#include "common/KamailioRunner.h"
#include "common/PumpUntil.h"
#include "common/SdkPeer.h"

#include <QDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace PortSIP;

namespace {

int freeLoopbackPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

bool Exec(const QString& database, const QString& sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(database.toUtf8().constData(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Times the log holds the text.
int Count(const std::string& log, const std::string& text)
{
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(PresenceProcess, TheConsoleSubscribesItsLampsAnswersNotifiesAndUnsubscribesAtTheEnd)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.startPresence({{"200", "pw200"}, {"302", "pw302"}, {"303", "pw303"}})) << kamailio.error();
    ConsoleProcess console;
    ASSERT_TRUE(console.isValid());
    ProgramFolderFixture::Account a;
    a.name = QStringLiteral("Lamps");
    a.ext = a.login = QStringLiteral("200");
    a.password = QStringLiteral("pw200");
    a.serverSipPort = kamailio.port();
    a.localSipPort = freeLoopbackPort();
    ASSERT_TRUE(console.addAccount(a));
    ASSERT_TRUE(Exec(QDir(console.folder()).filePath(QStringLiteral("Config.sqlite")),
                     QStringLiteral("UPDATE Account SET Accept = 1, MonitorOnly = 1, BindIP = '127.0.0.1', "
                                    "MonitorSipPort = %1; DELETE FROM BLF; "
                                    "INSERT INTO BLF (ID, Ext, Label, MonitorMode, MonitorAccountId, DialMode, ShowExt, "
                                    "ShowLabel) VALUES (11, '302', 'Ann', 1, 0, 1, 1, 1), "
                                    "(12, '303', 'Bob', 1, 0, 1, 1, 1);")
                         .arg(freeLoopbackPort())));
    ASSERT_TRUE(console.start());

    // Each lamp subscribed once its credentials were accepted.
    for (const char* ext : {"302", "303"})
        EXPECT_TRUE(kamailio.waitForOutput(std::string("subscribe ") + ext + " from 200 expires 3600", 20000))
            << ext << "\n" << kamailio.output() << console.output().toStdString();

    SdkPeer phoneA, phoneB;
    ASSERT_TRUE(phoneA.setUp("302", "pw302", kamailio.port(), "Ann"));
    ASSERT_TRUE(phoneB.setUp("303", "pw303", kamailio.port(), "Bob"));
    ASSERT_EQ(phoneA.registerAndWait(), SIP_REGISTER_SUCCESS);
    ASSERT_EQ(phoneB.registerAndWait(), SIP_REGISTER_SUCCESS);
    const int before = Count(kamailio.output(), " answered 200");
    const int session = PortSIP_call(phoneA.handle(), phoneA.uriOf("303").c_str(), true, false);
    ASSERT_GT(session, 0);
    const auto incoming = phoneB.waitFor(SIP_INVITE_INCOMING);
    ASSERT_TRUE(incoming.has_value());
    ASSERT_EQ(PortSIP_answerCall(phoneB.handle(), incoming->sessionId, false), 0);
    ASSERT_TRUE(phoneA.waitFor(SIP_INVITE_CONNECTED, session).has_value());
    PortSIP_hangUp(phoneA.handle(), session);
    ASSERT_TRUE(phoneB.waitFor(SIP_INVITE_CLOSED, incoming->sessionId).has_value());
    // Ringing, connected and ended, for both lamps: every NOTIFY answered 200.
    EXPECT_TRUE(PumpUntil([&] { return Count(kamailio.output(), " answered 200") >= before + 5; }, 5000))
        << kamailio.output();
    EXPECT_EQ(Count(kamailio.output(), " answered 404"), 0);

    EXPECT_TRUE(console.terminate(10000)) << console.output().toStdString();
    // Both unsubscriptions reached the server, inside their dialogs.
    EXPECT_TRUE(PumpUntil([&] { return Count(kamailio.output(), " from 200 expires 0") >= 2; }, 1000))
        << kamailio.output();
}
