// What the engine needs from the parts of the console around it that are not
// engine operations of their own: the main window (redraws, pop-up, the
// microphone state, the themed box), the notes panel and the Recent tab, the
// tone players, the ringer and the headsets, the transfers and the answering
// machine, the reverse lookup and the in-memory contact copy. The main window
// installs its implementation at start-up; until then (and in tests that
// install none) the base implementation stands in: it redraws, plays and finds
// nothing, asks through the themed box and reads the hold music's sample rate
// from the WAV file itself.
#pragma once

#include "platform/WinTypes.h"

#include <QString>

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
    virtual void UpdateAccountButton(int /*account*/) {}
    virtual void RefreshLineDisplay(int /*line*/) {}
    virtual void ShowNotesForLine(int /*line*/) {}
    virtual void BringToFront() {}
    virtual bool IsMicMuted() { return false; }
    virtual void UpdateBusyOperatorStatus() {}
    // The themed message box; returns when the operator closed it.
    virtual void MessageAlert(const QString& /*caption*/, const QString& /*text*/) {}
    // The themed box with OK and Cancel; true when the operator chose OK.
    virtual bool confirm(const QString& caption, const QString& text);
    // The message-waiting indicator.
    virtual void setMessageWaiting(bool /*on*/) {}

    // Notes panel: keep a line's note for the operator to finish, and write a
    // pending note into the Recent row and free the line.
    virtual void suspendLineNote(int /*line*/) {}
    virtual void updateDBSuspendedNotes(int /*line*/) {}
    // The text the note edit shows when the note is empty.
    virtual QString notePlaceholder() { return QString(); }
    // Reloads the Recent tab.
    virtual void refreshRecentTab() {}

    // Tones and ringer.
    virtual void playTone(EngineTone /*tone*/, bool /*loop*/) {}
    virtual void stopTone(EngineTone /*tone*/) {}
    virtual void ringerControl(int /*on*/, int /*account*/) {}
    virtual void muteMicrophone(bool /*mute*/) {}
    // Samples per second of a WAV file, 0 when it cannot be read.
    virtual int waveSampleRate(const QString& path);
    // The attached handsets and headsets follow the lines' states.
    virtual void headsetFollowLines() {}

    // Transfers and forwarding.
    virtual QString buildForwardUri(int /*account*/) { return QString(); }
    virtual void transferCall(int /*line*/, const QString& /*number*/) {}
    virtual void transferQueueCall(int /*line*/) {}
    // Makes a dialled number the destination of the line being transferred.
    virtual void setTransferTarget(const QString& /*number*/) {}
    // Ends the background call of a parked line.
    virtual void hangupQueueCall(int /*line*/) {}
    virtual void onSIPTransferTrying(PortSIP::CallbackParameters* /*parameters*/, int /*account*/) {}
    virtual void onSIPACTVTransferSuccess(PortSIP::CallbackParameters* /*parameters*/, int /*account*/) {}
    virtual void onSIPACTVTransferFailure(PortSIP::CallbackParameters* /*parameters*/, int /*account*/) {}

    // Answering machine and recording.
    virtual void playGreeting(int /*session*/, int /*account*/) {}
    virtual void startCallRecording(int /*line*/) {}

    // Reverse number lookup: the name for a number, empty when unknown. It
    // runs on a worker thread; the engine waits for it at most
    // SIPEngine::reverseLookupTimeoutMs and drops a later answer. And the
    // screen-saver closer.
    virtual QString reverseLookup(int /*line*/, const QString& /*number*/) { return QString(); }
    virtual void CloseScreenSaver() {}

    // The in-memory contact copy when ContactDBinMemory is set, else null.
    virtual CSQLiteDB* inMemoryContacts() { return nullptr; }
};

// The host in use (never null).
EngineHost& engineHost();
// Installs a host; nullptr restores the base one. The caller keeps it.
void SetEngineHost(EngineHost* host);

// The main window: the target of WM_SIP_EVENT and of the engine's timers.
extern HWND mainWindowHandle;
// Seconds after the last note edit during which a remote hang-up still counts
// as "the operator is writing the note" (notes panel).
extern int writingTimeout;

// Arms / kills a timer of the main window; nothing when it does not exist.
void ArmMainTimer(UINT_PTR id, UINT elapseMs);
void KillMainTimer(UINT_PTR id);
