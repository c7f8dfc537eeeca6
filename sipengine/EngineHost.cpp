/*
 * Keeps the pointer through which the engine reaches the console, and offers helpers for
 * main-window timers, a confirmation box and WAV headers. Engine code calls engineHost() and gets
 * either the installed host or a built-in one whose hooks do nothing. The timer helpers look the
 * window up from mainWindowHandle on each call, so a timer requested before that window exists is
 * dropped, not queued.
 */
#include "sipengine/EngineHost.h"

#include "controls/MessageAlert.h"
#include "foundation/AppLog.h"
#include "platform/CWnd.h"
#include "platform/audio/WaveFile.h"

#include <algorithm>

HWND mainWindowHandle = nullptr;
std::atomic<unsigned char> jabraOffHook{0}, jabraMuted{0}, jabraHoldToggle{0}, jabraOnline{0};
int writingTimeout = 0;

namespace {

// The host while no window is there: it redraws, plays, finds and asks
// nothing, and logs nothing. Every hook is spelled out, so a new hook must be
// decided here too.
class NullEngineHost final : public EngineHost {
public:
    void UpdateAccountButton(int) override {}
    void RefreshLineDisplay(int) override {}
    void DrawLineNow(int) override {}
    void ShowNotesForLine(int) override {}
    void BringToFront() override {}
    bool IsMicMuted() override { return false; }
    void UpdateBusyOperatorStatus() override {}
    void MessageAlert(const QString&, const QString&) override {}
    // With nobody to ask, a question counts as declined.
    bool confirm(const QString&, const QString&) override { return false; }
    void setMessageWaiting(bool) override {}
    void suspendLineNote(int) override {}
    void updateDBSuspendedNotes(int) override {}
    QString notePlaceholder() override { return QString(); }
    void refreshRecentTab() override {}
    void playTone(EngineTone, bool) override {}
    void stopTone(EngineTone) override {}
    void ringerControl(int, int) override {}
    void muteMicrophone(bool) override {}
    int waveSampleRate(const QString&) override { return 0; }
    void headsetFollowLines() override {}
    void setTransferTarget(const QString&) override {}
    void SelectAccount(int) override {}
    void playGreeting(int, int) override {}
    void startCallRecording(int) override {}
    QString reverseLookup(int, const QString&) override { return QString(); }
    void CloseScreenSaver() override {}
    CSQLiteDB* inMemoryContacts() override { return nullptr; }
    bool shutdownStarted() override { return false; }
};

NullEngineHost nullHost;
// Starts at the null host, and SetEngineHost turns a null argument back into it, so engineHost()
// can dereference without a check.
EngineHost* currentHost = &nullHost;
} // namespace

EngineHost& engineHost() { return *currentHost; }

// Only the pointer is stored, so a host must be replaced or reset with nullptr before it is
// destroyed.
void SetEngineHost(EngineHost* host) { currentHost = host != nullptr ? host : &nullHost; }

UINT SettingPeriodMs(int value, UINT unitMs)
{
    // The product is formed in 64 bits so that a large setting cannot overflow before the clamp.
    // With a unit of 1000, a value of 3 gives 3000 and a value of 0 is raised to 1000.
    const long long ms = static_cast<long long>(value) * unitMs;
    return static_cast<UINT>(std::clamp<long long>(ms, MIN_SETTING_PERIOD_MS, USER_TIMER_MAXIMUM));
}

void ArmMainTimer(UINT_PTR id, UINT elapseMs)
{
    if (CWnd* wnd = WindowFromHandle(mainWindowHandle))
        wnd->SetTimer(id, elapseMs);
}

void ArmMainTimerUnlessRunning(UINT_PTR id, UINT elapseMs)
{
    if (CWnd* wnd = WindowFromHandle(mainWindowHandle))
        if (wnd->TimerPeriod(id) != static_cast<int>(elapseMs))
            wnd->SetTimer(id, elapseMs);
}

void KillMainTimer(UINT_PTR id)
{
    if (CWnd* wnd = WindowFromHandle(mainWindowHandle))
        wnd->KillTimer(id);
}

bool ConfirmWithThemedBox(const QString& caption, const QString& text)
{
    ::MessageAlert box(caption, text);
    // Blocks until the box closes; any result other than IDOK counts as a refusal.
    return box.DoModal() == IDOK;
}

int ReadWaveSampleRate(const QString& path)
{
    WaveFormat format;
    std::uint32_t dataBytes = 0;
    QString error;
    if (!WaveFile::check(path, format, dataBytes, error)) {
        AppLog(QStringLiteral("ReadWaveSampleRate"), error + QStringLiteral(": ") + path);
        return 0;
    }
    return static_cast<int>(format.samplesPerSecond);
}
