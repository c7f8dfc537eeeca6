// The configuration dialog and the end of the program, through the real main
// window run modally as the program runs it: a termination signal while the
// account editor, the delete question or the port error box is open ends
// every box innermost first, and the pages are deleted only once every
// handler of theirs has returned; a termination while the restart prompt
// waits saves nothing and restarts nothing. A port mistake on the Advanced
// page keeps every page from saving.
#include "ConfigTestSupport.h"

#include "configdlg/CAccount.h"
#include "configdlg/CConfigRestart.h"
#include "configdlg/CconfigDlg.h"
#include "configdlg/CeditAccount.h"
#include "configdlg/Cnetwork.h"
#include "configdlg/ConfigAlert.h"
#include "console/CTarnixDlg.h"
#include "controls/MessageAlert.h"
#include "controls/MessageProgressBar.h"
#include "foundation/AppSettings.h"
#include "foundation/ProcessRules.h"
#include "foundation/SIPAccount.h"
#include "platform/MessageBox.h"
#include "platform/ModalLoops.h"
#include "platform/TerminationRequest.h"
#include "sipengine/TimerIds.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <csignal>
#include <functional>

namespace {

class ConfigShutdownTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        ResetTerminationRequest();
        shutdownStarted = false;
        restartRequested = false;
        SetRestartHook([this] {
            ++restarts;
            return TRUE;
        });
        CConfigRestart::progressDelayMs = 0;
        exec("Config.sqlite", "INSERT INTO Account (Name, Ext, Login, RegisterName, Password, RegServer, ServerSipPort, "
                              "LocalSipPort, MonitorSipPort, ProxySipPort, Accept, MonitorOnly, BindIP) VALUES "
                              "('Desk', '201', '201', '201', '', '192.0.2.1', 5060, 0, 0, 0, 0, 0, '0.0.0.0')");
        reload();
        // Every page records how many modal loops still ran when it was deleted.
        CconfigDlg::SetPageObserver([this](int slot, CDialog* page) {
            QObject::connect(page, &QObject::destroyed, [this, slot] { loopsAtDelete[slot] = RunningModalLoops(); });
        });
    }
    void TearDown() override
    {
        CconfigDlg::SetPageObserver({});
        SetRestartHook({});
        CConfigRestart::progressDelayMs = -1;
        ResetTerminationRequest();
        shutdownStarted = false;
        ConfigTest::TearDown();
    }

    // Runs the real main window modally (without its start-up step) and, in
    // its loop, the configuration command; step is called every 5 ms with the
    // window on top until it returns true. False when a safety time-out had
    // to close what was left open.
    bool runConfiguration(const std::function<bool(QWidget* modal)>& step)
    {
        bool timedOut = false;
        CTarnixDlg dlg;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (step(QApplication::activeModalWidget()))
                driver.stop();
        });
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [&] {
            timedOut = true;
            while (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                modal->done(IDCANCEL);
        });
        QTimer::singleShot(0, &dlg, [&] {
            dlg.KillTimer(IDT_STARTUP);
            driver.start(5);
            safety.start(10000);
            dlg.OnConfiguration();
        });
        dlg.DoModal();
        return !timedOut;
    }

    // The program's own termination path: the signal, through its handler.
    void terminate()
    {
        loopsAtRequest = RunningModalLoops();
        OnTerminationRequest({});
        ::raise(SIGTERM);
    }

    CAccount* general() const { return static_cast<CAccount*>(configPages[CONFIG_TAB_GENERAL]); }
    Cnetwork* advanced() const { return static_cast<Cnetwork*>(configPages[CONFIG_TAB_ADVANCED]); }
    // Makes the RTP range of the Advanced page wrong.
    void typeWrongPort()
    {
        if (!advanced()->IsOn(Cnetwork::IDC_RTP))
            advanced()->SendMessage(WM_COMMAND, Cnetwork::IDC_RTP, 0);
        qobject_cast<QLineEdit*>(advanced()->GetDlgItem(Cnetwork::IDC_RTP_FROM))->setText("70000");
    }

    // A table of the copy as one readable text.
    std::string table(const char* sql) { return rows("Config.sqlite", sql).join('\n').toStdString(); }

    int restarts = 0;
    int loopsAtRequest = -1;
    std::map<int, int> loopsAtDelete;
};

} // namespace

