// The built console, started from a copy of the program folder with a
// presence account and lamps in its databases, against Kamailio as
// dialog-state presence server: offscreen, it subscribes every lamp (through
// the digest challenge), answers the NOTIFYs a call between two phones brings,
// and unsubscribes when the system ends it; on a private X server, its lamps
// as drawn on the screen follow the call, each change within a second.
#include "common/ConsoleProcess.h"
#include "common/KamailioRunner.h"
#include "common/PumpUntil.h"
#include "common/SdkPeer.h"
#include "common/XScreen.h"
#include "common/XvfbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <vector>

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

// A presence account (200) for the console's lamps at the server, and the
// lamps given as rows of the BLF table.
void ConfigureLamps(ConsoleProcess& console, int serverPort, const QString& lampRows)
{
    ProgramFolderFixture::Account a;
    a.name = QStringLiteral("Lamps");
    a.ext = a.login = QStringLiteral("200");
    a.password = QStringLiteral("pw200");
    a.serverSipPort = serverPort;
    a.localSipPort = freeLoopbackPort();
    ASSERT_TRUE(console.addAccount(a));
    ASSERT_TRUE(Exec(QDir(console.folder()).filePath(QStringLiteral("Config.sqlite")),
                     QStringLiteral("UPDATE Account SET Accept = 1, MonitorOnly = 1, BindIP = '127.0.0.1', "
                                    "MonitorSipPort = %1; DELETE FROM BLF; "
                                    "INSERT INTO BLF (ID, Ext, Label, MonitorMode, MonitorAccountId, DialMode, ShowExt, "
                                    "ShowLabel) VALUES %2;")
                         .arg(freeLoopbackPort())
                         .arg(lampRows)));
}

// The console started with lamps for 302 (Ann) and 303 (Bob), each
// subscribed at the server once its credentials were accepted.
void StartWithTwoSubscribedLamps(KamailioRunner& kamailio, ConsoleProcess& console)
{
    ASSERT_TRUE(console.isValid());
    ConfigureLamps(console, kamailio.port(),
                   QStringLiteral("(11, '302', 'Ann', 1, 0, 1, 1, 1), (12, '303', 'Bob', 1, 0, 1, 1, 1)"));
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(console.start());
    for (const char* ext : {"302", "303"})
        ASSERT_TRUE(kamailio.waitForOutput(std::string("subscribe ") + ext + " from 200 expires 3600", 20000))
            << ext << "\n" << kamailio.output() << console.output().toStdString();
}

} // namespace

TEST(PresenceProcess, TheConsoleSubscribesItsLampsAnswersNotifiesAndUnsubscribesAtTheEnd)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.startPresence({{"200", "pw200"}, {"302", "pw302"}, {"303", "pw303"}})) << kamailio.error();
    ConsoleProcess console;
    StartWithTwoSubscribedLamps(kamailio, console);
    if (HasFatalFailure())
        return;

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

