// End to end with the real main window: a presence account and three lamps in
// the program folder's databases, Kamailio as registrar, proxy and
// dialog-state presence server (digest on REGISTER and SUBSCRIBE), and two
// SDK phones calling each other through it. The lamps follow ringing, busy
// and idle within a second; a restarted server brings them back; closing the
// window unsubscribes.
#include "console/FaceTestSupport.h"

#include "foundation/BlfTypes.h"
#include "blf/CBlfLamp.h"
#include "blf/cBLFContainer.h"
#include "common/KamailioRunner.h"
#include "common/SdkPeer.h"
#include "presence/PresenceAgentState.h"
#include "presence/SIPpresenceAgent.h"
#include "foundation/SIPAccount.h"

#include <QElapsedTimer>
#include <QUdpSocket>

#include <ctime>
#include <mutex>

using namespace PortSIP;

namespace {

int freeLoopbackPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

const std::map<std::string, std::string> kUsers = {{"200", "pw200"}, {"302", "pw302"}, {"303", "pw303"}};

int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

class PresenceEndToEnd : public FaceWindowTest {
protected:
    void configure(int serverPort)
    {
        ProgramFolderFixture::Account a;
        a.name = QStringLiteral("Lamps");
        a.ext = QStringLiteral("200");
        a.login = QStringLiteral("200");
        a.password = QStringLiteral("pw200");
        a.serverSipPort = serverPort;
        a.localSipPort = freeLoopbackPort();
        ASSERT_TRUE(folder.addAccount(a));
        ASSERT_TRUE(folder.exec(QStringLiteral("Config.sqlite"),
                                QStringLiteral("UPDATE Account SET Accept = 1, MonitorOnly = 1, BindIP = '127.0.0.1', "
                                               "MonitorSipPort = %1;"
                                               "DELETE FROM BLF;"
                                               "INSERT INTO BLF (ID, Ext, Label, MonitorMode, MonitorAccountId, DialMode, "
                                               "ShowExt, ShowLabel) VALUES (11, '302', 'Ann', 1, 0, 1, 1, 1), "
                                               "(12, '303', 'Bob', 1, 0, 1, 1, 1), (13, '304', 'Cid', 1, 0, 1, 1, 1);")
                                    .arg(freeLoopbackPort())));
        folder.setSetting(QStringLiteral("SIPKeepAliveTimer"), QStringLiteral("1"));
    }
    static int lampOf(const char* ext)
    {
        for (int i = 0; i < blfRuntimeCount; ++i)
            if (BlfCopyEntry(i).Ext == QLatin1String(ext))
                return i;
        return -1;
    }
    static int state(int index) { return BlfCopyEntry(index).PresenceState; }
    // The lamp as the panel draws it now.
    static QImage picture(int index)
    {
        CBlfLamp* lamp = blfContainer ? blfContainer->Lamp(index) : nullptr;
        return lamp ? lamp->grab().toImage() : QImage();
    }
    bool lampsBecome(std::initializer_list<std::pair<int, int>> expected, int ms)
    {
        return pumpUntil(
            [&] {
                for (const auto& [index, s] : expected)
                    if (state(index) != s)
                        return false;
                return true;
            },
            ms);
    }
    static QString states()
    {
        QString s;
        for (int i = 0; i < blfRuntimeCount; ++i) {
            const blf_t e = BlfCopyEntry(i);
            s += QStringLiteral("%1: lamp %2 subscription %3\n").arg(e.Ext).arg(e.PresenceState).arg(e.SubscriptionState);
        }
        return s;
    }
};

} // namespace

