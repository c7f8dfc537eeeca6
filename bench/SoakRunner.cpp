// soak_runner: the built console under a steady load for a long time, and
// what that does to it.
//
//   - Kamailio with its presence modules on 127.0.0.1;
//   - the console, from a copy of the program folder, on a private X server,
//     with one account and 1000 lamps watching extensions over SIP presence;
//   - 16 callers that keep calling the console, and 16 colleagues (the first
//     16 watched extensions) that call each other and take the calls the
//     console hands on;
//   - the operator: key presses on the console's window (xdotool): Enter
//     answers the ringing line, the numeric pad and Enter hand the talking
//     call on to a colleague, F1..F8 hold and take back lines, Esc, F12 ends
//     every call now and then.
// Every sample (10 s) reads resident memory, open descriptors and threads
// from /proc, the Recent rows still open (a row open longer than any soak call
// can last is a stuck line: the runner prints it, says whether its caller
// still has a call up and keeps a picture of the lines) and the longest time the console's user-interface
// thread took to answer an X ping (_NET_WM_PING, answered by that thread from
// its event loop: the stall). At the end every call that rang on the console
// must be in the Recent table.
//
//   soak_runner [--minutes M] [--run-dir PROGRAMFOLDER] [--sample-seconds S]
//
// QV_SOAK_KEEP=1 keeps the program folder, its databases and the console's
// output; QV_SOAK_CONSOLE_<NAME>=value puts <NAME>=value in the console's
// environment alone, e.g. a heap profiler's preload library and its output
// pipe, so the console is watched from its first allocation on.
#include "DemoFolder.h"
#include "MonotonicNs.h"
#include "SoakPhone.h"
#include "common/KamailioRunner.h"
#include "common/XScreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sqlite3.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

constexpr int kLamps = 1000;
constexpr int kCallers = 16;
constexpr int kColleagues = 16;
const QString kConsoleExt = QStringLiteral("200");
// No soak call stays open this long: 30 s ringing, 20 s talking, 20 s for a transfer, and margin.
constexpr int kStuckSeconds = 120;

void progress(const QString& text)
{
    std::fprintf(stderr, "soak: %s\n", qPrintable(text));
}

// The top-level window whose title starts with the text; 0 when none.
Window FindWindow(Display* display, const char* title)
{
    Window rootReturn = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strncmp(name, title, std::strlen(title)) == 0)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// The titles of the viewable top-level windows other than the main window.
QStringList OtherWindows(Display* display, Window main)
{
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    QStringList titles;
    if (!XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count))
        return titles;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (children[i] == main || !XGetWindowAttributes(display, children[i], &attributes)
            || attributes.map_state != IsViewable)
            continue;
        char* name = nullptr;
        titles << ((XFetchName(display, children[i], &name) && name) ? QString::fromLocal8Bit(name)
                                                                      : QStringLiteral("(untitled)"));
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return titles;
}

