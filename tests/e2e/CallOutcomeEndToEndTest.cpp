// What the operator sees of calls and of the registration, end to end: the
// real main window in-process on a private copy of the program folder,
// Kamailio on loopback and SDK peers. A registrar that goes away shows the
// account as not registered once its registration runs out; a busy number
// says so on the line with the number and the SIP status in the log; a hold
// keeps the line's called number; a parked call whose caller hangs up is
// logged as answered.
#include "common/KamailioRunner.h"
#include "common/ProgramFolderFixture.h"
#include "common/PumpUntil.h"
#include "common/SdkPeer.h"

#include "console/CTarnixDlg.h"
#include "console/LineLook.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/OperatorStatus.h"
#include "platform/MessageBox.h"
#include "platform/ModalLoops.h"
#include "platform/TerminationRequest.h"
#include "sipengine/CallControl.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/TimerIds.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

using namespace PortSIP;

// Drives the console's main window inside the test process against a local Kamailio and SDK peers,
// and checks the global line and account state, the log and the Recent table. A test calls
// startConsole first, then registers its peers with addPeer, and waits through PumpUntil because
// the console needs this thread's event loop to make progress. Timers such as startup and line
// cleanup are fired by calling OnTimer directly. Much of the state is global to the process, so
// SetUp and TearDown reset what could leak into the next test.
class CallOutcomeEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ResetTerminationRequest();
        shutdownStarted = false;
        windowPlaced = false;
        SetMessageBoxHook([](const QString&, const QString&, UINT) { return IDOK; });
        // The hook captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed. The mutex guards logs against a message arriving while logged() reads the
        // list.
        SetAppLogHook([this](const QString& tag, const QString& text) {
            std::lock_guard g(lock);
            logs << tag + ": " + text;
        });
        // A modal loop would hold up the test inside the call that opened it. Its event loop still
        // delivers timers, so this one ends it within about 20 ms.
        QObject::connect(&boxCloser, &QTimer::timeout, [] {
            if (RunningModalLoops() > 0)
                EndAllModalLoops();
        });
        boxCloser.start(20);
    }

    void TearDown() override
    {
        boxCloser.stop();
        operatorStatus = 0;
        // The window is missing when startConsole failed before creating it. Otherwise it is
        // closed and destroyed while the log and message box hooks are still in place, as closing
        // may use them.
        if (dlg)
            dlg->OnClose();
        dlg.reset();
        SetAppLogHook({});
        SetMessageBoxHook({});
        ResetTerminationRequest();
        shutdownStarted = false;
    }

    // Kamailio, the console's account 200 and its main window, registered.
    void startConsole()
    {
        // A fatal assertion in a helper leaves only the helper. The tests therefore check
        // HasFatalFailure right after calling startConsole.
        ASSERT_TRUE(kamailio.start()) << kamailio.error();
        ProgramFolderFixture::Account console;
        console.name = QStringLiteral("Console");
        console.ext = console.login = QStringLiteral("200");
        console.serverSipPort = kamailio.port();
        ASSERT_TRUE(folder.addAccount(console));
        dlg = std::make_unique<CTarnixDlg>();
        dlg->Create();
        // Runs the startup step at once instead of waiting for its timer. The registration it
        // leads to completes later, hence the wait on regState.
        dlg->OnTimer(IDT_STARTUP);
        ASSERT_TRUE(PumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << kamailio.output();
    }

    void addPeer(SdkPeer& peer, const char* user, const char* name)
    {
        // The password is derived from the user, so 301 registers with pw301.
        ASSERT_TRUE(peer.setUp(user, std::string("pw") + user, kamailio.port(), name));
        ASSERT_EQ(peer.registerAndWait(), SIP_REGISTER_SUCCESS) << kamailio.output();
    }

    // The peer is asked with a timeout of zero and the waiting is left to PumpUntil, so the
    // console in this same thread can keep working meanwhile. The result is empty when the time
    // runs out.
    static std::optional<SipEventParameters> waitFor(SdkPeer& peer, int type, int session = -1, int ms = 10000)
    {
        std::optional<SipEventParameters> event;
        PumpUntil([&] { return (event = peer.waitFor(type, session, std::chrono::milliseconds(0))).has_value(); }, ms);
        return event;
    }

    // The peer calls the console, which answers on its line; the line.
    int callAnswered(SdkPeer& peer, int& session)
    {
        session = PortSIP_call(peer.handle(), peer.uriOf("200").c_str(), true, false);
        EXPECT_GE(session, 0);
        EXPECT_TRUE(PumpUntil([] { return sipEngine.findRingingLine() >= 0; })) << kamailio.output();
        const int line = sipEngine.findRingingLine();
        // The expectations above don't stop the function, so -1 tells the caller that no line
        // rang. Callers must check it before using it as an index into sipLines.
        if (line < 0)
            return -1;
        dlg->OnLineClick(line);
        EXPECT_EQ(sipLines[line].state, LINE_CONNECT);
        // The console's own line state is not enough: the peer has to see the call connected too
        // before a test holds, transfers or hangs up.
        EXPECT_TRUE(waitFor(peer, SIP_INVITE_CONNECTED, session));
        return line;
    }

    bool logged(const QString& text)
    {
        std::lock_guard g(lock);
        for (const QString& line : logs)
            if (line.contains(text))
                return true;
        return false;
    }

    QString recent(const char* column)
    {
        // The highest ID is the newest call. The column name goes into the SQL text as it is, so
        // pass only a fixed column name.
        return folder.query(QStringLiteral("Runtime.sqlite"),
                            QStringLiteral("SELECT %1 FROM Recent ORDER BY ID DESC LIMIT 1").arg(column));
    }

    // Members are destroyed in reverse order, so the folder and the server outlive the window that
    // uses them.
    ProgramFolderFixture folder;
    KamailioRunner kamailio;
    std::unique_ptr<CTarnixDlg> dlg;
    QTimer boxCloser;
    std::mutex lock;
    QStringList logs;
};

} // namespace

