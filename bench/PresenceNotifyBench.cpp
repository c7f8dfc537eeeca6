// A burst of presence notifications on a full busy-lamp field: 1000 lamps on
// screen (offscreen platform), each with an active subscription of the SIP
// presence agent, and a presence server on loopback that sends 1000 NOTIFYs
// (application/dialog-info+xml) as fast as it can. Measures the time from the
// first datagram to the last lamp repainted, the time tinyxml2 alone needs to
// parse the same 1000 bodies, and the longest time the user-interface thread
// stayed away from its event loop.
//
//   QT_QPA_PLATFORM=offscreen build/bench/presence_notify_bench [program folder] [rounds]
#include "MonotonicNs.h"

#include "foundation/BlfTypes.h"
#include "blf/CBlfLamp.h"
#include "blf/cBLFContainer.h"
#include "console/CTarnixDlg.h"
#include "foundation/AppSettings.h"
#include "platform/SocketHandle.h"
#include "platform/UdpSocket.h"
#include "presence/PresenceAgentHost.h"
#include "presence/PresenceAgentState.h"
#include "presence/SIPpresenceAgent.h"
#include "foundation/SIPAccount.h"
#include "sipengine/SIPEngine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kLamps = 1000;

// Filters the events of all the lamps and counts each lamp's first paint since the last reset.
// Both the filter and main's loop run on the user-interface thread, so count needs no lock.
class PaintWatch : public QObject {
public:
    std::vector<bool> painted = std::vector<bool>(kLamps, false);
    int count = 0;
    // Time of the latest counted paint, on the clock that the sender thread uses for firstSent, so
    // the two can be subtracted. A repeated paint of the same lamp does not move it.
    long long lastNs = 0;
    void reset()
    {
        std::fill(painted.begin(), painted.end(), false);
        count = 0;
    }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            if (auto* lamp = qobject_cast<CBlfLamp*>(obj); lamp && !painted[lamp->Index()]) {
                painted[lamp->Index()] = true;
                ++count;
                lastNs = MonotonicNs();
            }
        // False lets the event go on to the lamp, which does its real painting after it has been
        // counted.
        return false;
    }
};

// Finds the longest time the event loop was kept busy: a 1 ms timer notes when it fires, and a
// slot that blocks the loop for 30 ms shows up as a gap of about 30 ms between two ticks.
class StallWatch : public QObject {
public:
    StallWatch()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 now = clock.nsecsElapsed();
            // After a reset last is -1, so the first tick only marks the start and no gap from
            // before the burst is counted.
            if (last >= 0)
                longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
    void reset()
    {
        last = -1;
        longest = 0;
    }
    double longestMs() const { return longest / 1e6; }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longest = 0;
};

// The agent's timers as the main window would run them: only the NOTIFY
// drain matters here.
class BenchHost : public PresenceAgentHost {
public:
    // Runs one slice of the agent's queue on the user-interface thread after the delay asked for;
    // requests for other timers are dropped. The shot fires once, so a further slice needs a new
    // call of armTimer. The lambda holds this object, which must outlive a pending shot.
    void armTimer(PresenceTimer timer, int, int elapseMs) override
    {
        if (timer == PresenceTimer::NotifyDrain)
            QTimer::singleShot(elapseMs, qApp, [this] {
                const long long start = MonotonicNs();
                sipPresenceAgent.ProcessNotifyQueue();
                longestDrainNs = std::max(longestDrainNs, MonotonicNs() - start);
                ++drains;
            });
    }
    long long longestDrainNs = 0;
    int drains = 0;
    void enableMainWindow(bool) override {}
};

std::string Body(int i, const char* state)
{
    return "<?xml version=\"1.0\"?>\n<dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\" version=\"" +
           std::to_string(i + 2) + "\" state=\"full\" entity=\"sip:" + std::to_string(1000 + i) +
           "@127.0.0.1\"><dialog id=\"padi-" + std::to_string(i) + "\" call-id=\"call-" + std::to_string(i) +
           "\" direction=\"recipient\"><state>" + state + "</state><remote><identity>sip:999@127.0.0.1</identity>"
           "<target uri=\"sip:999@127.0.0.1\"/></remote><local><identity>sip:" + std::to_string(1000 + i) +
           "@127.0.0.1</identity></local></dialog></dialog-info>";
}

