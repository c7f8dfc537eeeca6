// End to end through the real SDK layer and Kamailio on loopback: the
// console's engine places a call to a second SDK instance, which answers; the
// engine holds it (SIP hold, then with local hold music), takes it back and
// hangs up, and the Recent row holds the outgoing call.
#include "CallControlTestSupport.h"

#include "common/KamailioRunner.h"
#include "foundation/ConfigTables.h"
#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace {

// Binds a UDP socket on loopback, reads back the port the kernel gave it and closes the socket.
// Nothing reserves the number after the return, so ask for a port just before it goes to the SDK.
int freeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    // The zeroed structure leaves sin_port at 0, which asks the kernel to choose an unused port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    // Overwrites the address with the one really bound; without this call sin_port would still be
    // 0.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// One second of a 440 Hz tone, 8 kHz mono 16-bit.
void writeToneWav(const QString& path)
{
    const int rate = 8000;
    QByteArray samples;
    for (int i = 0; i < rate; ++i) {
        // Amplitude 8000 of a possible 32767, about a quarter of full scale. The second holds
        // exactly 440 periods, so the tone can repeat without a jump.
        const auto v = static_cast<qint16>(8000 * std::sin(2 * M_PI * 440 * i / rate));
        // WAV samples are little-endian: low byte first.
        samples.append(static_cast<char>(v & 0xFF)).append(static_cast<char>((v >> 8) & 0xFF));
    }
    // Writes the lowest bytes of a number first: 8000 is 0x1F40 and becomes 40 1F 00 00 in four
    // bytes.
    auto le = [](quint32 v, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i)
            b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        return b;
    };
    // The RIFF size counts what follows it: 4 bytes "WAVE", 24 for the format chunk and 8 for the
    // data header make 36, plus 16000 sample bytes gives 16036. The format says PCM, one channel,
    // 2 bytes a frame.
    QByteArray wav = "RIFF" + le(36 + samples.size(), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) +
                     le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(samples.size(), 4) + samples;
    QFile f(path);
    // A fatal assertion works only in a function returning void, and it leaves just this helper,
    // not its caller.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wav);
}

// The called party: a plain SDK instance that keeps its events.
class CalledParty : public PortSIP::AbstractCallbackDispatcher {
public:
    // The body runs before the members are destroyed, so the SDK instance is shut down while lock
    // and events, which its callback uses, still exist. Handle 0 or below means there is nothing
    // to shut down.
    ~CalledParty() override
    {
        if (handle > 0) {
            PortSIP_unRegisterServer(handle);
            PortSIP_unInitialize(handle);
        }
    }
    // Copies the event type and session under the lock and then gives the parameters back to the
    // SDK, so p must not be used after the last line. The lock guards events against a callback on
    // another thread.
    void onSDKEvent(PortSIP::CallbackParameters* p) override
    {
        {
            std::lock_guard<std::mutex> g(lock);
            events.emplace_back(p->getEventType(), p->getSessionId());
        }
        PortSIP_delCallbackParameters(p);
    }
    // Waits for the first event of that type, running the user-interface
    // thread's queue meanwhile; its session goes to *session.
    bool waitFor(int type, int* session = nullptr, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            {
                std::lock_guard<std::mutex> g(lock);
                // Events stay in the list, so one that arrived before the call satisfies the wait
                // at once, and a second wait for the same type finds the first event again.
                const auto it = std::find_if(events.begin(), events.end(), [&](const auto& e) { return e.first == type; });
                if (it != events.end()) {
                    if (session)
                        *session = it->second;
                    return true;
                }
            }
            // The console engine gets its SIP events through this thread's queue, so a plain sleep
            // here would stall its side of the call. The lock is not held meanwhile, so new events
            // can be added.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return false;
    }
    int handle = 0;
    std::mutex lock;
    std::vector<std::pair<int, int>> events;
};

class CallControlEndToEndTest : public CallEngineTest {
protected:
    // The working folder belongs to the whole process, so TearDown has to put it back for later
    // tests.
    QString previousDir;

    void SetUp() override
    {
        CallEngineTest::SetUp();
        sdk.reset(); // the real SDK layer
        // The message carries a pointer to the event parameters in WPARAM and a number in LPARAM,
        // and both go on to the engine. The handler depends on the message queue being run, hence
        // the pumping in the waits below.
        mainWindow->OnMessage(WM_SIP_EVENT, [](WPARAM w, LPARAM l) -> LRESULT {
            sipEngine.parseSIPEvent(reinterpret_cast<SIPEventParams*>(w), static_cast<int>(l));
            return 0;
        });
        // The console runs in its program folder: the hold music is sound/hold.wav.
        previousDir = QDir::currentPath();
        QDir(dir.path()).mkpath(QStringLiteral("sound"));
        writeToneWav(dir.filePath(QStringLiteral("sound/hold.wav")));
        QDir::setCurrent(dir.path());
    }
    // Clears every account slot, not just the one in use, and leaves the temporary folder before
    // the base fixture is torn down.
    void TearDown() override
    {
        SetAppLogHook({});
        for (int i = 0; i < MAX_ACCOUNTS; ++i)
            sipEngine.clearAccount(i);
        QDir::setCurrent(previousDir);
        codecCount = 0;
        CallEngineTest::TearDown();
    }

