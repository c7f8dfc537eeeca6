// The built console started offscreen from a copy of the program folder: it
// does not load the web engine at start while the browser tab is off (as
// shipped), and loads it through the browser module once an enabled browser
// tab is shown.
#include "common/ConsoleProcess.h"

#include <QFile>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

QString mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(maps.readAll()) : QString();
}

bool webEngineMapped(qint64 pid) { return mappedFiles(pid).contains(QLatin1String("libQt6WebEngine")); }

// A registrar that only listens: the console's first REGISTER tells that its
// start-up step (child windows, first view, engine) has run.
struct SilentRegistrar {
    SilentRegistrar() { socket.bind(QHostAddress::LocalHost, 0); }
    bool heard() { return socket.hasPendingDatagrams(); }
    QUdpSocket socket;
};

void addAccount(ConsoleProcess& console, const SilentRegistrar& registrar)
{
    ConsoleProcess::Account a;
    a.name = QStringLiteral("Desk");
    a.ext = QStringLiteral("200");
    a.login = QStringLiteral("200");
    a.serverSipPort = registrar.socket.localPort();
    ASSERT_TRUE(console.addAccount(a));
}

} // namespace

TEST(ConsoleProcessBrowser, TheWebEngineIsLoadedOnlyOnceABrowserTabIsShown)
{
    {
        SCOPED_TRACE("shipped tab table: no browser tab");
        SilentRegistrar registrar;
        ConsoleProcess console;
        ASSERT_TRUE(console.isValid());
        ASSERT_TRUE(QFile::exists(console.folder() + QStringLiteral("/libQuorvelWebBrowser.so")));
        addAccount(console, registrar);
        ASSERT_TRUE(console.start());
        ASSERT_TRUE(console.waitUntil([&] { return registrar.heard(); }, 20000)) << console.output().toStdString();
        const QString maps = mappedFiles(console.processId());
        ASSERT_TRUE(maps.contains(QLatin1String("libQt6Widgets"))) << "no maps read";
        EXPECT_FALSE(maps.contains(QLatin1String("libQt6WebEngine")));
        EXPECT_FALSE(maps.contains(QLatin1String("libQuorvelWebBrowser")));
        EXPECT_TRUE(console.terminate(10000)) << console.output().toStdString();
    }
    {
        SCOPED_TRACE("the browser tab enabled and shown as the first view");
        SilentRegistrar registrar;
        ConsoleProcess console;
        ASSERT_TRUE(console.isValid());
        addAccount(console, registrar);
        ASSERT_TRUE(console.exec(QStringLiteral("Config.sqlite"),
                                 QStringLiteral("UPDATE Tab SET Enabled = CASE WHEN Name = 'Browser' THEN 1 ELSE 0 END")));
        ASSERT_TRUE(console.start());
        EXPECT_TRUE(console.waitUntil([&] { return webEngineMapped(console.processId()); }, 30000))
            << console.output().toStdString();
        EXPECT_TRUE(mappedFiles(console.processId()).contains(QLatin1String("libQuorvelWebBrowser.so")));
        EXPECT_TRUE(console.terminate(15000)) << console.output().toStdString();
    }
}
