// The call-centre manager's notification datagrams: how one is read, what it
// puts on the line it names, and the listener on loopback with datagrams
// from the manager, from another host, empty and without the prefix.
#include "presence/ManagerListener.h"
#include "presence/ManagerNotification.h"

#include "common/PumpUntil.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "presence/ManagerLinkHost.h"
#include "foundation/SIPAccount.h"
#include "sipengine/SIPLine.h"

#include <QDir>
#include <QHostAddress>
#include <QStringList>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Keeps only the refreshed line numbers; the other callbacks do nothing. The listener reports from
// its own thread, hence the lock.
class ListenerHost : public ManagerLinkHost {
public:
    void showQueueText(const QString&) override {}
    void refreshLine(int line) override
    {
        std::lock_guard<std::mutex> guard(lock);
        refreshed << line;
    }
    void keepAliveTimer(int) override {}
    void linkFailed(const QString&) override {}
    void setTransferPrefix(const QString&) override {}
    QList<int> take()
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::exchange(refreshed, {});
    }

private:
    std::mutex lock;
    QList<int> refreshed;
};

// Tests share two sets of data with the listener's thread: the line table under lineTableLock and
// the collected log under logLock. The helpers below take the right lock, so test bodies can use
// them without locking.
class ManagerListenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppSettings = BuiltInSettings();
        AppSettings.MaxLineButton = 4;
        for (SIPLine& l : sipLines)
            l.reset();
        // One account with a registrar is enough: its server name is what a transfer target falls
        // back to when the account has no domain.
        accountCount = 1;
        sipAccounts[0] = SIPAccount{};
        sipAccounts[0].RegServer = QStringLiteral("pbx.example");
        SetManagerLinkHost(&host);
        // The hook runs on whichever thread logs, which need not be the test's, so the list has
        // its own lock. Tag and text are joined as "ManagerThread: Started", the form the tests
        // search for.
        SetAppLogHook([this](const QString& tag, const QString& text) {
            std::lock_guard<std::mutex> guard(logLock);
            logs << tag + ": " + text;
        });
    }
    void TearDown() override
    {
        // Removed first because the hook holds a pointer to this fixture.
        SetAppLogHook({});
        SetManagerLinkHost(nullptr);
        for (SIPLine& l : sipLines)
            l.reset();
        sipAccounts[0] = SIPAccount{};
        accountCount = 0;
    }
    // Sets up an incoming call in the form the tests need: the number is what a datagram's
    // Originator is matched with, and the session id is what ties the line to its row in the
    // Recent table.
    static void ringing(int line, const QString& number, int session)
    {
        std::lock_guard<std::mutex> guard(lineTableLock);
        sipLines[line].state = LINE_ALERT_IN;
        sipLines[line].number = number;
        sipLines[line].dialledNumber = number;
        sipLines[line].sessionId = session;
        sipLines[line].account = 0;
    }
    // Returns a copy made under the lock; a reference would be read after the lock is gone, while
    // the listener may be writing.
    static SIPLine line(int i)
    {
        std::lock_guard<std::mutex> guard(lineTableLock);
        return sipLines[i];
    }
    QStringList takeLogs()
    {
        std::lock_guard<std::mutex> guard(logLock);
        return std::exchange(logs, {});
    }

    ListenerHost host;
    std::mutex logLock;
    QStringList logs;
};

} // namespace

