// The built console, started from a copy of the program folder and set up
// only through its databases, with its links to the systems around it: the
// operator's status changed with the console's own forward control (a real
// click on its window on a private X server) reaches a MariaDB store and the
// call-centre manager, and callers through Kamailio are turned away, moved
// to the do-not-disturb number or forwarded (the status chosen in the
// do-not-disturb dialog) as the status says; a manager datagram puts
// the caller's data on the ringing call's Recent row; a CSTA switch drives
// the lamps on the screen.
#include "common/ConsoleProcess.h"
#include "common/FakeCstaSwitch.h"
#include "common/KamailioRunner.h"
#include "common/LoopbackManager.h"
#include "common/MariaDbRunner.h"
#include "common/PumpUntil.h"
#include "common/SdkPeer.h"
#include "common/XScreen.h"
#include "common/XvfbServer.h"
#include "foundation/AppSettings.h"
#include "presence/CstaCodec.h"
#include "presence/CstaTestPdus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QImage>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

using namespace PortSIP;

namespace {

int freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

class OperatorLinksProcess : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(console.isValid()); }

    // Kamailio with the console's account (200), a caller (300) and a
    // colleague (301), and the console's account in its Config.sqlite.
    void startSwitchboard()
    {
        ASSERT_TRUE(kamailio.start({{"200", "pw200"}, {"300", "pw300"}, {"301", "pw301"}})) << kamailio.error();
        ASSERT_TRUE(console.addAccount(ConsoleProcess::Account::switchboard(kamailio.port())));
        ASSERT_TRUE(caller.setUp("300", "pw300", kamailio.port(), "Carol Caller"));
        ASSERT_EQ(caller.registerAndWait(), SIP_REGISTER_SUCCESS) << kamailio.output();
    }
    // On the private X server instead of offscreen; the pointer out of the way.
    void showOnScreen()
    {
        ASSERT_TRUE(screen && screen->isOpen());
        screen->movePointerTo(0, 0);
        console.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        console.setEnvironment(QStringLiteral("DISPLAY"), server.display());
    }
    bool exec(const QString& database, const QString& sql)
    {
        sqlite3* db = nullptr;
        const bool ok =
            sqlite3_open(QDir(console.folder()).filePath(database).toUtf8().constData(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    }
    // The console's main window on the screen, once it is shown.
    QRect window()
    {
        QRect area;
        PumpUntil([&] { return !(area = screen->areaOf("Vantoria")).isEmpty() || !console.running(); }, 20000);
        return area;
    }
    QString picture(const char* name) const
    {
        return QDir(console.folder()).filePath(QStringLiteral("theme/Default/%1.png").arg(QLatin1String(name)));
    }
    // Where a picture of the theme shows in an area of the screen: the middle
    // of the first place, top to bottom, left to right (screen coordinates);
    // (-1, -1) after the time-out. With a width, only that many columns of
    // its left edge are compared (a button whose caption is drawn over it).
    QPoint shown(const char* name, const QRect& area, int leftColumns = 0)
    {
        const QImage whole(picture(name));
        const QImage wanted = leftColumns > 0 ? whole.copy(0, 0, leftColumns, whole.height()) : whole;
        QPoint corner(-1, -1);
        if (wanted.isNull() ||
            !PumpUntil([&] { return (corner = XScreen::find(screen->grab(area), wanted)).x() >= 0; }, 10000))
            return {-1, -1};
        return area.topLeft() + corner + QPoint(whole.width() / 2, whole.height() / 2);
    }
    std::string diagnostics()
    {
        return "\n--- console:\n" + console.output().toStdString() + "\n--- kamailio:\n" + kamailio.output();
    }

    XvfbServer server;
    std::unique_ptr<XScreen> screen{server.isRunning() ? std::make_unique<XScreen>(server.display()) : nullptr};
    KamailioRunner kamailio;
    ConsoleProcess console;
    SdkPeer caller;
};

bool HasLine(const LoopbackManager& manager, const char* text)
{
    return std::any_of(manager.lines().begin(), manager.lines().end(),
                       [&](const QByteArray& line) { return line.contains(text); });
}

} // namespace

