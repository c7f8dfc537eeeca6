// Transfers and forwarding end to end: the real main window in-process on a
// private copy of the program folder, Kamailio on loopback, and two further SDK
// instances, a caller (300) and a transfer target (301). A blind transfer and a
// transfer through a parked call leave the caller talking to the target and
// the console's Recent row marked as transferred; the forward status sends a
// call to the console on to the forward number until it is switched off.
#include "common/KamailioRunner.h"
#include "common/ProgramFolderFixture.h"
#include "common/PumpUntil.h"
#include "common/SdkPeer.h"

#include "console/CTarnixDlg.h"
#include "console/PanelLayout.h"
#include "foundation/AppSettings.h"
#include "foundation/OperatorStatus.h"
#include "platform/MessageBox.h"
#include "platform/ModalLoops.h"
#include "platform/TerminationRequest.h"
#include "sipengine/CallControl.h"
#include "sipengine/DoNotDisturb.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/TimerIds.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace PortSIP;

class TransferEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(kamailio.start()) << kamailio.error();
        ResetTerminationRequest();
        shutdownStarted = false;
        windowPlaced = false;
        // The operator closes every error box and every themed box the
        // console opens; the tests count them, so a box never holds a test up.
        SetMessageBoxHook([this](const QString&, const QString&, UINT type) {
            if ((type & 0xF0u) == MB_ICONERROR)
                ++boxes;
            return IDOK;
        });
        QObject::connect(&boxCloser, &QTimer::timeout, [this] {
            if (RunningModalLoops() > 0) {
                ++boxes;
                EndAllModalLoops();
            }
        });
        boxCloser.start(20);

        ProgramFolderFixture::Account console;
        console.name = QStringLiteral("Console");
        console.ext = console.login = QStringLiteral("200");
        console.serverSipPort = kamailio.port();
        ASSERT_TRUE(folder.addAccount(console));
        dlg = std::make_unique<CTarnixDlg>();
        dlg->Create();
        dlg->OnTimer(IDT_STARTUP);
        ASSERT_TRUE(PumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << kamailio.output();

        ASSERT_TRUE(caller.setUp("300", "pw300", kamailio.port(), "Carol Caller"));
        ASSERT_EQ(caller.registerAndWait(), SIP_REGISTER_SUCCESS) << kamailio.output();
        ASSERT_TRUE(target.setUp("301", "pw301", kamailio.port(), "Tom Target"));
        ASSERT_EQ(target.registerAndWait(), SIP_REGISTER_SUCCESS) << kamailio.output();
    }

    void TearDown() override
    {
        boxCloser.stop();
        operatorStatus = 0;
        if (dlg)
            dlg->OnClose();
        dlg.reset();
        SetMessageBoxHook({});
        ResetTerminationRequest();
        shutdownStarted = false;
    }

    // Waits for a peer's event while the console's queue runs.
    static std::optional<SipEventParameters> waitFor(SdkPeer& peer, int type, int session = -1, int ms = 10000)
    {
        std::optional<SipEventParameters> event;
        PumpUntil([&] { return (event = peer.waitFor(type, session, std::chrono::milliseconds(0))).has_value(); }, ms);
        return event;
    }

    // The caller calls the console, which answers on its line; the line.
    int callAnswered()
    {
        const int session = PortSIP_call(caller.handle(), caller.uriOf("200").c_str(), true, false);
        EXPECT_GE(session, 0);
        EXPECT_TRUE(PumpUntil([] { return sipEngine.findRingingLine() >= 0; })) << kamailio.output();
        const int line = sipEngine.findRingingLine();
        if (line < 0)
            return -1;
        dlg->OnLineClick(line);
        EXPECT_EQ(sipLines[line].state, LINE_CONNECT);
        EXPECT_TRUE(waitFor(caller, SIP_INVITE_CONNECTED, session));
        return line;
    }

    QString recent(const char* column)
    {
        return folder.query(QStringLiteral("Runtime.sqlite"),
                            QStringLiteral("SELECT %1 FROM Recent ORDER BY ID DESC LIMIT 1").arg(column));
    }

    // The target talks to the caller: its connected call comes from 300.
    void expectTargetTalksToCaller()
    {
        std::optional<SipEventParameters> connected;
        ASSERT_TRUE(PumpUntil([&] {
            connected = target.waitFor(SIP_INVITE_CONNECTED, -1, std::chrono::milliseconds(0));
            return connected && std::string(connected->getCaller()).find("300@") != std::string::npos;
        })) << kamailio.output();
    }

    ProgramFolderFixture folder;
    KamailioRunner kamailio;
    std::unique_ptr<CTarnixDlg> dlg;
    QTimer boxCloser;
    int boxes = 0;
    SdkPeer caller;
    SdkPeer target;
};

