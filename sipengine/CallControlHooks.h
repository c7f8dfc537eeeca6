// The services of the main window, the notes panel, the Recent tab and the
// headsets that call control and the call-log writer use besides those of
// EngineHost. The console installs its implementation when it starts; tests
// install a recording one. The base implementation stands in until then: it
// redraws nothing, asks through the themed message box and reads the hold
// music's sample rate from the WAV file itself.
#pragma once

#include <QString>

class CallControlHooks {
public:
    virtual ~CallControlHooks() = default;

    // Makes a dialled number the destination of the line being transferred.
    virtual void setTransferTarget(const QString& number);
    // Notes panel: keep a line's note for the operator to finish, and write a
    // pending note into the Recent row and free the line.
    virtual void suspendLineNote(int line);
    virtual void updateDBSuspendedNotes(int line);
    // The text the note edit shows when the note is empty.
    virtual QString notePlaceholder();
    // The message-waiting indicator.
    virtual void setMessageWaiting(bool on);
    // Reloads the Recent tab.
    virtual void refreshRecentTab();
    // The themed box with OK and Cancel; true when the operator chose OK.
    virtual bool confirm(const QString& caption, const QString& text);
    // Samples per second of a WAV file, 0 when it cannot be read.
    virtual int waveSampleRate(const QString& path);
    // The attached handsets and headsets follow the lines' states.
    virtual void headsetFollowLines();
    // Ends the background call of a parked line.
    virtual void hangupQueueCall(int line);
};

// The hooks in use; never null.
CallControlHooks& callControlHooks();
// Installs hooks (the caller keeps ownership); nullptr restores the base ones.
void SetCallControlHooks(CallControlHooks* hooks);