TEST_F(ConfigShutdownTest, TerminationWithABoxOverAPageDeletesThePagesOnlyAfterTheirHandlersReturned)
{
    SetConfigAlertHook({}); // the real themed question
    SetMessageBoxHook({});  // the real error box
    struct Case {
        const char* label;
        // Opens the box from the dialog's page.
        std::function<void()> open;
        std::function<bool(QWidget*)> isOpen;
        int loops; // running when the box is up
    };
    const Case cases[] = {
        {"account editor",
         [this] {
             general()->SelectRow(0);
             QMetaObject::invokeMethod(general(), [page = general()] { page->OnEdit(); }, Qt::QueuedConnection);
         },
         [](QWidget* w) { return qobject_cast<CeditAccount*>(w) != nullptr; }, 3},
        {"delete question",
         [this] {
             general()->SelectRow(0);
             QMetaObject::invokeMethod(general(), [page = general()] { page->OnDelete(); }, Qt::QueuedConnection);
         },
         [](QWidget* w) { return qobject_cast<MessageAlert*>(w) != nullptr; }, 3},
        {"port error box",
         [this] {
             typeWrongPort();
             PostMessage(configDialogHandle, WM_COMMAND, IDOK, 0);
         },
         [](QWidget* w) {
             if (auto* prompt = qobject_cast<CConfigRestart*>(w); prompt && !prompt->property("confirmed").isValid()) {
                 prompt->setProperty("confirmed", true);
                 PostMessage(prompt->GetSafeHwnd(), WM_COMMAND, IDOK, 0);
             }
             return qobject_cast<QMessageBox*>(w) != nullptr;
         },
         4},
    };
    const std::string settings = table("SELECT * FROM Settings ORDER BY Name");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ResetTerminationRequest();
        shutdownStarted = false;
        loopsAtDelete.clear();
        loopsAtRequest = -1;
        int step = 0;
        const bool finished = runConfiguration([&](QWidget* modal) {
            if (step == 0 && qobject_cast<CconfigDlg*>(modal)) {
                c.open();
                step = 1;
            } else if (step == 1 && modal && modal->isVisible() && c.isOpen(modal)) {
                terminate();
                return true;
            }
            return false;
        });
        EXPECT_TRUE(finished) << "a modal loop was left open";
        EXPECT_EQ(loopsAtRequest, c.loops) << "the box ran above the dialog above the main window";
        EXPECT_TRUE(shutdownStarted);
        EXPECT_EQ(RunningModalLoops(), 0);
        EXPECT_EQ(loopsAtDelete.size(), 3u) << "every page was deleted";
        for (const auto& [slot, loops] : loopsAtDelete)
            EXPECT_LE(loops, 1) << "page " << slot << " was deleted while a box above the dialog still ran";
        EXPECT_EQ(restarts, 0);
        EXPECT_FALSE(restartRequested);
        EXPECT_EQ(table("SELECT * FROM Settings ORDER BY Name"), settings);
        EXPECT_EQ(table("SELECT Name FROM Account"), "Desk");
    }
}