TEST_F(PresenceEndToEnd, LampsFollowCallsAndComeBackAfterAServerRestart)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.startPresence(kUsers)) << kamailio.error();
    configure(kamailio.port());
    start();
    dlg->show();
    ASSERT_TRUE(pumpUntil([] { return sipPresenceAgent.IsStarted(); }, 5000));
    const int ann = lampOf("302"), bob = lampOf("303"), cid = lampOf("304");
    ASSERT_GE(ann, 0);
    ASSERT_GE(bob, 0);
    ASSERT_GE(cid, 0);
    // Subscribed (after the 407 challenge), and the idle NOTIFY arrived.
    ASSERT_TRUE(lampsBecome({{ann, BLF_READY}, {bob, BLF_READY}, {cid, BLF_READY}}, 10000))
        << states().toStdString() << kamailio.output();
    const QImage idle = picture(ann);

    SdkPeer phoneA, phoneB;
    ASSERT_TRUE(phoneA.setUp("302", "pw302", kamailio.port(), "Ann"));
    ASSERT_TRUE(phoneB.setUp("303", "pw303", kamailio.port(), "Bob"));
    ASSERT_EQ(phoneA.registerAndWait(), SIP_REGISTER_SUCCESS);
    ASSERT_EQ(phoneB.registerAndWait(), SIP_REGISTER_SUCCESS);

    const auto call = [&](const char* round) {
        const int session = PortSIP_call(phoneA.handle(), phoneA.uriOf("303").c_str(), true, false);
        ASSERT_GT(session, 0) << round;
        const auto incoming = phoneB.waitFor(SIP_INVITE_INCOMING);
        ASSERT_TRUE(incoming.has_value()) << round;
        // Bob's phone rings: his lamp rings; Ann, the caller, is busy.
        EXPECT_TRUE(lampsBecome({{bob, BLF_ALERT}, {ann, BLF_CONNECT}}, 1000)) << round << states().toStdString();
        EXPECT_NE(picture(bob), idle) << round;
        EXPECT_GT(BlfCopyEntry(bob).RingingSince, 0) << round;

        ASSERT_EQ(PortSIP_answerCall(phoneB.handle(), incoming->sessionId, false), 0) << round;
        ASSERT_TRUE(phoneA.waitFor(SIP_INVITE_CONNECTED, session).has_value()) << round;
        EXPECT_TRUE(lampsBecome({{bob, BLF_CONNECT}, {ann, BLF_CONNECT}}, 1000)) << round << states().toStdString();

        PortSIP_hangUp(phoneA.handle(), session);
        ASSERT_TRUE(phoneB.waitFor(SIP_INVITE_CLOSED, incoming->sessionId).has_value()) << round;
        EXPECT_TRUE(lampsBecome({{bob, BLF_READY}, {ann, BLF_READY}}, 1000)) << round << states().toStdString();
        EXPECT_EQ(picture(ann), idle) << round;
        EXPECT_EQ(state(cid), BLF_READY) << round;
    };
    call("first call");

    // The server restarts while the console runs: the lamps show no state
    // while it is gone and come back once it answers again.
    const int port = kamailio.port();
    kamailio.stop();
    EXPECT_TRUE(lampsBecome({{ann, BLF_UNKNOWN}, {bob, BLF_UNKNOWN}, {cid, BLF_UNKNOWN}}, 5000)) << states().toStdString();
    ASSERT_TRUE(kamailio.startPresence(kUsers, port)) << kamailio.error();
    EXPECT_TRUE(lampsBecome({{ann, BLF_READY}, {bob, BLF_READY}, {cid, BLF_READY}}, 10000))
        << states().toStdString() << kamailio.output();
    ASSERT_EQ(phoneA.registerAndWait(), SIP_REGISTER_SUCCESS);
    ASSERT_EQ(phoneB.registerAndWait(), SIP_REGISTER_SUCCESS);
    call("after the restart");

    // Closing unsubscribes every lamp behind the progress box and does not
    // wait out the time-out.
    QElapsedTimer closing;
    closing.start();
    dlg->OnClose();
    EXPECT_LT(closing.elapsed(), 8000);
    EXPECT_FALSE(sipPresenceAgent.IsStarted());
    for (int i : {ann, bob, cid})
        EXPECT_EQ(BlfCopyEntry(i).SubscriptionState, SUB_IDLE) << states().toStdString();
    // Each lamp's unsubscription reached the server (inside its dialog, so
    // addressed to the server itself rather than to the extension).
    EXPECT_TRUE(pumpUntil([&] { return countOf(kamailio.output(), " from 200 expires 0") >= 3; }, 1000))
        << kamailio.output();
    dlg.reset();
}