// The simple answering-machine mode: one click on the forward control
// switches between available and not available. The status goes to the
// MariaDB store (password stored scrambled) and, as the ACD status, to the
// manager; while the operator is away a caller is refused busy, and a call
// that rings when the operator leaves is moved to the do-not-disturb number.
// The closed status reaches the store when the system ends the console.
TEST_F(OperatorLinksProcess, TheForwardControlOnTheScreenSetsTheStatusEverywhereAndForCallers)
{
    if (!server.isRunning())
        GTEST_SKIP() << "no X server to click on: " << server.why().toStdString();
    MariaDbRunner store;
    ASSERT_TRUE(store.start()) << store.output().toStdString();
    ASSERT_TRUE(store.exec("CREATE DATABASE ops;"
                           "CREATE USER 'op'@'%' IDENTIFIED BY 'pa''ss';"
                           "GRANT ALL ON ops.* TO 'op'@'%';"
                           "CREATE TABLE ops.OperatorStatus (OperatorID VARCHAR(64), Status VARCHAR(32));"
                           "INSERT INTO ops.OperatorStatus VALUES ('ANNA', '9');"))
        << store.output().toStdString();
    LoopbackManager manager;
    startSwitchboard();
    if (HasFatalFailure())
        return;
    SdkPeer colleague;
    ASSERT_TRUE(colleague.setUp("301", "pw301", kamailio.port(), "Dan Desk"));
    ASSERT_EQ(colleague.registerAndWait(), SIP_REGISTER_SUCCESS) << kamailio.output();

    const struct {
        const char* name;
        QString value;
    } settings[] = {
        {"AM_Mode", QStringLiteral("1")},
        {"AutoTransferRingingCallOnDNDNumber", QStringLiteral("301")},
        {"OperatorID", QStringLiteral("ANNA")},
        {"OpStatus_dbType", QStringLiteral("mysql")},
        {"OpStatus_dbServer", QStringLiteral("127.0.0.1:%1").arg(store.port())},
        {"OpStatus_dbCatalog", QStringLiteral("ops")},
        {"OpStatus_dbUsername", QStringLiteral("op")},
        {"OpStatus_dbPassword", SecretToStored(QStringLiteral("pa'ss"))},
        {"KR_TCP_Manager", QStringLiteral("1")},
        {"KR_ServerAddr", QStringLiteral("127.0.0.1")},
        {"KR_ServerPort", QString::number(manager.port())},
    };
    for (const auto& s : settings)
        console.setSetting(QString::fromLatin1(s.name), s.value);
    showOnScreen();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(console.start());
    ASSERT_TRUE(kamailio.waitForOutput("registered 200 expires", 15000)) << diagnostics();

    const QByteArray stored = "SELECT Status FROM ops.OperatorStatus WHERE OperatorID = 'ANNA'";
    ASSERT_TRUE(PumpUntil([&] { return store.query(stored) == "0"; }, 20000))
        << store.query(stored).toStdString() << diagnostics();
    ASSERT_TRUE(PumpUntil([&] { return manager.lines().contains("PHONE$200"); }, 10000)) << diagnostics();

    // The forward control, found on the screen by its available-look picture.
    const QRect area = window();
    ASSERT_FALSE(area.isEmpty()) << screen->describe() << diagnostics();
    const QPoint control = shown("ForwardOFF", area);
    ASSERT_GE(control.x(), 0) << "the forward control is not on the screen\n" << screen->describe();

    // Away: stored, NOTREADY for the manager, and a caller hears busy.
    const qsizetype linesBefore = manager.lines().size();
    ASSERT_TRUE(screen->click(control));
    EXPECT_TRUE(PumpUntil([&] { return store.query(stored) == "1"; }, 10000)) << store.query(stored).toStdString();
    EXPECT_TRUE(PumpUntil([&] { return HasLine(manager, "ACDStatus='NOTREADY'"); }, 10000));
    EXPECT_GT(manager.lines().size(), linesBefore);
    const int refused = PortSIP_call(caller.handle(), caller.uriOf("200").c_str(), true, false);
    ASSERT_GT(refused, 0);
    const auto failure = caller.waitFor(SIP_INVITE_FAILURE, refused);
    ASSERT_TRUE(failure) << diagnostics();
    EXPECT_EQ(failure->statusCode, 486);

    // Back: stored, READY, and a caller rings on the console.
    ASSERT_TRUE(screen->click(control));
    EXPECT_TRUE(PumpUntil([&] { return store.query(stored) == "0"; }, 10000)) << store.query(stored).toStdString();
    EXPECT_TRUE(PumpUntil([&] { return HasLine(manager, "ACDStatus='READY'"); }, 10000));
    const int ringing = PortSIP_call(caller.handle(), caller.uriOf("200").c_str(), true, false);
    ASSERT_GT(ringing, 0);
    ASSERT_TRUE(caller.waitFor(SIP_INVITE_RINGING, ringing)) << diagnostics();

    // Away while it rings: the call is taken and moved to 301, whose phone rings.
    ASSERT_TRUE(screen->click(control));
    EXPECT_TRUE(PumpUntil([&] { return store.query(stored) == "1"; }, 10000)) << store.query(stored).toStdString();
    const auto moved = colleague.waitFor(SIP_INVITE_INCOMING);
    ASSERT_TRUE(moved) << diagnostics();

    EXPECT_TRUE(console.terminate(10000)) << diagnostics();
    EXPECT_EQ(store.query(stored), "2") << "the closed status is stored before the console ends";
}

