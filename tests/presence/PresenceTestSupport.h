// Shared set-up of the presence agent's tests: one SIP presence account whose
// server is a plain UDP socket of the test on loopback, a few monitored
// entries, a clock the test moves, a host that records the timers the agent
// arms, and the log lines it writes.
#pragma once

#include "common/PumpUntil.h"

#include "foundation/BlfTypes.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "platform/SocketHandle.h"
#include "platform/UdpSocket.h"
#include "presence/PresenceAgentHost.h"
#include "presence/PresenceAgentState.h"
#include "presence/PresenceServerResolver.h"
#include "presence/SIPpresenceAgent.h"
#include "foundation/SIPAccount.h"
#include "sipengine/SIPEngine.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Notes the timers instead of running them, so nothing fires by itself and a test decides when a
// timer's work happens.
class RecordingPresenceHost : public PresenceAgentHost {
public:
    void armTimer(PresenceTimer timer, int account, int elapseMs) override
    {
        std::lock_guard<std::mutex> g(lock);
        armed.push_back({timer, account, elapseMs});
    }
    void enableMainWindow(bool enable) override { enableCalls.push_back(enable); }
    struct Arm {
        PresenceTimer timer;
        int account;
        int ms;
    };
    // An account of -2 counts the timer for all accounts; 0 could not serve for that, being a real
    // account index.
    int count(PresenceTimer t, int account = -2)
    {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (const Arm& a : armed)
            if (a.timer == t && (account == -2 || a.account == account))
                ++n;
        return n;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(lock);
        armed.clear();
    }
    // Guards armed alone; enableCalls is written without it.
    std::mutex lock;
    std::vector<Arm> armed;
    std::vector<bool> enableCalls;
};

// A UDP socket of the test standing in for (or listening beside) the server.
class TestUdpPeer {
public:
    // Port 0 lets the system pick a free port, which is then read back. The socket stays open, so
    // the port belongs to this peer for as long as it lives.
    TestUdpPeer()
    {
        int error = 0;
        fd = UdpOpenBound("127.0.0.1", 0, error);
        port = UdpLocalPort(fd);
    }
    ~TestUdpPeer() { CloseSocketHandle(fd); }
    UdpEndpoint endpoint() const { return {0x7F000001u, port}; }
    void sendTo(std::uint16_t toPort, const std::string& text)
    {
        int error = 0;
        UdpSendTo(fd, {0x7F000001u, toPort}, text.data(), text.size(), error);
    }
    // The next datagram within ms, or empty.
    std::string receive(int ms = 1000)
    {
        pollfd p{fd, POLLIN, 0};
        // A timeout and a poll error both end here as an empty string, and lastSender keeps its
        // earlier value.
        if (::poll(&p, 1, ms) <= 0)
            return {};
        char buffer[65536];
        UdpEndpoint from;
        const long n = UdpReceiveFrom(fd, buffer, sizeof buffer, from);
        lastSender = from;
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }
    int fd = -1;
    std::uint16_t port = 0;
    UdpEndpoint lastSender;
};

