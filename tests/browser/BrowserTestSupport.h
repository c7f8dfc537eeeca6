// The browser tab in the real main window over the recording SDK: a browser
// tab enabled in the Tab table of a private program folder (the browser
// module included), the tab shown by a click on its tab button, pages served
// on loopback, scripts run in the page and real mouse clicks on its elements.
#pragma once

#include "browser/FixtureWebServer.h"
#include "browser/PageInput.h"

#include "console/HandsTestSupport.h"
#include "contacts/CWebBrows.h"
#include "controls/CPictureEx.h"
#include "foundation/ConfigTables.h"
#include "platform/WebBrowserModule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

class BrowserWindowTest : public HandsWindowTest {
protected:
    void SetUp() override
    {
        HandsWindowTest::SetUp();
        WebBrowserModule::setProgramFolder(folder.path());
        ASSERT_TRUE(folder.exec(QStringLiteral("Config.sqlite"),
                                QStringLiteral("UPDATE Tab SET Enabled = 1 WHERE Name = 'Browser'")));
        ASSERT_TRUE(server.isListening());
    }
    void TearDown() override
    {
        HandsWindowTest::TearDown();
        WebBrowserModule::setProgramFolder(QString());
    }

    // Starts the window and opens the browser tab with a click on its button.
    void openBrowserTab()
    {
        startRegistered();
        dlg->show();
        QApplication::setActiveWindow(dlg.get());
        settle();
        int browser = -1;
        for (int i = 0; i < tabCount; ++i)
            if (tabEntries[i].Type == TAB_BROWSER)
                browser = i;
        ASSERT_GE(browser, 0);
        ASSERT_NE(dlg->TabButton(browser), nullptr);
        click(dlg->TabButton(browser));
        ASSERT_TRUE(browserTab->isVisible());
        ASSERT_NE(browserTab->Browser(), nullptr) << browserTab->Notice().toStdString();
    }

    // Navigates the way the operator does (address box and Enter) and waits
    // for the page.
    void load(const QString& address)
    {
        ASSERT_TRUE(pumpUntil([] { return browserTab->Browser()->Widget()->focusProxy() != nullptr; }));
        QLineEdit* box = browserTab->AddressBox();
        box->setFocus();
        box->setText(address);
        QTest::keyClick(box, Qt::Key_Return);
        ASSERT_TRUE(pumpUntil([&] {
            return browserTab->Browser()->LocationURL() == QUrl(address) && browserTab->LoadingPicture()->isHidden() &&
                   js("document.readyState").toString() == "complete";
        })) << browserTab->Browser()->LocationURL().toString().toStdString();
    }

    QVariant js(const QString& script) { return RunPageScript(browserTab->Browser(), script); }
    void clickElement(const QString& selector, const QString& frameSelector = QString())
    {
        ClickPageElement(browserTab->Browser(), selector, frameSelector);
    }

    // The numbers the console dialled, in order.
    QStringList dialled() const
    {
        QStringList out;
        for (const auto& c : sdk.callsOf("call"))
            out << QString::fromStdString(c.args.size() > 1 ? c.args[1] : std::string());
        return out;
    }

    FixtureWebServer server;
};
