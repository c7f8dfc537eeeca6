// democaller: the console's demonstration without a telephone system. It
// starts Kamailio on 127.0.0.1 as the demo PBX, makes a fresh copy of the
// program folder with a demo account (extension 200), colleagues on the lamp
// field and a few contacts, starts the console there and keeps outside
// phones calling it and each other. SIGINT or SIGTERM, the console closing,
// or the end of a self-test stops everything it started; a table of the
// traffic is printed last.
//
//   democaller PROGRAMFOLDER DEMOFOLDER [--selftest SECONDS]
#include "DemoFolder.h"
#include "DemoTraffic.h"

#include "common/KamailioRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

// The message caller rings this long plus 10 s: time for the operator to switch
// the console to the answering machine (forward control) or to answer.
constexpr int kAnsweringMachineDelay = 8;
const QString kConsoleExt = QStringLiteral("200");

void say(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

bool fillFolder(DemoFolder& folder, int port)
{
    const QList<QStringList> lamps{
        {QStringLiteral("Mara Lindqvist"), QStringLiteral("Sales"), QStringLiteral("201")},
        {QStringLiteral("Tomas Okafor"), QStringLiteral("Support"), QStringLiteral("202")},
        {QStringLiteral("Ines Harrow"), QStringLiteral("Accounts"), QStringLiteral("203")},
        {QStringLiteral("Jonas Pell"), QStringLiteral("Warehouse"), QStringLiteral("204")},
        {QStringLiteral("Ruth Castell"), QStringLiteral("Management"), QStringLiteral("205")},
        {QStringLiteral("Omar Sayed"), QStringLiteral("IT"), QStringLiteral("206")}};
    return folder.addAccount(QStringLiteral("Reception"), kConsoleExt, port)
           && folder.addLamps(lamps)
           && folder.addContact(QStringLiteral("Northwind Freight"), QStringLiteral("Northwind Freight Ltd"),
                                QStringLiteral("Dispatch"), QStringLiteral("301"))
           && folder.addContact(QStringLiteral("Bellweather Clinic"), QStringLiteral("Bellweather Health"),
                                QStringLiteral("Front desk"), QStringLiteral("302"))
           && folder.addContact(QStringLiteral("Mara Lindqvist"), QStringLiteral("Our company"), QStringLiteral("Sales"),
                                QStringLiteral("201"))
           && folder.addContact(QStringLiteral("Tomas Okafor"), QStringLiteral("Our company"),
                                QStringLiteral("Support"), QStringLiteral("202"));
}

// The console in the demo folder, its output in console.log there.
bool startConsole(QProcess& console, const QString& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The provisioning download and other user data stay inside the demo folder.
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder);
    if (geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    console.setProcessEnvironment(env);
    console.setWorkingDirectory(folder);
    console.setProcessChannelMode(QProcess::MergedChannels);
    console.setStandardOutputFile(QDir(folder).filePath(QStringLiteral("console.log")));
    console.start(QDir(folder).filePath(QStringLiteral("Quorvel")), {});
    return console.waitForStarted(10000);
}

void stopConsole(QProcess& console)
{
    if (console.state() == QProcess::NotRunning)
        return;
    console.terminate();
    if (!console.waitForFinished(15000)) {
        say(QStringLiteral("the console did not end within 15 s: killed"));
        console.kill();
        console.waitForFinished(5000);
    }
}

void printTable(const DemoTraffic& traffic)
{
    std::printf("%-40s %7s %7s %9s %7s\n", "demo traffic", "placed", "rang", "answered", "failed");
    for (const auto& t : traffic.tallies())
        std::printf("%-40s %7d %7d %9d %7d\n", t->name.c_str(), t->placed.load(), t->rang.load(), t->answered.load(),
                    t->failed.load());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: democaller PROGRAMFOLDER DEMOFOLDER [--selftest SECONDS]\n");
        return 2;
    }
    const qsizetype at = args.indexOf(QStringLiteral("--selftest"));
    const int selftest = at > 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : 0;
    struct sigaction sa {};
    sa.sa_handler = [](int) { stopRequested = 1; };
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    KamailioRunner pbx;
    if (!pbx.start()) {
        std::fprintf(stderr, "democaller: the demo PBX did not start: %s\n", pbx.error().c_str());
        return 1;
    }
    say(QStringLiteral("demo PBX: Kamailio on %1").arg(QString::fromStdString(pbx.address())));

    DemoFolder folder(QDir(args.at(2)).absolutePath());
    if (!folder.copyFrom(QDir(args.at(1)).absolutePath()) || !fillFolder(folder, pbx.port())) {
        std::fprintf(stderr, "democaller: %s\n", qPrintable(folder.error()));
        return 1;
    }
    say(QStringLiteral("demo program folder: %1 (account Reception, extension %2)").arg(folder.path(), kConsoleExt));

    DemoTraffic traffic(pbx.port(), kConsoleExt.toStdString(), kAnsweringMachineDelay);
    std::string error;
    if (!traffic.setUp(error)) {
        std::fprintf(stderr, "democaller: %s\n", error.c_str());
        return 1;
    }

    QProcess console;
    if (!startConsole(console, folder.path())) {
        std::fprintf(stderr, "democaller: the console did not start\n");
        return 1;
    }
    say(QStringLiteral("console started (pid %1); waiting for extension %2 to register")
            .arg(console.processId())
            .arg(kConsoleExt));

    bool registered = false;
    QElapsedTimer clock;
    clock.start();
    while (!stopRequested && console.state() == QProcess::Running && clock.elapsed() < 60000
           && !(registered = pbx.waitForOutput("registered " + kConsoleExt.toStdString() + " ", 200))) {
    }
    if (registered) {
        say(QStringLiteral("console registered after %1 ms; demo calls start (Ctrl+C ends the demo)")
                .arg(clock.elapsed()));
        traffic.start();
        clock.restart();
        while (!stopRequested && console.state() == QProcess::Running
               && (selftest <= 0 || clock.elapsed() < selftest * 1000LL)) {
            console.waitForFinished(200);
            pbx.output(); // keeps the server's log pipe drained
        }
    } else if (!stopRequested) {
        say(QStringLiteral("the console did not register at the demo PBX"));
    }

    const bool consoleClosed = console.state() == QProcess::NotRunning;
    traffic.stop();
    stopConsole(console);
    pbx.stop();
    printTable(traffic);
    say(QStringLiteral("console: %1; demo PBX stopped")
            .arg(consoleClosed ? QStringLiteral("closed by the user") : QStringLiteral("ended by the demo")));
    return registered ? 0 : 1;
}
