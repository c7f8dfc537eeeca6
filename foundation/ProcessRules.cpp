#include "foundation/ProcessRules.h"

#include "foundation/AppLog.h"
#include "platform/HardwareAddress.h"
#include "platform/MessageBox.h"
#include "platform/NamedLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

char machineId[16] = {};
int LineCapacity = 16;
int BlfCapacity = 1000;

namespace {

// The names of the two process guards.
const QString kSingleInstanceName = QStringLiteral("Check Runnning Mutex");
const QString kRestartName = QStringLiteral("YOUR_RESTART-MUTEX_NAME");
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

bool HoldsSingleInstance() { return g_singleInstance != nullptr; }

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
