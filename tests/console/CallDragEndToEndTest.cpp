// End to end through Kamailio on loopback with the real main window: two
// callers on two lines, the connected one dragged onto the held one with the
// mouse; the console joins them by an attended transfer, both lines end, and
// the two Recent rows record the transfer.
#include "FaceTestSupport.h"

#include "common/KamailioRunner.h"
#include "common/SdkPeer.h"
#include "console/CallDrag.h"
#include "foundation/OperatorStatus.h"
#include "sipengine/SIPEngine.h"

#include <QUdpSocket>

using namespace PortSIP;

namespace {

int freeLoopbackPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

class CallDragEndToEnd : public FaceWindowTest {
protected:
    // A caller rings the console's 200 and is answered by a click on its line.
    int callAndAnswer(SdkPeer& caller, int line)
    {
        const int session = PortSIP_call(caller.handle(), caller.uriOf("200").c_str(), true, false);
        EXPECT_GT(session, 0);
        if (!pumpUntil([line] { return sipLines[line].state == LINE_ALERT_IN; }))
            return -1;
        dlg->OnTimer(IDT_CLICK_GUARD);
        click(dlg->LineButton(line));
        if (!pumpUntil([line] { return sipLines[line].state == LINE_CONNECT; }))
            return -1;
        EXPECT_TRUE(caller.waitFor(SIP_INVITE_CONNECTED, session).has_value());
        return session;
    }

    QString recent(const QString& sql) { return folder.query(QStringLiteral("Runtime.sqlite"), sql); }
};

} // namespace

TEST_F(CallDragEndToEnd, DraggingOneCallOntoTheOtherJoinsTheTwoCallers)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start()) << kamailio.error();
    addAccount(QStringLiteral("Desk"), QStringLiteral("200"), kamailio.port(), freeLoopbackPort());
    start();
    dlg->show();
    operatorStatus = 0;
    ASSERT_TRUE(pumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << kamailio.output();

    SdkPeer bob, carol;
    ASSERT_TRUE(bob.setUp("300", "", kamailio.port(), "Bob"));
    ASSERT_TRUE(carol.setUp("400", "", kamailio.port(), "Carol"));
    ASSERT_EQ(bob.registerAndWait(), SIP_REGISTER_SUCCESS) << kamailio.output();
    ASSERT_EQ(carol.registerAndWait(), SIP_REGISTER_SUCCESS) << kamailio.output();

    // Bob on line 0; Carol on line 1, answering her holds Bob.
    const int bobSession = callAndAnswer(bob, 0);
    ASSERT_GT(bobSession, 0) << kamailio.output();
    ASSERT_GT(callAndAnswer(carol, 1), 0) << kamailio.output();
    ASSERT_TRUE(pumpUntil([] { return sipLines[0].state == LINE_HOLD; }));
    ASSERT_TRUE(bob.waitFor(SIP_REMOTE_HOLD, bobSession).has_value());

    // Carol's line dragged sideways onto Bob's.
    QWidget* source = dlg->LineButton(1);
    QWidget* target = dlg->LineButton(0);
    const QPoint press = source->rect().center();
    QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(source, press + QPoint(15, 0));
    ASSERT_TRUE(dlg->IsTimerArmed(IDT_DRAG_CALL));
    dlg->OnTimer(IDT_DRAG_CALL);
    ASSERT_TRUE(callDragging);
    QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier,
                        source->mapFromGlobal(target->mapToGlobal(target->rect().center())));

    // Carol calls Bob in place of the console's call with him.
    auto joined = bob.waitFor(SIP_INVITE_CONNECTED);
    ASSERT_TRUE(joined.has_value()) << kamailio.output();
    EXPECT_NE(joined->sessionId, bobSession);
    EXPECT_TRUE(bob.waitFor(SIP_INVITE_CLOSED, bobSession).has_value());
    ASSERT_TRUE(pumpUntil([] {
        return sipLines[0].state == LINE_READY && sipLines[1].state == LINE_READY;
    })) << "lines " << sipLines[0].state << " " << sipLines[1].state;

    // Carol's row names Bob as where her call went; Bob's row is the linked half.
    EXPECT_EQ(recent(QStringLiteral("SELECT COUNT(*) FROM Recent")), "2");
    const QString carolRow = recent(QStringLiteral("SELECT ID FROM Recent WHERE PhoneNumber = '400'"));
    ASSERT_FALSE(carolRow.isEmpty());
    EXPECT_EQ(recent(QStringLiteral("SELECT DestinationNumber FROM Recent WHERE PhoneNumber = '400'")), "300");
    EXPECT_EQ(recent(QStringLiteral("SELECT DestinationID FROM Recent WHERE PhoneNumber = '300'")), "*TRANSFER*");
    EXPECT_EQ(recent(QStringLiteral("SELECT Notes FROM Recent WHERE PhoneNumber = '300'")), "*TRANSFER* " + carolRow);
    EXPECT_FALSE(recent(QStringLiteral("SELECT Duration FROM Recent WHERE PhoneNumber = '400'")).isEmpty());
}
