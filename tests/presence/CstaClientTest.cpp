// The CSTA client against switches on loopback: association, the monitoring
// requests one per tick, lamps following event reports, snapshots and status
// answers, the SystemStatus answer, the release at shutdown, the traffic log,
// and connections that fail or end while others go on.
#include "presence/CSTApresenceAgent.h"

#include "foundation/BlfTypes.h"
#include "common/FakeCstaSwitch.h"
#include "common/PumpUntil.h"
#include "foundation/AppLog.h"
#include "presence/CstaCodec.h"
#include "presence/CstaTestPdus.h"
#include "foundation/SIPAccount.h"
#include "sipengine/SIPEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

#include <sys/socket.h>

using namespace cstatest;

namespace {

class CstaClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        SetAppLogHook([this](const QString& tag, const QString& text) {
            std::lock_guard<std::mutex> guard(logLock);
            logs << tag + ": " + text;
        });
        accountCount = 0;
        selectedAccount = 0;
        blfRuntimeCount = 0;
    }
    void TearDown() override
    {
        SetAppLogHook({});
        for (int a = 0; a < MAX_ACCOUNTS; ++a)
            sipAccounts[a] = SIPAccount{};
        accountCount = 0;
        blfRuntimeCount = 0;
        QDir::setCurrent(previous);
    }
    static void addAccount(int method, quint16 port, const QString& login = {}, const QString& password = {})
    {
        SIPAccount& a = sipAccounts[accountCount++];
        a = SIPAccount{};
        a.Accept = method;
        a.RegServer = QStringLiteral("127.0.0.1");
        a.MonitorSipPort = port;
        a.Login = login;
        a.Password = password;
    }
    static void addEntry(const QString& ext, int account)
    {
        blf_t& e = BlfRuntimeTable[blfRuntimeCount++];
        e = blf_t{};
        e.Ext = ext;
        e.MonitorAccountId = account;
        e.MonitorMode = 1;
        e.PresenceState = BLF_UNKNOWN;
        e.SubscriptionState = 7; // Init starts every entry afresh
    }
    static int lamp(int entry)
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        return BlfRuntimeTable[entry].PresenceState;
    }
    static int socketOf(int account)
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        return sipAccounts[account].socket;
    }
    QString cstaLog() const
    {
        QFile f(QDir(dir.path()).filePath(QString::fromLatin1(CSTApresenceAgent::kLogFile)));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    bool logged(const QString& line)
    {
        std::lock_guard<std::mutex> guard(logLock);
        return logs.contains(line);
    }

    QTemporaryDir dir;
    QString previous;
    std::mutex logLock;
    QStringList logs;
};

// A port on loopback where nothing listens.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