TEST_F(TransferEndToEndTest, BlindTransferHandsTheCallerToTheTarget)
{
    const int line = callAnswered();
    ASSERT_GE(line, 0);
    AppSettings.SupportBlindTransfer = true;
    sipTransfer(line, QStringLiteral("301"));

    auto incoming = waitFor(target, SIP_INVITE_INCOMING);
    ASSERT_TRUE(incoming) << kamailio.output();
    EXPECT_NE(std::string(incoming->getCaller()).find("300@"), std::string::npos) << incoming->getCaller();
    ASSERT_EQ(PortSIP_answerCall(target.handle(), incoming->sessionId, false), 0);
    expectTargetTalksToCaller();

    // The console lets go of the call once the transfer went through.
    ASSERT_TRUE(PumpUntil([line] { return sipLines[line].state == LINE_READY; })) << kamailio.output();
    EXPECT_EQ(recent("CallState"), QStringLiteral("5"));
    EXPECT_EQ(recent("DestinationNumber"), QStringLiteral("301"));
    EXPECT_EQ(recent("PhoneNumber"), QStringLiteral("300"));
    EXPECT_EQ(boxes, 0);
}

TEST_F(TransferEndToEndTest, FailedBlindTransferIsShownAndLeavesTheCallAsItWas)
{
    const int line = callAnswered();
    ASSERT_GE(line, 0);
    const int session = sipLines[line].sessionId;
    const QString uri = sipLines[line].remoteUri;

    AppSettings.SupportBlindTransfer = true;
    sipTransfer(line, QStringLiteral("399")); // nobody registered: the registrar answers 404
    ASSERT_TRUE(PumpUntil([this] { return boxes > 0; })) << kamailio.output();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(sipLines[line].state, LINE_CONNECT);
    EXPECT_EQ(sipLines[line].sessionId, session);
    EXPECT_EQ(sipLines[line].remoteUri, uri);
    EXPECT_FALSE(sipLines[line].transferring);

    sipHangup(line);
    EXPECT_EQ(recent("CallState"), QStringLiteral("1"));
    EXPECT_EQ(recent("DestinationNumber"), QString());
}

TEST_F(TransferEndToEndTest, ParkedCallIsHandedOverWhenTheTargetAnswers)
{
    const int line = callAnswered();
    ASSERT_GE(line, 0);
    AppSettings.SupportBlindTransfer = false;
    sipTransfer(line, QStringLiteral("301"));
    ASSERT_EQ(sipLines[line].state, LINE_QUEUE);
    ASSERT_EQ(sipLines[line].transferMode, TRANSFER_PARKED);
    // The caller is on hold before the queue timer's first tick.
    ASSERT_TRUE(waitFor(caller, SIP_REMOTE_HOLD)) << kamailio.output();

    // The queue timer's tick places the background call.
    dlg->OnTimer(IDT_QUEUE_CALL(line));
    EXPECT_EQ(sipLines[line].transferMode, TRANSFER_BACKGROUND_CALL);
    auto background = waitFor(target, SIP_INVITE_INCOMING);
    ASSERT_TRUE(background) << kamailio.output();
    EXPECT_NE(std::string(background->getCaller()).find("200@"), std::string::npos) << background->getCaller();
    ASSERT_EQ(PortSIP_answerCall(target.handle(), background->sessionId, false), 0);

    // Answered: the parked caller replaces the console's background call.
    expectTargetTalksToCaller();
    EXPECT_TRUE(waitFor(target, SIP_INVITE_CLOSED, background->sessionId)) << kamailio.output();
    ASSERT_TRUE(PumpUntil([line] { return sipLines[line].state == LINE_READY; })) << kamailio.output();
    EXPECT_EQ(recent("CallState"), QStringLiteral("5"));
    EXPECT_EQ(recent("DestinationNumber"), QStringLiteral("301"));
    EXPECT_EQ(folder.query(QStringLiteral("Runtime.sqlite"), QStringLiteral("SELECT count(*) FROM Recent")),
              QStringLiteral("1"));
    EXPECT_EQ(boxes, 0);
}

