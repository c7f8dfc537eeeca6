// Through the real main window in a copy of the program folder: the operator
// opens the configuration, edits the account's server port in the account
// editor, confirms the restart prompt; the saved configuration asks for the
// restart, and the next start registers with the new server (Kamailio on
// loopback).
#include "ConfigTestSupport.h"

#include "common/KamailioRunner.h"
#include "common/PumpUntil.h"
#include "configdlg/CAccount.h"
#include "configdlg/CConfigPWD.h"
#include "configdlg/CConfigRestart.h"
#include "configdlg/CLogin.h"
#include "configdlg/CconfigDlg.h"
#include "configdlg/CeditAccount.h"
#include "configdlg/LoginThrottle.h"
#include "console/CTarnixDlg.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ProcessRules.h"
#include "foundation/SIPAccount.h"
#include "platform/TerminationRequest.h"
#include "sipengine/TimerIds.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Binds a UDP socket to port 0 on loopback, which makes the kernel pick an unused port, then reads
// the pick back with getsockname. The socket is closed before returning, so the caller gets a
// number and not a reservation.
int FreeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // sin_port is in network byte order: without ntohs, port 5060 would read as 50195 on a
    // little-endian machine.
    return ntohs(a.sin_port);
}

class ConfigEndToEndTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        // The termination request and shutdownStarted are global, so an earlier test that closed a
        // main window can leave them set. Both are cleared before any window exists.
        ResetTerminationRequest();
        shutdownStarted = false;
        // Takes the place of the real restart and only counts, so the test process stays alive.
        SetRestartHook([this] {
            ++restarts;
            return TRUE;
        });
        // A static member outlives the test, which is why TearDown puts -1 back.
        CConfigRestart::progressDelayMs = 0;
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it has to go before gtest destroys the object.
        SetRestartHook({});
        CConfigRestart::progressDelayMs = -1;
        ResetTerminationRequest();
        shutdownStarted = false;
        ConfigTest::TearDown();
    }
    int restarts = 0;
};

} // namespace

TEST_F(ConfigEndToEndTest, NewServerSavedInTheDialogIsUsedAfterTheRestart)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start()) << kamailio.error();
    // No server is started on this port. The account therefore cannot register at first, and the
    // registration at the end can only come from the edited port.
    const int deadPort = FreeUdpPort();
    const int localPort = FreeUdpPort();
    // The arg calls fill the markers in order: server port, local port, then monitor port. A
    // localPort of 40000 gives the account 40000 and 40001.
    exec("Config.sqlite", QString("INSERT INTO Account (Name, Ext, Login, RegisterName, Password, RegServer, "
                                  "ServerSipPort, LocalSipPort, MonitorSipPort, ProxySipPort, Accept, MonitorOnly, "
                                  "BindIP) VALUES ('Desk', '201', '201', '201', '', '127.0.0.1', %1, %2, %3, 0, 0, 0, "
                                  "'0.0.0.0')")
                              .arg(deadPort)
                              .arg(localPort)
                              .arg(localPort + 1));

    {
        // The inner block destroys the first window before the second one is created; both work on
        // the same global account table.
        CTarnixDlg dlg;
        dlg.Create();
        // Calls the start-up step directly, so the accounts are set up by the time the next line
        // checks them.
        dlg.OnTimer(IDT_STARTUP);
        ASSERT_EQ(accountCount, 1);
        EXPECT_NE(sipAccounts[0].regState, REG_REGISTERED);

        // The operator's steps, one per modal window as it comes up.
        int step = 0;
        QTimer driver;
        // OnConfiguration blocks in nested modal loops, but timers keep firing inside them. Each
        // tick looks at the topmost modal window, and step makes sure that every action is done
        // once and in order.
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (step == 0 && qobject_cast<CconfigDlg*>(modal)) {
                auto* general = static_cast<CAccount*>(configPages[CONFIG_TAB_GENERAL]);
                general->SelectRow(0);
                // Queued, so that this tick ends and step becomes 1 before OnEdit opens its modal
                // editor. A direct call would sit in the editor's loop with step still 0.
                QMetaObject::invokeMethod(general, [general] { general->OnEdit(); }, Qt::QueuedConnection);
                step = 1;
            } else if (step == 1) {
                // Until the editor is up, the configuration dialog is still the active modal
                // window; the cast then gives null and the next tick tries again.
                if (auto* editor = qobject_cast<CeditAccount*>(modal)) {
                    editor->Box(CeditAccount::IDC_SERVER_PORT)->setText(QString::number(kamailio.port()));
                    PostMessage(editor->GetSafeHwnd(), WM_COMMAND, IDOK, 0);
                    step = 2;
                }
            } else if (step == 2 && qobject_cast<CconfigDlg*>(modal)) {
                // The configuration dialog is topmost again only after the editor has closed, so
                // OK reaches it with the new port already taken over.
                PostMessage(static_cast<CconfigDlg*>(modal)->GetSafeHwnd(), WM_COMMAND, IDOK, 0);
                step = 3;
            } else if (step == 3) {
                if (auto* prompt = qobject_cast<CConfigRestart*>(modal)) {
                    PostMessage(prompt->GetSafeHwnd(), WM_COMMAND, IDOK, 0);
                    step = 4;
                }
            }
        });
        driver.start(10);
        // A step that never comes closes what is open instead of hanging.
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [] {
            // Rejecting the topmost window uncovers the one below it, so the loop works from the
            // innermost box outwards until no modal window is left.
            while (QWidget* modal = QApplication::activeModalWidget())
                QMetaObject::invokeMethod(modal, "reject");
        });
        safety.start(15000);
        // Returns only when the configuration dialog has ended; everything the operator does
        // happens in driver ticks during this call.
        dlg.OnConfiguration();
        driver.stop();
        safety.stop();
        // A lower number tells which window never came: 1 means the editor did not open, 3 that
        // the restart prompt did not.
        EXPECT_EQ(step, 4) << logs.join('\n').toStdString();
        EXPECT_EQ(restarts, 1);
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        EXPECT_EQ(value("Config.sqlite", "SELECT ServerSipPort FROM Account"), QString::number(kamailio.port()));
        // The window closes itself for the restart.
        PumpUntil([&dlg] { return !dlg.isVisible(); }, 5000);
        dlg.OnClose();
    }

    // The next start (a new process in the real program): the saved account
    // registers with Kamailio.
    ResetTerminationRequest();
    shutdownStarted = false;
    // Starts again from the built-in settings and reads Config.sqlite, so the new port must come
    // from the file and not from memory left by the first window.
    reload();
    CTarnixDlg next;
    next.Create();
    next.OnTimer(IDT_STARTUP);
    ASSERT_EQ(accountCount, 1);
    EXPECT_EQ(sipAccounts[0].ServerSipPort, kamailio.port());
    // Registration is an exchange over the network, so events have to be pumped until the answer
    // has been handled.
    EXPECT_TRUE(PumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; }))
        << logs.join('\n').toStdString() << kamailio.output();
    next.OnClose();
}