// Wraps a body in the NOTIFY request for lamp i. The Call-ID sub-i is the SubscribeCallId that
// main puts in the table, which is what ties the request to the lamp's subscription.
// Content-Length is counted from the body in bytes, so the body must be final when it is passed
// in.
std::string Notify(int i, const std::string& body, int localPort)
{
    return "NOTIFY sip:200@127.0.0.1:" + std::to_string(localPort) +
           " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK-" + std::to_string(i) +
           "\r\nTo: <sip:200@127.0.0.1>;tag=t" + std::to_string(i) + "\r\nFrom: <sip:" + std::to_string(1000 + i) +
           "@127.0.0.1>;tag=s" + std::to_string(i) + "\r\nCall-ID: sub-" + std::to_string(i) +
           "\r\nCSeq: 3 NOTIFY\r\nMax-Forwards: 70\r\nEvent: dialog\r\nContact: <sip:127.0.0.1:5060>\r\n"
           "Subscription-State: active;expires=3500\r\nContent-Type: application/dialog-info+xml\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QV_BENCH_RUN_DIR);
    // At least one round, even when the argument is not a number and atoi gives 0, as the means
    // divide by it.
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    if (!QDir::setCurrent(folder)) {
        std::fprintf(stderr, "cannot enter the program folder %s\n", qPrintable(folder));
        return 1;
    }
    AppSettings = BuiltInSettings();
    AppSettings.ShowBLF_Ext = AppSettings.ShowBLF_Label1 = AppSettings.ShowBLF_Label2 = 1;
    AppSettings.BLFSpacing = 0;
    AppSettings.BLFSortBy = 0;
    AppSettings.SIPKeepAliveTimer = 0;

    // The presence server: a plain socket of this program.
    int error = 0;
    // Port 0 lets the system pick a free port, which is then read back and given to the account as
    // its server port.
    int server = UdpOpenBound("127.0.0.1", 0, error);
    const std::uint16_t serverPort = UdpLocalPort(server);
    // A second socket is opened only to learn a free port for the agent. It has to be closed again
    // before Init, or the agent could not bind the port itself.
    int probe = UdpOpenBound("127.0.0.1", 0, error);
    const int localPort = UdpLocalPort(probe);
    CloseSocketHandle(probe);

    accountCount = 1;
    selectedAccount = 0;
    // The one account the agent works with: its server is the socket above, and MonitorSipPort is
    // the port to which the NOTIFYs are later sent.
    SIPAccount& account = sipAccounts[0];
    account.Name = QStringLiteral("Bench");
    account.Ext = account.RegisterName = QStringLiteral("200");
    account.RegServer = QStringLiteral("127.0.0.1");
    account.ServerSipPort = serverPort;
    account.localIp = QStringLiteral("127.0.0.1");
    account.MonitorSipPort = localPort;
    account.Accept = 1;
    account.regState = REG_MONITOR_ONLY;
    account.presenceExpires = 3600;

    blfRuntimeCount = kLamps;
    for (int i = 0; i < kLamps; ++i) {
        blf_t& e = BlfRuntimeTable[i];
        e = blf_t();
        e.ID = i + 1;
        e.Ext = QString::number(1000 + i);
        e.Label = QStringLiteral("Colleague %1").arg(i);
        e.Label2 = QStringLiteral("Dept %1").arg(i % 17);
        e.MonitorMode = 1;
        e.DialMode = BLF_DIAL_EXT;
        e.ShowExt = e.ShowLabel = e.ShowLabel2 = true;
        e.PresenceState = BLF_READY;
        e.SubscriptionState = SUB_ACTIVE;
        e.SubscribeExpires = 3600;
        // Must stay the same text as the Call-ID written by Notify.
        e.SubscribeCallId = QStringLiteral("sub-%1").arg(i);
    }

    BenchHost host;
    // Set before Init, so that timers the agent arms from then on reach this host.
    SetPresenceAgentHost(&host);
    cBLFContainer panel;
    blfContainer = &panel;
    panel.Create();
    const int lampW = panel.Theme().lampWidth, lampH = panel.Theme().lampHeight;
    if (lampW <= 0 || lampH <= 0) {
        std::fprintf(stderr, "no lamp picture in %s\n", qPrintable(folder));
        return 1;
    }
    panel.resize(25 * lampW, 40 * lampH);
    panel.show();
    if (!sipPresenceAgent.Init()) {
        std::fprintf(stderr, "the presence agent did not start\n");
        return 1;
    }
    // Set again after Init, so the burst starts with every subscription active whatever Init left
    // in the table.
    for (int i = 0; i < kLamps; ++i)
        BlfRuntimeTable[i].SubscriptionState = SUB_ACTIVE; // no pass runs here

    PaintWatch paints;
    for (int i = 0; i < kLamps; ++i)
        panel.Lamp(i)->installEventFilter(&paints);
    StallWatch stalls;
    QElapsedTimer settle;
    settle.start();
    // The first paint of the field is waited for here and stays out of the rounds. After 10 s the
    // run goes on, and the line printed next shows how many lamps were painted.
    while (paints.count < kLamps && settle.elapsed() < 10000)
        app.processEvents(QEventLoop::AllEvents, 5);
    std::printf("lamps on screen: %d of %d\n", paints.count, kLamps);

    double worstBurst = 0, worstStall = 0, sumBurst = 0, sumParse = 0;
    for (int round = 0; round < rounds; ++round) {
        // The state alternates, so each round brings every lamp something new to show; with the
        // same state twice there might be nothing to repaint.
        const char* state = round % 2 == 0 ? "confirmed" : "terminated";
        // All texts are built before the clock starts, so the sender thread does nothing but send.
        std::vector<std::string> bodies, datagrams;
        for (int i = 0; i < kLamps; ++i) {
            bodies.push_back(Body(i, state));
            datagrams.push_back(Notify(i, bodies.back(), localPort));
        }
        // The baseline: tinyxml2 alone on the same bodies.
        const long long parseStart = MonotonicNs();
        // Counts the documents with the expected root. Fewer than 1000 in the printed line means
        // that the baseline did not parse all the bodies.
        int roots = 0;
        for (const std::string& b : bodies) {
            tinyxml2::XMLDocument doc;
            doc.Parse(b.data(), b.size());
            roots += doc.FirstChildElement("dialog-info") != nullptr;
        }
        const double parseMs = (MonotonicNs() - parseStart) / 1e6;

        paints.reset();
        app.processEvents();
        // Cleared after the extra turn of the loop, so building the texts and the baseline parse,
        // which block this thread, are not reported as a stall.
        stalls.reset();
        host.longestDrainNs = 0;
        host.drains = 0;
        // Written by the sender thread and read here only after the join, which makes the plain
        // variable enough.
        long long firstSent = 0;
        // Captures by reference: datagrams, server and firstSent have to live until the join
        // below.
        std::thread sender([&] {
            firstSent = MonotonicNs();
            for (const std::string& d : datagrams) {
                int e = 0;
                UdpSendTo(server, {0x7F000001u, static_cast<std::uint16_t>(localPort)}, d.data(), d.size(), e);
            }
        });
        QElapsedTimer burst;
        burst.start();
        // Drains and paints run inside processEvents on this thread. The loop ends with the last
        // lamp, or after 10 s if a datagram was lost and its lamp is not repainted.
        while (paints.count < kLamps && burst.elapsed() < 10000)
            app.processEvents(QEventLoop::AllEvents, 1);
        sender.join();
        app.processEvents();
        // Runs from just before the first send to the last counted paint, and so leaves out the
        // time the thread took to start.
        const double ms = (paints.lastNs - firstSent) / 1e6;
        // The 200 replies the agent sent back.
        int replies = 0;
        {
            // Larger than the largest UDP payload, so no reply is cut off.
            std::vector<char> buffer(65536);
            UdpEndpoint from;
            // The replies have been waiting in the server's socket since the burst; reading goes
            // on until a call returns no more data.
            while (UdpReceiveFrom(server, buffer.data(), buffer.size(), from) > 0)
                ++replies;
        }
        std::printf("round %d: %d lamps redrawn %.1f ms after the first NOTIFY (%d replies); tinyxml2 alone %.1f ms "
                    "(%d roots); ratio %.2f; longest UI stall %.1f ms; %d drain slices, longest %.1f ms\n",
                    round + 1, paints.count, ms, replies, parseMs, roots, ms / parseMs, stalls.longestMs(), host.drains,
                    host.longestDrainNs / 1e6);
        worstBurst = std::max(worstBurst, ms);
        worstStall = std::max(worstStall, stalls.longestMs());
        sumBurst += ms;
        sumParse += parseMs;
    }
    // The overall ratio is total burst time over total parse time, not the mean of the rounds'
    // ratios. Rounds of 30 ms against 5 and 20 ms against 20 give 50 / 25 = 2.00, where the mean
    // of 6 and 1 would be 3.50.
    std::printf("burst of %d NOTIFYs: mean %.1f ms to the last lamp (worst %.1f ms); tinyxml2 alone mean %.1f ms; "
                "ratio %.2f; longest UI stall %.1f ms\n",
                kLamps, sumBurst / rounds, worstBurst, sumParse / rounds, sumBurst / sumParse, worstStall);
    // Marks the subscriptions idle first, so Close finds none active in the table.
    for (int i = 0; i < kLamps; ++i)
        BlfRuntimeTable[i].SubscriptionState = SUB_IDLE;
    // The agent closes while its host, the panel and the server socket still exist, so a timer it
    // arms or a datagram it sends on the way out still has somewhere to go.
    sipPresenceAgent.Close();
    SetPresenceAgentHost(nullptr);
    blfContainer = nullptr;
    CloseSocketHandle(server);
    return 0;
}
