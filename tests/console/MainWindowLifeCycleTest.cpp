// The main window's start-up and shutdown against a copy of the built program
// folder: the steps run in their order, a second close is ignored, the saves
// reach Config.sqlite, and a cancelled login starts no engine.
#include "console/CAbout.h"
#include "console/CTarnixDlg.h"
#include "common/ProgramFolderFixture.h"
#include "console/TimerIds.h"
#include "foundation/AppSettings.h"
#include "foundation/TranslatedTexts.h"
#include "platform/MessageBox.h"
#include "sipengine/SIPEngine.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class MainWindowLifeCycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        SetMessageBoxHook([this](const QString& text, const QString&, UINT) {
            boxes << text;
            return IDOK;
        });
        SetStartupTraceHook([this](const QString& step) { steps << step; });
        shutdownStarted = false;
        windowPlaced = false;
    }
    void TearDown() override
    {
        SetStartupTraceHook({});
        SetMessageBoxHook({});
    }
    ProgramFolderFixture folder;
    QStringList steps;
    QStringList boxes;
};

} // namespace

TEST_F(MainWindowLifeCycle, StartsAndShutsDownInOrder)
{
    {
        CTarnixDlg dlg;
        dlg.Create();
        EXPECT_EQ(dlg.TimerPeriod(IDT_STARTUP), 100);
        EXPECT_EQ(steps, (QStringList{"UpgradeDb", "InitializeDb", "LoadSettings", "LoadLanguageDb", "LoadTheme"}));
        EXPECT_EQ(dlg.windowTitle(), TranslatedTexts.t_product_name + " - " + versionText);
        EXPECT_FALSE(TranslatedTexts.t_product_name.isEmpty());

        steps.clear();
        dlg.OnTimer(IDT_STARTUP);
        EXPECT_EQ(steps, (QStringList{"CreateChildWindows", "PlotCreateControl", "ShowView", "initSIPStack",
                                      "UsbDevices", "AudioDevice", "RestoreMainWindow", "SetOperatorStatus"}));
        EXPECT_EQ(dlg.TimerPeriod(IDT_PRESENCE_START), 1000);
        EXPECT_TRUE(dlg.isVisible());

        steps.clear();
        dlg.OnTimer(IDT_PRESENCE_START);
        EXPECT_EQ(steps, (QStringList{"SIPpresenceAgent::Init", "CSTApresenceAgent::Init"}));

        steps.clear();
        dlg.OnClose();
        EXPECT_EQ(steps, (QStringList{"CSTApresenceAgent::Close", "WriteOperatorStatus", "clearAllAccounts",
                                      "SIPpresenceAgent::Close", "SaveOnClose"}));
        steps.clear();
        dlg.OnClose();
        EXPECT_TRUE(steps.isEmpty()) << "a second close during the shutdown is ignored";
    }
    EXPECT_EQ(folder.query("Config.sqlite", "SELECT SavedNote FROM Notes"), "<null>");
    EXPECT_EQ(folder.query("Config.sqlite", "SELECT count(*) FROM Audio WHERE SelectedStart = 1"), "1");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
}

TEST_F(MainWindowLifeCycle, CancelledLoginClosesWithoutStartingTheEngine)
{
    folder.setSetting("DoLoginAtStartup", "1");
    CTarnixDlg dlg;
    dlg.Create();
    QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            QMetaObject::invokeMethod(modal, "reject");
    });
    dlg.OnTimer(IDT_STARTUP);
    EXPECT_TRUE(steps.contains("CLogin"));
    EXPECT_FALSE(steps.contains("initSIPStack"));
    // The window closes itself: its posted WM_CLOSE runs the whole shutdown.
    steps.clear();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shutdownStarted);
    EXPECT_TRUE(steps.contains("clearAllAccounts"));
}

TEST_F(MainWindowLifeCycle, AboutShowsTheProductAndItsVersion)
{
    CTarnixDlg dlg;
    dlg.Create();
    CAbout about(&dlg);
    about.Create();
    auto* product = qobject_cast<QLabel*>(about.GetDlgItem(CAbout::IDC_PRODUCT));
    auto* version = qobject_cast<QLabel*>(about.GetDlgItem(CAbout::IDC_VERSION));
    ASSERT_TRUE(product && version);
    EXPECT_EQ(product->text(), TranslatedTexts.t_product_name);
    EXPECT_EQ(version->text(), TranslatedTexts.t_product_version + ": " + QStringLiteral(QV_VERSION));
    EXPECT_EQ(about.windowTitle(), TranslatedTexts.t_about);
    EXPECT_EQ(CAbout::VersionLine("Version", "2, 1, 0, 5"), "Version: 2.1.0.5");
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
