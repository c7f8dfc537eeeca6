// The main window's start-up and shutdown against a copy of the built program
// folder, judged by their effects: what the initialisation loads and shows,
// what the start-up step builds and registers, what the shutdown releases and
// saves, and that a cancelled login starts no engine.
#include "ConsoleTestSupport.h"

#include "console/CAbout.h"
#include "console/CTarnixDlg.h"
#include "foundation/AppSettings.h"
#include "presence/SIPpresenceAgent.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/TimerIds.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace {
using MainWindowLifeCycle = MainWindowTest;
} // namespace

TEST_F(MainWindowLifeCycle, StartsAndShutsDownInOrder)
{
    addAccount(QStringLiteral("200"));
    folder.setSetting(QStringLiteral("MaxLineButton"), QStringLiteral("6"));
    folder.exec(QStringLiteral("Config.sqlite"), QStringLiteral("UPDATE Notes SET SavedNote = 'left over'; "
                                                                "UPDATE Audio SET SelectedStart = 0"));
    {
        CTarnixDlg dlg;
        dlg.Create();
        // Initialisation: settings and translations loaded, title set, the
        // start-up step armed; no engine yet.
        EXPECT_EQ(AppSettings.MaxLineButton, 6);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Vantoria - " QV_VERSION));
        EXPECT_EQ(dlg.TimerPeriod(IDT_STARTUP), 100);
        EXPECT_EQ(sdk->count("initialize"), 0);
        EXPECT_EQ(logRuntime, nullptr);

        // Start-up step: child windows, the engine with its registration,
        // the window shown, presence armed.
        dlg.OnTimer(IDT_STARTUP);
        EXPECT_NE(logRuntime, nullptr);
        EXPECT_NE(recentTab, nullptr);
        EXPECT_EQ(sdk->count("initialize"), 1);
        EXPECT_EQ(sdk->count("registerServer"), 1);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.TimerPeriod(IDT_PRESENCE_START), 1000);

        dlg.OnTimer(IDT_PRESENCE_START);
        EXPECT_TRUE(sipPresenceAgent.IsStarted());
        EXPECT_TRUE(logged(QStringLiteral("SIPpresenceAgentInit"), QStringLiteral("OK")));

        // Shutdown: every instance released, presence closed.
        dlg.OnClose();
        EXPECT_EQ(sdk->count("unInitialize"), 1);
        EXPECT_FALSE(sipPresenceAgent.IsStarted());
        const size_t callsAfterShutdown = sdk->calls.size();
        dlg.OnClose();
        EXPECT_EQ(sdk->calls.size(), callsAfterShutdown) << "a second close during the shutdown is ignored";
    }
    // The general note showed the saved text and saved it back; the device in
    // use is marked for the next start.
    EXPECT_EQ(folder.query("Config.sqlite", "SELECT SavedNote FROM Notes"), "left over");
    EXPECT_EQ(folder.query("Config.sqlite", "SELECT count(*) FROM Audio WHERE SelectedStart = 1"), "1");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
}

TEST_F(MainWindowLifeCycle, CancelledLoginClosesWithoutStartingTheEngine)
{
    addAccount(QStringLiteral("200"));
    folder.setSetting(QStringLiteral("DoLoginAtStartup"), QStringLiteral("1"));
    CTarnixDlg dlg;
    dlg.Create();
    QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            QMetaObject::invokeMethod(modal, "reject");
    });
    dlg.OnTimer(IDT_STARTUP);
    EXPECT_EQ(sdk->count("initialize"), 0);
    EXPECT_FALSE(shutdownStarted);
    // The window closes itself: its posted WM_CLOSE runs the whole shutdown.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shutdownStarted);
    EXPECT_EQ(sdk->count("registerServer"), 0);
}

TEST_F(MainWindowLifeCycle, TitleAndAboutBoxShowTheProduct)
{
    CTarnixDlg dlg;
    dlg.Create();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Vantoria - " QV_VERSION));
    CAbout about(&dlg);
    about.Create();
    auto* product = qobject_cast<QLabel*>(about.GetDlgItem(CAbout::IDC_PRODUCT));
    auto* version = qobject_cast<QLabel*>(about.GetDlgItem(CAbout::IDC_VERSION));
    ASSERT_TRUE(product && version);
    EXPECT_EQ(product->text(), QStringLiteral("Vantoria"));
    EXPECT_EQ(version->text(), QStringLiteral("Version: " QV_VERSION));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(CAbout::VersionLine("Version", "2, 1, 0, 5"), "Version: 2.1.0.5");
}

TEST_F(MainWindowLifeCycle, WithoutShowTitleTheTitleIsEmpty)
{
    folder.setSetting(QStringLiteral("ShowTitle"), QStringLiteral("0"));
    CTarnixDlg dlg;
    dlg.Create();
    EXPECT_TRUE(dlg.windowTitle().isEmpty());
}

TEST_F(MainWindowLifeCycle, FixedScreenLayoutTakesItsSizeBackAfterARestoredResize)
{
    folder.setSetting("ScreenMode", "1");
    folder.setSetting("ScreenWidth", "1920");
    folder.setSetting("ScreenHeight", "1080");
    CTarnixDlg dlg;
    dlg.Create();
    dlg.OnTimer(IDT_STARTUP);
    ASSERT_TRUE(dlg.isVisible());
    const QSize fixed(windowWidth, windowHeight);
    ASSERT_EQ(dlg.size(), fixed);
    dlg.resize(fixed.width() + 50, fixed.height() + 30);
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.size(), fixed);
    dlg.OnClose();
}
