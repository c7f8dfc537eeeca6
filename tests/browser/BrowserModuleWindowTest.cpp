// The browser tab of the real main window when the program folder lacks the
// browser module: the tab says so where the page would be, logs why, and the
// console goes on; navigations wait for a page view that never comes.
#include "browser/BrowserTestSupport.h"

#include <QTemporaryDir>

namespace {

class BrowserWithoutModule : public BrowserWindowTest {};

TEST_F(BrowserWithoutModule, TheTabSaysTheBrowserIsMissing)
{
    if (WebBrowserModule::IsLoaded())
        GTEST_SKIP() << "the module is already loaded in this process";
    QTemporaryDir empty;
    WebBrowserModule::setProgramFolder(empty.path());
    startRegistered();
    dlg->show();
    dlg->ShowView(VIEW_BROWSER);
    ASSERT_TRUE(browserTab->isVisible());
    EXPECT_EQ(browserTab->Browser(), nullptr);
    EXPECT_TRUE(browserTab->Notice().contains("module could not be loaded")) << browserTab->Notice().toStdString();
    EXPECT_TRUE(browserTab->Notice().contains("libQuorvelWebBrowser.so"));
    EXPECT_TRUE(loggedText("CreateBrowser: Browser module not loaded")) << logs.join('\n').toStdString();
    EXPECT_FALSE(WebBrowserModule::IsLoaded());

    // The toolbar and the main window's calls do nothing harmful.
    browserTab->NavigateToURL(server.url(QStringLiteral("tel.html")));
    EXPECT_EQ(browserTab->CurrentAddress(), server.url(QStringLiteral("tel.html")));
    browserTab->OnBack();
    browserTab->OnRefresh();
    browserTab->OnStop();
    browserTab->OnNumbers();
    browserTab->GetDocNumbers();
    dlg->ShowView(VIEW_BLF);
    dlg->ShowView(VIEW_BROWSER);
    EXPECT_TRUE(browserTab->isVisible());
}

// A browser tab enabled in the configuration after the start: the engine
// cannot draw without the shared graphics contexts that only a start with a
// browser tab asks for, so the tab says to restart instead of loading it.
TEST_F(BrowserWithoutModule, ABrowserTabEnabledAfterTheStartAsksForARestart)
{
    if (WebBrowserModule::IsLoaded())
        GTEST_SKIP() << "the module is already loaded in this process";
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
    struct Restore {
        ~Restore() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true); }
    } restore;
    startRegistered();
    dlg->show();
    dlg->ShowView(VIEW_BROWSER);
    ASSERT_TRUE(browserTab->isVisible());
    EXPECT_EQ(browserTab->Browser(), nullptr);
    EXPECT_TRUE(browserTab->Notice().contains("restart the program")) << browserTab->Notice().toStdString();
    EXPECT_FALSE(WebBrowserModule::IsLoaded());
}

} // namespace