TEST_F(TransferEndToEndTest, TransferButtonJoinsTheCallerWithTheConsultedTarget)
{
    const int line = callAnswered();
    ASSERT_GE(line, 0);
    QWidget* key = dlg->GetDlgItem(IDC_TRANSFER_BASE + line);
    ASSERT_NE(key, nullptr);
    const auto press = [key] {
        key->grab(); // as on screen: the button is drawn before it is clicked
        QTest::mouseClick(key, Qt::LeftButton, Qt::NoModifier, key->rect().center());
    };
    press();
    EXPECT_EQ(sipLines[line].transferMode, TRANSFER_CHOOSING);
    EXPECT_EQ(sipLines[line].state, LINE_HOLD);
    ASSERT_TRUE(waitFor(caller, SIP_REMOTE_HOLD)) << kamailio.output();

    // The operator calls the destination, which becomes the transfer target.
    const int consult = sipCall(-1, QStringLiteral("301"), CALL_MODE_DIAL);
    ASSERT_GE(consult, 0);
    EXPECT_EQ(sipLines[line].transferTarget, sipLines[consult].remoteUri);
    auto incoming = waitFor(target, SIP_INVITE_INCOMING);
    ASSERT_TRUE(incoming) << kamailio.output();
    ASSERT_EQ(PortSIP_answerCall(target.handle(), incoming->sessionId, false), 0);
    ASSERT_TRUE(PumpUntil([consult] { return sipLines[consult].state == LINE_CONNECT; })) << kamailio.output();

    press();
    expectTargetTalksToCaller();
    ASSERT_TRUE(PumpUntil([line] { return sipLines[line].state == LINE_READY; })) << kamailio.output();
    const QString runtime = QStringLiteral("Runtime.sqlite");
    EXPECT_EQ(folder.query(runtime, QStringLiteral("SELECT CallState FROM Recent WHERE PhoneNumber = '300'")),
              QStringLiteral("5"));
    EXPECT_EQ(folder.query(runtime, QStringLiteral("SELECT DestinationNumber FROM Recent WHERE PhoneNumber = '300'")),
              QStringLiteral("301"));
    EXPECT_EQ(folder.query(runtime, QStringLiteral("SELECT DestinationID FROM Recent WHERE PhoneNumber = '301'")),
              QStringLiteral("*TRANSFER*"));
    EXPECT_EQ(boxes, 0);
}