TEST_F(ManagerListenerTest, DatagramsAreReadByTheirKeys)
{
    ManagerNotification n;
    // DiversionName stands before Diversion, and Identity and IdentityName begin alike, so a
    // search for the bare word would pick up the wrong value. The last field has no closing ';'
    // and must still be read to the end.
    ASSERT_TRUE(ManagerNotification::parse(
            "ZORVENT>Originator:201;Identity:555;IdentityName:FRONT DESK;DiversionName:Sales;Diversion:12;Reason:busy",
            n));
    EXPECT_EQ(n.originator, QStringLiteral("201"));
    EXPECT_EQ(n.identity, QStringLiteral("555"));
    EXPECT_EQ(n.identityName, QStringLiteral("FRONT DESK"));
    EXPECT_EQ(n.diversionName, QStringLiteral("Sales"));
    EXPECT_EQ(n.diversion, QStringLiteral("12"));
    EXPECT_EQ(n.reason, QStringLiteral("busy"));

    // The same object is used again on purpose: the "busy" of the first datagram must not survive
    // into this one. Of the 150 digits, 99 are kept.
    ASSERT_TRUE(ManagerNotification::parse("ZORVENT>Originator:201;Identity:" + QByteArray(150, '7'), n));
    EXPECT_EQ(n.identity, QString(99, QLatin1Char('7')));
    EXPECT_TRUE(n.reason.isEmpty());

    // The prefix is required and its case matters, unlike the keywords on the manager link.
    EXPECT_FALSE(ManagerNotification::parse("Originator:201;Identity:555;", n));
    EXPECT_FALSE(ManagerNotification::parse("zorvent>Originator:201;Identity:555;", n));
    EXPECT_FALSE(ManagerNotification::parse("", n));
}

TEST_F(ManagerListenerTest, ADiversionPreparesTheTransferUnlessItsReasonStartsWithDI)
{
    struct Case {
        const char* name;
        QByteArray datagram;
        QString domain;
        int port;
        QString divertedNumber;
        int transferMode;
        QString target;
        QString reason;
    };
    // An account domain is used for the target if there is one, otherwise the registrar. Port 5070
    // is appended to the registrar, while 5060, the SIP default, is left out. A diversion of three
    // characters ("123") is taken, one of two ("12") is not. A datagram for another originator
    // leaves even the reason empty.
    const Case cases[] = {
        {"reason DI", "ZORVENT>Originator:201;Diversion:12;Reason:DIRECT;", {}, 5060, {}, TRANSFER_NONE, {}, "DIRECT"},
        {"other reason, domain", "ZORVENT>Originator:201;Diversion:123;Reason:busy;", QStringLiteral("corp.example"),
         5060, "123", TRANSFER_DIVERTED, "sip:123@corp.example", "busy"},
        {"registrar on its own port", "ZORVENT>Originator:201;Diversion:123;", {}, 5070, "123", TRANSFER_DIVERTED,
         "sip:123@pbx.example:5070", {}},
        {"registrar on 5060", "ZORVENT>Originator:201;Diversion:123;", {}, 5060, "123", TRANSFER_DIVERTED,
         "sip:123@pbx.example", {}},
        {"diversion too short", "ZORVENT>Originator:201;Diversion:12;", {}, 5060, {}, TRANSFER_NONE, {}, {}},
        {"another originator", "ZORVENT>Originator:202;Diversion:123;Reason:x;", {}, 5060, {}, TRANSFER_NONE, {}, {}},
    };
    for (const Case& c : cases) {
        // Each case needs an untouched table, or the diverted number of the case before could pass
        // for a result of this one.
        for (SIPLine& l : sipLines)
            l.reset();
        sipAccounts[0].Domain = c.domain;
        sipAccounts[0].ServerSipPort = c.port;
        ringing(2, QStringLiteral("201"), 9);
        ManagerNotification n;
        // Every datagram in the table parses; whether it has an effect is decided in apply().
        ASSERT_TRUE(ManagerNotification::parse(c.datagram, n)) << c.name;
        // Runs in the test's own thread, so the line can be checked at once without waiting.
        n.apply();
        const SIPLine l = line(2);
        EXPECT_EQ(l.divertedNumber, c.divertedNumber) << c.name;
        EXPECT_EQ(l.transferMode, c.transferMode) << c.name;
        EXPECT_EQ(l.transferTarget, c.target) << c.name;
        EXPECT_EQ(l.reason, c.reason) << c.name;
    }
}