TEST(PresenceProcess, TheLampsOnTheScreenFollowACallEachChangeWithinASecond)
{
    XvfbServer server;
    if (!server.isRunning())
        GTEST_SKIP() << "no X server to draw the lamps on: " << server.why().toStdString();
    XScreen screen(server.display());
    ASSERT_TRUE(screen.isOpen());
    // Out of the window: a lamp under the pointer shows its highlighted look.
    screen.movePointerTo(0, 0);

    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.startPresence({{"200", "pw200"}, {"302", "pw302"}, {"303", "pw303"}})) << kamailio.error();
    ConsoleProcess console;
    ASSERT_TRUE(console.isValid());
    ConfigureLamps(console, kamailio.port(),
                   QStringLiteral("(11, '302', 'Ann', 1, 0, 1, 1, 1), (12, '303', 'Bob', 1, 0, 1, 1, 1), "
                                  "(13, '304', 'Cid', 1, 0, 1, 1, 1)"));
    if (HasFatalFailure())
        return;
    console.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    console.setEnvironment(QStringLiteral("DISPLAY"), server.display());

    // The looks of the theme the copy ships.
    const QDir theme(QDir(console.folder()).filePath(QStringLiteral("theme/Default")));
    enum Look { Idle, Ringing, Busy, Other };
    const char* const names[] = {"idle", "ringing", "busy", "other"};
    const QRgb colours[] = {XScreen::stripColour(theme.filePath(QStringLiteral("BLFReady.png"))),
                            XScreen::stripColour(theme.filePath(QStringLiteral("BLFAlert.png"))),
                            XScreen::stripColour(theme.filePath(QStringLiteral("BLFConnect.png")))};
    const int lampHeight = QImage(theme.filePath(QStringLiteral("BLFReady.png"))).height();
    ASSERT_GT(lampHeight, 0);
    ASSERT_NE(colours[Idle], colours[Ringing]);
    ASSERT_NE(colours[Idle], colours[Busy]);
    ASSERT_NE(colours[Ringing], colours[Busy]);

    ASSERT_TRUE(console.start());
    QRect window;
    ASSERT_TRUE(console.waitUntil([&] { return !(window = screen.areaOf("Vantoria")).isEmpty(); }, 20000))
        << screen.describe() << console.output().toStdString();
    // Subscribed and told the lamps are idle: three idle strips, in the order
    // the panel lays the lamps out (Ann, Bob, Cid).
    std::vector<QPoint> lamps;
    ASSERT_TRUE(console.waitUntil(
        [&] {
            window = screen.areaOf("Vantoria");
            lamps = window.isEmpty() ? std::vector<QPoint>()
                                     : XScreen::findStrips(screen.grab(window), colours[Idle], lampHeight / 3);
            return lamps.size() == 3;
        },
        20000))
        << lamps.size() << " idle lamps on the screen\n"
        << kamailio.output() << console.output().toStdString();
    for (QPoint& lamp : lamps)
        lamp += window.topLeft();

    std::string seen;
    const auto lampsShow = [&](std::initializer_list<Look> expected) {
        QElapsedTimer clock;
        clock.start();
        const bool shown = console.waitUntil(
            [&] {
                seen.clear();
                bool all = true;
                auto want = expected.begin();
                for (const QPoint& lamp : lamps) {
                    const QImage pixel = screen.grab(QRect(lamp, QSize(1, 1)));
                    const QRgb rgb = pixel.isNull() ? 0 : pixel.pixel(0, 0);
                    const Look look = static_cast<Look>(std::find(std::begin(colours), std::end(colours), rgb) -
                                                        std::begin(colours));
                    seen += std::string(names[look]) + " ";
                    all = all && look == *want++;
                }
                return all;
            },
            1000);
        seen += "after " + std::to_string(clock.elapsed()) + " ms";
        return shown;
    };

    SdkPeer phoneA, phoneB;
    ASSERT_TRUE(phoneA.setUp("302", "pw302", kamailio.port(), "Ann"));
    ASSERT_TRUE(phoneB.setUp("303", "pw303", kamailio.port(), "Bob"));
    ASSERT_EQ(phoneA.registerAndWait(), SIP_REGISTER_SUCCESS);
    ASSERT_EQ(phoneB.registerAndWait(), SIP_REGISTER_SUCCESS);
    const int session = PortSIP_call(phoneA.handle(), phoneA.uriOf("303").c_str(), true, false);
    ASSERT_GT(session, 0);
    const auto incoming = phoneB.waitFor(SIP_INVITE_INCOMING);
    ASSERT_TRUE(incoming.has_value());
    // Bob's phone rings: his lamp rings, Ann's (the caller) is busy.
    EXPECT_TRUE(lampsShow({Busy, Ringing, Idle})) << seen;

    ASSERT_EQ(PortSIP_answerCall(phoneB.handle(), incoming->sessionId, false), 0);
    ASSERT_TRUE(phoneA.waitFor(SIP_INVITE_CONNECTED, session).has_value());
    EXPECT_TRUE(lampsShow({Busy, Busy, Idle})) << seen;

    PortSIP_hangUp(phoneA.handle(), session);
    ASSERT_TRUE(phoneB.waitFor(SIP_INVITE_CLOSED, incoming->sessionId).has_value());
    EXPECT_TRUE(lampsShow({Idle, Idle, Idle})) << seen;

    EXPECT_TRUE(console.terminate(10000)) << console.output().toStdString();
}

// Ended by the system while the presence server has gone quiet: the console
// sends its unsubscriptions but does not sit out the wait for their answers
// (up to 21 s when the operator closes it), so the system does not have to
// kill it.
TEST(PresenceProcess, TheSystemsEndDoesNotWaitForUnansweredUnsubscriptions)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.startPresence({{"200", "pw200"}, {"302", "pw302"}, {"303", "pw303"}})) << kamailio.error();
    ConsoleProcess console;
    StartWithTwoSubscribedLamps(kamailio, console);
    if (HasFatalFailure())
        return;

    kamailio.stop(); // nobody answers the unsubscriptions now
    QElapsedTimer ending;
    ending.start();
    EXPECT_TRUE(console.terminate(5000)) << console.output().toStdString();
    EXPECT_LT(ending.elapsed(), 3000) << console.output().toStdString();
}
