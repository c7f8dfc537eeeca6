// The application object: runs the console once per process, from the
// single-instance guard through the main window's modal run, and restarts it.
#pragma once

#include "platform/WinTypes.h"

#include <QString>

class QWidget;

#include <functional>

class CTarnixApp {
public:
    // The whole start-up; always FALSE (the run ends when the main window closes).
    BOOL InitInstance();
    int ExitInstance();

    // Process entry: makes the Qt application and runs InitInstance/ExitInstance.
    static int Main(int argc, char** argv);
};

extern CTarnixApp theApp;

// Globals of the run.
extern char machineId[16];   // 12 upper-case hex digits and a terminator
extern int LineCapacity;     // most call lines: 16
extern int BlfCapacity;      // most entries of either busy-lamp-field table: 1000
extern bool useRestoreTheme; // the configured theme failed its check (kept with the theme files)

// Process rules.
BOOL RestartApplication();
// Tests observe a restart instead of starting a process: while a hook is set,
// RestartApplication returns what it returns. An empty function removes it.
using RestartHook = std::function<BOOL()>;
void SetRestartHook(RestartHook hook);
bool IsRestartLaunch();
void WaitForPreviousInstance();
void EnsureSingleInstance();
bool ReleaseRestartMutex();
// The start-up theme check with the fall-back to the restore theme; false
// when neither theme is usable (the process then ends).
bool CheckThemeAtStartup();
// Shows the foundation's notices to the operator in the themed message box.
void InstallOperatorNotices();
// Gives the start-up a budget for database locks (unless one runs already)
// that ends when mainWindow is first shown.
void RunStartupWithLockBudget(QWidget& mainWindow);
// Closes the main window in its normal order (now, or as soon as it exists).
void RequestMainWindowClose();
// Fills machineId from the network hardware address (or a stable stand-in).
void ComputeMachineId();

// The command line the process was started with (set by Main; tests set it).
void SetCommandLine(const QStringList& arguments);

// How the process ends on a fatal start-up failure; tests replace it to
// observe the exit instead of ending the test process.
using ProcessExitHook = std::function<void(int exitCode)>;
void SetProcessExitHook(ProcessExitHook hook);
// The one way a fatal start-up failure ends the process: logs the reason
// (also on the standard error, as the log window does not exist yet) and
// exits with exitCode (non-zero for a failure).
void EndProcess(int exitCode, const QString& reason);
