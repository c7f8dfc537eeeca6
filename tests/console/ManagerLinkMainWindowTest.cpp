// The call-centre manager link in the real main window: the start-up opens
// the link, the operator logs in through it, and the manager's queue counts
// reach the window's queue field.
#include "ConsoleTestSupport.h"

#include "common/LoopbackManager.h"
#include "common/PumpUntil.h"
#include "configdlg/CLogin.h"
#include "console/CTarnixDlg.h"
#include "console/TimerIds.h"
#include "foundation/AppSettings.h"
#include "presence/ManagerLink.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

namespace {
using ManagerLinkMainWindow = MainWindowTest;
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
