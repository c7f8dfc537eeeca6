// What the engine needs from the parts of the console around it that are not
// engine operations of their own: the main window (redraws, pop-up, the
// microphone state, the themed box), the notes panel and the Recent tab, the
// tone players, the ringer and the headsets, the transfers and the answering
// machine, the reverse lookup and the in-memory contact copy. Every hook is
// pure: each host says what it does for each of them. The main window
// installs its host at start-up; until then a null host stands in that does,
// finds and asks nothing.
#pragma once

#include "platform/WinTypes.h"

#include <QString>

#include <atomic>

namespace PortSIP {
class CallbackParameters;
}
class CSQLiteDB;

// The tone players of the engine.
enum class EngineTone { Busy, Ringback };

class EngineHost {
public:
    virtual ~EngineHost() = default;

    // Main window.
    virtual void UpdateAccountButton(int account) = 0;
    virtual void RefreshLineDisplay(int line) = 0;
    // Draws the line's button now, before the caller goes on.
    virtual void DrawLineNow(int line) = 0;
    virtual void ShowNotesForLine(int line) = 0;
    virtual void BringToFront() = 0;
    virtual bool IsMicMuted() = 0;
    virtual void UpdateBusyOperatorStatus() = 0;
    // The themed message box; returns when the operator closed it.
    virtual void MessageAlert(const QString& caption, const QString& text) = 0;
    // The themed box with OK and Cancel; true when the operator chose OK.
    virtual bool confirm(const QString& caption, const QString& text) = 0;
    // The message-waiting indicator.
    virtual void setMessageWaiting(bool on) = 0;

    // Notes panel: keep a line's note for the operator to finish, and write a
    // pending note into the Recent row and free the line.
    virtual void suspendLineNote(int line) = 0;
    virtual void updateDBSuspendedNotes(int line) = 0;
    // The text the note edit shows when the note is empty.
    virtual QString notePlaceholder() = 0;
    // Reloads the Recent tab.
    virtual void refreshRecentTab() = 0;

    // Tones and ringer.
    virtual void playTone(EngineTone tone, bool loop) = 0;
    virtual void stopTone(EngineTone tone) = 0;
    virtual void ringerControl(int on, int account) = 0;
    virtual void muteMicrophone(bool mute) = 0;
    // Samples per second of a WAV file, 0 when it cannot be read.
    virtual int waveSampleRate(const QString& path) = 0;
    // The attached handsets and headsets follow the lines' states.
    virtual void headsetFollowLines() = 0;

    // Transfers: makes a dialled number the destination of the line being
    // transferred, and selects the account a consultation call goes out on.
    virtual void setTransferTarget(const QString& number) = 0;
    virtual void SelectAccount(int account) = 0;

    // Answering machine and recording.
    virtual void playGreeting(int session, int account) = 0;
    virtual void startCallRecording(int line) = 0;

    // Reverse number lookup: the name for a number, empty when unknown. It
    // runs on a worker thread; the engine waits for it at most
    // SIPEngine::reverseLookupTimeoutMs and drops a later answer. And the
    // screen-saver closer.
    virtual QString reverseLookup(int line, const QString& number) = 0;
    virtual void CloseScreenSaver() = 0;

    // The in-memory contact copy when ContactDBinMemory is set, else null.
    virtual CSQLiteDB* inMemoryContacts() = 0;

    // True once the console began to shut down: the engine starts nothing
    // more (no instance, no registration).
    virtual bool shutdownStarted() = 0;
};

// The host in use (never null).
EngineHost& engineHost();
// Installs a host; nullptr restores the null host. The caller keeps it.
void SetEngineHost(EngineHost* host);

// What the hosts share. The themed box with OK and Cancel: true when the
// operator chose OK.
bool ConfirmWithThemedBox(const QString& caption, const QString& text);
// Samples per second of a WAV file from its header, 0 when it cannot be read.
int ReadWaveSampleRate(const QString& path);

// The main window: the target of WM_SIP_EVENT and of the engine's timers.
extern HWND mainWindowHandle;
// The headset's state as its own buttons set it (the main window's headset
// events write it, the device code reads it).
extern std::atomic<unsigned char> jabraOffHook, jabraMuted, jabraHoldToggle, jabraOnline;
// Seconds after the last note edit during which a remote hang-up still counts
// as "the operator is writing the note" (notes panel).
extern int writingTimeout;

// The period of a timer armed from a setting: value units of unitMs, at least
// one second (a setting of 0 or below neither spins the user-interface thread
// nor stops the timer) and at most what a timer can hold.
constexpr int MIN_SETTING_PERIOD_MS = 1000;
UINT SettingPeriodMs(int value, UINT unitMs);

// Arms / kills a timer of the main window; nothing when it does not exist.
void ArmMainTimer(UINT_PTR id, UINT elapseMs);
void KillMainTimer(UINT_PTR id);
// Arms a timer of the main window unless it already runs with that period:
// a running one keeps counting from when it was armed.
void ArmMainTimerUnlessRunning(UINT_PTR id, UINT elapseMs);
