// bench_runner: the console against bare liblinphone, measured side by side
// in one run on one Kamailio of 127.0.0.1, and printed as one table:
//   - incoming INVITE -> line button drawn ringing, against bare_phone
//     reporting the incoming call;
//   - start of the program -> main window shown with a registered account,
//     against bare_phone registering the same account;
//   - resident memory with 26 accounts and 1000 lamps configured;
//   - the lamp redraw burst of blf_redraw_bench.
// Each figure is the median of several runs, with min and max. The console
// reports its moments through QV_BENCH_TRACE; bare_phone through its output;
// both stamp with CLOCK_MONOTONIC.
//
//   bench_runner [--quick] [--runs N] [--run-dir PROGRAMFOLDER]
#include "DemoFolder.h"
#include "MonotonicNs.h"
#include "common/KamailioRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <map>
#include <csignal>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// SIGINT or SIGTERM: every wait ends at once, the runs stop, what was measured is printed.
volatile std::sig_atomic_t stopRequested = 0;

// Both stamps are CLOCK_MONOTONIC nanoseconds, so stamps from different processes can be
// subtracted: 2500000 ns apart gives 2.5 ms.
double msBetween(long long from, long long to) { return (to - from) / 1e6; }

// Lines "<ns> <word> ..." as they arrive; take() hands out the stamp of the
// next line with a word and drops the lines before it.
class StampedLines {
public:
    // Data may arrive cut anywhere. The tail without a newline stays in partial_ until the next
    // call completes it, so "12 ri" and then "nging\n" become one line.
    void feed(const QByteArray& data)
    {
        partial_ += data;
        qsizetype end;
        while ((end = partial_.indexOf('\n')) >= 0) {
            lines_ << QString::fromUtf8(partial_.left(end));
            partial_.remove(0, end + 1);
        }
    }
    // Consumes the queue up to and including the match, or all of it when the word is absent.
    // Callers must therefore ask for words in the order they are written: a word skipped while
    // looking for a later one can no longer be taken, though seen() still holds it.
    std::optional<long long> take(const QString& word)
    {
        while (!lines_.isEmpty()) {
            const QStringList parts = lines_.takeFirst().split(' ');
            if (parts.size() < 2)
                continue;
            // Recorded before the comparison, so seen() holds the skipped marks as well as the one
            // that matched.
            seen_.emplace_back(parts[1], parts[0].toLongLong());
            if (parts[1] == word)
                return parts[0].toLongLong();
        }
        return std::nullopt;
    }
    // Every mark taken so far, in order: (mark, time).
    const std::vector<std::pair<QString, long long>>& seen() const { return seen_; }

private:
    QByteArray partial_;
    QStringList lines_;
    std::vector<std::pair<QString, long long>> seen_;
};

// bare_phone: one registered liblinphone user agent driven through its input.
class BarePhone {
public:
    // The stamp is taken before the process is launched, so start-up figures include creating and
    // loading the process.
    bool start(const QString& program, int serverPort, const QString& user)
    {
        startedAt_ = MonotonicNs();
        process_.start(program, {QString::number(serverPort), user});
        return process_.waitForStarted(5000);
    }
    void send(const QString& command) { process_.write((command + '\n').toUtf8()); }
    // Waits for a word in the program's output; nullopt stands for a timeout, an interrupt or an
    // ended process alike. Output is read before these are checked, so a word that has already
    // arrived is still found.
    std::optional<long long> next(const QString& word, int timeoutMs)
    {
        // The LL suffix makes the product 64-bit: 5000 ms is 5000000000 ns, more than a 32-bit int
        // holds.
        const long long deadline = MonotonicNs() + timeoutMs * 1000000LL;
        for (;;) {
            lines_.feed(process_.readAllStandardOutput());
            if (auto stamp = lines_.take(word))
                return stamp;
            if (stopRequested || MonotonicNs() > deadline || process_.state() != QProcess::Running)
                return std::nullopt;
            // No event loop runs here, so this wait is also what lets QProcess collect output and
            // notice the exit. Its 20 ms slices don't blur the figures, as the stamps are made by
            // bare_phone itself.
            process_.waitForReadyRead(20);
        }
    }
    long long startedAt() const { return startedAt_; }
    qint64 pid() const { return process_.processId(); }
    // May be called more than once: it returns at once when the process has ended. The destructor
    // relies on that.
    void finish()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        send(QStringLiteral("quit"));
        // The end of input makes bare_phone leave its loop just as "quit" does; a process still
        // there after 5 s is killed.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    ~BarePhone() { finish(); }

private:
    QProcess process_;
    StampedLines lines_;
    long long startedAt_ = 0;
};