TEST_F(ConfigEndToEndTest, LockAndLoginGuardTheRealMainWindow)
{
    // scramble changes the string in place. The databases get the scrambled forms, while the clear
    // words are typed into the boxes further down.
    QString scrambled = "Adm1n";
    CSQLiteDB::scramble(scrambled);
    folder.setSetting("Password", scrambled);
    QString anna = "pw1";
    CSQLiteDB::scramble(anna);
    exec("Config.sqlite", QString("INSERT INTO Users (Username, Password) VALUES ('Anna', '%1')").arg(anna));
    folder.setSetting("DoLoginAtStartup", "1");
    // Both boxes keep static state that outlasts a test, so it is reset here to keep earlier
    // attempts from counting.
    CConfigPWD::ResetForTests();
    CLogin::Throttle().Succeeded();
    restartRequested = false; // a fresh run

    CTarnixDlg dlg;
    dlg.Create();
    QStringList seen;
    QTimer driver;
    // seen records the order of the boxes and also keeps each from being answered twice, since a
    // further tick can come before a posted command has closed its box.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* login = qobject_cast<CLogin*>(modal); login && !seen.contains("login")) {
            seen << "login";
            qobject_cast<QLineEdit*>(login->GetDlgItem(CLogin::IDC_USER))->setText("Anna");
            qobject_cast<QLineEdit*>(login->GetDlgItem(CLogin::IDC_PASSWORD))->setText("pw1");
            PostMessage(login->GetSafeHwnd(), WM_COMMAND, IDOK, 0);
        } else if (auto* lock = qobject_cast<CConfigPWD*>(modal); lock && !seen.contains("lock")) {
            seen << "lock";
            qobject_cast<QLineEdit*>(lock->GetDlgItem(CConfigPWD::IDC_PASSWORD))->setText("Adm1n");
            PostMessage(lock->GetSafeHwnd(), WM_COMMAND, IDOK, 0);
        } else if (auto* config = qobject_cast<CconfigDlg*>(modal); config && !seen.contains("config")) {
            seen << "config";
            PostMessage(config->GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
        }
    });
    driver.start(10);
    // The login box runs modally inside this call, so by its return the driver has already
    // answered it and the operator can be checked.
    dlg.OnTimer(IDT_STARTUP);
    EXPECT_EQ(seen, QStringList{"login"});
    EXPECT_EQ(AppSettings.OperatorID, "Anna");
    EXPECT_TRUE(dlg.windowTitle().endsWith(" - Anna")) << dlg.windowTitle().toStdString();

    dlg.OnConfiguration();
    driver.stop();
    // The order matters: the lock has to come up before the configuration dialog, not after it.
    EXPECT_EQ(seen, (QStringList{"login", "lock", "config"}));
    EXPECT_EQ(restarts, 0) << "a cancelled configuration restarts nothing";
    EXPECT_FALSE(logs.join('\n').contains("Adm1n"));
    dlg.OnClose();
}