TEST_F(CstaClient, AssociatesOnceMonitorsEachEntryAndFollowsTheSwitch)
{
    FakeCstaSwitch pbx;
    addAccount(5, pbx.port());
    addEntry(QStringLiteral("201"), 0);
    addEntry(QStringLiteral("202"), -1); // the selected account
    addEntry(QStringLiteral("203"), 0);
    CSTApresenceAgent agent;
    ASSERT_TRUE(agent.Init());
    ASSERT_TRUE(agent.HasConnections());
    ASSERT_TRUE(PumpUntil([&] { return pbx.pdus().size() == 1; }, 5000));
    EXPECT_EQ(pbx.pdus()[0], CstaCodec::associate(false, {}, {}));

    // Six ticks set the three entries up, one request each, 100 ms apart;
    // later ticks come every second and send nothing (the association is
    // not repeated).
    const int expectedPeriods[] = {100, 100, 100, 100, 100, 100, 1000, 1000};
    for (int period : expectedPeriods)
        EXPECT_EQ(agent.PollingPresence(), period);
    ASSERT_TRUE(PumpUntil([&] { return pbx.pdus().size() == 7; }, 5000));
    PumpUntil([] { return false; }, 100);
    const QList<QByteArray> sent = pbx.pdus();
    ASSERT_EQ(sent.size(), 7);
    EXPECT_EQ(sent[1], CstaCodec::monitorStart(1, "201"));
    EXPECT_EQ(sent[2], CstaCodec::snapshotDevice(2, "201"));
    EXPECT_EQ(sent[3], CstaCodec::monitorStart(3, "202"));
    EXPECT_EQ(sent[4], CstaCodec::snapshotDevice(4, "202"));
    EXPECT_EQ(sent[5], CstaCodec::monitorStart(5, "203"));
    EXPECT_EQ(sent[6], CstaCodec::snapshotDevice(6, "203"));

    // Snapshots: 202 alerting, 203 on hold.
    pbx.send(snapshotResult(hex("04"), "202", 2));
    pbx.send(snapshotResult(hex("06"), "203", 4));
    ASSERT_TRUE(PumpUntil([] { return lamp(1) == BLF_ALERT && lamp(2) == BLF_CONNECT; }, 5000));

    // 201 rings, is cleared (operation 308 asks whether it is still busy),
    // and the switch answers true.
    pbx.send(eventReport(0xA0, 0xA4, "201"));
    ASSERT_TRUE(PumpUntil([] { return lamp(0) == BLF_ALERT; }, 5000));
    pbx.send(eventReport(0xA0, 0xA3, "201"));
    ASSERT_TRUE(PumpUntil([&] { return pbx.pdus().size() == 8; }, 5000));
    EXPECT_EQ(pbx.pdus()[7], CstaCodec::statusQuery(7, "201"));
    EXPECT_EQ(lamp(0), BLF_READY);
    pbx.send(statusAnswer(hex("07"), true));
    ASSERT_TRUE(PumpUntil([] { return lamp(0) == BLF_CONNECT; }, 5000));
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        EXPECT_EQ(BlfRuntimeTable[0].CstaInvokeId, -1);
    }

    // Feature events and unknown extensions change nothing; a SystemStatus
    // request is answered with its own invoke id.
    pbx.send(eventReport(0xA4, 0xA1, "202"));
    pbx.send(eventReport(0xA0, 0xA1, "299"));
    pbx.send(invoke(hex("017F"), hex("00D3"), hex("3003800100")));
    ASSERT_TRUE(PumpUntil([&] { return pbx.pdus().size() == 9; }, 5000));
    EXPECT_EQ(pbx.pdus()[8], hex("A20C0202017F3006020200D30500"));
    EXPECT_EQ(lamp(1), BLF_ALERT);

    // Shutdown: the release request; a switch that does not answer it (this
    // one runs on the test's thread, which Close holds) costs a second at
    // most, then the connection is closed.
    QElapsedTimer closing;
    closing.start();
    agent.Close();
    EXPECT_LT(closing.elapsed(), 1500);
    EXPECT_EQ(socketOf(0), -1);
    EXPECT_FALSE(agent.IsStarted());
    ASSERT_TRUE(PumpUntil([&] { return pbx.pdus().size() == 10; }, 5000));
    EXPECT_EQ(pbx.pdus()[9], CstaCodec::release());
    EXPECT_EQ(agent.PollingPresence(), 0);

    const QString log = cstaLog();
    EXPECT_TRUE(log.startsWith(QStringLiteral("Starting\n\nOUT:26: 00 18 60 16 A1 07"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("IN:18: 00 10 61 0E"))) << log.toStdString();
}