// Pings the window every few milliseconds (_NET_WM_PING); the window's
// user-interface thread answers from its event loop, so the longest answer
// time is the longest time that thread stayed away from it. The answers go
// through the X server: while the runner itself keeps the server busy (a
// picture of the screen), the probe is paused and a ping that overlaps the
// pause does not count.
class StallProbe {
public:
    StallProbe(QString display, Window window) : display_(std::move(display)), window_(window) {}
    ~StallProbe() { stop(); }
    void start() { thread_ = std::thread([this] { run(); }); }
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // The longest answer since the last call, in ms; unanswered pings count
    // from when they were sent.
    double takeLongestMs()
    {
        long long longest = longestNs_.exchange(0);
        const long long pending = pendingSince_.load();
        if (pending > 0 && pendingEpoch_.load() == pauses_.load())
            longest = std::max(longest, MonotonicNs() - pending);
        return longest / 1e6;
    }
    long long pings() const { return pings_; }
    // The probe does not count while one lives.
    class Pause {
    public:
        explicit Pause(StallProbe& probe) : probe_(probe) { ++probe_.pauses_; }
        ~Pause() { ++probe_.pauses_; }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        StallProbe& probe_;
    };

private:
    void run()
    {
        Display* d = XOpenDisplay(display_.toLocal8Bit().constData());
        if (!d)
            return;
        const Window root = DefaultRootWindow(d);
        XSelectInput(d, root, StructureNotifyMask | SubstructureNotifyMask); // the answer goes to the root window
        const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
        const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
        unsigned long serial = 0;
        while (!stop_) {
            // An odd count: a pause is on; wait for its end.
            const long long epoch = pauses_.load();
            if (epoch % 2 != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = window_;
            e.xclient.message_type = protocols;
            e.xclient.format = 32;
            e.xclient.data.l[0] = static_cast<long>(ping);
            e.xclient.data.l[1] = static_cast<long>(++serial);
            e.xclient.data.l[2] = static_cast<long>(window_);
            const long long sent = MonotonicNs();
            pendingEpoch_ = epoch;
            pendingSince_ = sent;
            XSendEvent(d, window_, False, NoEventMask, &e);
            XFlush(d);
            bool answered = false;
            while (!answered && !stop_) {
                while (!answered && XPending(d)) {
                    XEvent r;
                    XNextEvent(d, &r);
                    answered = r.type == ClientMessage && r.xclient.message_type == protocols
                               && static_cast<Atom>(r.xclient.data.l[0]) == ping
                               && static_cast<unsigned long>(r.xclient.data.l[1]) == serial;
                }
                if (!answered) {
                    pollfd p{ConnectionNumber(d), POLLIN, 0};
                    poll(&p, 1, 100);
                }
            }
            if (answered) {
                const long long took = MonotonicNs() - sent;
                pendingSince_ = 0;
                if (pauses_.load() != epoch) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                long long previous = longestNs_.load();
                while (took > previous && !longestNs_.compare_exchange_weak(previous, took)) {
                }
                ++pings_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        XCloseDisplay(d);
    }

    QString display_;
    Window window_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> longestNs_{0}, pendingSince_{0}, pings_{0};
    // Pauses begun and ended: odd while one is on.
    std::atomic<long long> pauses_{0}, pendingEpoch_{0};
};

// The operator at the keyboard of the console, through xdotool.
class Operator {
public:
    Operator(QString display, Window window, SoakTally& tally, std::vector<std::string> colleagues)
        : display_(std::move(display)), window_(window), tally_(tally), colleagues_(std::move(colleagues))
    {
    }
    ~Operator() { stop(); }
    void start() { thread_ = std::thread([this] { run(); }); }
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    int answers = 0, transfers = 0, lineKeys = 0, hangUpAlls = 0, escapes = 0, failures = 0;

private:
    void keys(const QStringList& names)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        p.setProcessEnvironment(env);
        QStringList args{QStringLiteral("windowfocus"), QString::number(window_), QStringLiteral("key"),
                         QStringLiteral("--delay"), QStringLiteral("15")};
        p.start(QStringLiteral("xdotool"), args + names);
        if (!p.waitForFinished(5000) || p.exitCode() != 0)
            ++failures;
    }
    // A box over the main window (a message the operator must acknowledge):
    // Return on it. True when there was one.
    bool dismissBox(Display* d)
    {
        Window rootReturn = 0, parent = 0, box = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, DefaultRootWindow(d), &rootReturn, &parent, &children, &count))
            return false;
        QString title;
        for (unsigned int i = 0; i < count && !box; ++i) {
            XWindowAttributes attributes;
            if (children[i] == window_ || !XGetWindowAttributes(d, children[i], &attributes)
                || attributes.map_state != IsViewable || attributes.width < 20 || attributes.height < 20)
                continue;
            box = children[i];
            char* name = nullptr;
            if (XFetchName(d, children[i], &name) && name) {
                title = QString::fromLocal8Bit(name);
                XFree(name);
            }
        }
        if (children)
            XFree(children);
        if (!box)
            return false;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(box), QStringLiteral("key"),
                                            QStringLiteral("Return")});
        p.waitForFinished(5000);
        std::lock_guard lock(boxesLock_);
        ++boxes_[title];
        return true;
    }