// The accounts, the BLF table, the notify queue and the hooks are globals shared by the whole test
// program. SetUp therefore gives each test a known state, and TearDown takes back what refers to
// the fixture.
class PresenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the clock is installed, and far from 0, so that a time stamp taken from it
        // differs from a field left at zero.
        now = 1'000'000;
        SetPresenceClock([this] { return now.load(); });
        SetPresenceAgentHost(&host);
        // Lines are kept as "tag: text", the form logged() and loggedCount() compare. The lock
        // lets another thread log while a test reads.
        SetAppLogHook([this](const QString& tag, const QString& text) {
            std::lock_guard<std::mutex> g(logLock);
            logs << tag + QStringLiteral(": ") + text;
        });
        AppSettings.SIPKeepAliveTimer = 0;
        AppSettings.UseDNS_SRV_NAPTR = 0;
        AppSettings.presenceUserAgent = QStringLiteral("qvm-sa-1.0.0.0");
        for (SIPAccount& a : sipAccounts)
            a = SIPAccount{};
        accountCount = 1;
        selectedAccount = 0;
        SIPAccount& a = sipAccounts[0];
        a.Name = QStringLiteral("Operator");
        a.Ext = QStringLiteral("201");
        a.RegisterName = QStringLiteral("201");
        a.Password = QStringLiteral("secret");
        a.RegServer = QStringLiteral("127.0.0.1");
        // The server peer is a member, so its socket is already open and its port known when SetUp
        // runs.
        a.ServerSipPort = server.port;
        a.localIp = QStringLiteral("127.0.0.1");
        a.MonitorSipPort = freeUdpPort();
        a.Accept = 1;
        a.regState = REG_MONITOR_ONLY;
        a.presenceExpires = 3600;
        a.presenceBatchSize = 10;
        setEntries(3);
        notifyQueue.clear();
        notifyQueued = false;
        closeWaitSeconds = 20;
    }
    void TearDown() override
    {
        // Nothing left to unsubscribe: the tests of Close call it themselves.
        for (int i = 0; i < BlfTableSize; ++i)
            BlfRuntimeTable[i].SubscriptionState = SUB_IDLE;
        // Closed while the hooks, the host and the account sockets are still in place, since
        // closing may use them.
        if (sipPresenceAgent.IsStarted())
            sipPresenceAgent.Close();
        presenceServers.Clear();
        for (SIPAccount& a : sipAccounts)
            CloseSocketHandle(a.socket);
        // The log hook and the clock capture this fixture, and the host is one of its members, so
        // all three must be gone before it is destroyed.
        SetAppLogHook({});
        SetPresenceAgentHost(nullptr);
        SetPresenceClock({});
        blfRuntimeCount = 0;
        accountCount = 0;
    }
    // Entry i gets extension 302 + i, so three entries are 302, 303 and 304, all watched through
    // account 0. n must not exceed BlfTableSize; entries from n on keep their contents.
    void setEntries(int n)
    {
        blfRuntimeCount = n;
        for (int i = 0; i < n; ++i) {
            blf_t& e = BlfRuntimeTable[i];
            e = blf_t{};
            e.Ext = QString::number(302 + i);
            e.MonitorMode = 1;
            e.MonitorAccountId = 0;
            BlfResetPresence(e);
        }
    }
    // Opens the account's socket and tells the cache where the server is,
    // as Init and the first send tick do.
    void openAccountSocket()
    {
        int error = 0;
        sipAccounts[0].socket = UdpOpenBound("127.0.0.1", static_cast<std::uint16_t>(sipAccounts[0].MonitorSipPort), error);
        UdpEndpoint known;
        // The server is given as a numeric address, so the cache knows it at once and no waiting
        // is needed. The returned endpoint is dropped; what counts is the cache entry.
        presenceServers.Lookup(0, sipAccounts[0].RegServer, server.port, known);
    }
    // The port is only found here, not held: the probing socket is closed again before the return,
    // and openAccountSocket binds the number later.
    static int freeUdpPort()
    {
        int error = 0;
        int fd = UdpOpenBound("127.0.0.1", 0, error);
        const int port = UdpLocalPort(fd);
        CloseSocketHandle(fd);
        return port;
    }
    // Matches a whole line including its tag, not a part of one.
    bool logged(const QString& line)
    {
        std::lock_guard<std::mutex> g(logLock);
        return logs.contains(line);
    }
    int loggedCount(const QString& line)
    {
        std::lock_guard<std::mutex> g(logLock);
        return static_cast<int>(logs.count(line));
    }

    TestUdpPeer server;
    RecordingPresenceHost host;
    std::atomic<std::int64_t> now{0};
    std::mutex logLock;
    QStringList logs;
};
