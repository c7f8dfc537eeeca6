// End to end through Kamailio on loopback with the real main window: a second
// SDK instance calls the console's account, a line button rings on screen, a
// click on it answers, the button shows the connected caller by name, and a
// second click holds the call.
#include "FaceTestSupport.h"

#include "common/SdkPeer.h"
#include "common/KamailioRunner.h"
#include "sipengine/SIPEngine.h"

#include <QUdpSocket>

namespace {

int freeLoopbackPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

} // namespace

TEST_F(FaceWindowTest, IncomingCallRingsIsAnsweredAndHeldFromTheLineButton)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start()) << kamailio.error();
    addAccount(QStringLiteral("Desk"), QStringLiteral("200"), kamailio.port(), freeLoopbackPort());
    start();
    ASSERT_TRUE(pumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << kamailio.output();

    // The account button shows the registration.
    CGdipLine* account = dlg->AccountButton(0);
    ASSERT_NE(account, nullptr);
    shot(account);
    EXPECT_EQ(account->GetState(), 0);

    SdkPeer caller;
    ASSERT_TRUE(caller.setUp("300", "", kamailio.port(), "Grace Hopper"));
    ASSERT_EQ(caller.registerAndWait(), PortSIP::SIP_REGISTER_SUCCESS) << kamailio.output();
    const int session = PortSIP_call(caller.handle(), caller.uriOf("200").c_str(), true, false);
    ASSERT_GT(session, 0);

    // The call rings on the first line, and the button shows it.
    ASSERT_TRUE(pumpUntil([] { return sipLines[0].state == LINE_ALERT_IN; })) << kamailio.output();
    CGdipLine* line = dlg->LineButton(0);
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->isVisible());
    shot(line);
    EXPECT_EQ(line->GetState(), 1);
    EXPECT_TRUE(textsOf(line).contains(QStringLiteral("Grace Hopper"))) << textsOf(line).join('|').toStdString();

    // A click answers; the button turns to connected with the caller's name.
    click(line);
    ASSERT_TRUE(pumpUntil([] { return sipLines[0].state == LINE_CONNECT; })) << kamailio.output();
    ASSERT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_ANSWERED, session).has_value());
    shot(line);
    EXPECT_EQ(line->GetState(), 3);
    const QStringList texts = textsOf(line);
    EXPECT_TRUE(texts.contains(QStringLiteral("Grace Hopper"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("300"))) << texts.join('|').toStdString();

    // Once the click guard has passed, a second click holds the call.
    dlg->OnTimer(IDT_CLICK_GUARD);
    click(line);
    EXPECT_EQ(sipLines[0].state, LINE_HOLD);
    EXPECT_TRUE(caller.waitFor(PortSIP::SIP_REMOTE_HOLD, session).has_value()) << kamailio.output();
    shot(line);
    EXPECT_EQ(line->GetState(), 4);

    PortSIP_hangUp(caller.handle(), session);
    pumpUntil([] { return sipLines[0].state != LINE_HOLD; }, 5000);
}
