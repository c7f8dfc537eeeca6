/*
 * Routes the engine's requests to the main window and to the functions that serve them.
 * SetMainWindowServices installs or removes this host together with those of the manager link,
 * presence agent, contacts and console, so they come and go as one. Hooks that need the window
 * test mainDialog first and do nothing without it; the others go straight to free functions or the
 * engine. NotAvailableYet keeps its own locked record of what it has already logged.
 */
#include "console/MainWindowServices.h"

#include "console/CTarnixDlg.h"
#include "console/NotesPanel.h"
#include "console/RecentRefreshBatch.h"
#include "contacts/ContactMemoryCopy.h"
#include "foundation/AppLog.h"
#include "history/cLastCall.h"
#include "platform/MessageBox.h"
#include "sipengine/AnsweringMachine.h"
#include "sipengine/AudioDevices.h"
#include "sipengine/CallLog.h"
#include "sipengine/EngineHost.h"
#include "sipengine/ReverseLookup.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/ScreenSaver.h"
#include "sipengine/TimerIds.h"
#include "sipengine/Transfers.h"
#include "sipengine/UsbDevices.h"

#include <mutex>
#include <set>

namespace {

// The engine's hooks as the main window serves them. A hook whose piece of
// the console is not built yet does what exists and says so once.
class MainWindowHost final : public EngineHost {
public:
    // The engine may call while no main window exists; the request is then dropped, as in the
    // other hooks that test mainDialog.
    void UpdateAccountButton(int account) override
    {
        if (mainDialog)
            mainDialog->UpdateAccountButton(account);
    }
    void RefreshLineDisplay(int line) override
    {
        if (mainDialog)
            mainDialog->RefreshLineDisplay(line);
    }
    void DrawLineNow(int line) override
    {
        if (mainDialog)
            mainDialog->DrawLineNow(line);
    }
    void ShowNotesForLine(int line) override
    {
        if (mainDialog)
            mainDialog->ShowNotesForLine(line);
    }
    void BringToFront() override
    {
        if (mainDialog)
            mainDialog->BringToFront();
    }
    // Without a main window the microphone counts as not muted.
    bool IsMicMuted() override { return mainDialog && mainDialog->IsMicMuted(); }
    void UpdateBusyOperatorStatus() override { NotAvailableYet(QStringLiteral("UpdateBusyOperatorStatus")); }
    // Without a main window the box has no owner but is still shown, so an error is not lost.
    void MessageAlert(const QString& caption, const QString& text) override
    {
        // The engine reports errors here: a box with OK only.
        ::MessageBox(mainDialog ? mainDialog->GetSafeHwnd() : nullptr, text, caption, MB_OK | MB_ICONERROR);
    }
    bool confirm(const QString& caption, const QString& text) override { return ConfirmWithThemedBox(caption, text); }
    void setMessageWaiting(bool on) override { messageWaiting = on; }

    void suspendLineNote(int line) override
    {
        if (mainDialog)
            mainDialog->SuspendLineNote(line);
    }
    void updateDBSuspendedNotes(int line) override
    {
        if (mainDialog)
            mainDialog->UpdateDBSuspendedNotes(line);
    }
    // The leading :: reaches the global variable; without it the name would mean this method.
    QString notePlaceholder() override { return ::notePlaceholder; }
    void refreshRecentTab() override { RecentRefreshBatch::Request(); }

    void playTone(EngineTone tone, bool loop) override { playEngineTone(tone, loop); }
    void stopTone(EngineTone tone) override { stopEngineTone(tone); }
    void ringerControl(int on, int account) override { sipEngine.ringerControl(on, account); }
    void muteMicrophone(bool mute) override { sipEngine.muteMicrophone(mute); }
    int waveSampleRate(const QString& path) override { return ReadWaveSampleRate(path); }
    void headsetFollowLines() override { syncJabraCallState(); }

    void setTransferTarget(const QString& number) override
    {
        if (mainDialog)
            mainDialog->SetTransferTarget(number);
    }
    void SelectAccount(int account) override
    {
        if (mainDialog)
            mainDialog->SelectAccount(account);
    }

    // Without the :: this would call itself without end, as would startCallRecording and
    // CloseScreenSaver.
    void playGreeting(int session, int account) override { ::playGreeting(session, account); }
    void startCallRecording(int line) override { ::startCallRecording(line); }

    QString reverseLookup(int line, const QString& number) override { return reverseLookupName(line, number); }
    void CloseScreenSaver() override { ::CloseScreenSaver(); }
    CSQLiteDB* inMemoryContacts() override { return ContactMemoryCopy(); }
    bool shutdownStarted() override { return ::shutdownStarted; }
};

// Lives as long as the program, so the pointer handed to SetEngineHost cannot dangle while the
// engine still runs.
MainWindowHost g_host;

// Guards g_notAvailable, since tags can come from several threads at once.
std::mutex g_notAvailableLock;
std::set<QString> g_notAvailable;

} // namespace

// Call with true once the main window can serve requests and with false before it goes. False
// passes null for the engine host and the audio indicators and tells the other four to withdraw.
void SetMainWindowServices(bool install)
{
    SetEngineHost(install ? &g_host : nullptr);
    SetManagerLinkServices(install);
    SetPresenceAgentServices(install);
    SetContactsServices(install);
    SetConsoleHostServices(install);
    SetAudioIndicators(install ? &MainWindowAudioIndicators() : nullptr);
}

void NotAvailableYet(const QString& tag)
{
    {
        std::lock_guard<std::mutex> g(g_notAvailableLock);
        // insert reports false in second for a tag already in the set, so a repeated tag returns
        // here without logging.
        if (!g_notAvailable.insert(tag).second)
            return;
    }
    // Runs after the lock is released, so a slow log call does not hold up other threads and one
    // that led back here would not deadlock.
    AppLog(tag, QStringLiteral("not available yet"));
}