public:
    // Boxes acknowledged, by title.
    std::map<QString, int> boxes()
    {
        std::lock_guard lock(boxesLock_);
        return boxes_;
    }

private:
    std::mutex boxesLock_;
    std::map<QString, int> boxes_;

    void run()
    {
        Display* d = XOpenDisplay(display_.toLocal8Bit().constData());
        std::mt19937 random(7);
        const auto chance = [&random](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
        long long tick = 0;
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            ++tick;
            if (d && dismissBox(d))
                continue;
            if (tally_.ringingAtConsole > 0) {
                keys({QStringLiteral("Return")});
                ++answers;
                continue;
            }
            if (tally_.talkingWithConsole > 0 && chance(5)) {
                const std::string& to =
                    colleagues_[std::uniform_int_distribution<size_t>(0, colleagues_.size() - 1)(random)];
                QStringList k;
                for (char c : to)
                    k << QStringLiteral("KP_%1").arg(c);
                keys(k << QStringLiteral("Return"));
                ++transfers;
            } else if (tally_.talkingWithConsole > 0 && chance(6)) {
                keys({QStringLiteral("F%1").arg(std::uniform_int_distribution<int>(1, 8)(random))});
                ++lineKeys;
            } else if (tick % 160 == 0) {
                keys({QStringLiteral("Escape")});
                ++escapes;
            } else if (tick % 600 == 0) {
                keys({QStringLiteral("F12")});
                ++hangUpAlls;
            }
        }
        if (d)
            XCloseDisplay(d);
    }

    QString display_;
    Window window_;
    SoakTally& tally_;
    std::vector<std::string> colleagues_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// A picture of the whole screen of the soak's X server (x is a connection to it).
void SaveScreen(Display* x, const QString& display, const QString& path)
{
    const QRect whole(0, 0, DisplayWidth(x, DefaultScreen(x)), DisplayHeight(x, DefaultScreen(x)));
    if (!XScreen(display).grab(whole).save(path))
        std::fprintf(stderr, "soak: cannot save the picture %s\n", qPrintable(path));
}

// Run in the console's process between fork and exec: every descriptor above
// the standard three (the phones' SIP and media sockets, their pipes and
// files, the probes' X connections) closes on exec, so the console starts
// with none of the runner's.
void CloseInheritedDescriptorsOnExec()
{
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    const long highest = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < highest; ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

struct ProcSample {
    double rssMb = 0;
    int fds = 0;
    int threads = 0;
};

ProcSample ReadProc(qint64 pid)
{
    ProcSample s;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromLatin1(status.readAll());
        static const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+) kB"));
        static const QRegularExpression threads(QStringLiteral("Threads:\\s+(\\d+)"));
        s.rssMb = rss.match(text).captured(1).toDouble() / 1024.0;
        s.threads = threads.match(text).captured(1).toInt();
    }
    s.fds = static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
    return s;
}

