// A burst of lamp changes on a full busy-lamp field: 1000 monitored lamps on
// screen (offscreen platform), every lamp changes state once, set by a worker
// thread as the presence agents do. Measures the time until every lamp has
// been redrawn and the longest time the user-interface thread stayed away
// from its event loop meanwhile.
//
//   QT_QPA_PLATFORM=offscreen build/bench/blf_redraw_bench [program folder] [rounds]
#include "blf/CBlfLamp.h"
#include "blf/cBLFContainer.h"
#include "console/CTarnixDlg.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// The two flag vectors, the runtime table and the 25 by 40 grid in main all rest on this number,
// so a new value needs a new grid too.
constexpr int kLamps = 1000;

// Notes each lamp's paint.
class PaintWatch : public QObject {
public:
    // One flag per lamp, indexed by its Index(), so a lamp painted twice in a round is counted
    // once and count reaches kLamps only when the whole field has been painted.
    std::vector<bool> painted = std::vector<bool>(kLamps, false);
    int count = 0;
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
            }
        // The filter only watches: false passes the event on, so the lamp still paints. The count
        // therefore goes up just before the lamp's own paint code runs.
        return false;
    }
};

// The longest gap between two turns of the event loop, seen by a 1 ms timer.
class StallWatch : public QObject {
public:
    StallWatch()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 now = clock.nsecsElapsed();
            // A last of -1 means no tick since the reset. The first tick then only sets the
            // starting point, so time from before the reset is not taken for a stall.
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

// Gives each table slot its own ID and extension and a known starting state. Slot 20 gets ID 21,
// extension 1020 and "Dept 3", as 20 % 17 is 3.
void fillTable()
{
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
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Keeps a platform chosen by the caller. It has to come before QApplication, which reads the
    // variable when it is constructed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QV_BENCH_RUN_DIR);
    // atoi gives 0 for text that is not a number; max lifts that to 1, so the mean at the end does
    // not divide by zero.
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    if (!QDir::setCurrent(folder)) {
        std::fprintf(stderr, "cannot enter the program folder %s\n", qPrintable(folder));
        return 1;
    }
    AppSettings = BuiltInSettings();
    AppSettings.ShowBLF_Ext = AppSettings.ShowBLF_Label1 = AppSettings.ShowBLF_Label2 = 1;
    AppSettings.BLFSpacing = 0;
    AppSettings.BLFSortBy = 0;
    fillTable();

    cBLFContainer panel;
    // The global points at a local object, so it is cleared again before main returns and the
    // panel is destroyed.
    blfContainer = &panel;
    panel.Create();
    const int lampW = panel.Theme().lampWidth, lampH = panel.Theme().lampHeight;
    if (lampW <= 0 || lampH <= 0) {
        std::fprintf(stderr, "no lamp picture in %s\n", qPrintable(folder));
        return 1;
    }
    // 25 columns x 40 rows: all 1000 lamps on one page.
    panel.resize(25 * lampW, 40 * lampH);
    panel.show();

    PaintWatch paints;
    for (int i = 0; i < kLamps; ++i)
        panel.Lamp(i)->installEventFilter(&paints);
    StallWatch stalls;
    QElapsedTimer settle;
    settle.start();
    while (paints.count < kLamps && settle.elapsed() < 10000)
        app.processEvents(QEventLoop::AllEvents, 5);
    std::printf("lamps on screen: %d of %d, panel %dx%d, %d page(s)\n", paints.count, kLamps, panel.width(),
                panel.height(), panel.PageCount());

    double worstBurst = 0, worstStall = 0, sumBurst = 0;
    for (int round = 0; round < rounds; ++round) {
        paints.reset();
        app.processEvents();
        // Reset after the extra turn of the loop, so neither that turn nor the printing of the
        // round before counts as a stall.
        stalls.reset();
        QElapsedTimer burst;
        burst.start();
        // The table starts at BLF_READY, so round 0 goes to BLF_CONNECT, round 1 back, and so on:
        // each round is a real change for every lamp.
        const int state = round % 2 == 0 ? BLF_CONNECT : BLF_READY;
        std::thread worker([state] {
            for (int i = 0; i < kLamps; ++i) {
                {
                    // The guard ends before RedrawBlfButton is called. std::mutex is not
                    // recursive, so a redraw path that took presenceLock itself would hang if the
                    // lock were still held here.
                    std::lock_guard<std::mutex> guard(presenceLock);
                    BlfRuntimeTable[i].PresenceState = state;
                }
                RedrawBlfButton(i);
            }
        });
        while (paints.count < kLamps && burst.elapsed() < 10000)
            app.processEvents(QEventLoop::AllEvents, 1);
        // Read before the join, so the figure ends with the last paint and not with the end of the
        // thread.
        const double ms = burst.nsecsElapsed() / 1e6;
        // Needed after a timeout as well: destroying a thread that is still joinable ends the
        // program.
        worker.join();
        // One more turn so the last gap is measured.
        app.processEvents();
        std::printf("round %d: %d lamps redrawn in %.1f ms, longest UI stall %.1f ms\n", round + 1, paints.count, ms,
                    stalls.longestMs());
        worstBurst = std::max(worstBurst, ms);
        worstStall = std::max(worstStall, stalls.longestMs());
        sumBurst += ms;
    }
    std::printf("burst of %d lamp changes: mean %.1f ms, worst %.1f ms; longest UI stall %.1f ms\n", kLamps,
                sumBurst / rounds, worstBurst, worstStall);
    blfContainer = nullptr;
    return 0;
}