// The standard answering-machine mode: the forward control opens the
// do-not-disturb dialog, where the operator leaves the ready choice, picks
// forwarding (to the number kept from last time) and confirms. The local
// store keeps the forward number, and a caller is sent on to that number.
TEST_F(OperatorLinksProcess, ForwardingChosenOnTheScreenSendsCallersToTheForwardNumber)
{
    if (!server.isRunning())
        GTEST_SKIP() << "no X server to click on: " << server.why().toStdString();
    startSwitchboard();
    if (HasFatalFailure())
        return;
    SdkPeer colleague;
    ASSERT_TRUE(colleague.setUp("301", "pw301", kamailio.port(), "Dan Desk"));
    ASSERT_EQ(colleague.registerAndWait(), SIP_REGISTER_SUCCESS) << kamailio.output();
    console.setSetting(QStringLiteral("AM_Mode"), QStringLiteral("2"));
    console.setSetting(QStringLiteral("ForwardNumber"), QStringLiteral("301"));
    ASSERT_TRUE(exec(QStringLiteral("Runtime.sqlite"), QStringLiteral("UPDATE OperatorStatus SET Status = '9'")));
    showOnScreen();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(console.start());
    ASSERT_TRUE(kamailio.waitForOutput("registered 200 expires", 15000)) << diagnostics();
    const QString stored = QStringLiteral("SELECT Status FROM OperatorStatus WHERE OperatorID = ''");
    ASSERT_TRUE(console.waitUntil([&] { return console.query("Runtime.sqlite", stored) == "0"; }, 10000));

    const QRect area = window();
    ASSERT_FALSE(area.isEmpty()) << screen->describe() << diagnostics();
    const QPoint control = shown("ForwardOFF", area);
    ASSERT_GE(control.x(), 0) << "the forward control is not on the screen\n" << screen->describe();
    ASSERT_TRUE(screen->click(control));
    // The dialog shows the ready choice; leaving it shows the others.
    QRect dialog;
    ASSERT_TRUE(PumpUntil([&] { return !(dialog = screen->areaOf("Do not disturb")).isEmpty(); }, 10000))
        << screen->describe();
    const QPoint ready = shown("DNDActiveON", dialog);
    ASSERT_GE(ready.x(), 0) << "no ready choice on the screen";
    ASSERT_TRUE(screen->click(ready));
    const QPoint forwarding = shown("DNDTransferOFF", dialog);
    ASSERT_GE(forwarding.x(), 0) << "no forwarding choice on the screen\n" << screen->describe();
    ASSERT_TRUE(screen->click(forwarding));
    // OK is the left one of the two small buttons.
    const QPoint ok = shown("TabSmallOFF", dialog, 6);
    ASSERT_GE(ok.x(), 0) << "no OK button on the screen";
    ASSERT_TRUE(screen->click(ok));
    EXPECT_TRUE(console.waitUntil([&] { return console.query("Runtime.sqlite", stored) == "301"; }, 10000))
        << console.query("Runtime.sqlite", stored).toStdString() << diagnostics();

    const int session = PortSIP_call(caller.handle(), caller.uriOf("200").c_str(), true, false);
    ASSERT_GT(session, 0);
    const auto forwarded = colleague.waitFor(SIP_INVITE_INCOMING);
    ASSERT_TRUE(forwarded) << diagnostics();
    EXPECT_NE(std::string(forwarded->getCaller()).find("300@"), std::string::npos) << forwarded->getCaller();
    EXPECT_TRUE(console.terminate(10000)) << diagnostics();
}

