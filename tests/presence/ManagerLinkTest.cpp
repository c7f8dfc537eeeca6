// The call-centre manager link: what the manager's lines do, the ACD status
// rule, and the link itself against a manager on loopback (announce, report,
// login answers, reconnect after a lost connection or a failed send, a
// manager that drops every connection, a prompt stop).
#include "common/LoopbackManager.h"
#include "common/PumpUntil.h"

#include "foundation/AppSettings.h"
#include "foundation/OperatorStatus.h"
#include "presence/ManagerLink.h"
#include "presence/ManagerLinkHost.h"
#include "presence/ManagerLogin.h"
#include "sipengine/SIPEngine.h"

#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>

namespace {

// Turns each callback into one text event, such as "queue Coda: 03" or "refresh 2", so a test can
// compare order and content as plain strings. The callbacks may run on the link's thread while the
// test reads, so the events and both gate flags are touched only under the lock.
class RecordingLinkHost : public ManagerLinkHost {
public:
    void showQueueText(const QString& text) override
    {
        // record() takes the lock and gives it back before the gate takes it again; the mutex is
        // not recursive, so calling it under the guard would deadlock. The event is therefore
        // already in the list while the thread is held.
        record(QStringLiteral("queue ") + text);
        std::unique_lock<std::mutex> guard(lock);
        if (gateClosed) {
            heldAtGate = true;
            // The wait gives up the mutex while it sleeps, so held(), take() and openGate() can
            // still get in. The predicate covers spurious wake-ups.
            gateOpened.wait(guard, [this] { return !gateClosed; });
        }
    }
    void refreshLine(int line) override { record(QStringLiteral("refresh %1").arg(line)); }
    void keepAliveTimer(int seconds) override { record(QStringLiteral("keepalive %1").arg(seconds)); }
    void linkFailed(const QString& caption) override { record(QStringLiteral("failed ") + caption); }
    QStringList take()
    {
        std::lock_guard<std::mutex> guard(lock);
        // Reading and emptying are one locked step, so each event is handed out once. Tests also
        // call this just to discard what came before.
        return std::exchange(events, {});
    }
    // While the gate is closed, the link's thread stops in showQueueText:
    // it is then neither waiting on its socket nor reading it.
    void closeGate()
    {
        std::lock_guard<std::mutex> guard(lock);
        gateClosed = true;
        // Cleared with each closing, so that held() tells of a stop at this gate and not at an
        // earlier one.
        heldAtGate = false;
    }
    bool held()
    {
        std::lock_guard<std::mutex> guard(lock);
        return heldAtGate;
    }
    void openGate()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            // Changed under the lock, so a thread that has just tested the flag and is about to
            // sleep cannot miss the notification.
            gateClosed = false;
        }
        gateOpened.notify_all();
    }

private:
    void record(const QString& e)
    {
        std::lock_guard<std::mutex> guard(lock);
        events << e;
    }
    std::mutex lock;
    QStringList events;
    bool gateClosed = false;
    bool heldAtGate = false;
    std::condition_variable gateOpened;
};

class ManagerLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings, lines, accounts and counts are globals shared by the whole process, so each
        // test starts by putting them back to known values.
        AppSettings = BuiltInSettings();
        AppSettings.MaxLineButton = 4;
        for (SIPLine& l : sipLines)
            l.reset();
        // This extension shows up in the expected traffic, as in "PHONE$200" and
        // "CALLRELEASED$200$0$123".
        sipAccounts[0].Ext = QStringLiteral("200");
        selectedAccount = -1;
        operatorStatus = 0;
        remoteQueueCount = 0;
        // -1 stands for no known agent count; the text then leaves out its "Agenti" part.
        remoteAgentCount = -1;
        SetManagerLinkHost(&host);
    }
    void TearDown() override
    {
        // The gate comes first: a link thread still held in showQueueText could not come to its
        // end. The host is taken away only after the link is stopped, because the link calls into
        // it.
        host.openGate();
        StopManagerLink();
        // Drops a sender and a clock that a test may have installed; they capture locals of the
        // test body by reference, and those are gone by now.
        ManagerLogin::SetSender({});
        ManagerLogin::SetClock({});
        SetManagerLinkHost(nullptr);
        SetManagerRetryWaitMs(30000);
        sipAccounts[0].Ext.clear();
        for (SIPLine& l : sipLines)
            l.reset();
    }
    // The settings are filled in before the start so that the link finds the loopback manager's
    // port on its first attempt.
    void connectTo(LoopbackManager& manager)
    {
        AppSettings.KR_TCP_Manager = true;
        AppSettings.KR_ServerAddr = "127.0.0.1";
        AppSettings.KR_ServerPort = manager.port();
        StartManagerClientThread(nullptr);
    }

    RecordingLinkHost host;
};

} // namespace