TEST_F(CstaClient, TheLogMasksCredentialsAndKeepsEveryAccount)
{
    FakeCstaSwitch pbx;
    addAccount(6, pbx.port(), QStringLiteral("operator"), QStringLiteral("s3cr3tpass"));
    addAccount(5, closedPort());
    addEntry(QStringLiteral("201"), 0);
    addEntry(QStringLiteral("301"), 1);
    CSTApresenceAgent agent;
    ASSERT_TRUE(agent.Init());
    ASSERT_TRUE(PumpUntil([&] { return pbx.pdus().size() == 1; }, 5000));
    // The switch gets the credentials; the log never does.
    EXPECT_TRUE(pbx.pdus()[0].contains("\x04\x08operator\x04\x0as3cr3tpass"));
    EXPECT_TRUE(logged(QStringLiteral("CSTA: Error connecting to server")));
    for (int tick = 0; tick < 4; ++tick)
        agent.PollingPresence();
    agent.Close();

    const QString log = cstaLog();
    EXPECT_EQ(log.count(QStringLiteral("Starting")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("OUT:56: 00 36 60 34"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("A0 16 04 08 ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** BE")))
            << log.toStdString();
    const QByteArray secretHex = QByteArray("s3cr3tpass").toHex(' ').toUpper();
    const QByteArray loginHex = QByteArray("operator").toHex(' ').toUpper();
    EXPECT_FALSE(log.contains(QString::fromLatin1(secretHex.left(8)))) << log.toStdString();
    EXPECT_FALSE(log.contains(QString::fromLatin1(loginHex.left(8)))) << log.toStdString();
    // The second account's entry: its requests are logged and not sent.
    EXPECT_EQ(log.count(QStringLiteral("Socket already closed")), 2) << log.toStdString();
    EXPECT_EQ(pbx.connections(), 1);
}

TEST_F(CstaClient, OneSwitchEndingLeavesTheOtherLinkAtWork)
{
    FakeCstaSwitch first, second;
    addAccount(5, first.port());
    addAccount(5, second.port());
    addEntry(QStringLiteral("201"), 0);
    addEntry(QStringLiteral("301"), 1);
    addEntry(QStringLiteral("302"), 1);
    CSTApresenceAgent agent;
    ASSERT_TRUE(agent.Init());
    ASSERT_TRUE(PumpUntil([&] { return first.connections() == 1 && second.connections() == 1; }, 5000));

    // The first switch ends its connection without a release: the client
    // sees the end and closes only that link.
    first.closeConnection();
    ASSERT_TRUE(PumpUntil([&] { return logged(QStringLiteral("CSTA: Connection of account 1 closed by the switch")); },
                          5000));
    EXPECT_EQ(socketOf(0), -1);
    second.send(eventReport(0xA0, 0xA4, "301"));
    ASSERT_TRUE(PumpUntil([] { return lamp(1) == BLF_ALERT; }, 5000));

    // A release response from the second ends that link too; then nothing
    // is read any more.
    second.send(FakeCstaSwitch::releaseResponse());
    ASSERT_TRUE(PumpUntil([] { return socketOf(1) == -1; }, 5000));
    EXPECT_EQ(lamp(2), BLF_UNKNOWN);
    agent.Close();
}

// A request the connection no longer takes (here its sending side is shut
// from under the client): the failure is logged, the link is shut down, the
// reader sees its end and closes it, and later requests of the account are
// logged as not sent; the link is not reopened during the run, and the other
// switch's link goes on.
TEST_F(CstaClient, AFailedSendEndsTheLinkThroughTheReader)
{
    FakeCstaSwitch first, second;
    addAccount(5, first.port());
    addAccount(5, second.port());
    addEntry(QStringLiteral("201"), 0);
    addEntry(QStringLiteral("301"), 1);
    CSTApresenceAgent agent;
    ASSERT_TRUE(agent.Init());
    ASSERT_TRUE(PumpUntil([&] { return first.pdus().size() == 1 && second.pdus().size() == 1; }, 5000));
    const int fd = socketOf(0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::shutdown(fd, SHUT_WR), 0);

    // The tick's MonitorStart for 201 cannot go out.
    EXPECT_EQ(agent.PollingPresence(), CSTA_SETUP_PERIOD_MS);
    EXPECT_TRUE(cstaLog().contains(QStringLiteral("Send failed")));
    ASSERT_TRUE(PumpUntil([&] { return socketOf(0) == -1; }, 5000)) << cstaLog().toStdString();
    EXPECT_TRUE(PumpUntil([&] { return logged(QStringLiteral("CSTA: Connection of account 1 closed after a failed send")); },
                          5000));

    // The snapshot of 201 is logged as not sent; 301 is still monitored.
    const int closedBefore = int(cstaLog().count(QStringLiteral("Socket already closed")));
    agent.PollingPresence();
    EXPECT_EQ(cstaLog().count(QStringLiteral("Socket already closed")), closedBefore + 1);
    agent.PollingPresence();
    agent.PollingPresence();
    ASSERT_TRUE(PumpUntil([&] { return second.pdus().size() == 3; }, 5000));
    second.send(eventReport(0xA0, 0xA4, "301"));
    ASSERT_TRUE(PumpUntil([] { return lamp(1) == BLF_ALERT; }, 5000));
    EXPECT_EQ(first.pdus().size(), 1) << "nothing reached the first switch after the failure";
    EXPECT_EQ(first.connections(), 1) << "the link is not reopened";
    agent.Close();
}

TEST_F(CstaClient, BrokenFramesAndRepeatedExtensionsChangeOnlyWhatTheyName)
{
    FakeCstaSwitch pbx;
    addAccount(5, pbx.port());
    addEntry(QStringLiteral("201"), 0);
    addEntry(QStringLiteral("201"), 0);
    addEntry(QStringLiteral("202"), 0);
    CSTApresenceAgent agent;
    ASSERT_TRUE(agent.Init());
    ASSERT_TRUE(PumpUntil([&] { return pbx.pdus().size() == 1; }, 5000));

    // An empty frame, a frame cut inside, a device of 17 octets: ignored,
    // and the connection goes on.
    pbx.send(QByteArray());
    pbx.send(eventReport(0xA0, 0xA4, "202").left(15));
    pbx.send(eventReport(0xA0, 0xA4, QByteArray(17, '2')));
    pbx.send(eventReport(0xA0, 0xA4, "201"));
    ASSERT_TRUE(PumpUntil([] { return lamp(0) == BLF_ALERT; }, 5000));
    EXPECT_EQ(lamp(1), BLF_UNKNOWN); // only the first entry with the extension
    EXPECT_EQ(lamp(2), BLF_UNKNOWN);
    EXPECT_GE(socketOf(0), 0);

    // A status answer for an invoke id no entry waits for changes nothing.
    pbx.send(statusAnswer(hex("0080"), true));
    pbx.send(eventReport(0xA0, 0xA4, "202"));
    ASSERT_TRUE(PumpUntil([] { return lamp(2) == BLF_ALERT; }, 5000));
    EXPECT_EQ(lamp(0), BLF_ALERT);
    agent.Close();
}
