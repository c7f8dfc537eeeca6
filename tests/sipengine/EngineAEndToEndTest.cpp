// End to end through the real SDK layer and Kamailio on loopback: the
// console's engine registers its account, a second SDK instance calls it, the
// call rings on a line and is answered, and the Recent row holds the call.
#include "EngineATestSupport.h"

#include "common/KamailioRunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace {

// A free UDP port of 127.0.0.1 (the SDK binds it right after).
int freeUdpPort()
{
    // The port stays 0 in the zeroed address, which makes the system pick a free one. getsockname
    // then reads which one it was, and closing the socket frees it for the SDK.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    // The port is stored in network byte order and must be turned round before it is used as a
    // plain number.
    return ntohs(a.sin_port);
}

// The calling party: a plain SDK instance that keeps its events.
class EngineACaller : public PortSIP::AbstractCallbackDispatcher {
public:
    ~EngineACaller() override
    {
        // The body runs before the members are destroyed, so events that arrive during the
        // shutdown still find the lock and the lists. Without a valid handle there is nothing to
        // release.
        if (handle > 0) {
            PortSIP_unRegisterServer(handle);
            PortSIP_unInitialize(handle);
        }
    }
    void onSDKEvent(PortSIP::CallbackParameters* p) override
    {
        {
            // The lock covers just the two lists and is released before the waiting thread is
            // woken. A status code of 0 is not kept, so codes can be shorter than types.
            std::lock_guard<std::mutex> g(lock);
            types.push_back(p->getEventType());
            if (p->getStatusCode() != 0)
                codes.push_back(p->getStatusCode());
        }
        // The callback owns the parameters and frees them, so what is needed has to be read before
        // this point.
        PortSIP_delCallbackParameters(p);
        changed.notify_all();
    }
    // Searches the whole history, so an event that came before the call to waitFor counts as well.
    // A second event of the same type can't be told from the first. Returns false when the time
    // runs out.
    bool waitFor(int type, int ms = 10000)
    {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::milliseconds(ms), [&] {
            return std::find(types.begin(), types.end(), type) != types.end();
        });
    }
    int handle = 0;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> types;
    std::vector<int> codes;
};

} // namespace

class EngineAEndToEndTest : public EngineATest {
protected:
    void SetUp() override
    {
        EngineATest::SetUp();
        sdk.reset(); // the real SDK layer
    }
    void TearDown() override
    {
        // The hook writes into this fixture's log list, so it is removed before the accounts are
        // cleared. The base repeats both steps before it destroys the main window.
        SetAppLogHook({});
        for (int i = 0; i < MAX_ACCOUNTS; ++i)
            sipEngine.clearAccount(i);
        EngineATest::TearDown();
    }

    // Runs the user-interface thread's queue until the condition holds.
    template <typename Pred>
    bool pumpUntil(Pred pred, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        // The condition is tested before the clock, so one that already holds returns true at
        // once, without running the queue.
        while (!pred()) {
            if (t.elapsed() > ms)
                return false;
            // The main window's messages are handled on this thread, so engine state changes while
            // the queue runs; a plain sleep would wait in vain. With an empty queue the call
            // returns immediately and the loop polls.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
};

TEST_F(EngineAEndToEndTest, RegistersReceivesAndRingsACall)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start({{"200", "pw200"}, {"300", "pw300"}})) << kamailio.error();

    // The base fixture sets up three accounts. Lowering the count leaves the first one, whose
    // values are then replaced to suit the running server, including its fixed local port.
    accountCount = 1;
    SIPAccount& acc = sipAccounts[0];
    acc.Name = QStringLiteral("Console");
    acc.Ext = acc.Login = QStringLiteral("200");
    acc.Password = QStringLiteral("pw200");
    acc.RegServer = QStringLiteral("127.0.0.1");
    acc.ServerSipPort = kamailio.port();
    acc.LocalSipPort = freeUdpPort();
    acc.regExpires = 300;
    AppSettings.SIPLogLevel = 3; // no SDK log
    codecCount = 2;
    codecEntries[0].Name = QStringLiteral("PCMU");
    codecEntries[0].Enabled = true;
    codecEntries[1].Name = QStringLiteral("PCMA");
    codecEntries[1].Enabled = true;
    for (SIPLine& l : sipLines)
        l.state = LINE_UNAVAILABLE;