// The console in a copy of the program folder, offscreen, with its trace on.
class TracedConsole {
public:
    // trace_ is built from folder_, not from the moved-from parameter, so folder_ must stay
    // declared before trace_: members are initialised in the order of declaration.
    explicit TracedConsole(QString folder) : folder_(std::move(folder)), trace_(folder_ + "/bench-trace.txt") {}
    ~TracedConsole() { stop(); }
    bool start()
    {
        // One folder serves many starts. The old trace must be closed and deleted and the parsed
        // lines dropped, or next() would hand out stamps of the previous run.
        trace_.close();
        QFile::remove(trace_.fileName());
        lines_ = StampedLines();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder_);
        env.insert(QStringLiteral("QV_BENCH_TRACE"), trace_.fileName());
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(folder_);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // QProcess truncates this file at each start, so it holds the merged output of the latest
        // run alone.
        process_.setStandardOutputFile(folder_ + "/console.log");
        startedAt_ = MonotonicNs();
        process_.start(folder_ + "/Quorvel", {});
        return process_.waitForStarted(10000);
    }
    // Same contract as BarePhone::next, but the words come from the trace file, since the
    // console's own output goes to console.log.
    std::optional<long long> next(const QString& word, int timeoutMs)
    {
        const long long deadline = MonotonicNs() + timeoutMs * 1000000LL;
        for (;;) {
            // The trace may not exist until the console has written to it, so a failed open is
            // simply tried again on the next round.
            if (!trace_.isOpen())
                trace_.open(QIODevice::ReadOnly);
            // The file stays open between calls, so each read continues at the last position and
            // returns just what was appended since.
            if (trace_.isOpen())
                lines_.feed(trace_.readAll());
            if (auto stamp = lines_.take(word))
                return stamp;
            if (stopRequested || MonotonicNs() > deadline || process_.state() != QProcess::Running)
                return std::nullopt;
            QThread::msleep(2);
        }
    }
    long long startedAt() const { return startedAt_; }
    // The reference is into lines_, which start() replaces; read the marks before starting this
    // object again.
    const std::vector<std::pair<QString, long long>>& marks() const { return lines_.seen(); }
    qint64 pid() const { return process_.processId(); }
    // terminate() sends SIGTERM, which the console answers by closing its main window in the
    // normal order. That may take a while, hence the 15 s before it is killed.
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(15000)) {
            std::fprintf(stderr, "bench: the console did not end within 15 s: killed\n");
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

private:
    QString folder_;
    QFile trace_;
    QProcess process_;
    StampedLines lines_;
    long long startedAt_ = 0;
};

// Resident size of a process in MB, 0 when unknown.
double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The kernel gives VmRSS in kB, so 307200 kB comes out as 300 MB.
    static const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+) kB"));
    const QRegularExpressionMatch m = rss.match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toDouble() / 1024.0 : 0;
}

// The measured values of one quantity, one per successful run. median(), min() and max() need at
// least one value, so check empty() first, as text() does.
struct Figure {
    std::vector<double> values;
    // Takes an optional so that a run without a result adds nothing, instead of a zero that would
    // pull the median down.
    void add(std::optional<double> v)
    {
        if (v)
            values.push_back(*v);
    }
    bool empty() const { return values.empty(); }
    // Sorts a copy, leaving values in run order. Seven values give the fourth smallest, v[3]; an
    // even count gives the mean of the middle two, so 4 and 6 give 5.
    double median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double min() const { return *std::min_element(values.begin(), values.end()); }
    double max() const { return *std::max_element(values.begin(), values.end()); }
    QString text(const char* unit) const
    {
        if (empty())
            return QStringLiteral("no figure");
        return QStringLiteral("%1 [%2 .. %3] %4")
            .arg(median(), 0, 'f', 1)
            .arg(min(), 0, 'f', 1)
            .arg(max(), 0, 'f', 1)
            .arg(QLatin1String(unit));
    }
};

// One line of the table. The baseline may stay empty when there is no ratio target; unit is not
// owned, so it must outlive the row, as a string literal does.
struct Row {
    QString name;
    const char* unit;
    Figure console, baseline;
    double targetRatio = 0; // console median / baseline median at most this; 0: none
    double targetValue = 0; // console median at most this; 0: none
};

