// Number highlighting in the browser tab of the real main window over the
// real web engine offscreen: the numbers of the page's text become coloured
// "tel:" links, text that looks like markup stays text, links, scripts,
// styles, titles, objects and form text are left alone, later runs wrap
// nothing twice, and any pattern reaches the page as a plain string.
#include "browser/BrowserTestSupport.h"

#include "controls/CGdipButton.h"

namespace {

class BrowserNumbers : public BrowserWindowTest {
protected:
    // The links the script made, as "text|href".
    QStringList links()
    {
        return js(QStringLiteral("Array.from(document.querySelectorAll('a[href^=\"tel:\"]'))"
                                 ".map(function(a){return a.textContent+'|'+a.getAttribute('href');}).join('\\n')"))
            .toString()
            .split('\n', Qt::SkipEmptyParts);
    }
};

TEST_F(BrowserNumbers, NumbersInThePagesTextBecomeLinksAndMarkupStaysText)
{
    folder.setSetting(QStringLiteral("BrowserRegExp"), QStringLiteral("0\\d{2} ?\\d{3} ?\\d{2} ?\\d{2}"));
    openBrowserTab();
    load(server.url(QStringLiteral("numbers.html")));
    const QString hostileText = js(QStringLiteral("document.getElementById('hostile').textContent")).toString();

    // The numbers button turns highlighting on and runs the script at once.
    auto* numbers = static_cast<CGdipButton*>(browserTab->GetDlgItem(CWebBrows::IDC_NUMBERS));
    ASSERT_NE(numbers, nullptr);
    click(numbers);
    EXPECT_TRUE(browserTab->NumbersOn());
    EXPECT_EQ(browserTab->TimerPeriod(CWebBrows::IDT_NUMBERS), 1000);
    const QStringList expected{"0441234567|tel:0441234567", "044 123 45 67|tel:044 123 45 67",
                               "044 123 45 67|tel:044 123 45 67"};
    ASSERT_TRUE(pumpUntil([&] { return links() == expected; })) << links().join('\n').toStdString();

    // The markup-looking text is still text: no image, nothing ran.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('hostile').textContent")).toString(), hostileText);
    EXPECT_EQ(js(QStringLiteral("document.images.length")).toInt(), 0);
    EXPECT_EQ(js(QStringLiteral("document.body.dataset.hacked === undefined")).toBool(), true);
    // What lies in a link, a form field, an object, the title and the scripts stays as it was.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('existing').outerHTML")).toString(),
              "<a id=\"existing\" href=\"/elsewhere\">0442222222</a>");
    EXPECT_EQ(js(QStringLiteral("document.getElementById('form').value")).toString(), "0445555555");
    EXPECT_EQ(js(QStringLiteral("document.getElementById('object').children.length")).toInt(), 0);
    EXPECT_EQ(js(QStringLiteral("document.title")).toString(), "Call 0443333333");
    // The theme's colours.
    EXPECT_EQ(js(QStringLiteral("document.querySelector('#twice a').getAttribute('style')")).toString(),
              "background-color: rgb(255,236,150); color: rgb(016,052,132);");

    // The timer's runs wrap nothing twice.
    browserTab->OnTimer(CWebBrows::IDT_NUMBERS);
    EXPECT_EQ(browserTab->TimerPeriod(CWebBrows::IDT_NUMBERS), 5000);
    browserTab->OnTimer(CWebBrows::IDT_NUMBERS);
    EXPECT_EQ(links(), expected);
    EXPECT_EQ(js(QStringLiteral("document.querySelectorAll('a a').length")).toInt(), 0);

    // A click on a link the script made dials its number.
    clickElement(QStringLiteral("#twice a"));
    ASSERT_TRUE(pumpUntil([this] { return !dialled().isEmpty(); })) << logs.join('\n').toStdString();
    EXPECT_EQ(dialled().join(','), "sip:0441234567@127.0.0.1");

    // Turning highlighting off reloads the page without the links.
    click(numbers);
    EXPECT_FALSE(browserTab->NumbersOn());
    ASSERT_TRUE(pumpUntil([&] { return links().isEmpty() && js("document.readyState").toString() == "complete"; }));
    EXPECT_FALSE(browserTab->IsTimerArmed(CWebBrows::IDT_NUMBERS) &&
                 browserTab->TimerPeriod(CWebBrows::IDT_NUMBERS) != 2000);
}

TEST_F(BrowserNumbers, ThePatternReachesThePageAsAPlainString)
{
    openBrowserTab();
    load(server.url(QStringLiteral("numbers.html")));
    struct Case {
        const char* pattern;
        QStringList texts; // the link texts made
    };
    const Case cases[] = {
        {R"("\d+")", {"\"123\""}},
        {R"(path\\\d+)", {"path\\42"}},
        {R"(x'\);document.body.dataset.hacked=(1);//)", {}},
        {R"(x"\);document.body.dataset.hacked=(1);//)", {}},
        {R"(\u0022123\u0022)", {"\"123\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        browserRegExp = c.pattern;
        js(QStringLiteral("location.reload(); true"));
        ASSERT_TRUE(pumpUntil([this] {
            return js("document.readyState").toString() == "complete" && browserTab->LoadingPicture()->isHidden() &&
                   js("document.querySelectorAll('a[href^=\"tel:\"]').length").toInt() == 0;
        }));
        logs.clear();
        browserTab->GetDocNumbers();
        const QString made = js(QStringLiteral("Array.from(document.querySelectorAll('a[href^=\"tel:\"]'))"
                                               ".map(function(a){return a.textContent;}).join('\\n')"))
                                 .toString();
        EXPECT_EQ(made.split('\n', Qt::SkipEmptyParts), c.texts);
        EXPECT_TRUE(js(QStringLiteral("document.body.dataset.hacked === undefined")).toBool());
        EXPECT_FALSE(loggedText("Failed Retrieving")) << logs.join('\n').toStdString();
    }

    // A pattern that is no expression: the run fails and says so.
    browserRegExp = "(";
    browserTab->GetDocNumbers();
    js(QStringLiteral("true"));
    ASSERT_TRUE(pumpUntil([this] { return loggedText("GetDocNumbers: Failed Retrieving telephon numbers from browser"); }));
}

} // namespace