    ASSERT_EQ(sipEngine.initSIPStack(), 0);
    ASSERT_TRUE(pumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << logs.join('\n').toStdString();
    // SetUp left the selection at -1, so account 0 was selected during the start.
    EXPECT_EQ(selectedAccount, 0);
    EXPECT_EQ(sipLines[0].state, LINE_READY);

    EngineACaller caller;
    int error = 0;
    caller.handle = PortSIP_initialize(&caller, TRANSPORT_UDP, -1, "", 4, "caller", AUDIO_DEVICE_LAYER_FILES, 0, &error);
    ASSERT_GT(caller.handle, 0);
    ASSERT_EQ(error, 0);
    // The user data must be set before registering. The caller needs a local port of its own
    // beside the engine's, and 300 with its password is the second user given to the server.
    ASSERT_EQ(PortSIP_setUser(caller.handle, "300", "Carol Caller", "300", "pw300", "127.0.0.1", freeUdpPort(),
                              "", "127.0.0.1", kamailio.port(), "", 0, "", 0),
              0);
    ASSERT_EQ(PortSIP_registerServer(caller.handle, 300, 0), 0);
    // The caller's events are recorded by its own callback, so a blocking wait is enough here. The
    // engine's side needs pumpUntil instead.
    ASSERT_TRUE(caller.waitFor(PortSIP::SIP_REGISTER_SUCCESS));

    ASSERT_EQ(PortSIP_addExtensionHeader(caller.handle, "X-DDI", "sip:0800123@127.0.0.1"), 0);
    const std::string callee = "sip:200@127.0.0.1:" + std::to_string(kamailio.port());
    const int session = PortSIP_call(caller.handle, callee.c_str(), true, false);
    ASSERT_GE(session, 0);

    ASSERT_TRUE(pumpUntil([] { return sipEngine.findRingingLine() >= 0; }))
        << logs.join('\n').toStdString() << "\ncaller events: " << ::testing::PrintToString(caller.types)
        << " codes: " << ::testing::PrintToString(caller.codes)
        << "\n" << kamailio.output();
    const int line = sipEngine.findRingingLine();
    EXPECT_EQ(sipLines[line].account, 0);
    EXPECT_EQ(sipLines[line].number, QStringLiteral("300"));
    EXPECT_EQ(sipLines[line].displayName, QStringLiteral("Carol Caller"));
    EXPECT_TRUE(logged("parseSIPEvent: SIP_INVITE_INCOMING"));
    // The recorded arguments are on = 1 and account = 0, so the ringer was started for the account
    // that was called.
    EXPECT_TRUE(host.events.contains("ringerControl 1 0"));
    // The called number (DDI) comes with the INVITE's received signalling.
    EXPECT_TRUE(pumpUntil([line] { return !sipLines[line].divertedNumber.isEmpty(); }, 3000));
    EXPECT_EQ(sipLines[line].divertedNumber, QStringLiteral("0800123"));

    sipAnswer(line);
    // The two waits run one after the other: if the first event doesn't come, its full ten seconds
    // pass before the second is looked for.
    EXPECT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_ANSWERED) || caller.waitFor(PortSIP::SIP_INVITE_CONNECTED));
    EXPECT_EQ(sipLines[line].state, LINE_CONNECT);

    sipHangup(line);
    EXPECT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_CLOSED));
    // Direction 1 marks the call as inbound, and CallState 1 is the outcome of an answered call
    // that was hung up.
    const auto recent = rows("Recent");
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent[0]["Direction"], "1");
    EXPECT_EQ(recent[0]["PhoneNumber"], "300");
    EXPECT_EQ(recent[0]["CallState"], "1");
}