// Returns whether the needed figures were measured, not whether the targets were met: a "NOT MET"
// row still counts as complete.
bool printTable(const std::vector<Row>& rows)
{
    bool complete = true;
    std::printf("\n%-46s %5s %-30s %-30s %6s %-9s %s\n", "figure", "runs", "console: median [min .. max]",
                "bare liblinphone: median [..]", "ratio", "target", "");
    for (const Row& r : rows) {
        // A missing baseline makes the table incomplete just for rows with a ratio target, as the
        // others don't need one.
        complete = complete && !r.console.empty() && (r.targetRatio == 0 || !r.baseline.empty());
        QString ratio = QStringLiteral("-"), target = QStringLiteral("-"), verdict;
        bool met = !r.console.empty();
        if (r.targetRatio > 0) {
            target = QStringLiteral("<= %1x").arg(r.targetRatio);
            // The check for a median above 0 keeps the division below defined. With a target of
            // 1.2, medians of 55 and 50 ms give 1.10x, which is met.
            if (!r.console.empty() && !r.baseline.empty() && r.baseline.median() > 0) {
                const double q = r.console.median() / r.baseline.median();
                ratio = QStringLiteral("%1x").arg(q, 0, 'f', 2);
                met = q <= r.targetRatio;
            } else {
                met = false;
            }
        }
        if (r.targetValue > 0) {
            target = QStringLiteral("<= %1 %2").arg(r.targetValue).arg(QLatin1String(r.unit));
            // An empty console figure has already made met false, so the short circuit keeps
            // median() from running without values.
            met = met && r.console.median() <= r.targetValue;
        }
        if (r.targetRatio > 0 || r.targetValue > 0)
            verdict = met ? QStringLiteral("met") : QStringLiteral("NOT MET");
        std::printf("%-46s %5zu %-30s %-30s %6s %-9s %s\n", qPrintable(r.name), r.console.values.size(),
                    qPrintable(r.console.text(r.unit)),
                    qPrintable(r.baseline.empty() ? QStringLiteral("-") : r.baseline.text(r.unit)), qPrintable(ratio),
                    qPrintable(target), qPrintable(verdict));
    }
    std::fflush(stdout);
    return complete;
}

// Goes to standard error, so standard output carries just the results and can be redirected.
void progress(const QString& text)
{
    std::fprintf(stderr, "bench: %s\n", qPrintable(text));
}

} // namespace

