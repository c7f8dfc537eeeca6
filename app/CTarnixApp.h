// The application object: runs the console once per process, from the
// single-instance guard through the main window's modal run, and restarts it.
#pragma once

#include "platform/WinTypes.h"

class QWidget;

class CTarnixApp {
public:
    // The whole start-up; always FALSE (the run ends when the main window closes).
    BOOL InitInstance();
    int ExitInstance();

    // Process entry: makes the Qt application and runs InitInstance/ExitInstance.
    static int Main(int argc, char** argv);
};

extern CTarnixApp theApp;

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