    template <typename Pred>
    bool pumpUntil(Pred pred, int ms = 10000)
    {
        // The condition is tested before the queue is run, so one that already holds returns true
        // at once. On a timeout the result is false and the caller can print its diagnostics.
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    // Joins the console's log and the proxy's output, so that a failed wait shows both sides of
    // the exchange.
    std::string diagnostics(const KamailioRunner& kamailio) const
    {
        return logs.join('\n').toStdString() + "\n" + kamailio.output();
    }
};

TEST_F(CallControlEndToEndTest, PlacesHoldsResumesAndHangsUpACall)
{
    KamailioRunner kamailio;
    // The two users and passwords must match those given to the console (200) and to the called
    // party (300) below.
    ASSERT_TRUE(kamailio.start({{"200", "pw200"}, {"300", "pw300"}})) << kamailio.error();

    accountCount = 1;
    SIPAccount& acc = sipAccounts[0];
    acc = SIPAccount{};
    acc.Name = QStringLiteral("Console");
    acc.Ext = acc.Login = QStringLiteral("200");
    acc.Password = QStringLiteral("pw200");
    acc.RegServer = QStringLiteral("127.0.0.1");
    // The proxy's port is read after its start has succeeded.
    acc.ServerSipPort = kamailio.port();
    acc.LocalSipPort = freeUdpPort();
    acc.regExpires = 300;
    AppSettings.SIPLogLevel = 3;
    AppSettings.SDPMode = 1;
    codecEntries[0] = CodecEntry{};
    codecEntries[0].Name = QStringLiteral("PCMU");
    codecEntries[0].Enabled = true;
    codecCount = 1;
    sipEngine.handles[0] = sipEngine.handles[1] = 0;
    ASSERT_EQ(sipEngine.initSIPStack(), 0);
    // A result of 0 from initSIPStack only says that the stack came up; the answer to the
    // registration arrives later as an event, so the queue has to run.
    ASSERT_TRUE(pumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << diagnostics(kamailio);

    // Declared after the proxy and so destroyed before it: the called party can still unregister
    // while Kamailio is there.
    CalledParty called;
    int error = 0;
    called.handle = PortSIP_initialize(&called, TRANSPORT_UDP, -1, "", 4, "called", AUDIO_DEVICE_LAYER_FILES, 0, &error);
    ASSERT_GT(called.handle, 0);
    ASSERT_EQ(PortSIP_setUser(called.handle, "300", "Dora", "300", "pw300", "127.0.0.1", freeUdpPort(), "",
                              "127.0.0.1", kamailio.port(), "", 0, "", 0),
              0);
    ASSERT_EQ(PortSIP_registerServer(called.handle, 300, 0), 0);
    ASSERT_TRUE(called.waitFor(PortSIP::SIP_REGISTER_SUCCESS)) << diagnostics(kamailio);

    // Place the call; the called party answers.
    const int line = sipCall(-1, QStringLiteral("300"), 1);
    ASSERT_GE(line, 0) << diagnostics(kamailio);
    // Checked before the queue is pumped again, while the line still shows the state that placing
    // the call gave it.
    EXPECT_EQ(sipLines[line].state, LINE_TRYING);
    EXPECT_EQ(sipLines[line].remoteUri, QStringLiteral("sip:300@127.0.0.1:%1").arg(kamailio.port()));
    int theirSession = -1;
    // The called party has its own session number for this call, and that number is the one to
    // answer with.
    ASSERT_TRUE(called.waitFor(PortSIP::SIP_INVITE_INCOMING, &theirSession)) << diagnostics(kamailio);
    ASSERT_EQ(PortSIP_answerCall(called.handle, theirSession, false), 0);
    ASSERT_TRUE(pumpUntil([line] { return sipLines[line].state == LINE_CONNECT; })) << diagnostics(kamailio);

    // SIP hold and back.
    sipEngine.holdCall(line);
    // The console's line changes as soon as the call returns, while the other side learns of the
    // hold over the network and has to be waited for.
    EXPECT_EQ(sipLines[line].state, LINE_HOLD);
    EXPECT_TRUE(called.waitFor(PortSIP::SIP_REMOTE_HOLD)) << diagnostics(kamailio);
    sipEngine.unholdCall(line);
    EXPECT_EQ(sipLines[line].state, LINE_CONNECT);
    EXPECT_TRUE(called.waitFor(PortSIP::SIP_REMOTE_UNHOLD)) << diagnostics(kamailio);

    // Local hold: music to the caller, no SIP hold.
    AppSettings.LocalHoldEnabled = true;
    // Only the console's state is checked here: a wait for SIP_REMOTE_HOLD would be met by the
    // event kept from the first hold.
    sipEngine.holdCall(line);
    EXPECT_EQ(sipLines[line].state, LINE_HOLD);
    sipEngine.unholdCall(line);
    EXPECT_EQ(sipLines[line].state, LINE_CONNECT);

    // Moves the test clock by 65 seconds, which the row below shows as 00:01:05, without a real
    // wait.
    advance(65);
    sipHangup(line);
    EXPECT_EQ(sipLines[line].state, LINE_READY);
    EXPECT_TRUE(called.waitFor(PortSIP::SIP_INVITE_CLOSED)) << diagnostics(kamailio);

    const auto recent = rows("Recent");
    ASSERT_EQ(recent.size(), 1) << diagnostics(kamailio);
    EXPECT_EQ(recent[0]["Direction"], QStringLiteral("0"));
    EXPECT_EQ(recent[0]["PhoneNumber"], QStringLiteral("300"));
    EXPECT_EQ(recent[0]["Ext"], QStringLiteral("200"));
    EXPECT_EQ(recent[0]["CallState"], QStringLiteral("1"));
    EXPECT_EQ(recent[0]["Duration"], QStringLiteral("00:01:05"));
}

} // namespace