TEST_F(ManagerListenerTest, TheListenerTakesTheManagersDatagramsOnly)
{
    QTemporaryDir dir;
    const QString db = QDir(dir.path()).filePath(QStringLiteral("Runtime.sqlite"));
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &h), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(h,
                               "CREATE TABLE Recent (ID INTEGER PRIMARY KEY AUTOINCREMENT, PhoneNumber TEXT, "
                               "CallerID TEXT, Active TEXT);"
                               "INSERT INTO Recent (PhoneNumber, CallerID, Active) VALUES ('201', '', '7'), "
                               "('300', 'other call', '8');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(h);
    }
    ringing(1, QStringLiteral("201"), 7);
    ringing(2, QStringLiteral("202"), 8);

    ManagerListener listener;
    // Port 0 lets the system pick a free port, which port() then reports, so tests running side by
    // side do not collide.
    ASSERT_TRUE(listener.start(0, "127.0.0.1", db));
    ASSERT_GT(listener.port(), 0);
    ASSERT_TRUE(PumpUntil([&] { return takeLogs().contains(QStringLiteral("ManagerThread: Started")); }, 5000));

    QUdpSocket manager, stranger;
    ASSERT_TRUE(manager.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    // On Linux the whole 127.x.x.x range is loopback, so this gives a second sender address on one
    // machine.
    ASSERT_TRUE(stranger.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    const QHostAddress to(QStringLiteral("127.0.0.1"));
    const quint16 port = quint16(listener.port());

    // Another host, an empty datagram, the prefix in lower case: nothing
    // changes and the listener goes on.
    stranger.writeDatagram(QByteArray("ZORVENT>Originator:202;Identity:666;"), to, port);
    // An empty datagram is a valid one: a receive that returns 0 bytes does not mean the end of
    // the socket as it would with TCP.
    manager.writeDatagram(QByteArray(), to, port);
    manager.writeDatagram(QByteArray("zorvent>Originator:202;Identity:777;"), to, port);
    // The good datagram goes last. The datagrams queue on one socket in the order sent, so once
    // this one shows its effect the three before it have been dealt with.
    manager.writeDatagram(QByteArray("ZORVENT>Originator:201;Identity:555;IdentityName:FRONT DESK;"), to, port);
    ASSERT_TRUE(PumpUntil([] { return line(1).number == QStringLiteral("555"); }, 5000));
    const SIPLine l = line(1);
    EXPECT_EQ(l.dialledNumber, QStringLiteral("555"));
    EXPECT_EQ(l.displayName, QStringLiteral("FRONT DESK"));
    // Neither 666 from the other host nor 777 behind the lower-case prefix got through.
    EXPECT_EQ(line(2).number, QStringLiteral("202"));
    ASSERT_TRUE(PumpUntil([&] { return host.take() == QList<int>{1}; }, 5000));

    // Opens the database anew at each poll, so it sees what the listener has committed by then.
    const auto rows = [&] {
        sqlite3* h = nullptr;
        QStringList out;
        if (sqlite3_open(db.toUtf8().constData(), &h) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(h, "SELECT PhoneNumber || '|' || CallerID FROM Recent ORDER BY ID", -1, &st,
                                   nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW)
                    out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            // The statement must be finalized before the close, or SQLite refuses to close the
            // connection. A statement that failed to prepare is null, which finalize accepts.
            sqlite3_finalize(st);
        }
        // Outside the if, since SQLite normally hands out a handle even when the open fails, and
        // it has to be closed too.
        sqlite3_close(h);
        return out;
    };
    const QStringList expected{QStringLiteral("555|FRONT DESK"), QStringLiteral("300|other call")};
    // The row is polled for because the database may be written later than the line.
    EXPECT_TRUE(PumpUntil([&] { return rows() == expected; }, 5000)) << rows().join(',').toStdString();

    // What reaches the log of a long datagram is bounded.
    manager.writeDatagram("ZORVENT>Originator:999;Identity:" + QByteArray(5000, '1'), to, port);
    QStringList seen;
    ASSERT_TRUE(PumpUntil([&] {
        seen << takeLogs();
        // The text in front of the digits is 32 bytes long, which with 5000 digits makes 5032. The
        // true size is logged even though the content is cut.
        return std::any_of(seen.begin(), seen.end(), [](const QString& s) { return s.contains("(5032 bytes)"); });
    }, 5000));
    for (const QString& s : seen)
        EXPECT_LT(s.size(), 400) << s.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("ManagerThread: Datagram from 127.0.0.2 ignored: it is not the manager's host")))
            << seen.join('\n').toStdString();
    listener.stop();
    EXPECT_FALSE(listener.running());
}

