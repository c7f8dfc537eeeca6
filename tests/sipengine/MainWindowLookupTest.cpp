// The real main window in a private copy of the program folder, registered at
// a Kamailio on loopback: a caller whom neither the busy-lamp field nor the
// address book knows rings, the web lookup (a loopback HTTP server) names
// him, the line button shows the name, and the ringing call ends the desktop's
// screen saver (a service on a private session bus).
#include "PrivateSessionBus.h"

#include "common/KamailioRunner.h"
#include "common/LoopbackHttpServer.h"
#include "common/SdkPeer.h"
#include "console/FaceTestSupport.h"
#include "platform/DesktopScreenSaver.h"
#include "sipengine/SIPEngine.h"

namespace {

class MainWindowLookup : public FaceWindowTest {
protected:
    void TearDown() override
    {
        FaceWindowTest::TearDown();
        SetScreenSaverBusAddress(QString());
    }
};

} // namespace

TEST_F(MainWindowLookup, AnUnknownCallerIsNamedByTheWebLookupOnTheRingingLine)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start()) << kamailio.error();
    LoopbackHttpServer directory(LoopbackHttpServer::Mode::Ok,
                                 "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\">"
                                 "<entry><title>Ignored</title><tel:name>Walter Web</tel:name></entry></feed>");
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.start(true));
    bus.service.active = true;
    SetScreenSaverBusAddress(bus.address());

    folder.setSetting(QStringLiteral("YP_Search"), QStringLiteral("1"));
    folder.setSetting(QStringLiteral("YP_Search_URL"), directory.url(QStringLiteral("/lookup?tel=")));
    folder.setSetting(QStringLiteral("YP_Search_KEY"), QStringLiteral("k9"));
    folder.setSetting(QStringLiteral("AutoPopupOnCall"), QStringLiteral("1"));
    addAccount(QStringLiteral("Desk"), QStringLiteral("200"), kamailio.port(), KamailioRunner::freePort());
    start();
    ASSERT_TRUE(pumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << kamailio.output();

    SdkPeer caller;
    ASSERT_TRUE(caller.setUp("0301234", "", kamailio.port()));
    ASSERT_EQ(caller.registerAndWait(), PortSIP::SIP_REGISTER_SUCCESS) << kamailio.output();
    const int session = PortSIP_call(caller.handle(), caller.uriOf("200").c_str(), true, false);
    ASSERT_GT(session, 0);

    ASSERT_TRUE(pumpUntil([] { return sipLines[0].state == LINE_ALERT_IN; })) << kamailio.output();
    ASSERT_TRUE(pumpUntil([] { return sipLines[0].displayName == QStringLiteral("Walter Web"); }, 5000));
    CGdipLine* line = dlg->LineButton(0);
    ASSERT_NE(line, nullptr);
    shot(line);
    EXPECT_TRUE(textsOf(line).contains(QStringLiteral("Walter Web"))) << textsOf(line).join('|').toStdString();
    EXPECT_EQ(folder.query(QStringLiteral("Runtime.sqlite"), QStringLiteral("SELECT CallerID FROM Recent")),
              QStringLiteral("Walter Web"));

    const auto requests = directory.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].startsWith("GET /lookup?tel=0301234&key=k9 HTTP/1.1\r\n")) << requests[0].toStdString();
    EXPECT_TRUE(pumpUntil([&] { return bus.service.calls().contains(QStringLiteral("SetActive false")); }, 5000))
        << bus.service.calls().join('|').toStdString();

    PortSIP_hangUp(caller.handle(), session);
    pumpUntil([] { return sipLines[0].state != LINE_ALERT_IN; }, 5000);
}