TEST_F(ConfigShutdownTest, TerminationWhileTheRestartPromptWaitsSavesAndRestartsNothing)
{
    CConfigRestart::progressDelayMs = 3000;
    const std::string settings = table("SELECT * FROM Settings ORDER BY Name");
    const QString lines = setting("MaxLineButton");
    int step = 0;
    const bool finished = runConfiguration([&](QWidget* modal) {
        if (step == 0 && qobject_cast<CconfigDlg*>(modal)) {
            qobject_cast<QComboBox*>(general()->GetDlgItem(CAccount::IDC_LINES))->setCurrentText(lines == "9" ? "8" : "9");
            PostMessage(configDialogHandle, WM_COMMAND, IDOK, 0);
            step = 1;
        } else if (step == 1 && qobject_cast<CConfigRestart*>(modal)) {
            PostMessage(static_cast<CConfigRestart*>(modal)->GetSafeHwnd(), WM_COMMAND, IDOK, 0);
            step = 2;
        } else if (step == 2) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<MessageProgressBar*>(w) && w->isVisible()) {
                    terminate();
                    return true;
                }
        }
        return false;
    });
    EXPECT_TRUE(finished) << "a modal loop was left open";
    EXPECT_EQ(loopsAtRequest, 3) << "the prompt ran above the dialog above the main window";
    EXPECT_TRUE(shutdownStarted);
    EXPECT_FALSE(restartRequested);
    EXPECT_EQ(restarts, 0) << "nothing was saved, so nothing restarts";
    EXPECT_EQ(table("SELECT * FROM Settings ORDER BY Name"), settings);
    for (const auto& [slot, loops] : loopsAtDelete)
        EXPECT_LE(loops, 1) << "page " << slot;
}

TEST_F(ConfigShutdownTest, AWrongPortSavesNoPageAndLeavesTheRunningTablesAlone)
{
    const std::string settings = table("SELECT * FROM Settings ORDER BY Name");
    const std::string accounts = table("SELECT * FROM Account");
    const std::string audio = table("SELECT * FROM Audio");
    const int lines = AppSettings.MaxLineButton;
    ASSERT_EQ(accountCount, 1);
    const QString account = sipAccounts[0].Name;

    int step = 0;
    int tabAfterError = -1;
    bool dialogStayedOpen = false;
    const bool finished = runConfiguration([&](QWidget* modal) {
        if (step == 0 && qobject_cast<CconfigDlg*>(modal)) {
            // The operator removes the account and changes the lines on the
            // General page, then mistypes a port on the Advanced page.
            general()->SelectRow(0);
            general()->OnDelete();
            qobject_cast<QComboBox*>(general()->GetDlgItem(CAccount::IDC_LINES))
                ->setCurrentText(lines == 9 ? "8" : "9");
            typeWrongPort();
            selectedConfigTab = CONFIG_TAB_GENERAL;
            static_cast<CconfigDlg*>(modal)->ShowSelectedTab();
            PostMessage(configDialogHandle, WM_COMMAND, IDOK, 0);
            step = 1;
        } else if (step == 1 && qobject_cast<CConfigRestart*>(modal)) {
            PostMessage(static_cast<CConfigRestart*>(modal)->GetSafeHwnd(), WM_COMMAND, IDOK, 0);
            step = 2;
        } else if (step == 2 && qobject_cast<CconfigDlg*>(modal)) {
            dialogStayedOpen = true;
            tabAfterError = selectedConfigTab;
            PostMessage(configDialogHandle, WM_COMMAND, IDCANCEL, 0);
            step = 3;
        } else if (step == 3 && qobject_cast<CTarnixDlg*>(modal)) {
            // The dialog closed: the main window ends.
            terminate();
            return true;
        }
        return false;
    });
    EXPECT_TRUE(finished);
    EXPECT_TRUE(dialogStayedOpen) << "the dialog stays open with the edits";
    EXPECT_EQ(tabAfterError, CONFIG_TAB_ADVANCED) << "the page with the mistake is shown";
    EXPECT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_TRUE(!boxes.isEmpty() && boxes[0].contains("RTP")) << boxes.join('\n').toStdString();
    EXPECT_EQ(alerts.size(), 1) << "the delete question";
    EXPECT_EQ(table("SELECT * FROM Settings ORDER BY Name"), settings);
    EXPECT_EQ(table("SELECT * FROM Account"), accounts);
    EXPECT_EQ(table("SELECT * FROM Audio"), audio);
    EXPECT_EQ(accountCount, 1) << "the running account table was not replaced";
    EXPECT_EQ(sipAccounts[0].Name, account);
    EXPECT_EQ(AppSettings.MaxLineButton, lines);
    EXPECT_FALSE(restartRequested);
    EXPECT_EQ(restarts, 0);
}
