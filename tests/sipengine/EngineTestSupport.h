// Shared fixtures of the engine tests: a host that records what the engine
// asked of the console, the fake SDK, four lines, a main window that runs the
// event dispatch, an injected clock and a Runtime.sqlite in a temporary folder
// built from the shipped schema. Two account set-ups derive from it: two
// accounts for call control and the call log, three on loopback for
// registration, event dispatch and incoming calls. The end-to-end tests add a
// plain SDK instance as the other party.
#pragma once

#include "common/FakeSipSdk.h"
#include "common/PumpUntil.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/ConfigTables.h"
#include "foundation/OperatorStatus.h"
#include "platform/CWindow.h"
#include "platform/WindowMessages.h"
#include "sipengine/CallLog.h"
#include "sipengine/DoNotDisturb.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/TimerIds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVariant>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Console services that record what the engine asked of them.
struct RecordingHost : EngineHost {
    QStringList events;
    bool micMuted = false;
    bool confirmAnswer = true;
    QString placeholder = QStringLiteral("Write a note...");
    QString lookupName;
    std::shared_future<void> lookupGate; // when valid, the lookup waits for it
    std::atomic<int> lookupsStarted{0};
    std::atomic<int> lookupsDone{0};

    void UpdateAccountButton(int account) override { events << QStringLiteral("UpdateAccountButton %1").arg(account); }
    void RefreshLineDisplay(int line) override { events << QStringLiteral("RefreshLineDisplay %1").arg(line); }
    void DrawLineNow(int line) override { events << QStringLiteral("DrawLineNow %1").arg(line); }
    void ShowNotesForLine(int line) override { events << QStringLiteral("ShowNotesForLine %1").arg(line); }
    void BringToFront() override { events << QStringLiteral("BringToFront"); }
    bool IsMicMuted() override { return micMuted; }
    void UpdateBusyOperatorStatus() override { events << QStringLiteral("UpdateBusyOperatorStatus"); }
    void MessageAlert(const QString& caption, const QString& text) override
    {
        events << QStringLiteral("MessageAlert ") + caption + QLatin1Char('|') + text;
    }
    bool confirm(const QString& caption, const QString& text) override
    {
        events << QStringLiteral("confirm ") + caption + QLatin1Char('|') + text;
        return confirmAnswer;
    }
    void setMessageWaiting(bool on) override { events << QStringLiteral("setMessageWaiting %1").arg(on); }
    void suspendLineNote(int line) override { events << QStringLiteral("suspendLineNote %1").arg(line); }
    void updateDBSuspendedNotes(int line) override
    {
        events << QStringLiteral("updateDBSuspendedNotes %1").arg(line);
        sipLines[line].reset();
    }
    QString notePlaceholder() override { return placeholder; }
    void refreshRecentTab() override { events << QStringLiteral("refreshRecentTab"); }

    void playTone(EngineTone tone, bool loop) override
    {
        events << QStringLiteral("playTone %1 %2").arg(tone == EngineTone::Busy ? "busy" : "ringback").arg(loop);
    }
    void ringerControl(int on, int account) override { events << QStringLiteral("ringerControl %1 %2").arg(on).arg(account); }
    void muteMicrophone(bool mute) override { events << QStringLiteral("muteMicrophone %1").arg(mute); }
    int waveSampleRate(const QString& path) override
    {
        events << QStringLiteral("waveSampleRate ") + path;
        return 8000;
    }