// The cases run in order over the same two counters, so each starts from what the one before left.
// "UPDATEAGENT$4$" still shows a queue of 3 because only the agent count changes.
TEST_F(ManagerLinkTest, QueueAndAgentCountsFollowTheManagersLines)
{
    struct Case {
        const char* line;
        int queue;
        int agents;
        const char* text;
    };
    // The expected queue equals the number of '|' and '?' separators after the keyword: "|a?b?c"
    // gives 3, "?x" gives 1, the bare keyword 0. An agent part without a number puts the agent
    // count back to -1.
    const Case cases[] = {
        {"UPDATEQUEUE|a?b?c", 3, -1, "Coda: 03"},
        {"UPDATEQUEUE", 0, -1, "Coda: 00"},
        {"updatequeue?x", 1, -1, "Coda: 01"},
        {"UPDATEQUEUE|a?b?c", 3, -1, "Coda: 03"},
        {"UPDATEAGENT$4$", 3, 4, "Coda: 03 Agenti: 04"},
        {"UPDATEAGENT$", 3, -1, "Coda: 03"},
        // The agent part cuts the line: a queue keyword behind it still counts.
        {"UPDATEAGENT$12$UPDATEQUEUE?a", 1, 12, "Coda: 01 Agenti: 12"},
    };
    for (const Case& c : cases) {
        host.take();
        HandleManagerLine(c.line);
        EXPECT_EQ(remoteQueueCount.load(), c.queue) << c.line;
        EXPECT_EQ(remoteAgentCount.load(), c.agents) << c.line;
        // Only the newest event is compared, so a line that carries both keywords may report a
        // text in between.
        EXPECT_EQ(host.take().last(), QStringLiteral("queue ") + c.text) << c.line;
    }
}

TEST_F(ManagerLinkTest, InboundCallDataGoesToTheEarliestRingingLine)
{
    const std::int64_t now = std::time(nullptr);
    sipLines[1].state = LINE_ALERT_IN;
    sipLines[1].incomingTime = now - 5;
    sipLines[2].state = LINE_CONNECT;
    sipLines[2].incomingTime = now - 60;
    sipLines[3].state = LINE_ALERT_OUT; // not a call the manager can mean
    sipLines[3].incomingTime = now - 600;

    // Fields are parted by '?' and split at '='. "nokey" has no '=' and must be skipped without
    // losing the DIVERT field behind it.
    HandleManagerLine("INBOUNDNEWCALL?CID=front desk of the north wing?CALLID=123?CALLTYPE=in?nokey?DIVERT=555");
    const SIPLine& l = sipLines[2];
    EXPECT_EQ(l.displayName, QStringLiteral("FRONT DESK OF T")) << "upper case, 15 characters";
    EXPECT_EQ(l.callCenterCallId, QStringLiteral("123"));
    EXPECT_EQ(l.inbound, 1);
    EXPECT_EQ(l.divertedNumber, QStringLiteral("555"));
    // This mark is not part of the manager's line; handling the call data puts it there.
    EXPECT_EQ(l.reason, QStringLiteral("-->"));
    EXPECT_TRUE(sipLines[1].displayName.isEmpty());
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("refresh 2")});

    for (SIPLine& line : sipLines)
        line.reset();
    HandleManagerLine("INBOUNDNEWCALL?CID=nobody");
    EXPECT_TRUE(host.take().isEmpty()) << "no line in a call: ignored";
}

