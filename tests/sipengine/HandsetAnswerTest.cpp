// The handset's hook switch in the real main window, with a Kamailio
// registrar and a plain SDK instance as the caller: lifting the handset while
// a call rings answers that call (and dials nothing typed in the dial edit);
// putting it down hangs the call up.
#include "EngineTestSupport.h"

#include "common/KamailioRunner.h"
#include "common/ProgramFolderFixture.h"
#include "console/CTarnixDlg.h"
#include "platform/MessageBox.h"
#include "sipengine/UsbDevices.h"

#include <QLineEdit>

namespace {

struct Pump : EngineTest {
    using EngineTest::pumpUntil;
};

TEST(HandsetAnswerTest, LiftingTheHandsetAnswersTheRingingCallAndPuttingItDownEndsIt)
{
    ProgramFolderFixture folder;
    ASSERT_TRUE(folder.isValid());
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start()) << kamailio.error();
    SetMessageBoxHook([](const QString&, const QString&, UINT) { return IDOK; });
    shutdownStarted = false;
    windowPlaced = false;

    ProgramFolderFixture::Account console;
    console.name = QStringLiteral("Console");
    console.ext = console.login = QStringLiteral("200");
    console.serverSipPort = kamailio.port();
    ASSERT_TRUE(folder.exec(QStringLiteral("Config.sqlite"), QStringLiteral("DELETE FROM Account")));
    ASSERT_TRUE(folder.addAccount(console));

    CTarnixDlg dlg;
    dlg.Create();
    dlg.OnTimer(IDT_STARTUP);
    ASSERT_TRUE(Pump::pumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << kamailio.output();

    EnginePeer caller;
    ASSERT_TRUE(caller.start("caller", "300", "Carol", "", kamailio.port()));
    operatorStatus = 0;
    const std::string callee = "sip:200@127.0.0.1:" + std::to_string(kamailio.port());
    ASSERT_GE(PortSIP_call(caller.handle, callee.c_str(), true, false), 0);
    ASSERT_TRUE(Pump::pumpUntil([] { return sipEngine.findRingingLine() >= 0; })) << kamailio.output();
    const int line = sipEngine.findRingingLine();

    // Digits stand in the dial edit while the handset is lifted.
    lastDialledNumber.clear();
    dlg.DialEdit()->setText(QStringLiteral("555"));
    hookDevice = AUDIO_HANDSET;
    ASSERT_TRUE(PostMessage(mainWindowHandle, WM_HOOK_STATE, 1, 0));
    EXPECT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_ANSWERED)) << kamailio.output();
    EXPECT_TRUE(Pump::pumpUntil([line] { return sipLines[line].state == LINE_CONNECT; }));
    EXPECT_EQ(audioDeviceType, AUDIO_HANDSET);
    EXPECT_TRUE(lastDialledNumber.isEmpty()) << "nothing was dialled";
    EXPECT_EQ(sipEngine.findOutgoingLine(), -1);

    ASSERT_TRUE(PostMessage(mainWindowHandle, WM_HOOK_STATE, 0, 0));
    EXPECT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_CLOSED)) << kamailio.output();

    hookDevice = -1;
    dlg.OnClose();
    SetMessageBoxHook({});
}

} // namespace
