// The call-centre manager link in the real main window: the start-up opens
// the link, the operator logs in through it, and the manager's queue counts
// reach the window's queue field; a manager that floods the link leaves the
// window responsive, the memory bounded and the shutdown prompt.
#include "ConsoleTestSupport.h"

#include "common/LoopbackManager.h"
#include "common/PumpUntil.h"
#include "configdlg/CLogin.h"
#include "console/CTarnixDlg.h"
#include "foundation/AppSettings.h"
#include "foundation/OperatorStatus.h"
#include "presence/ManagerLink.h"
#include "sipengine/TimerIds.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

namespace {
using ManagerLinkMainWindow = MainWindowTest;

// The resident memory of this process in kB.
qint64 ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}
} // namespace

TEST_F(ManagerLinkMainWindow, OperatorLogsInThroughTheManagerAtStartUp)
{
    LoopbackManager manager;
    addAccount(QStringLiteral("200"));
    folder.setSetting(QStringLiteral("KR_TCP_Manager"), QStringLiteral("1"));
    folder.setSetting(QStringLiteral("KR_ServerAddr"), QStringLiteral("127.0.0.1"));
    folder.setSetting(QStringLiteral("KR_ServerPort"), QString::number(manager.port()));
    folder.setSetting(QStringLiteral("DoLoginAtStartup"), QStringLiteral("1"));
    CTarnixDlg dlg;
    dlg.Create();

    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto* login = qobject_cast<CLogin*>(QApplication::activeModalWidget());
        ASSERT_NE(login, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return manager.lines().contains("PHONE$200"); }));
        qobject_cast<QLineEdit*>(login->GetDlgItem(CLogin::IDC_USER))->setText(QStringLiteral("Anna"));
        qobject_cast<QLineEdit*>(login->GetDlgItem(CLogin::IDC_PASSWORD))->setText(QStringLiteral("pw"));
        login->OnBnClickedOk();
        ASSERT_TRUE(PumpUntil([&] { return manager.lines().contains("LOGIN$Anna$pw"); }));
        manager.send("LOGIN$OK");
        manager.send("UPDATEQUEUE|a?b");
        // The answer reaches the login by its wait tick, driven here.
        ASSERT_TRUE(PumpUntil([&] {
            login->OnTimer(CLogin::IDT_LOGIN_WAIT);
            return login->isHidden();
        }));
        answered = true;
    });
    dlg.OnTimer(IDT_STARTUP);
    ASSERT_TRUE(answered);
    EXPECT_EQ(AppSettings.OperatorID, QStringLiteral("Anna"));
    EXPECT_EQ(sdk->count("initialize"), 1) << "the engine starts after the login";

    auto* queue = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_CALLCENTER_TEXT));
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return queue->text() == QStringLiteral("Coda: 02"); }));
    dlg.OnClose();
    EXPECT_FALSE(IsManagerClientConnected()) << "the shutdown ends the link";
}

TEST_F(ManagerLinkMainWindow, FloodingManagerLeavesTheWindowResponsive)
{
    LoopbackManager manager;
    addAccount(QStringLiteral("200"));
    folder.setSetting(QStringLiteral("KR_TCP_Manager"), QStringLiteral("1"));
    folder.setSetting(QStringLiteral("KR_ServerAddr"), QStringLiteral("127.0.0.1"));
    folder.setSetting(QStringLiteral("KR_ServerPort"), QString::number(manager.port()));
    CTarnixDlg dlg;
    dlg.Create();
    dlg.OnTimer(IDT_STARTUP);
    ASSERT_TRUE(PumpUntil([&] { return manager.lines().contains("PHONE$200"); }));
    auto* queue = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_CALLCENTER_TEXT));
    ASSERT_NE(queue, nullptr);

    // A probe that should tick every 10 ms: the longest gap between its ticks
    // is the longest time the user-interface thread did nothing else.
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
    const qint64 residentBefore = ResidentKb();
    const QList<QByteArray> flood = {"UPDATEQUEUE|a?b?c", "UPDATEAGENT$5$", "UPDATEQUEUE?x"};
    manager.startFlood(flood);
    sinceTick.start();
    probe.start();
    ASSERT_TRUE(PumpUntil([&] { return manager.floodedLines() >= 300'000; }, 20000))
        << "the console took " << manager.floodedLines() << " lines";
    probe.stop();
    const qint64 grownKb = ResidentKb() - residentBefore;
    manager.stopFlood();
    EXPECT_LT(longestStall, 500) << "ms without a tick";
    EXPECT_LT(grownKb, 64 * 1024) << "kB more resident memory";

    // The latest counts are the ones shown.
    manager.send("UPDATEQUEUE|?");
    manager.send("UPDATEAGENT$7$");
    EXPECT_TRUE(PumpUntil([&] { return queue->text() == QStringLiteral("Coda: 02 Agenti: 07"); }))
        << queue->text().toStdString();

    // The shutdown ends the link while the manager still floods it.
    manager.startFlood(flood);
    ASSERT_TRUE(PumpUntil([&] { return manager.floodedLines() >= 50'000; }, 20000));
    QElapsedTimer closing;
    closing.start();
    dlg.OnClose();
    EXPECT_LT(closing.elapsed(), 2000);
    EXPECT_FALSE(IsManagerClientConnected());
    manager.stopFlood();
    remoteQueueCount = 0;
    remoteAgentCount = -1;
}
