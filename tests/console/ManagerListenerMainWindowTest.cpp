// The call-centre manager's notifications in the real main window: with
// KR_UDP_Manager the start-up starts the listener on the KR_UDP_Port setting,
// and a datagram from the manager's host puts the caller data on the ringing
// line and on its Recent row, while datagrams from elsewhere or empty ones
// change nothing; the TCP link's transfer prefix reaches the settings on the
// user-interface thread.
#include "ConsoleTestSupport.h"

#include "common/LoopbackManager.h"
#include "common/PumpUntil.h"
#include "console/CTarnixDlg.h"
#include "sipengine/TimerIds.h"
#include "foundation/AppSettings.h"
#include "platform/sipsdk/PortSIP.h"
#include "presence/ManagerLink.h"
#include "foundation/OperatorStatus.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QUdpSocket>

namespace {

class ManagerListenerMainWindow : public MainWindowTest {
protected:
    // The manager settings of an earlier test in this process are not this
    // test's (a setting of "0" leaves the in-memory flag as it was).
    void SetUp() override
    {
        MainWindowTest::SetUp();
        AppSettings.KR_TCP_Manager = false;
        AppSettings.KR_UDP_Manager = false;
    }
    void TearDown() override
    {
        StopManagerLink();
        AppSettings.KR_TCP_Manager = false;
        AppSettings.KR_UDP_Manager = false;
        MainWindowTest::TearDown();
    }
    // The account registers and a call rings in from 201 on session.
    int ringFrom201(int session)
    {
        const int handle = sipEngine.handleOf(0);
        if (handle == 0)
            return -1;
        operatorStatus = 0;
        sdk->deliver(handle, sdk->makeEvent(PortSIP::SIP_REGISTER_SUCCESS));
        pumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; });
        sdk->deliver(handle, sdk->makeEvent(PortSIP::SIP_INVITE_INCOMING, session, "sip:201@192.0.2.1", "Carol"));
        pumpUntil([&] { return sipEngine.findLineBySession(session, 0) >= 0; });
        return sipEngine.findLineBySession(session, 0);
    }
};

quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

} // namespace

TEST_F(ManagerListenerMainWindow, AManagerDatagramPutsTheCallerOnTheRingingLine)
{
    addAccount(QStringLiteral("200"));
    const quint16 port = freeUdpPort();
    folder.setSetting(QStringLiteral("KR_UDP_Manager"), QStringLiteral("1"));
    folder.setSetting(QStringLiteral("KR_ServerAddr"), QStringLiteral("127.0.0.1"));
    folder.setSetting(QStringLiteral("KR_UDP_Port"), QString::number(port));
    CTarnixDlg dlg;
    dlg.Create();
    dlg.KillTimer(IDT_STARTUP);
    dlg.OnTimer(IDT_STARTUP);
    ASSERT_TRUE(pumpUntil([&] { return logged(QStringLiteral("ManagerThread"), QStringLiteral("Started")); }))
        << logs.join(QLatin1Char('\n')).toStdString();
    const int line = ringFrom201(41);
    ASSERT_GE(line, 0);
    ASSERT_EQ(sipLines[line].number, QStringLiteral("201"));
    ASSERT_TRUE(pumpUntil([&] {
        return folder.query(QStringLiteral("Runtime.sqlite"), QStringLiteral("SELECT COUNT(*) FROM Recent WHERE Active = '41'")) ==
               QStringLiteral("1");
    }));

    QUdpSocket manager, stranger;
    ASSERT_TRUE(manager.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    ASSERT_TRUE(stranger.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    const QHostAddress to(QStringLiteral("127.0.0.1"));
    stranger.writeDatagram(QByteArray("ZORVENT>Originator:201;Identity:666;IdentityName:INTRUDER;"), to, port);
    manager.writeDatagram(QByteArray(), to, port);
    manager.writeDatagram(QByteArray("ZORVENT>Originator:201;Identity:555;IdentityName:FRONT DESK;"), to, port);
    ASSERT_TRUE(pumpUntil([&] {
        return folder.query(QStringLiteral("Runtime.sqlite"),
                            QStringLiteral("SELECT PhoneNumber || '|' || CallerID FROM Recent WHERE Active = '41'")) ==
               QStringLiteral("555|FRONT DESK");
    })) << logs.join('\n').toStdString() << folder.query(QStringLiteral("Runtime.sqlite"), QStringLiteral("SELECT PhoneNumber || '|' || CallerID FROM Recent"))
                   .toStdString();
    EXPECT_EQ(sipLines[line].number, QStringLiteral("555"));
    EXPECT_EQ(sipLines[line].dialledNumber, QStringLiteral("555"));
    EXPECT_EQ(sipLines[line].displayName, QStringLiteral("FRONT DESK"));
    EXPECT_TRUE(logged(QStringLiteral("ManagerThread"),
                       QStringLiteral("Datagram from 127.0.0.2 ignored: it is not the manager's host")));
    dlg.OnClose();
}

TEST_F(ManagerListenerMainWindow, TheManagersTransferPrefixReachesTheSettings)
{
    LoopbackManager manager;
    addAccount(QStringLiteral("200"));
    folder.setSetting(QStringLiteral("KR_TCP_Manager"), QStringLiteral("1"));
    folder.setSetting(QStringLiteral("KR_ServerAddr"), QStringLiteral("127.0.0.1"));
    folder.setSetting(QStringLiteral("KR_ServerPort"), QString::number(manager.port()));
    CTarnixDlg dlg;
    dlg.Create();
    dlg.KillTimer(IDT_STARTUP);
    dlg.OnTimer(IDT_STARTUP);
    ASSERT_TRUE(PumpUntil([&] { return manager.lines().contains("PHONE$200"); }));
    const int line = ringFrom201(42);
    ASSERT_GE(line, 0);

    manager.send("INBOUNDNEWCALL?PREFIX=9?CID=front desk");
    ASSERT_TRUE(pumpUntil([&] { return AppSettings.InternalTransferPrefix == QStringLiteral("9"); }));
    EXPECT_EQ(sipLines[line].displayName, QStringLiteral("FRONT DESK"));
    dlg.OnClose();
}