// Covers the order of the rules as well: the operator's own status 1 gives NOTREADY even with an
// idle line.
TEST_F(ManagerLinkTest, AcdStatusFollowsTheLinesAndTheLimits)
{
    struct Case {
        const char* name;
        int status;
        std::vector<int> states;
        int maxActive;
        int maxQueue;
        const char* expected;
    };
    // The two limits differ at their edges. Two connected calls reach an active limit of 2 and
    // give BUSY, while an active limit of 0 means none. A queue limit of -1 does not lift the
    // limit: one parked call is then already BUSY, but READY under a limit of 2.
    const std::vector<Case> cases = {
        {"not available", 1, {LINE_READY}, -1, -1, "NOTREADY"},
        {"idle lines", 0, {LINE_READY, LINE_READY}, -1, -1, "READY"},
        {"no account registered", 0, {LINE_UNAVAILABLE, LINE_UNAVAILABLE}, -1, -1, "NOTCONNECTED"},
        {"two connected, limit 2", 0, {LINE_CONNECT, LINE_CONNECT}, 2, -1, "BUSY"},
        {"one connected, limit 2", 0, {LINE_CONNECT, LINE_READY}, 2, -1, "READY"},
        {"no active limit", 0, {LINE_CONNECT, LINE_CONNECT}, 0, -1, "READY"},
        {"one parked, queue limit -1", 0, {LINE_QUEUE, LINE_READY}, -1, -1, "BUSY"},
        {"one parked, queue limit 2", 0, {LINE_QUEUE, LINE_READY}, -1, 2, "READY"},
    };
    for (const Case& c : cases) {
        for (SIPLine& l : sipLines)
            l.reset();
        for (size_t i = 0; i < c.states.size(); ++i)
            sipLines[i].state = c.states[i];
        // Lines the case does not list are made unavailable, so the answer rests on the listed
        // states alone. In "no account registered" the whole table is thus unavailable.
        for (size_t i = c.states.size(); i < MAX_LINES; ++i)
            sipLines[i].state = LINE_UNAVAILABLE;
        operatorStatus = c.status;
        AppSettings.MaxCallsActive = c.maxActive;
        AppSettings.MaxCallsOnQueue = c.maxQueue;
        EXPECT_EQ(ManagerAcdStatus(), QByteArray(c.expected)) << c.name;
    }
}

TEST_F(ManagerLinkTest, LinkAnnouncesReportsLogsInAndReconnects)
{
    LoopbackManager manager;
    // The quote inside the name must arrive doubled, as 'sales''n', or it would end the SQL string
    // early.
    AppSettings.KR_ACDGroups = "sales'n";
    for (SIPLine& l : sipLines)
        l.state = LINE_READY;
    connectTo(manager);
    // ASSERT and not EXPECT: after a failed wait the indexing below would read past the end of the
    // list.
    ASSERT_TRUE(PumpUntil([&] { return manager.lines().size() >= 2; }));
    EXPECT_EQ(manager.lines()[0], "PHONE$200");
    EXPECT_EQ(manager.lines()[1],
              "QUERYMYSQL$UPDATE ZiDeda.CCPhones SET ACDStatus='READY',ACDGroups='sales''n' Where PhoneNumber='200'");
    // take() empties the list at each poll, so other events seen on the way are dropped; only the
    // keep-alive one matters here.
    ASSERT_TRUE(PumpUntil([&] { return host.take().contains(QStringLiteral("keepalive 60")); }));
    EXPECT_TRUE(IsManagerClientConnected());

    // Send returns a number by which Result is asked later: -1 while waiting, 1 accepted, 0
    // refused.
    const int login = ManagerLogin::Send("ANNA", "secret");
    ASSERT_TRUE(PumpUntil([&] { return manager.lines().size() >= 3; }));
    EXPECT_EQ(manager.lines()[2], "LOGIN$ANNA$secret");
    // The answer is sent in lower case here and in capitals in the reconnect test; both must
    // count.
    manager.send("login$ok");
    ASSERT_TRUE(PumpUntil([&] { return ManagerLogin::Result(login) != -1; }));
    EXPECT_EQ(ManagerLogin::Result(login), 1);

    // The hang-up of a call the manager named is reported.
    sipLines[0].callCenterCallId = QStringLiteral("123");
    // The two calls together put just one line on the wire; the total checked at the end of the
    // test would show a second.
    SendCallReleased(0, 6);
    SendCallReleased(0, 3);
    ASSERT_TRUE(PumpUntil([&] { return manager.lines().size() >= 4; }));
    EXPECT_EQ(manager.lines()[3], "CALLRELEASED$200$0$123");

    // An empty line drops the connection; it is opened again at once.
    manager.send("");
    ASSERT_TRUE(PumpUntil([&] { return manager.connections() == 2 && manager.lines().size() >= 6; }));
    EXPECT_EQ(manager.lines()[4], "PHONE$200");
    // Four lines of the first connection plus the announcement and status repeated on the second
    // make 6.
    EXPECT_EQ(manager.lines().size(), 6) << "nothing else was sent: " << manager.lines().join('|').toStdString();
}

