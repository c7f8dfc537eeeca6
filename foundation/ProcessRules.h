// The process rules: one console per user at a time, the restart that
// replaces a running console, the one way a failed start ends the process,
// and the globals of the run.
#pragma once

#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>

#include <functional>

// Globals of the run.
extern char machineId[16];   // 12 upper-case hex digits and a terminator
extern int LineCapacity;     // most call lines: 16
extern int BlfCapacity;      // most entries of either busy-lamp-field table: 1000

BOOL RestartApplication();
// Tests observe a restart instead of starting a process: while a hook is set,
// RestartApplication returns what it returns. An empty function removes it.
using RestartHook = std::function<BOOL()>;
void SetRestartHook(RestartHook hook);
bool IsRestartLaunch();
void WaitForPreviousInstance();
void EnsureSingleInstance();
// True while this process holds the single-instance guard.
bool HoldsSingleInstance();
bool ReleaseRestartMutex();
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
