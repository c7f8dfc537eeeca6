// Registration retry through the real main window, with the real SDK and a
// real Kamailio on loopback: a failed registration arms the account's
// re-registration timer, and when that timer's case runs (driven here, not
// waited for) the new REGISTER reaches the registrar and the account becomes
// registered. Two ways to fail: a password the registrar does not accept, and
// no registrar listening at start.
#include "common/KamailioRunner.h"
#include "common/ProgramFolderFixture.h"
#include "common/PumpUntil.h"
#include "console/CTarnixDlg.h"
#include "foundation/AppLog.h"
#include "foundation/SIPAccount.h"
#include "platform/MessageBox.h"
#include "platform/sipsdk/linphone/LinphoneSdk.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// The SDK's default wait for a REGISTER answer; the test with no registrar
// shortens it so that the failure comes within the test's time.
constexpr int kDefaultRegistrationTimeoutMs = 15000;

class RegistrationRetry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        SetMessageBoxHook([this](const QString& text, const QString& caption, UINT) {
            std::lock_guard g(lock);
            boxes << caption + ": " + text;
            return IDOK;
        });
        SetAppLogHook([this](const QString& tag, const QString& text) {
            std::lock_guard g(lock);
            logs << tag + ": " + text;
        });
        shutdownStarted = false;
        windowPlaced = false;
    }
    void TearDown() override
    {
        SetAppLogHook({});
        SetMessageBoxHook({});
        LinphoneSdk::instance().setRegistrationTimeout(kDefaultRegistrationTimeoutMs);
    }

    // The console's one account at the registrar of 127.0.0.1:port.
    void configureAccount(int port, const QString& password)
    {
        ProgramFolderFixture::Account a;
        a.name = QStringLiteral("Switchboard");
        a.ext = a.login = QStringLiteral("200");
        a.password = password;
        a.serverSipPort = port;
        ASSERT_TRUE(folder.addAccount(a));
    }

    std::string diagnostics(KamailioRunner& kamailio)
    {
        std::lock_guard g(lock);
        return "\n--- log:\n" + logs.join('\n').toStdString() + "\n--- boxes: " + boxes.join(" | ").toStdString() +
               "\n--- kamailio:\n" + kamailio.output();
    }

    // Starts the window and its engine; waits for the failure event of the
    // first registration, which arms the retry timer.
    void startAndExpectFailure(CTarnixDlg& dlg, KamailioRunner& kamailio, int ms)
    {
        dlg.Create();
        dlg.OnTimer(IDT_STARTUP);
        ASSERT_EQ(accountCount, 1);
        ASSERT_TRUE(PumpUntil([&dlg] { return dlg.IsTimerArmed(IDT_REREGISTER(0)); }, ms)) << diagnostics(kamailio);
        EXPECT_EQ(dlg.TimerPeriod(IDT_REREGISTER(0)), 60000);
        EXPECT_EQ(sipAccounts[0].regState, REG_FAILED);
        EXPECT_EQ(sipLines[0].state, LINE_UNAVAILABLE);
        EXPECT_EQ(selectedAccount, -1);
    }

    // Drives the retry timer's case and expects the account registered.
    void retryAndExpectRegistered(CTarnixDlg& dlg, KamailioRunner& kamailio)
    {
        dlg.OnTimer(IDT_REREGISTER(0));
        EXPECT_FALSE(dlg.IsTimerArmed(IDT_REREGISTER(0)));
        ASSERT_TRUE(PumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << diagnostics(kamailio);
        EXPECT_TRUE(kamailio.waitForOutput("registered 200 expires", 2000)) << diagnostics(kamailio);
        EXPECT_FALSE(dlg.IsTimerArmed(IDT_REREGISTER(0)));
        EXPECT_EQ(selectedAccount, 0);
        EXPECT_EQ(sipLines[0].state, LINE_READY);
        std::lock_guard g(lock);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    }

    ProgramFolderFixture folder;
    std::mutex lock;
    QStringList logs;
    QStringList boxes;
};

} // namespace

// Disabled while the SDK layer answers every registration after a refused
// password with a failure event before the registrar has answered it, so an
// account refused once stays failed; enable it with that fixed.
TEST_F(RegistrationRetry, WrongPasswordIsRetriedByTheTimerUntilTheRegistrarAcceptsIt)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start({{"200", "pw200"}})) << kamailio.error();
    configureAccount(kamailio.port(), QStringLiteral("secret7"));

    CTarnixDlg dlg;
    startAndExpectFailure(dlg, kamailio, 10000);
    EXPECT_EQ(kamailio.output().find("registered 200"), std::string::npos);
    {
        std::lock_guard g(lock);
        EXPECT_TRUE(logs.contains("onSIPRegisterFailure: Account - Switchboard")) << logs.join('\n').toStdString();
        for (const QString& line : logs)
            EXPECT_FALSE(line.contains("secret7")) << "a password reached the log: " << line.toStdString();
    }

    // The registrar now knows the console's password (same address).
    ASSERT_TRUE(kamailio.start({{"200", "secret7"}}, kamailio.port())) << kamailio.error();
    retryAndExpectRegistered(dlg, kamailio);
    dlg.OnClose();
}

TEST_F(RegistrationRetry, RegistrarDownAtStartIsRegisteredOnceItRuns)
{
    // Nothing answers on the registrar's port: the SDK gives the REGISTER up
    // after its registration time-out, shortened here.
    LinphoneSdk::instance().setRegistrationTimeout(1500);
    const int port = KamailioRunner::freePort();
    ASSERT_GT(port, 0);
    configureAccount(port, QStringLiteral("pw200"));

    KamailioRunner kamailio;
    CTarnixDlg dlg;
    startAndExpectFailure(dlg, kamailio, 10000);

    ASSERT_TRUE(kamailio.start({{"200", "pw200"}}, port)) << kamailio.error();
    retryAndExpectRegistered(dlg, kamailio);
    dlg.OnClose();
}
