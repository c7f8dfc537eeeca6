// Telephone links in the browser tab of the real main window, over the real
// web engine offscreen and the recording SDK: only a link the operator clicks
// in the page itself dials; a click made by a script, a page that navigates
// by itself, a click in a frame and a redirect to a "tel:" address never do.
#include "browser/BrowserTestSupport.h"

#include "foundation/AppSettings.h"
#include "sipengine/CallControl.h"

namespace {

class BrowserTelLinks : public BrowserWindowTest {
protected:
    void SetUp() override
    {
        BrowserWindowTest::SetUp();
        folder.setSetting(QStringLiteral("BrowserRegExp"), QStringLiteral("0\\d{9}"));
    }
};

TEST_F(BrowserTelLinks, OnlyTheOperatorsClickInThePageDials)
{
    openBrowserTab();
    load(server.url(QStringLiteral("script.html")));
    // The page's own navigation on load: refused before it reaches the tab.
    ASSERT_TRUE(pumpUntil([this] { return js("document.title").toString() == "navigated"; }));

    load(server.url(QStringLiteral("tel.html")));
    ASSERT_TRUE(pumpUntil([this] { return js("document.getElementById('frame').contentDocument.readyState").toString() == "complete"; }));
    // A script clicks a link.
    js(QStringLiteral("document.getElementById('scripted').click(); true"));
    // The operator clicks a link inside a frame.
    clickElement(QStringLiteral("#inner"), QStringLiteral("#frame"));
    ASSERT_TRUE(pumpUntil([this] { return loggedText("not followed by a click in the page"); })) << logs.join('\n').toStdString();
    // The operator clicks a link whose page redirects to a number.
    clickElement(QStringLiteral("#redirected"));
    ASSERT_TRUE(pumpUntil([this] { return loggedText("not clicked in the page"); })) << logs.join('\n').toStdString();
    // A number that does not match the pattern.
    clickElement(QStringLiteral("#unmatched"));
    EXPECT_TRUE(dialled().isEmpty()) << dialled().join(',').toStdString();

    // The operator's own click in the page, with a call up: the number
    // becomes that call's transfer target, the call is held, then the number
    // is dialled on the selected account.
    callOn(0, LINE_CONNECT);
    sdk.clearCalls();
    clickElement(QStringLiteral("#main"));
    ASSERT_TRUE(pumpUntil([this] { return !dialled().isEmpty(); })) << logs.join('\n').toStdString();
    EXPECT_EQ(dialled().join(','), "sip:0441234567@127.0.0.1");
    EXPECT_EQ(dialNumber, "0441234567");
    EXPECT_EQ(sipLines[0].transferTarget, "sip:0441234567@127.0.0.1");
    const std::vector<std::string> names = sdk.names();
    const auto hold = std::find(names.begin(), names.end(), "hold");
    ASSERT_NE(hold, names.end());
    EXPECT_LT(hold - names.begin(), std::find(names.begin(), names.end(), "call") - names.begin());
    // No telephone address reaches the address box.
    EXPECT_FALSE(browserTab->AddressBox()->text().startsWith("tel:"));
    EXPECT_TRUE(browserTab->LoadingPicture()->isHidden());
}

} // namespace
