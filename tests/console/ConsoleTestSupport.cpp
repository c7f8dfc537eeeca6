/*
 * Hooks installed before each test collect message boxes and log entries in the fixture's lists,
 * while shared engine and shutdown globals are reset on both sides of the test. The modal runner
 * queues its work first and then blocks in the dialog's loop, so the test's callbacks run inside
 * that loop.
 */
#include "ConsoleTestSupport.h"
#include "common/PumpUntil.h"

#include "console/CTarnixDlg.h"
#include "foundation/AppLog.h"
#include "platform/MessageBox.h"
#include "platform/ModalLoops.h"
#include "platform/TerminationRequest.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/TimerIds.h"
#include "sipengine/UsbDevices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

void MainWindowTest::SetUp()
{
    ASSERT_TRUE(folder.isValid());
    sdk = std::make_unique<FakeSipSdk>();
    ResetTerminationRequest();
    shutdownStarted = false;
    windowPlaced = false;
    hookDevice = -1;
    jabraOffHook = jabraMuted = jabraHoldToggle = jabraOnline = 0;
    SetMessageBoxHook([this](const QString& text, const QString&, UINT) {
        boxes << text;
        return IDOK;
    });
    SetAppLogHook([this](const QString& tag, const QString& text) { logs << tag + QStringLiteral(": ") + text; });
}

void MainWindowTest::TearDown()
{
    // Both hooks capture this fixture, so they must be gone before it is destroyed; the fake SDK
    // is released last, after the accounts are cleared.
    SetAppLogHook({});
    SetMessageBoxHook({});
    for (int i = 0; i < MAX_ACCOUNTS; ++i)
        sipEngine.clearAccount(i);
    for (SIPLine& l : sipLines)
        l.reset();
    ResetTerminationRequest();
    shutdownStarted = false;
    sdk.reset();
}

void MainWindowTest::addAccount(const QString& ext)
{
    // A failed assertion leaves only this helper; the calling test carries on.
    ASSERT_TRUE(folder.exec(QStringLiteral("Config.sqlite"),
                            QStringLiteral("INSERT INTO Account (Name, Ext, RegServer, Login, Accept, ServerSipPort, "
                                           "LocalSipPort, ProxySipPort, MonitorOnly, Domain) VALUES "
                                           "('Operator %1', '%1', '192.0.2.1', '%1', 0, 5060, 0, 0, 0, '192.0.2.1')")
                                .arg(ext)));
}

bool MainWindowTest::logged(const QString& tag, const QString& text) const
{
    // Matches a whole entry, not a part: tag "A" with text "b" needs exactly "A: b".
    return logs.contains(tag + QStringLiteral(": ") + text);
}

bool MainWindowTest::pumpUntil(const std::function<bool()>& done, int ms) { return PumpUntil(done, ms); }

int MainWindowTest::runModal(CTarnixDlg& dlg, const std::function<void()>& beforeStartup,
                             const std::function<void()>& afterStartup)
{
    bool timedOut = false;
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] {
        timedOut = true;
        // Closing the top dialog exposes the one beneath, so nested dialogs end from the inside
        // out; a modal widget that is no dialog stops the loop, which would otherwise spin
        // forever.
        while (QWidget* modal = QApplication::activeModalWidget())
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->done(IDCANCEL);
            else
                break;
    });
    safety.start(10000);
    QTimer::singleShot(0, &dlg, [&] {
        // Stops the window's own timer from running the start-up step a second time.
        dlg.KillTimer(IDT_STARTUP);
        if (beforeStartup)
            beforeStartup();
        dlg.OnTimer(IDT_STARTUP);
        if (afterStartup)
            afterStartup();
    });
    const int result = dlg.DoModal();
    EXPECT_FALSE(timedOut) << "a modal loop was left open";
    return result;
}