// The operator at the keyboard, as at the switchboard: Enter answers the
// caller, the colleague's number typed on the numeric pad and Enter call the
// colleague, and once the colleague answers, Enter joins the two. The
// colleague takes the caller over and drops the consultation call: the
// clean-up frees every line and every call's Recent row is closed once, the
// consultation call's as the transfer's other leg.
TEST_F(TransferEndToEndTest, KeyboardTransferToAColleagueWhoAnsweredClosesEveryRecentRow)
{
    AppSettings.KeyboardMode_DNA = true;
    AppSettings.UseKeyPadForDialing = 1;
    AppSettings.SupportBlindTransfer = true;
    const auto key = [this](int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(dlg.get(), static_cast<Qt::Key>(k), mods);
    };
    const auto lineInState = [](int state) {
        for (int i = 0; i < SIPEngine::lineCount(); ++i)
            if (sipLines[i].state == state)
                return i;
        return -1;
    };

    const int session = PortSIP_call(caller.handle(), caller.uriOf("200").c_str(), true, false);
    ASSERT_GE(session, 0);
    ASSERT_TRUE(PumpUntil([] { return sipEngine.findRingingLine() >= 0; })) << kamailio.output();
    const int line = sipEngine.findRingingLine();
    key(Qt::Key_Return);
    ASSERT_EQ(sipLines[line].state, LINE_CONNECT);
    ASSERT_TRUE(waitFor(caller, SIP_INVITE_CONNECTED, session));

    for (const int digit : {Qt::Key_3, Qt::Key_0, Qt::Key_1})
        key(digit, Qt::KeypadModifier);
    key(Qt::Key_Return);
    const int consult = lineInState(LINE_TRYING) >= 0 ? lineInState(LINE_TRYING) : lineInState(LINE_ALERT_OUT);
    ASSERT_GE(consult, 0);
    ASSERT_EQ(sipLines[line].transferMode, TRANSFER_CHOOSING);
    auto incoming = waitFor(target, SIP_INVITE_INCOMING);
    ASSERT_TRUE(incoming) << kamailio.output();
    ASSERT_EQ(PortSIP_answerCall(target.handle(), incoming->sessionId, false), 0);
    ASSERT_TRUE(PumpUntil([consult] { return sipLines[consult].state == LINE_CONNECT; })) << kamailio.output();

    key(Qt::Key_Return);
    expectTargetTalksToCaller();
    // The colleague drops the consultation call before the caller's transfer
    // is reported under way and done; the clean-up comes after that.
    ASSERT_TRUE(PumpUntil([line] { return sipLines[line].state == LINE_READY; })) << kamailio.output();
    dlg->OnTimer(IDT_LINE_CLEANUP);
    EXPECT_EQ(sipLines[consult].state, LINE_READY);

    const QString runtime = QStringLiteral("Runtime.sqlite");
    EXPECT_EQ(folder.query(runtime, QStringLiteral("SELECT count(*) FROM Recent WHERE CallState IS NULL")),
              QStringLiteral("0"));
    EXPECT_EQ(folder.query(runtime, QStringLiteral("SELECT CallState FROM Recent WHERE PhoneNumber = '300'")),
              QStringLiteral("5"));
    EXPECT_EQ(folder.query(runtime, QStringLiteral("SELECT CallState || DestinationID FROM Recent "
                                                   "WHERE PhoneNumber = '301'")),
              QStringLiteral("5*TRANSFER*"));
    EXPECT_EQ(boxes, 0);
}

TEST_F(TransferEndToEndTest, ForwardStatusSendsCallsToTheForwardNumber)
{
    AppSettings.ForwardEnabled = true;
    ForwardNumber = QString::fromStdString(target.uriOf("301"));
    operatorStatus = 3;
    dlg->SetOperatorStatus(3);

    const int forwarded = PortSIP_call(caller.handle(), caller.uriOf("200").c_str(), true, false);
    ASSERT_GE(forwarded, 0);
    auto incoming = waitFor(target, SIP_INVITE_INCOMING);
    ASSERT_TRUE(incoming) << kamailio.output();
    EXPECT_NE(std::string(incoming->getCaller()).find("300@"), std::string::npos) << incoming->getCaller();
    EXPECT_EQ(sipEngine.findRingingLine(), -1);
    EXPECT_EQ(folder.query(QStringLiteral("Runtime.sqlite"), QStringLiteral("SELECT count(*) FROM Recent")),
              QStringLiteral("0"));
    PortSIP_hangUp(caller.handle(), forwarded);
    ASSERT_TRUE(waitFor(target, SIP_INVITE_CLOSED, incoming->sessionId));

    // Available again: the console's own line rings.
    operatorStatus = 0;
    dlg->SetOperatorStatus(0);
    ASSERT_GE(PortSIP_call(caller.handle(), caller.uriOf("200").c_str(), true, false), 0);
    EXPECT_TRUE(PumpUntil([] { return sipEngine.findRingingLine() >= 0; })) << kamailio.output();
}

} // namespace