// Prepares the SIP server and two program folders, runs the four measurements in turn and prints
// the table. Exits with 0 when every needed figure exists, 1 when set-up failed or a figure is
// missing, and 130 when interrupted; missed targets don't change the code.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool quick = args.contains(QStringLiteral("--quick"));
    int runs = quick ? 1 : 7;
    QString runDir = qEnvironmentVariable("QV_BENCH_RUN_DIR", QStringLiteral(QV_BENCH_RUN_DIR));
    // Stopping one short of the end means an option given last, without its value, is ignored. A
    // --runs value that is no number reads as 0 and becomes 1; a given --runs wins over --quick
    // wherever it stands.
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--run-dir"))
            runDir = args[i + 1];
    }
    struct sigaction sa {};
    // The handler just sets a flag, as little else is allowed in a signal handler; the waits and
    // loops poll it.
    sa.sa_handler = [](int) { stopRequested = 1; };
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    const QString here = QCoreApplication::applicationDirPath();
    const QString barePhone = here + "/bare_phone";
    const QString redrawBench = here + "/blf_redraw_bench";

    KamailioRunner pbx;
    if (!pbx.start()) {
        std::fprintf(stderr, "bench: Kamailio did not start: %s\n", pbx.error().c_str());
        return 1;
    }
    // Deleted with its contents when main returns. The consoles live in inner scopes, so they have
    // ended before their folders go.
    QTemporaryDir work;
    DemoFolder one(work.filePath(QStringLiteral("one-account")));
    DemoFolder full(work.filePath(QStringLiteral("full")));
    // The server must be running by now, because its port is written into the accounts.
    if (!one.copyFrom(runDir) || !one.addAccount(QStringLiteral("Bench"), QStringLiteral("200"), pbx.port())) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(one.error()));
        return 1;
    }
    bool filled = full.copyFrom(runDir);
    // Accounts 1 to 26 get the users 200 to 225; the first failure ends the loop and is reported
    // below.
    for (int a = 0; filled && a < 26; ++a)
        filled = full.addAccount(QStringLiteral("Account %1").arg(a + 1), QString::number(200 + a), pbx.port());
    QList<QStringList> lamps;
    // Lamp 18, for example, is "Colleague 18" in "Dept 1" with number 1018; the numbers run from
    // 1000 to 1999 over 17 departments.
    for (int i = 0; i < 1000; ++i)
        lamps << QStringList{QStringLiteral("Colleague %1").arg(i), QStringLiteral("Dept %1").arg(i % 17),
                             QString::number(1000 + i)};
    if (!filled || !full.addLamps(lamps)) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(full.error()));
        return 1;
    }

    std::vector<Row> rows;
    constexpr int kStartTimeoutMs = 60000;
    // The console's start-up by step: the time from the previous mark to each.
    std::map<QString, Figure> startSteps;
    std::map<QString, int> prepared;  // "sip-prepared" (in time), "sip-prepared-late": runs

    // 1. Incoming INVITE -> ringing, the console and bare_phone called in turn by one caller.
    {
        progress(QStringLiteral("incoming calls"));
        Row row{QStringLiteral("incoming INVITE -> line drawn ringing"), "ms", {}, {}, 1.2, 0};
        TracedConsole console(one.path());
        BarePhone caller, callee;
        // The chain stops at the first step that fails. The calls are then skipped and the row
        // stays empty, which makes the table incomplete.
        const bool ready = console.start() && console.next(QStringLiteral("registered"), kStartTimeoutMs)
                           && caller.start(barePhone, pbx.port(), QStringLiteral("300"))
                           && callee.start(barePhone, pbx.port(), QStringLiteral("301"))
                           && caller.next(QStringLiteral("registered"), 10000)
                           && callee.next(QStringLiteral("registered"), 10000);
        if (!ready)
            progress(QStringLiteral("the console or the bare phones did not register"));
        // One call to each that is not counted (first-call set-up), then the runs.
        for (int i = -1; ready && i < runs && !stopRequested; ++i) {
            // The order swaps each round: the console goes first for i = 0, bare_phone for i = 1.
            // The test must be "!= 0" and not "== 1", because -1 % 2 is -1 in C++ and the
            // uncounted round would otherwise call bare_phone twice.
            for (bool toConsole : {i % 2 == 0, i % 2 != 0}) {
                // 200 is the console's account and 301 the callee's; both calls come from the same
                // caller, 300.
                caller.send(QStringLiteral("call ") + (toConsole ? "200" : "301"));
                const auto sent = caller.next(QStringLiteral("calling"), 5000);
                const auto seen = toConsole ? console.next(QStringLiteral("ringing"), 5000)
                                            : callee.next(QStringLiteral("incoming"), 5000);
                caller.send(QStringLiteral("hangup"));
                // Waiting for the release on the caller's side, and on the callee's below, keeps
                // this call's reports from mixing with the next one's.
                caller.next(QStringLiteral("ended"), 5000);
                if (!toConsole)
                    callee.next(QStringLiteral("ended"), 5000);
                // A run counts when both stamps arrived; one that timed out is left out of the
                // figure.
                if (i >= 0 && sent && seen)
                    (toConsole ? row.console : row.baseline).add(msBetween(*sent, *seen));
                QThread::msleep(300); // the console's line is free again
            }
        }
        rows.push_back(row);
        pbx.output();
    }

    // 2. Start -> shown and registered, the console and bare_phone started in turn.
    {
        progress(QStringLiteral("start-up"));
        Row row{QStringLiteral("start -> window shown, account registered"), "ms", {}, {}, 1.5, 0};
        for (int i = 0; i < runs && !stopRequested; ++i) {
            // Swapping who starts first spreads effects such as a warm file cache over both sides.
            for (bool console : {i % 2 == 0, i % 2 != 0}) {
                if (console) {
                    // Scoped to this turn: the destructor ends the console before the next program
                    // starts, which matters as both register user 200.
                    TracedConsole c(one.path());
                    if (c.start())
                        if (const auto at = c.next(QStringLiteral("registered"), kStartTimeoutMs)) {
                            row.console.add(msBetween(c.startedAt(), *at));
                            long long from = c.startedAt();
                            // Turns absolute stamps into steps: marks 40 ms and 55 ms after the
                            // start give 40 and 15. The list ends with "registered", so the steps
                            // add up to the whole start-up time.
                            for (const auto& [mark, stamp] : c.marks()) {
                                // Whether the SIP engine's preparation had ended in time: counted, not a step.
                                if (mark.startsWith(QStringLiteral("sip-prepared"))) {
                                    // Leaves from untouched, so the following step still covers
                                    // the time across this mark.
                                    ++prepared[mark];
                                    continue;
                                }
                                startSteps[mark].add(msBetween(from, stamp));
                                from = stamp;
                            }
                        }
                } else {
                    BarePhone bare;
                    if (bare.start(barePhone, pbx.port(), QStringLiteral("200")))
                        if (const auto at = bare.next(QStringLiteral("registered"), 10000))
                            row.baseline.add(msBetween(bare.startedAt(), *at));
                }
            }
        }
        rows.push_back(row);
        pbx.output();
    }

    // 3. Resident size with 26 accounts and 1000 lamps (bare_phone with one account beside it).
    {
        progress(QStringLiteral("memory"));
        Row row{QStringLiteral("resident memory, 26 accounts + 1000 lamps"), "MB", {}, {}, 0, 300};
        // Set by --quick alone; --runs has no effect on the memory runs.
        const int memoryRuns = quick ? 1 : 3;
        const int settleMs = quick ? 1000 : 3000;
        for (int i = 0; i < memoryRuns && !stopRequested; ++i) {
            TracedConsole c(full.path());
            if (c.start() && c.next(QStringLiteral("registered"), kStartTimeoutMs)) {
                // Lets the work that follows registration settle, so the size read is closer to
                // that of an idle console.
                QThread::msleep(settleMs);
                row.console.add(residentMb(c.pid()));
            }
            BarePhone bare;
            if (bare.start(barePhone, pbx.port(), QStringLiteral("200")) && bare.next(QStringLiteral("registered"), 10000)) {
                QThread::msleep(settleMs);
                row.baseline.add(residentMb(bare.pid()));
            }
            pbx.output();
        }
        rows.push_back(row);
    }

    // 4. The lamp redraw burst (its own program, its own rounds).
    if (!stopRequested) {
        progress(QStringLiteral("lamp redraw burst"));
        Row burst{QStringLiteral("burst of 1000 lamp changes, all redrawn"), "ms", {}, {}, 0, 0};
        Row stall{QStringLiteral("longest UI stall during the burst"), "ms", {}, {}, 0, 0};
        QProcess bench;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        bench.setProcessEnvironment(env);
        bench.start(redrawBench, {runDir, QString::number(quick ? 2 : 7)});
        // waitForFinished() also returns false for a process that never started, so the state
        // check is needed to end the loop. After about 120 s, or on an interrupt, the program is
        // killed; the rounds it had printed are still read below.
        for (int waited = 0; !bench.waitForFinished(200) && bench.state() != QProcess::NotRunning; waited += 200) {
            if (stopRequested || waited > 120000) {
                bench.kill();
                bench.waitForFinished(2000);
            }
        }
        // The multiline option lets ^ match at every line start. "round 1: 1000 lamps redrawn in
        // 42.5 ms, longest UI stall 6.0 ms" adds 42.5 to the burst and 6.0 to the stall.
        static const QRegularExpression round(
            QStringLiteral("^round \\d+: \\d+ lamps redrawn in ([0-9.]+) ms, longest UI stall ([0-9.]+) ms"),
            QRegularExpression::MultilineOption);
        auto it = round.globalMatch(QString::fromUtf8(bench.readAllStandardOutput()));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            burst.console.add(m.captured(1).toDouble());
            stall.console.add(m.captured(2).toDouble());
        }
        rows.push_back(burst);
        rows.push_back(stall);
    }

    pbx.stop();
    const bool complete = printTable(rows);
    if (!startSteps.empty()) {
        std::printf("\nconsole start-up by step (median ms from the previous mark):");
        // The list fixes the print order, as the map sorts by name. A mark that isn't listed here
        // is collected but not printed.
        for (const char* mark : {"main", "init", "databases", "startup", "sip", "shown", "registered"})
            if (const auto it = startSteps.find(QString::fromLatin1(mark)); it != startSteps.end())
                std::printf(" %s %.1f", mark, it->second.median());
        // Indexing the map creates a missing entry as 0, so a kind that never occurred prints as 0
        // runs.
        std::printf("\nSIP engine prepared before its first instance: %d runs, late: %d runs\n",
                    prepared[QStringLiteral("sip-prepared")], prepared[QStringLiteral("sip-prepared-late")]);
    }
    if (stopRequested) {
        std::printf("interrupted: the figures above are from the runs made so far\n");
        // 130 is the shell's usual code for a program ended by SIGINT (128 + 2); it is returned
        // after SIGTERM too.
        return 130;
    }
    return complete ? 0 : 1;
}
