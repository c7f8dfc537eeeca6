#include "app/CTarnixApp.h"

#include "foundation/ConfigTables.h"

#include "console/CTarnixDlg.h"
#include "controls/CGdiPlusBitmap.h"
#include "controls/CThemeFiles.h"
#include "controls/MessageAlert.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ConfigTables.h"
#include "foundation/DatabaseInit.h"
#include "foundation/OperatorNotice.h"
#include "foundation/ProcessRules.h"
#include "platform/CWnd.h"
#include "platform/MessageBox.h"
#include "platform/PlatformLog.h"
#include "platform/TerminationRequest.h"
#include "platform/WinTypes.h"
#include "sipengine/EngineHost.h"

#include <QDir>
#include <QEvent>
#include <QTimer>

#include <QApplication>
#include <QCoreApplication>
#include <QThread>

#include <thread>

CTarnixApp theApp;

namespace {

// All start-up steps together wait at most this long for database locks.
constexpr int kStartupLockBudgetMs = 3000;
// The theme checked when the configuration cannot be read.
constexpr const char* kDefaultThemeName = "Default";

} // namespace

void RequestMainWindowClose()
{
    // A box still waiting for the operator (a start-up message) ends first,
    // so the request is not held up by it.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != mainDialog)
        QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
    // Before the main window exists the request waits for it.
    if (!mainWindowHandle || !PostMessage(mainWindowHandle, WM_CLOSE, 0, 0))
        QTimer::singleShot(50, [] { RequestMainWindowClose(); });
}

bool CheckThemeAtStartup()
{
    // The theme is checked before the databases are: when the configuration
    // cannot be read (missing or damaged; it is restored later) the default
    // theme is checked, not an empty name.
    if (AppSettings.Theme.isEmpty() && CheckDatabaseFile(QStringLiteral("Config.sqlite"), QStringLiteral("Settings")).kind
                                           != DatabaseHealth::Ok)
        AppSettings.Theme = QLatin1String(kDefaultThemeName);
    CThemeFiles themeFiles;
    if (themeFiles.CheckThemeFiles(false))
        return true;
    MessageBox(nullptr, QStringLiteral("Error occurred loading the selected theme.\nLoading a safe configuration."),
               QStringLiteral("Error load theme"), MB_OK | MB_ICONERROR);
    useRestoreTheme = true;
    if (themeFiles.CheckThemeFiles(true))
        return true;
    MessageBox(nullptr, QStringLiteral("Error occurred loading the default theme.\nPlease reinstall the application."),
               QStringLiteral("Error load theme"), MB_OK | MB_ICONERROR);
    EndProcess(1, QStringLiteral("no usable theme"));
    return false;
}

void InstallOperatorNotices()
{
    SetOperatorNoticeSink([](const QString& caption, const QString& text) {
        // A box owned by a window not yet shown would stay hidden with it.
        QWidget* owner = mainDialog && mainDialog->isVisible() ? mainDialog : nullptr;
        MessageAlert alert(caption, text, owner);
        alert.DoModal();
    });
}

namespace {
// Ends the start-up lock budget when the main window is first shown (its
// initialisation is over by then).
class StartupBudgetEnd : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            CSQLiteDB::EndStartupLockBudget();
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};
} // namespace

namespace {
// Decodes the pictures of the theme in use on a thread of its own while the
// main window prepares itself (databases, settings, the start-up timer); the
// windows then find them decoded. Joined when the object goes.
class ThemePictureWarmUp {
public:
    ThemePictureWarmUp()
    {
        CThemeFiles theme;
        theme.CurrentFolder();
        const QString folder = theme.GetFolder();
        thread_ = std::thread([folder] {
            // The folder's own pictures and those of its "images" folder (the
            // Recent list's).
            for (const QString& sub : {QString(), QStringLiteral("images/")}) {
                const QStringList pictures = QDir(folder + sub).entryList(
                    {QStringLiteral("*.png"), QStringLiteral("*.bmp")}, QDir::Files);
                for (const QString& name : pictures)
                    CGdiPlusBitmap().Load(folder + sub + name);
            }
        });
    }
    ~ThemePictureWarmUp()
    {
        if (thread_.joinable())
            thread_.join();
    }
    ThemePictureWarmUp(const ThemePictureWarmUp&) = delete;
    ThemePictureWarmUp& operator=(const ThemePictureWarmUp&) = delete;

private:
    std::thread thread_;
};
} // namespace

void RunStartupWithLockBudget(QWidget& mainWindow)
{
    if (!CSQLiteDB::InStartupLockBudget())
        CSQLiteDB::BeginStartupLockBudget(kStartupLockBudgetMs);
    mainWindow.installEventFilter(new StartupBudgetEnd(&mainWindow));
}

BOOL CTarnixApp::InitInstance()
{
    if (IsRestartLaunch()) {
        WaitForPreviousInstance();
        QThread::msleep(500);
    }
    EnsureSingleInstance();
    if (!HoldsSingleInstance())
        return FALSE;

    // From here on the start-up reads the databases: the lock budget runs
    // (the theme check reads the theme name from Config.sqlite).
    CSQLiteDB::BeginStartupLockBudget(kStartupLockBudgetMs);
    if (!CheckThemeAtStartup())
        return FALSE;

    const ThemePictureWarmUp pictures;
    ComputeMachineId();
    LineCapacity = 16;
    BlfCapacity = 1000;

    InstallOperatorNotices();
    {
        CTarnixDlg dlg;
        RunStartupWithLockBudget(dlg);
        dlg.DoModal();
    }
    // Reports of failed writes made while the window closed.
    FlushStorageFaultReports();
    return FALSE;
}

int CTarnixApp::ExitInstance()
{
    ReleaseRestartMutex();
    return 0;
}

int CTarnixApp::Main(int argc, char** argv)
{
    // The platform layer's lines go to the program log.
    SetPlatformLogSink(&AppLog);
    // The browser tab's module brings the web engine in after start; the
    // engine draws through contexts shared with the application's, which
    // exist only when asked for before the application object is made. On
    // a display that costs a graphics context at every start, so it is asked
    // for only when the configuration may show a browser tab.
    if (ConfigMayShowBrowserTab(QStringLiteral("Config.sqlite")))
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(QV_PROGRAM_NAME));
    QApplication::setApplicationVersion(QStringLiteral(QV_VERSION));
    SetCommandLine(QCoreApplication::arguments().mid(1));
    // A request from the system to end closes the main window in its normal order.
    OnTerminationRequest([] { RequestMainWindowClose(); });
    theApp.InitInstance();
    return theApp.ExitInstance();
}