    void setTransferTarget(const QString& number) override { events << QStringLiteral("setTransferTarget ") + number; }
    void SelectAccount(int account) override { events << QStringLiteral("SelectAccount %1").arg(account); }
    void playGreeting(int session, int account) override
    {
        events << QStringLiteral("playGreeting %1 %2").arg(session).arg(account);
    }
    void startCallRecording(int line) override { events << QStringLiteral("startCallRecording %1").arg(line); }
    QString reverseLookup(int line, const QString& number) override;
    void CloseScreenSaver() override { events << QStringLiteral("CloseScreenSaver"); }
    void stopTone(EngineTone tone) override
    {
        events << QStringLiteral("stopTone %1").arg(tone == EngineTone::Busy ? "busy" : "ringback");
    }
    void headsetFollowLines() override { events << QStringLiteral("headsetFollowLines"); }
    CSQLiteDB* inMemoryContacts() override { return nullptr; }
    bool shutdownStarted() override { return shuttingDown; }
    bool shuttingDown = false;
};

// What every engine fixture shares; the account set-ups derive from it.
class EngineTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<FakeSipSdk> sdk;
    RecordingHost host;
    std::unique_ptr<CWindow> mainWindow;
    QStringList logs;
    qint64 nowMs = 1772359200000LL; // 2026-03-01 10:00:00 UTC
    int databases = 0;

    // Table-driven tests call SetUp again for each case: everything starts anew.
    void SetUp() override;
    void TearDown() override;

    static void exec(const QString& path, const QByteArray& sql);
    static void execFile(const QString& path, const char* sqlFile);
    // Every row of a Runtime.sqlite table, each as column name -> value
    // (null: invalid QVariant).
    QList<QMap<QString, QVariant>> rows(const char* table) const;

    // A line carrying a call of an account in a state.
    SIPLine& putCall(int line, int state, int session, int account = 0);

    bool logged(const QString& entry) const { return logs.contains(entry); }
    void advance(qint64 seconds) { nowMs += seconds * 1000; }
    bool timerArmed(UINT_PTR id) const { return mainWindow->IsTimerArmed(id); }
    int timerPeriod(UINT_PTR id) const { return mainWindow->TimerPeriod(id); }
    int countEvents(const QString& prefix) const;
    // One account only, extension 200 (password pw200) of the registrar at
    // 127.0.0.1:port, no SDK instance yet and no SDK log: the console's side
    // of an end-to-end call.
    void useConsoleAccount(int port);
    // Runs the user-interface thread's queue until the condition holds.
    template <typename Pred>
    static bool pumpUntil(Pred pred, int ms = 10000)
    {
        return PumpUntil(pred, ms);
    }
};

// Call control and the call log: two accounts on made-up servers with fixed
// SDK handles, the clock in Berlin.
class CallEngineTest : public EngineTest {
protected:
    static constexpr int kHandle0 = 11;
    static constexpr int kHandle1 = 12;

    void SetUp() override;

    // As EngineTest::putCall, with a display name.
    SIPLine& putCall(int line, int state, int session, int account = 0);
};

// Registration, event dispatch and incoming calls: three accounts on loopback
// whose SDK instances the tests build through the engine.
class AccountEngineTest : public EngineTest {
protected:
    void SetUp() override;

    // Builds the SDK instances of the first n accounts through the engine.
    void initAccounts(int n);
};

// A free UDP port of 127.0.0.1 (the SDK binds it right after).
int freeUdpPort();

// The other party of an end-to-end call: a plain SDK instance on loopback that
// keeps its events.
class EnginePeer : public PortSIP::AbstractCallbackDispatcher {
public:
    ~EnginePeer() override;
    // Builds the instance and registers the extension at the registrar of
    // 127.0.0.1:port.
    ::testing::AssertionResult start(const char* name, const char* ext, const char* displayName, const char* password,
                                     int port);
    void onSDKEvent(PortSIP::CallbackParameters* p) override;
    // Waits for the first event of that type, running the user-interface
    // thread's queue meanwhile; its session goes to *session.
    bool waitFor(int type, int* session = nullptr, int ms = 10000);
    // The event types and the non-zero status codes received so far.
    std::vector<int> types();
    std::vector<int> codes();

    int handle = 0;

private:
    struct Event {
        int type;
        int session;
        int code;
    };
    std::mutex lock;
    std::vector<Event> events;
};
