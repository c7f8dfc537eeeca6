#include "foundation/CTarnixApp.h"

#include "console/CTarnixDlg.h"
#include "controls/CThemeFiles.h"
#include "controls/MessageAlert.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/DatabaseInit.h"
#include "foundation/OperatorNotice.h"
#include "platform/HardwareAddress.h"
#include "platform/MessageBox.h"
#include "platform/NamedLock.h"
#include "platform/PlatformLog.h"
#include "platform/TerminationRequest.h"
#include "sipengine/EngineHost.h"
#include "platform/CWnd.h"
#include "platform/WinTypes.h"

#include <QEvent>
#include <QTimer>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

CTarnixApp theApp;

char machineId[16] = {};
int LineCapacity = 16;
int BlfCapacity = 1000;

namespace {

// The names of the two process guards.
const QString kSingleInstanceName = QStringLiteral("Check Runnning Mutex");
const QString kRestartName = QStringLiteral("YOUR_RESTART-MUTEX_NAME");
// All start-up steps together wait at most this long for database locks.
constexpr int kStartupLockBudgetMs = 3000;
// The theme checked when the configuration cannot be read.
constexpr const char* kDefaultThemeName = "Default";
// How long a restarted instance waits for the one it replaces to end.
constexpr int kRestartEndWaitMs = 30000;

QStringList g_commandLine;
ProcessExitHook g_exitHook;

// The single-instance guard lives as long as the process.
std::unique_ptr<NamedLock> g_singleInstance;
// The restart guard while this process holds it.
std::unique_ptr<NamedLock> restartMutexHandle;

} // namespace

void SetCommandLine(const QStringList& arguments) { g_commandLine = arguments; }

void SetProcessExitHook(ProcessExitHook hook) { g_exitHook = std::move(hook); }

void EndProcess(int exitCode, const QString& reason)
{
    AppLog(QStringLiteral("EndProcess"), QStringLiteral("Exit %1: %2").arg(exitCode).arg(reason));
    std::fprintf(stderr, "%s: exit %d: %s\n", QV_PROGRAM_NAME, exitCode, reason.toLocal8Bit().constData());
    std::fflush(stderr);
    if (g_exitHook) {
        g_exitHook(exitCode);
        return;
    }
    // Nothing of the run is left to save: the process ends here, without
    // destroying the window objects still on the stack under this call.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

bool IsRestartLaunch()
{
    // A case-sensitive substring search anywhere in the command line.
    return g_commandLine.join(QLatin1Char(' ')).contains(QStringLiteral("--Restart"));
}

void WaitForPreviousInstance()
{
    // The instance that restarts the program holds the guard until its process
    // ends; waiting for it and releasing it at once orders the two instances.
    NamedLock restart(kRestartName);
    if (restart.TryAcquire() == NamedLock::Result::HeldElsewhere)
        restart.Acquire();
    restart.Release();
}

void EnsureSingleInstance()
{
    auto guard = std::make_unique<NamedLock>(kSingleInstanceName);
    NamedLock::Result held = guard->TryAcquire();
    // The instance a restart replaces gives its restart guard up before its
    // process has ended and so before its own single-instance guard goes: a
    // restart launch waits for that instance to end instead of taking it for
    // a second copy.
    if (held == NamedLock::Result::HeldElsewhere && IsRestartLaunch()) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRestartEndWaitMs);
        while (held == NamedLock::Result::HeldElsewhere && std::chrono::steady_clock::now() < deadline) {
            QThread::msleep(50);
            held = guard->TryAcquire();
        }
    }
    if (held == NamedLock::Result::HeldElsewhere) {
        guard.reset();
        MessageBox(nullptr, QStringLiteral("Application Already Running"), QStringLiteral("Error Running Application"),
                   MB_OK | MB_ICONERROR);
        EndProcess(0, QStringLiteral("another instance is running"));
        return;
    }
    if (held != NamedLock::Result::Acquired) {
        // Without the guard a second copy could run beside this one and
        // share its databases: the program does not run unguarded.
        const QString cause = QString::fromLocal8Bit(std::strerror(guard->LastError()));
        MessageBox(nullptr,
                   QStringLiteral("The single-instance lock %1 cannot be used:\n%2.\nThe application cannot start.")
                       .arg(guard->Path(), cause),
                   QStringLiteral("Error Running Application"), MB_OK | MB_ICONERROR);
        EndProcess(1, QStringLiteral("single-instance lock %1: %2").arg(guard->Path(), cause));
        return;
    }
    g_singleInstance = std::move(guard);
}

bool ReleaseRestartMutex()
{
    if (!restartMutexHandle)
        return false;
    const bool held = restartMutexHandle->IsHeld();
    restartMutexHandle->Release();
    restartMutexHandle.reset();
    return held;
}

namespace {
RestartHook& TheRestartHook()
{
    static RestartHook hook;
    return hook;
}
} // namespace

void SetRestartHook(RestartHook hook) { TheRestartHook() = std::move(hook); }

BOOL RestartApplication()
{
    if (TheRestartHook())
        return TheRestartHook()();
    // A second request in the same run finds the guard already held here and
    // starts no second process.
    if (restartMutexHandle)
        return FALSE;
    auto guard = std::make_unique<NamedLock>(kRestartName);
    const NamedLock::Result r = guard->TryAcquire();
    if (r != NamedLock::Result::Acquired) {
        if (r == NamedLock::Result::HeldElsewhere) {
            guard->Acquire();
            guard->Release();
        }
        return FALSE;
    }
    restartMutexHandle = std::move(guard);
    const QString program = QCoreApplication::applicationFilePath();
    const bool started = QProcess::startDetached(program, {QStringLiteral("--Restart")}, QDir::currentPath());
    return started ? TRUE : FALSE;
}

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

void ComputeMachineId()
{
    QByteArray node = FirstHardwareAddress();
    if (node.size() != 6)
        node = StableMachineBytes();
    std::snprintf(machineId, sizeof machineId, "%02X%02X%02X%02X%02X%02X", static_cast<unsigned char>(node[0]),
                  static_cast<unsigned char>(node[1]), static_cast<unsigned char>(node[2]),
                  static_cast<unsigned char>(node[3]), static_cast<unsigned char>(node[4]),
                  static_cast<unsigned char>(node[5]));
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
    if (!g_singleInstance)
        return FALSE;

    // From here on the start-up reads the databases: the lock budget runs
    // (the theme check reads the theme name from Config.sqlite).
    CSQLiteDB::BeginStartupLockBudget(kStartupLockBudgetMs);
    if (!CheckThemeAtStartup())
        return FALSE;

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
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(QV_PROGRAM_NAME));
    QApplication::setApplicationVersion(QStringLiteral(QV_VERSION));
    SetCommandLine(QCoreApplication::arguments().mid(1));
    // A request from the system to end closes the main window in its normal order.
    OnTerminationRequest([] { RequestMainWindowClose(); });
    theApp.InitInstance();
    return theApp.ExitInstance();
}