TEST_F(ManagerLinkTest, StopEndsTheLinkWhileItWaitsToRetry)
{
    LoopbackManager manager;
    const quint16 port = manager.port();
    // Listening first and closing afterwards yields a port number that was free a moment ago, so
    // connects to it are refused.
    manager.close(); // nothing listens: every connect fails
    AppSettings.KR_TCP_Manager = true;
    AppSettings.KR_ServerAddr = "127.0.0.1";
    AppSettings.KR_ServerPort = port;
    StartManagerClientThread(nullptr);
    EXPECT_FALSE(IsManagerClientConnected());
    const int login = ManagerLogin::Send("ANNA", "pw");
    EXPECT_EQ(ManagerLogin::Result(login), 0) << "a login that cannot be sent is refused at once";

    QElapsedTimer t;
    t.start();
    StopManagerLink(); // the thread sleeps 30 s between attempts
    // 2 s leaves room for a slow machine but is far below the 30 s wait, so only a stop that
    // interrupts the wait can pass.
    EXPECT_LT(t.elapsed(), 2000);
}

TEST_F(ManagerLinkTest, UnknownServerEndsTheLink)
{
    AppSettings.KR_TCP_Manager = true;
    AppSettings.KR_ServerAddr = "";
    AppSettings.KR_ServerPort = 1;
    StartManagerClientThread(nullptr);
    // Called without waiting for the first attempt, so it has to return whether or not the link
    // has already ended by itself.
    StopManagerLink();
    EXPECT_FALSE(IsManagerClientConnected());
}