// Rows of a query on the console's Runtime.sqlite, first two columns.
std::vector<std::pair<QString, QString>> Rows(const QString& database, const char* sql)
{
    std::vector<std::pair<QString, QString>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 3000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const auto text = [st](int c) {
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                    return t ? QString::fromUtf8(t) : QString();
                };
                rows.emplace_back(text(0), sqlite3_column_count(st) > 1 ? text(1) : QString());
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

int Count(const std::string& log, const std::string& text)
{
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++n;
    return n;
}

struct Sample {
    double minute = 0;
    ProcSample proc;
    double stallMs = 0;
    int openRows = 0;
    int stuck = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    double minutes = 30;
    int sampleSeconds = 10;
    QString runDir = QStringLiteral(QV_BENCH_RUN_DIR);
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--minutes"))
            minutes = std::max(0.5, args[i + 1].toDouble());
        else if (args[i] == QLatin1String("--run-dir"))
            runDir = args[i + 1];
        else if (args[i] == QLatin1String("--sample-seconds"))
            sampleSeconds = std::max(1, args[i + 1].toInt());
    }
    struct sigaction sa {};
    sa.sa_handler = [](int) { stopRequested = 1; };
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        std::fprintf(stderr, "soak: xdotool is not installed\n");
        return 1;
    }
    KamailioRunner pbx;
    if (!pbx.startPresence()) {
        std::fprintf(stderr, "soak: Kamailio did not start: %s\n", pbx.error().c_str());
        return 1;
    }
    // A screen tall enough for 16 line buttons.
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                        QStringLiteral("1920x1440x24")});
    QByteArray displayNumber;
    while (xvfb.waitForStarted(10000) && !displayNumber.contains('\n') && xvfb.waitForReadyRead(15000))
        displayNumber += xvfb.readAllStandardOutput();
    if (displayNumber.trimmed().isEmpty()) {
        std::fprintf(stderr, "soak: Xvfb gave no display\n");
        return 1;
    }
    struct {
        QString name;
        const QString& display() const { return name; }
    } screen{QStringLiteral(":") + QString::fromLatin1(displayNumber.trimmed())};

    QTemporaryDir work;
    if (qEnvironmentVariableIsSet("QV_SOAK_KEEP"))
        work.setAutoRemove(false);
    DemoFolder folder(work.filePath(QStringLiteral("console")));
    QList<QStringList> lamps;
    for (int i = 0; i < kLamps; ++i)
        lamps << QStringList{QStringLiteral("Colleague %1").arg(i), QStringLiteral("Dept %1").arg(i % 17),
                             QString::number(1000 + i)};
    const int monitorPort = KamailioRunner::freePort();
    bool filled = folder.copyFrom(runDir) && folder.addAccount(QStringLiteral("Reception"), kConsoleExt, pbx.port())
                  && folder.addLamps(lamps);
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"KeyboardMode_DNA", "1"}, {"UseKeyPadForDialing", "1"}, {"OnContactEnterCallTransfer", "1"},
             {"AutoEnableKeyboard", "1"}, {"MaxLineButton", "16"}, {"SupportBlindTransfer", "1"}})
        filled = filled && folder.setSetting(QString::fromLatin1(name), QString::fromLatin1(value));
    if (filled) {
        sqlite3* db = nullptr;
        const QByteArray config = QFile::encodeName(QDir(folder.path()).filePath(QStringLiteral("Config.sqlite")));
        const QByteArray sql = QStringLiteral("UPDATE Account SET Accept = 1, BindIP = '127.0.0.1', MonitorSipPort = %1")
                                   .arg(monitorPort)
                                   .toUtf8();
        filled = sqlite3_open(config.constData(), &db) == SQLITE_OK
                 && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
    }
    if (!filled) {
        std::fprintf(stderr, "soak: the program folder: %s\n", qPrintable(folder.error()));
        return 1;
    }
    const QString runtimeDb = QDir(folder.path()).filePath(QStringLiteral("Runtime.sqlite"));
    progress(QStringLiteral("program folder %1, Kamailio on port %2, X server %3")
                 .arg(folder.path())
                 .arg(pbx.port())
                 .arg(screen.display()));

    // The phones register before the console starts.
    SoakTally tally;
    std::vector<std::string> colleagueExts;
    for (int i = 0; i < kColleagues; ++i)
        colleagueExts.push_back(std::to_string(1000 + i));
    std::vector<std::unique_ptr<SoakPhone>> phones;
    for (int i = 0; i < kCallers; ++i)
        phones.push_back(std::make_unique<SoakPhone>(SoakPhone::Role::Caller, std::to_string(300 + i), pbx.port(),
                                                     kConsoleExt.toStdString(), colleagueExts, tally, 100 + i));
    for (int i = 0; i < kColleagues; ++i)
        phones.push_back(std::make_unique<SoakPhone>(SoakPhone::Role::Colleague, colleagueExts[i], pbx.port(),
                                                     kConsoleExt.toStdString(), colleagueExts, tally, 200 + i));
    for (auto& phone : phones) {
        std::string error;
        if (!phone->setUp(error)) {
            std::fprintf(stderr, "soak: %s\n", error.c_str());
            return 1;
        }
    }

    QProcess console;
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), screen.display());
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder.path());
        // QV_SOAK_CONSOLE_<NAME>=value sets <NAME> for the console alone (a
        // profiler's preload library and its output, for instance).
        const QString prefix = QStringLiteral("QV_SOAK_CONSOLE_");
        for (const QString& key : QProcessEnvironment::systemEnvironment().keys())
            if (key.startsWith(prefix) && key.size() > prefix.size())
                env.insert(key.mid(prefix.size()), env.value(key));
        console.setProcessEnvironment(env);
        console.setWorkingDirectory(folder.path());
        console.setProcessChannelMode(QProcess::MergedChannels);
        console.setStandardOutputFile(QDir(folder.path()).filePath(QStringLiteral("console.log")));
        console.setChildProcessModifier(CloseInheritedDescriptorsOnExec);
        console.start(QDir(folder.path()).filePath(QStringLiteral("Quorvel")), {});
        if (!console.waitForStarted(10000)) {
            std::fprintf(stderr, "soak: the console did not start\n");
            return 1;
        }
    }
    const qint64 pid = console.processId();
    // Without an event loop the process's end is seen only when asked for.
    const auto consoleGone = [&console] {
        console.waitForFinished(0);
        return console.state() != QProcess::Running;
    };

    // Registered, on the screen, and every lamp subscribed.
    Display* x = XOpenDisplay(screen.display().toLocal8Bit().constData());
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window mainWindow = 0;
    QElapsedTimer clock;
    clock.start();
    const long long startedNs = MonotonicNs();
    bool registered = false;
    int subscribed = 0;
    while (!stopRequested && !consoleGone() && clock.elapsed() < 180000) {
        pbx.waitForOutput("\x01", 250);
        registered = registered || pbx.output().find("registered " + kConsoleExt.toStdString() + " ") != std::string::npos;
        if (!mainWindow)
            mainWindow = FindWindow(x, "Vantoria");
        subscribed = Count(pbx.output(), " from " + kConsoleExt.toStdString() + " expires 3600");
        if (registered && mainWindow && subscribed >= kLamps)
            break;
    }
    if (!registered || !mainWindow || subscribed < kLamps) {
        std::fprintf(stderr, "soak: start-up incomplete after %lld ms: registered %d, window %lu, %d of %d lamps subscribed\n",
                     static_cast<long long>(clock.elapsed()), registered, mainWindow, subscribed, kLamps);
        console.terminate();
        console.waitForFinished(15000);
        return 1;
    }
    progress(QStringLiteral("console ready after %1 ms (registered, window shown, %2 lamps subscribed)")
                 .arg((MonotonicNs() - startedNs) / 1000000)
                 .arg(subscribed));

    StallProbe probe(screen.display(), mainWindow);
    probe.start();
    QThread::msleep(2000);
    const double startupStall = probe.takeLongestMs();

    for (auto& phone : phones)
        phone->start();
    Operator op(screen.display(), mainWindow, tally, colleagueExts);
    op.start();

    std::vector<Sample> samples;
    std::map<QString, double> openSince; // Recent ID -> minute first seen open
    std::set<QString> stuckIds;
    const double totalMs = minutes * 60000.0;
    QElapsedTimer run;
    run.start();
    QStringList dialogs, titlesSeen;
    std::printf("%7s %9s %5s %7s %6s %6s %9s %7s %8s %9s\n", "minute", "rss MB", "fds", "threads", "open", "stuck",
                "stall ms", "calls", "answered", "transfers");
    while (!stopRequested && !consoleGone() && run.elapsed() < totalMs) {
        const qint64 until = std::min<qint64>(static_cast<qint64>(totalMs), (samples.size() + 1) * sampleSeconds * 1000LL);
        while (!stopRequested && !consoleGone() && run.elapsed() < until)
            pbx.waitForOutput("\x01", 200);
        Sample s;
        s.minute = run.elapsed() / 60000.0;
        s.proc = ReadProc(pid);
        s.stallMs = probe.takeLongestMs();
        std::set<QString> open;
        for (const auto& [id, started] : Rows(runtimeDb, "SELECT ID, StartTime FROM Recent WHERE CallState IS NULL"))
            open.insert(id);
        for (auto it = openSince.begin(); it != openSince.end();)
            it = open.count(it->first) ? std::next(it) : openSince.erase(it);
        for (const QString& id : open) {
            const double since = openSince.try_emplace(id, s.minute).first->second;
            if ((s.minute - since) * 60 <= kStuckSeconds || !stuckIds.insert(id).second)
                continue;
            // A newly stuck row: what it holds, whether its caller still has a
            // call up, and how the lines look now, for whoever looks into it.
            QString row;
            const QByteArray rowQuery = QStringLiteral("SELECT 'number ' || PhoneNumber, 'started ' || StartTime || "
                                                       "', session ' || Active FROM Recent WHERE ID = %1")
                                            .arg(id.toLongLong())
                                            .toUtf8();
            for (const auto& [field, value] : Rows(runtimeDb, rowQuery.constData()))
                row = field + QStringLiteral(", ") + value;
            QString caller = QStringLiteral("no soak phone");
            for (const auto& phone : phones)
                if (row.startsWith(QStringLiteral("number %1,").arg(QString::fromStdString(phone->ext()))))
                    caller = phone->idle() ? QStringLiteral("its caller has no call up")
                                           : QStringLiteral("its caller still has a call up");
            const QString picture = QDir(folder.path()).filePath(QStringLiteral("stuck-%1.png").arg(id));
            {
                StallProbe::Pause pause(probe);
                SaveScreen(x, screen.display(), picture);
            }
            std::printf("stuck row %s (%s): %s; lines on %s\n", qPrintable(id), qPrintable(row), qPrintable(caller),
                        qPrintable(picture));
        }
        s.openRows = static_cast<int>(open.size());
        for (const QString& id : stuckIds)
            s.stuck += open.count(id) ? 1 : 0;
        for (const QString& title : OtherWindows(x, mainWindow)) {
            if (titlesSeen.contains(title))
                continue;
            titlesSeen << title;
            // What the new window says, on a picture of the screen.
            const QString picture = QDir(folder.path()).filePath(QStringLiteral("screen-%1.png").arg(dialogs.size()));
            StallProbe::Pause pause(probe);
            SaveScreen(x, screen.display(), picture);
            dialogs << QStringLiteral("%1 (minute %2, %3)").arg(title).arg(s.minute, 0, 'f', 1).arg(picture);
        }
        samples.push_back(s);
        std::printf("%7.1f %9.1f %5d %7d %6d %6d %9.1f %7d %8d %9d\n", s.minute, s.proc.rssMb, s.proc.fds,
                    s.proc.threads, s.openRows, s.stuck, s.stallMs, tally.reachedConsole.load(),
                    tally.answeredByConsole.load(), tally.referred.load());
        std::fflush(stdout);
    }
    const bool consoleDied = consoleGone();

    // Every call ends; then every call that rang on the console is in Recent, closed.
    op.stop();
    for (auto& phone : phones)
        phone->windDown();
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 30000
           && !std::all_of(phones.begin(), phones.end(), [](const auto& p) { return p->idle(); }))
        pbx.waitForOutput("\x01", 200);
    for (auto& phone : phones)
        phone->stop();
    QElapsedTimer settle;
    settle.start();
    int stillOpen = 0;
    do {
        pbx.waitForOutput("\x01", 500);
        stillOpen = static_cast<int>(Rows(runtimeDb, "SELECT ID FROM Recent WHERE CallState IS NULL").size());
    } while (stillOpen > 0 && settle.elapsed() < 20000 && !consoleGone());
    const double endStall = probe.takeLongestMs();
    probe.stop();

    int expected = 0, logged = 0, missing = 0;
    QStringList missingText;
    std::map<QString, int> perCaller;
    for (const auto& [number, count] :
         Rows(runtimeDb, "SELECT PhoneNumber, count(*) FROM Recent WHERE Direction = '1' GROUP BY PhoneNumber"))
        perCaller[number] = count.toInt();
    for (int i = 0; i < kCallers; ++i) {
        const int want = phones[static_cast<size_t>(i)]->reachedConsole();
        const int have = perCaller[QString::fromStdString(phones[static_cast<size_t>(i)]->ext())];
        expected += want;
        logged += std::min(want, have);
        if (have < want) {
            missing += want - have;
            missingText << QStringLiteral("%1: %2 of %3").arg(QString::fromStdString(phones[static_cast<size_t>(i)]->ext())).arg(have).arg(want);
        }
    }
    const int recentTotal = Rows(runtimeDb, "SELECT count(*) FROM Recent").empty()
                                ? 0
                                : Rows(runtimeDb, "SELECT count(*) FROM Recent").front().first.toInt();

    // The end: SIGTERM, as the system ends the console.
    bool cleanExit = false;
    if (!consoleDied) {
        console.terminate();
        cleanExit = console.waitForFinished(20000) && console.exitStatus() == QProcess::NormalExit && console.exitCode() == 0;
        if (console.state() != QProcess::NotRunning) {
            console.kill();
            console.waitForFinished(5000);
        }
    }
    XCloseDisplay(x);
    pbx.stop();
    xvfb.terminate();
    xvfb.waitForFinished(5000);

    if (samples.empty()) {
        std::printf("no sample taken\n");
        return 1;
    }
    // The figures.
    const Sample& first = samples.front();
    const Sample& last = samples.back();
    const auto at = [&samples](double minute) {
        for (const Sample& s : samples)
            if (s.minute >= minute)
                return s;
        return samples.back();
    };
    const double warm = std::min(5.0, last.minute / 2);
    const Sample base = at(warm);
    double stallFirst = 0, stallAfter = 0;
    int fdMax = first.proc.fds, thMax = first.proc.threads;
    double rssMax = 0;
    int stuckMax = 0;
    for (const Sample& s : samples) {
        double& stall = s.minute <= warm ? stallFirst : stallAfter;
        stall = std::max(stall, s.stallMs);
        fdMax = std::max(fdMax, s.proc.fds);
        thMax = std::max(thMax, s.proc.threads);
        rssMax = std::max(rssMax, s.proc.rssMb);
        stuckMax = std::max(stuckMax, s.stuck);
    }
    stallAfter = std::max(stallAfter, endStall);
    const double growth = base.proc.rssMb > 0 ? (last.proc.rssMb - base.proc.rssMb) / base.proc.rssMb * 100 : 0;
    const double stallWorst = std::max(stallFirst, stallAfter);
    const int stuckTotal = static_cast<int>(stuckIds.size()) + stillOpen;

    std::printf("\nsoak: %.1f min, %d lamps, %d callers, %d colleagues; %d calls to the console (%d rang or were "
                "answered there, %d answered, %d handed on), %d colleague calls (%d answered by colleagues)\n",
                last.minute, kLamps, kCallers, kColleagues, tally.callsToConsole.load(), tally.reachedConsole.load(),
                tally.answeredByConsole.load(), tally.referred.load(), tally.colleagueCalls.load(),
                tally.colleagueAnswered.load());
    std::printf("operator keys: %d answers, %d transfers, %d line keys, %d Esc, %d F12, %d xdotool failures; "
                "%lld pings answered; start-up stall %.1f ms\n",
                op.answers, op.transfers, op.lineKeys, op.escapes, op.hangUpAlls, op.failures,
                static_cast<long long>(probe.pings()), startupStall);
    std::printf("\n%-36s %10s %10s %10s %10s %-22s %s\n", "figure", "start", QString::asprintf("@%.0f min", warm).toUtf8().constData(), "end",
                "max", "target", "");
    const auto verdict = [](bool met) { return met ? "met" : "NOT MET"; };
    std::printf("%-36s %10.1f %10.1f %10.1f %10.1f %-22s %s (%+.1f %% after %.0f min)\n", "resident memory (MB)",
                first.proc.rssMb, base.proc.rssMb, last.proc.rssMb, rssMax, "< +5 % after warm-up", verdict(growth < 5),
                growth, warm);
    // Descriptors and threads follow the calls in progress (each call has its
    // media sockets and threads), so the highest counts follow the traffic of
    // the moment. A leak raises the floor instead: the lowest count of the
    // five minutes after the warm-up is compared with the lowest of the last
    // five minutes, the highest counts are shown beside them.
    const auto range = [&samples](double from, double to, auto value) {
        int least = INT_MAX, most = 0;
        for (const Sample& s : samples)
            if (s.minute >= from && s.minute <= to) {
                least = std::min(least, value(s));
                most = std::max(most, value(s));
            }
        return std::pair{least == INT_MAX ? 0 : least, most};
    };
    const auto fds = [](const Sample& s) { return s.proc.fds; };
    const auto threads = [](const Sample& s) { return s.proc.threads; };
    const double endFrom = std::max(warm, last.minute - 5);
    const auto [fdEarlyLow, fdEarlyHigh] = range(warm, warm + 5, fds);
    const auto [fdLateLow, fdLateHigh] = range(endFrom, last.minute, fds);
    const auto [thEarlyLow, thEarlyHigh] = range(warm, warm + 5, threads);
    const auto [thLateLow, thLateHigh] = range(endFrom, last.minute, threads);
    std::printf("%-36s %10d %10d %10d %10d %-22s %s (lowest %d after warm-up, %d at the end; highest %d and %d)\n",
                "open descriptors", first.proc.fds, base.proc.fds, last.proc.fds, fdMax, "flat",
                verdict(fdLateLow <= fdEarlyLow + 2), fdEarlyLow, fdLateLow, fdEarlyHigh, fdLateHigh);
    std::printf("%-36s %10d %10d %10d %10d %-22s %s (lowest %d after warm-up, %d at the end; highest %d and %d)\n",
                "threads", first.proc.threads, base.proc.threads, last.proc.threads, thMax, "flat",
                verdict(thLateLow <= thEarlyLow + 1), thEarlyLow, thLateLow, thEarlyHigh, thLateHigh);
    std::printf("%-36s %10d %10d %10d %10d %-22s %s (%d open at the end)\n", "stuck lines (Recent open > 120 s)",
                first.stuck, base.stuck, last.stuck, stuckMax, "0", verdict(stuckTotal == 0), stillOpen);
    std::printf("%-36s %10.1f %10.1f %10.1f %10.1f %-22s %s\n", "longest UI-thread stall (ms)", first.stallMs,
                stallFirst, last.stallMs, stallWorst, "<= 100 ms", verdict(stallWorst <= 100));
    std::printf("%-36s %10s %10s %10d %10d %-22s %s (%d rows in Recent)\n", "calls rung on the console in Recent", "-",
                "-", logged, expected, "all", verdict(missing == 0 && expected > 0), recentTotal);
    if (!missingText.isEmpty())
        std::printf("missing from Recent: %s\n", qPrintable(missingText.join(QStringLiteral(", "))));
    if (!dialogs.isEmpty())
        std::printf("other windows seen: %s\n", qPrintable(dialogs.join(QStringLiteral(" | "))));
    for (const auto& [title, count] : op.boxes())
        std::printf("boxes acknowledged by the operator: \"%s\" %d times\n", qPrintable(title), count);
    std::printf("console: %s (exit status %d%s)\n",
                consoleDied  ? "ENDED DURING THE RUN"
                : cleanExit ? "ended cleanly on SIGTERM"
                            : "did NOT end cleanly on SIGTERM",
                console.exitCode(), console.exitStatus() == QProcess::CrashExit ? ", crashed" : "");
    std::printf("console output and databases: %s%s\n", qPrintable(folder.path()),
                work.autoRemove() ? " (removed; QV_SOAK_KEEP=1 keeps them)" : "");
    std::fflush(stdout);
    const bool allMet = growth < 5 && fdLateLow <= fdEarlyLow + 2 && thLateLow <= thEarlyLow + 1
        && stuckTotal == 0 && stallWorst <= 100 && missing == 0 && expected > 0 && !consoleDied;
    if (stopRequested)
        return 130;
    return allMet ? 0 : 1;
}