TEST_F(CallOutcomeEndToEndTest, RegistrarGoneShowsTheAccountNotRegisteredWhenItsRegistrationRunsOut)
{
    // The registrar grants 3 seconds whatever is asked, so refreshes come
    // every few seconds and the test never waits for the console's period.
    kamailio.setMaxExpires(3);
    // Written before startConsole, so the setting is in the folder when the window is created.
    folder.setSetting(QStringLiteral("AccountRegExpiration"), QStringLiteral("60"));
    startConsole();
    ASSERT_FALSE(HasFatalFailure());

    // Refreshes the registrar accepts keep the account registered.
    const auto registrations = [this] {
        // Counts the registrations in the server's output. Each search starts one character past
        // the last hit, so the same line isn't counted twice.
        const std::string out = kamailio.output();
        int n = 0;
        for (size_t at = out.find("registered 200 expires"); at != std::string::npos;
             at = out.find("registered 200 expires", at + 1))
            ++n;
        return n;
    };
    // Three grants mean the first registration and at least two refreshes, which shows that the
    // state survives a renewal.
    ASSERT_TRUE(PumpUntil([&] { return registrations() >= 3; }, 15000)) << kamailio.output();
    EXPECT_EQ(sipAccounts[0].regState, REG_REGISTERED);
    EXPECT_EQ(AccountButtonState(sipAccounts[0].regState, selectedAccount == 0), 0);

    kamailio.stop();
    // The last grant lasts at most 3 seconds, so 10 seconds leave room for it to run out and for
    // the failed refresh to be reported.
    ASSERT_TRUE(PumpUntil([] { return sipAccounts[0].regState == REG_FAILED; }, 10000));
    EXPECT_EQ(AccountButtonState(sipAccounts[0].regState, selectedAccount == 0), 3);
    // Losing the only account also clears the selection and makes its line unavailable, so no call
    // can be started on it.
    EXPECT_EQ(selectedAccount, -1);
    EXPECT_EQ(sipLines[0].state, LINE_UNAVAILABLE);
    // The retry period is a full minute and doesn't follow the 3 seconds the registrar granted.
    EXPECT_EQ(dlg->TimerPeriod(IDT_REREGISTER(0)), 60000);
    EXPECT_TRUE(logged(QStringLiteral("onSIPRegisterFailure: Account - Console")));
    // 408 is SIP's request timeout, the status that fits a server that no longer answers.
    EXPECT_TRUE(logged(QStringLiteral("onSIPRegisterFailure: SIP status 408")));
}