TEST_F(ManagerLinkTest, LinkReconnectsAfterAFailedSendAndThroughAManagerThatDropsIt)
{
    LoopbackManager manager;
    // With the usual 30 s between attempts, the repeated reconnects below would outlast the test's
    // waits.
    SetManagerRetryWaitMs(50);
    for (SIPLine& l : sipLines)
        l.state = LINE_READY;
    connectTo(manager);
    ASSERT_TRUE(PumpUntil([&] { return manager.lines().size() >= 2; }));
    const int lost = ManagerLogin::Send("ANNA", "pw");
    // The login must have reached the manager before the connection goes; otherwise this would
    // only repeat the case of a login that cannot be sent.
    ASSERT_TRUE(PumpUntil([&] { return manager.lines().contains("LOGIN$ANNA$pw"); }));

    // The manager resets the connection while the link's thread is busy with
    // a line; a send from the user-interface thread then fails.
    host.closeGate();
    manager.send("UPDATEQUEUE");
    ASSERT_TRUE(PumpUntil([&] { return host.held(); }));
    manager.dropConnection();
    // One send is not enough: it can still succeed before the reset has reached this side, so
    // sending is repeated until the link counts as lost.
    ASSERT_TRUE(PumpUntil([&] {
        SendManagerLine("KEEPALIVE\r\n");
        return !IsManagerClientConnected();
    }));
    host.openGate();

    // The link's next wait ends, the loss is logged and the link comes back.
    ASSERT_TRUE(PumpUntil([&] { return manager.connections() == 2 && manager.lines().count("PHONE$200") == 2; }))
        << "the link never reconnected";
    EXPECT_EQ(ManagerLogin::Result(lost), 0) << "the answer to a login of a lost connection never comes";
    const int login = ManagerLogin::Send("BEA", "pw2");
    ASSERT_TRUE(PumpUntil([&] { return manager.lines().contains("LOGIN$BEA$pw2"); }));
    manager.send("LOGIN$OK");
    ASSERT_TRUE(PumpUntil([&] { return ManagerLogin::Result(login) != -1; }));
    EXPECT_EQ(ManagerLogin::Result(login), 1) << "the answer belongs to the login of this connection";

    // A manager that resets every connection at once: the link keeps trying
    // and reaches the manager once it accepts again.
    manager.setDropEachConnection(true);
    // The flag is set before this drop, so the very next connection is already reset.
    manager.dropConnection();
    // Two connections were made so far, so 8 asks for at least six further attempts in a row.
    ASSERT_TRUE(PumpUntil([&] { return manager.connections() >= 8; })) << "the link stopped trying";
    manager.setDropEachConnection(false);
    // How many of the dropped connections got their announcement through is a matter of timing, so
    // the test compares with the count taken here and not with a fixed number.
    const int announced = int(manager.lines().count("PHONE$200"));
    ASSERT_TRUE(PumpUntil([&] { return manager.lines().count("PHONE$200") > announced && IsManagerClientConnected(); }));
    const int later = ManagerLogin::Send("CARL", "pw3");
    ASSERT_TRUE(PumpUntil([&] { return manager.lines().contains("LOGIN$CARL$pw3"); }));
    manager.send("LOGIN$KO");
    ASSERT_TRUE(PumpUntil([&] { return ManagerLogin::Result(later) != -1; }));
    EXPECT_EQ(ManagerLogin::Result(later), 0);
}

TEST_F(ManagerLinkTest, AnUnansweredLoginStopsWaitingAndLaterAnswersKeepTheirLogins)
{
    qint64 now = 1'000'000;
    // The clock reads the local variable, so the test moves time by changing it and no real
    // waiting is needed.
    ManagerLogin::SetClock([&now] { return now; });
    QList<QByteArray> sent;
    // Returning true makes each login count as sent although no link is running.
    ManagerLogin::SetSender([&sent](const QByteArray& line) {
        sent << line;
        return true;
    });

    const int unanswered = ManagerLogin::Send("ANNA", "1");
    // Exactly the full wait still counts as waiting; one millisecond more ends it with 0.
    now += ManagerLogin::kAnswerWaitMs;
    EXPECT_EQ(ManagerLogin::Result(unanswered), -1) << "still within the wait";
    now += 1;
    EXPECT_EQ(ManagerLogin::Result(unanswered), 0);

    const int first = ManagerLogin::Send("BEA", "2");
    const int second = ManagerLogin::Send("CARL", "3");
    // An answer names no login, so it goes to the oldest one still waiting. ANNA's has run out,
    // hence true goes to BEA and false to CARL.
    EXPECT_TRUE(ManagerLogin::Answered(true));
    EXPECT_EQ(ManagerLogin::Result(first), 1) << "the answer is not taken by the login that stopped waiting";
    EXPECT_EQ(ManagerLogin::Result(second), -1);
    EXPECT_TRUE(ManagerLogin::Answered(false));
    EXPECT_EQ(ManagerLogin::Result(second), 0);
    EXPECT_FALSE(ManagerLogin::Answered(true)) << "no login waits for a further answer";
    // Only the three logins were sent; neither the run-out wait nor the answers put a line on the
    // wire.
    EXPECT_EQ(sent.size(), 3);
}