TEST_F(ManagerListenerTest, APortThatCannotBeBoundIsLoggedAndTheListenerDoesNotRun)
{
    QUdpSocket taken;
    // Holds the port on all IPv4 addresses for as long as the test runs, so the listener's bind to
    // it must fail.
    ASSERT_TRUE(taken.bind(QHostAddress::AnyIPv4, 0));
    ManagerListener listener;
    EXPECT_FALSE(listener.start(taken.localPort(), "127.0.0.1", QStringLiteral("Runtime.sqlite")));
    EXPECT_FALSE(listener.running());
    const QStringList logged = takeLogs();
    // Read without waiting: the failure has to be logged by the time start() returns, and only
    // once.
    ASSERT_EQ(logged.size(), 1);
    // 98 is EADDRINUSE on Linux.
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("ManagerThread: bind failed with error: 98"))) << logged[0].toStdString();

    // Names under .invalid are reserved and never resolve. Port 0 would bind without trouble, so
    // only the host name can be the cause here.
    EXPECT_FALSE(listener.start(0, "no-such-host.invalid", QStringLiteral("Runtime.sqlite")));
    EXPECT_FALSE(listener.running());
}

namespace {

// Drops the capability to bind ports below 1024 from the calling thread's
// effective set (a process without it, as the console runs when not given
// it); false when the set cannot be read or changed.
bool DropLowPortCapability()
{
    // The 0 is the thread id and means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 spreads its 64 capability bits over two 32-bit entries, so the kernel reads and
    // writes an array of two.
    __user_cap_data_struct data[2]{};
    // The present sets are read first because capset writes them whole; starting from zeros would
    // take away every other capability too.
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // Word index and bit: the capability has number 10, so this clears bit 10 of entry 0.
    data[CAP_NET_BIND_SERVICE / 32].effective &= ~(1u << (CAP_NET_BIND_SERVICE % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

TEST_F(ManagerListenerTest, ARefusedLowPortSaysHowToAllowIt)
{
    ManagerListener listener;
    // Starts as true so that the check below passes only if start() really ran and returned false.
    bool started = true;
    bool dropped = false;
    // Capabilities belong to a thread: only this one loses it.
    std::thread withoutCapability([&] {
        dropped = DropLowPortCapability();
        // The kernel checks the capability of the thread that calls bind, so start() has to be
        // called here and after the drop.
        started = listener.start(610, "127.0.0.1", QStringLiteral("Runtime.sqlite"));
    });
    // After the join both flags and the log are complete and can be read without a race.
    withoutCapability.join();
    // If the capability could not be dropped, the bind might succeed and the checks below would
    // say nothing.
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(started);
    EXPECT_FALSE(listener.running());
    const QStringList logged = takeLogs();
    ASSERT_EQ(logged.size(), 1);
    // 13 is EACCES, the refusal of a privileged port. Here the message must add its cause.
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("ManagerThread: bind failed with error: 13 (UDP port 610 is below 1024")))
            << logged[0].toStdString();
    // The message names two ways out: giving the program the capability, or choosing another port
    // through the setting.
    EXPECT_TRUE(logged[0].contains(QStringLiteral("setcap cap_net_bind_service=+ep"))) << logged[0].toStdString();
    EXPECT_TRUE(logged[0].contains(QStringLiteral("KR_UDP_Port"))) << logged[0].toStdString();
}
