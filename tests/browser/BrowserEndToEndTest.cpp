// The browser tab end to end through Kamailio on loopback with the real main
// window: a page of the fixture files shows its numbers as links, and the
// operator's click on one rings the phone of that number.
#include "console/FaceTestSupport.h"

#include "browser/FixtureWebServer.h"
#include "browser/PageInput.h"
#include "common/KamailioRunner.h"
#include "common/SdkPeer.h"
#include "contacts/CWebBrows.h"
#include "controls/CPictureEx.h"
#include "foundation/AppLog.h"
#include "foundation/ConfigTables.h"
#include "foundation/OperatorStatus.h"
#include "platform/WebBrowserModule.h"
#include "sipengine/SIPEngine.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QUdpSocket>

using namespace PortSIP;

namespace {

int freeLoopbackPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

class BrowserEndToEnd : public FaceWindowTest {
protected:
    void TearDown() override
    {
        FaceWindowTest::TearDown();
        SetAppLogHook({});
        WebBrowserModule::setProgramFolder(QString());
    }

    QVariant js(const QString& script) { return RunPageScript(browserTab->Browser(), script); }

    QStringList logs;
};

TEST_F(BrowserEndToEnd, ClickingANumberOfThePageCallsIt)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start()) << kamailio.error();
    FixtureWebServer server;
    ASSERT_TRUE(server.isListening());
    addAccount(QStringLiteral("Desk"), QStringLiteral("200"), kamailio.port(), freeLoopbackPort());
    // The browser is the only tab, with highlighting on and the page as home.
    ASSERT_TRUE(folder.exec(QStringLiteral("Config.sqlite"),
                            QStringLiteral("UPDATE Tab SET Enabled = CASE WHEN Name = 'Browser' THEN 1 ELSE 0 END")));
    folder.setSetting(QStringLiteral("BrowserURL"), server.url(QStringLiteral("numbers.html")));
    folder.setSetting(QStringLiteral("BrowserRegExp"), QStringLiteral("0\\d{2} \\d{3} \\d{2} \\d{2}"));
    folder.setSetting(QStringLiteral("AutoEnableBrowserNumbers"), QStringLiteral("1"));
    WebBrowserModule::setProgramFolder(folder.path());
    SetAppLogHook([this](const QString& tag, const QString& text) { logs << tag + QStringLiteral(": ") + text; });
    start();
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    operatorStatus = 0;
    ASSERT_TRUE(pumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << kamailio.output();
    SdkPeer bob;
    ASSERT_TRUE(bob.setUp("0441234567", "", kamailio.port(), "Bob"));
    ASSERT_EQ(bob.registerAndWait(), SIP_REGISTER_SUCCESS) << kamailio.output();

    // The first view is the browser, at its home page, with its numbers as links.
    EXPECT_EQ(currentView, VIEW_BROWSER);
    ASSERT_NE(browserTab->Browser(), nullptr) << browserTab->Notice().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return js("document.querySelectorAll('#twice a').length").toInt() == 2; }));
    EXPECT_EQ(browserTab->AddressBox()->text(), server.url(QStringLiteral("numbers.html")));

    // The operator clicks the first one.
    ClickPageElement(browserTab->Browser(), QStringLiteral("#twice a"));
    // The number is dialled once the page confirms the click (the queue runs).
    ASSERT_TRUE(pumpUntil([] { return dialNumber == "0441234567"; })) << logs.join('\n').toStdString();
    EXPECT_TRUE(bob.waitFor(SIP_INVITE_INCOMING).has_value()) << kamailio.output() << logs.join('\n').toStdString();
}

} // namespace