// The call-centre manager's UDP notifications (listener on the KR_UDP_Port
// setting): a datagram naming the number a ringing line shows puts the
// caller's number and name on that call's Recent row.
TEST_F(OperatorLinksProcess, AManagerDatagramPutsTheCallerOnTheRingingCall)
{
    startSwitchboard();
    if (HasFatalFailure())
        return;
    const int port = freeUdpPort();
    console.setSetting(QStringLiteral("KR_UDP_Manager"), QStringLiteral("1"));
    console.setSetting(QStringLiteral("KR_ServerAddr"), QStringLiteral("127.0.0.1"));
    console.setSetting(QStringLiteral("KR_UDP_Port"), QString::number(port));
    ASSERT_TRUE(console.start());
    ASSERT_TRUE(kamailio.waitForOutput("registered 200 expires", 15000)) << diagnostics();

    const int session = PortSIP_call(caller.handle(), caller.uriOf("200").c_str(), true, false);
    ASSERT_GT(session, 0);
    ASSERT_TRUE(caller.waitFor(SIP_INVITE_RINGING, session)) << diagnostics();
    const QString callRow = QStringLiteral("SELECT PhoneNumber || '|' || CallerID FROM Recent");
    ASSERT_TRUE(console.waitUntil([&] { return console.query("Runtime.sqlite", callRow) == "300|Carol Caller"; }, 10000))
        << console.query("Runtime.sqlite", callRow).toStdString() << diagnostics();

    // Sent again until it shows: a datagram is not repeated by the network.
    QUdpSocket manager;
    ASSERT_TRUE(manager.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const QByteArray datagram("ZORVENT>Originator:300;Identity:555;IdentityName:FRONT DESK;");
    EXPECT_TRUE(console.waitUntil(
        [&] {
            manager.writeDatagram(datagram, QHostAddress(QStringLiteral("127.0.0.1")), quint16(port));
            return console.query("Runtime.sqlite", callRow) == "555|FRONT DESK";
        },
        10000))
        << console.query("Runtime.sqlite", callRow).toStdString() << diagnostics();

    ASSERT_EQ(PortSIP_hangUp(caller.handle(), session), 0);
    EXPECT_TRUE(console.waitUntil(
        [&] { return console.query("Runtime.sqlite", "SELECT CallState FROM Recent") == "0"; }, 10000));
    EXPECT_EQ(console.query("Runtime.sqlite", callRow), "555|FRONT DESK");
    EXPECT_TRUE(console.terminate(10000)) << diagnostics();
}

// A CSTA account and three lamps monitored through it: the console connects
// to the switch and sets every lamp up; the switch's snapshots, events and
// status answers then show on the screen, each within a second; ending the
// console releases the association.
TEST_F(OperatorLinksProcess, TheCstaSwitchDrivesTheLampsOnTheScreen)
{
    using namespace cstatest;
    if (!server.isRunning())
        GTEST_SKIP() << "no X server to draw the lamps on: " << server.why().toStdString();
    FakeCstaSwitch pbx;
    ConsoleProcess::Account account;
    account.name = QStringLiteral("csta");
    account.ext = QStringLiteral("100");
    ASSERT_TRUE(console.addAccount(account));
    ASSERT_TRUE(exec(QStringLiteral("Config.sqlite"),
                     QStringLiteral("UPDATE Account SET Accept = 5, MonitorOnly = 1, MonitorSipPort = %1; "
                                    "DELETE FROM BLF; "
                                    "INSERT INTO BLF (ID, Ext, Label, MonitorMode, MonitorAccountId, DialMode, ShowExt, "
                                    "ShowLabel) VALUES (11, '201', 'Ann', 1, 0, 1, 1, 1), "
                                    "(12, '202', 'Bob', 1, 0, 1, 1, 1), (13, '203', 'Cid', 1, 0, 1, 1, 1);")
                         .arg(pbx.port())));
    showOnScreen();
    if (HasFatalFailure())
        return;
    enum Look { Idle, Ringing, Busy, Other };
    const char* const names[] = {"idle", "ringing", "busy", "other"};
    const QRgb colours[] = {XScreen::stripColour(picture("BLFReady")), XScreen::stripColour(picture("BLFAlert")),
                            XScreen::stripColour(picture("BLFConnect"))};
    const int lampHeight = QImage(picture("BLFReady")).height();
    ASSERT_GT(lampHeight, 0);
    ASSERT_NE(colours[Idle], colours[Ringing]);
    ASSERT_NE(colours[Idle], colours[Busy]);
    ASSERT_NE(colours[Ringing], colours[Busy]);

    ASSERT_TRUE(console.start());
    // Associated, then a monitor and a snapshot for each lamp in turn.
    ASSERT_TRUE(PumpUntil([&] { return pbx.pdus().size() >= 7 || !console.running(); }, 20000))
        << pbx.pdus().size() << " PDUs" << diagnostics();
    for (int entry = 0; entry < 3; ++entry) {
        const QByteArray ext = QByteArray::number(201 + entry);
        const QByteArray monitor = pbx.pdus()[1 + 2 * entry], snapshot = pbx.pdus()[2 + 2 * entry];
        EXPECT_EQ(monitor, CstaCodec::monitorStart(quint8(monitor.at(4)), ext)) << monitor.toHex().constData();
        EXPECT_EQ(snapshot, CstaCodec::snapshotDevice(quint8(snapshot.at(4)), ext)) << snapshot.toHex().constData();
        pbx.send(snapshotResult(hex("01"), ext, 0));
    }

    // Three idle lamps, in the order the panel lays them out.
    const QRect area = window();
    ASSERT_FALSE(area.isEmpty()) << screen->describe() << diagnostics();
    std::vector<QPoint> lamps;
    ASSERT_TRUE(PumpUntil(
        [&] {
            lamps = XScreen::findStrips(screen->grab(area), colours[Idle], lampHeight / 3);
            return lamps.size() == 3;
        },
        10000))
        << lamps.size() << " idle lamps on the screen" << diagnostics();
    for (QPoint& lamp : lamps)
        lamp += area.topLeft();

    std::string seen;
    const auto lampsShow = [&](std::initializer_list<Look> expected) {
        QElapsedTimer clock;
        clock.start();
        const bool shown = PumpUntil(
            [&] {
                seen.clear();
                bool all = true;
                auto want = expected.begin();
                for (const QPoint& lamp : lamps) {
                    const QImage pixel = screen->grab(QRect(lamp, QSize(1, 1)));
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

    pbx.send(eventReport(0xA0, 0xA4, "201")); // delivered: 201 rings
    EXPECT_TRUE(lampsShow({Ringing, Idle, Idle})) << seen;
    pbx.send(snapshotResult(hex("02"), "202", 3)); // 202 holds a call
    EXPECT_TRUE(lampsShow({Ringing, Busy, Idle})) << seen;
    // Connection cleared: 201 is idle, and the console asks whether it is
    // still busy; the switch says it is.
    const qsizetype before = pbx.pdus().size();
    pbx.send(eventReport(0xA0, 0xA3, "201"));
    EXPECT_TRUE(lampsShow({Idle, Busy, Idle})) << seen;
    ASSERT_TRUE(PumpUntil([&] { return pbx.pdus().size() > before; }, 5000));
    const QByteArray query = pbx.pdus().last();
    ASSERT_EQ(query.mid(5, 4), hex("02020134")) << query.toHex().constData();
    pbx.send(statusAnswer(query.mid(4, 1), true));
    EXPECT_TRUE(lampsShow({Busy, Busy, Idle})) << seen;

    const qsizetype sent = pbx.pdus().size();
    // The switch runs on the test's thread: what the console sent as it
    // ended is read afterwards.
    EXPECT_TRUE(console.terminate(10000)) << diagnostics();
    PumpUntil([&] { return pbx.pdus().size() > sent; }, 2000);
    ASSERT_GT(pbx.pdus().size(), sent);
    EXPECT_EQ(pbx.pdus().last(), CstaCodec::release());
}