TEST_F(PresenceEndToEnd, ARenewalAndTheCloseStayInsideEachSubscription)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.startPresence(kUsers)) << kamailio.error();
    configure(kamailio.port());
    start();
    dlg->show();
    ASSERT_TRUE(pumpUntil([] { return sipPresenceAgent.IsStarted(); }, 5000));
    const int ann = lampOf("302"), bob = lampOf("303"), cid = lampOf("304");
    ASSERT_GE(ann, 0);
    ASSERT_GE(bob, 0);
    ASSERT_GE(cid, 0);
    ASSERT_TRUE(lampsBecome({{ann, BLF_READY}, {bob, BLF_READY}, {cid, BLF_READY}}, 10000))
        << states().toStdString() << kamailio.output();
    SdkPeer phoneA, phoneB;
    ASSERT_TRUE(phoneA.setUp("302", "pw302", kamailio.port(), "Ann"));
    ASSERT_TRUE(phoneB.setUp("303", "pw303", kamailio.port(), "Bob"));
    ASSERT_EQ(phoneA.registerAndWait(), SIP_REGISTER_SUCCESS);
    ASSERT_EQ(phoneB.registerAndWait(), SIP_REGISTER_SUCCESS);
    const auto call = [&](const char* round) {
        const int session = PortSIP_call(phoneA.handle(), phoneA.uriOf("303").c_str(), true, false);
        ASSERT_GT(session, 0) << round;
        const auto incoming = phoneB.waitFor(SIP_INVITE_INCOMING);
        ASSERT_TRUE(incoming.has_value()) << round;
        ASSERT_EQ(PortSIP_answerCall(phoneB.handle(), incoming->sessionId, false), 0) << round;
        ASSERT_TRUE(phoneA.waitFor(SIP_INVITE_CONNECTED, session).has_value()) << round;
        PortSIP_hangUp(phoneA.handle(), session);
        ASSERT_TRUE(phoneB.waitFor(SIP_INVITE_CLOSED, incoming->sessionId).has_value()) << round;
    };

    // Half the granted hour passes: every lamp renews its subscription.
    const QString bobCallId = BlfCopyEntry(bob).SubscribeCallId;
    const int subscribed = countOf(kamailio.output(), " from 200 expires 3600");
    SetPresenceClock([] { return static_cast<std::int64_t>(std::time(nullptr)) + 2000; });
    ASSERT_TRUE(pumpUntil([&] { return countOf(kamailio.output(), " from 200 expires 3600") >= subscribed + 3; },
                          10000))
        << kamailio.output();
    ASSERT_TRUE(pumpUntil(
        [&] {
            for (int i : {ann, bob, cid})
                if (BlfCopyEntry(i).SubscriptionState != SUB_ACTIVE)
                    return false;
            return true;
        },
        5000))
        << states().toStdString();
    EXPECT_EQ(BlfCopyEntry(bob).SubscribeCallId.toStdString(), bobCallId.toStdString());
    pumpUntil([] { return false; }, 500); // the NOTIFYs the renewals bring

    // The server holds one subscription per lamp: Bob's phone ringing,
    // answered and hung up gives three NOTIFYs, not six.
    const int before = countOf(kamailio.output(), "_303 answered");
    call("after the renewal");
    EXPECT_TRUE(lampsBecome({{bob, BLF_READY}, {ann, BLF_READY}}, 1000)) << states().toStdString();
    EXPECT_TRUE(pumpUntil([&] { return countOf(kamailio.output(), "_303 answered") >= before + 3; }, 3000));
    pumpUntil([] { return false; }, 500);
    EXPECT_EQ(countOf(kamailio.output(), "_303 answered") - before, 3) << kamailio.output();

    // Closing ends the subscriptions: another call sends nothing to the
    // console's presence port.
    const int presencePort = sipAccounts[0].MonitorSipPort;
    dlg->OnClose();
    EXPECT_FALSE(sipPresenceAgent.IsStarted());
    SetPresenceClock({});
    dlg.reset();
    QUdpSocket presenceSocket;
    ASSERT_TRUE(presenceSocket.bind(QHostAddress::LocalHost, static_cast<quint16>(presencePort)));
    call("after the close");
    pumpUntil([] { return false; }, 1000);
    EXPECT_FALSE(presenceSocket.hasPendingDatagrams()) << kamailio.output();
}