TEST_F(CallOutcomeEndToEndTest, BusyNumberShowsTheNumberAndWhyAndLogsTheStatus)
{
    startConsole();
    ASSERT_FALSE(HasFatalFailure());
    SdkPeer busy;
    addPeer(busy, "301", "Busy Bob");

    const int line = sipEngine.makeCall(0, QStringLiteral("301"), CALL_MODE_DIAL);
    ASSERT_GE(line, 0);
    // No session is given because the peer learns its id from this very event. The id is then
    // needed to reject the call.
    const auto incoming = waitFor(busy, SIP_INVITE_INCOMING);
    ASSERT_TRUE(incoming) << kamailio.output();
    ASSERT_EQ(PortSIP_rejectCall(busy.handle(), incoming->getSessionId(), 486), 0);

    ASSERT_TRUE(PumpUntil([line] { return sipLines[line].state == LINE_FAILED; })) << kamailio.output();
    EXPECT_EQ(sipLines[line].failureCode, 486);
    EXPECT_EQ(sipLines[line].failureText, QStringLiteral("Busy"));
    EXPECT_TRUE(logged(QStringLiteral("number 301, SIP status 486")));

    LineLookInput in;
    // Deliberately a different text from the expected one, so the check below shows that the
    // line's own failure reason is displayed and not this one.
    in.textDndBusy = QStringLiteral("Not available");
    const LineLook look = ComputeLineLook(sipLines[line], in);
    ASSERT_EQ(look.texts.size(), 1);
    EXPECT_EQ(look.texts[0].text, QStringLiteral("301: Busy"));

    // The cleanup frees the line as before.
    dlg->OnTimer(IDT_LINE_CLEANUP);
    EXPECT_EQ(sipLines[line].state, LINE_READY);
    // The reason must go with the failed call, or the next call on this line could show it.
    EXPECT_TRUE(sipLines[line].failureText.isEmpty());
}

TEST_F(CallOutcomeEndToEndTest, HoldKeepsTheCalledNumberOfTheLine)
{
    startConsole();
    ASSERT_FALSE(HasFatalFailure());
    SdkPeer caller;
    addPeer(caller, "300", "Carol Caller");
    int session = -1;
    const int line = callAnswered(caller, session);
    ASSERT_GE(line, 0);
    // Copied before the hold, as the later checks compare the line's live value with it.
    const QString called = sipLines[line].divertedNumber;
    EXPECT_FALSE(called.contains(QStringLiteral("Carol"))) << called.toStdString();

    sipEngine.holdCall(line);
    // The peer's hold event shows that the request went through the server and arrived, before the
    // test looks for side effects on the line.
    ASSERT_TRUE(waitFor(caller, SIP_REMOTE_HOLD, session)) << kamailio.output();
    // The answer to the hold reaches the console and leaves the slot alone.
    EXPECT_FALSE(PumpUntil([&] { return sipLines[line].divertedNumber != called; }, 1000))
        << sipLines[line].divertedNumber.toStdString();
    EXPECT_EQ(sipLines[line].state, LINE_HOLD);
    EXPECT_EQ(sipLines[line].divertedNumber, called);
    EXPECT_EQ(sipLines[line].number, QStringLiteral("300"));
}

TEST_F(CallOutcomeEndToEndTest, ParkedCallWhoseCallerLeavesIsLoggedAsAnswered)
{
    startConsole();
    ASSERT_FALSE(HasFatalFailure());
    SdkPeer caller;
    addPeer(caller, "300", "Carol Caller");
    SdkPeer target;
    addPeer(target, "301", "Tom Target");
    int session = -1;
    const int line = callAnswered(caller, session);
    ASSERT_GE(line, 0);

    // With this off, sipTransfer parks the call in LINE_QUEUE, as asserted below, and the caller's
    // session stays open so that the caller can hang up.
    AppSettings.SupportBlindTransfer = false;
    sipTransfer(line, QStringLiteral("301"));
    ASSERT_EQ(sipLines[line].state, LINE_QUEUE);
    ASSERT_EQ(PortSIP_hangUp(caller.handle(), session), 0);
    ASSERT_TRUE(PumpUntil([line] { return sipLines[line].state == LINE_CLOSED; })) << kamailio.output();
    // The hang-up only brings the line to LINE_CLOSED. The cleanup step makes it LINE_READY, and
    // the Recent row is read after that.
    dlg->OnTimer(IDT_LINE_CLEANUP);
    EXPECT_EQ(sipLines[line].state, LINE_READY);
    EXPECT_EQ(recent("CallState"), QStringLiteral("1"));
}
