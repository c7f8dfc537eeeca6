// Shared fixture of the registration, event-dispatch and incoming-call tests:
// the recording fake SDK, a recording engine host, three accounts on
// loopback, four lines, a main window that runs the event dispatch, and a
// Runtime.sqlite in a temporary folder.
#pragma once

#include "common/FakeSipSdk.h"

#include "blf/BlfTypes.h"
#include "console/TimerIds.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/ConfigTables.h"
#include "history/DoNotDisturb.h"
#include "platform/CWindow.h"
#include "platform/WindowMessages.h"
#include "presence/OperatorStatus.h"
#include "sipengine/CallLog.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"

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

// Stands in for the user interface. Calls that tests care about become texts of name and
// arguments, such as "RefreshLineDisplay 2", so both their content and their order can be checked.
// The queries answer from the fields below.
struct EngineHostRecorder : EngineHost {
    QStringList events;
    bool micMuted = false;
    QString forwardUri = QStringLiteral("sip:0800111@127.0.0.1");
    QString lookupName;
    std::shared_future<void> lookupGate; // when valid, the lookup waits for it
    // Atomic because the lookup's worker thread raises it while the test thread reads it.
    std::atomic<int> lookupsDone{0};

    void UpdateAccountButton(int account) override { events << QStringLiteral("UpdateAccountButton %1").arg(account); }
    void RefreshLineDisplay(int line) override { events << QStringLiteral("RefreshLineDisplay %1").arg(line); }
    void ShowNotesForLine(int line) override { events << QStringLiteral("ShowNotesForLine %1").arg(line); }
    void BringToFront() override { events << QStringLiteral("BringToFront"); }
    bool IsMicMuted() override { return micMuted; }
    void UpdateBusyOperatorStatus() override { events << QStringLiteral("UpdateBusyOperatorStatus"); }
    void MessageAlert(const QString& caption, const QString& text) override
    {
        events << QStringLiteral("MessageAlert %1|%2").arg(caption, text);
    }
    void playTone(EngineTone tone, bool loop) override
    {
        // The flag is written as 1 or 0, so a looping busy tone reads "playTone busy 1".
        events << QStringLiteral("playTone %1 %2").arg(tone == EngineTone::Busy ? "busy" : "ringback").arg(loop);
    }
    void stopTone(EngineTone) override {}
    void ringerControl(int on, int account) override { events << QStringLiteral("ringerControl %1 %2").arg(on).arg(account); }
    void muteMicrophone(bool mute) override { events << QStringLiteral("muteMicrophone %1").arg(mute); }
    QString buildForwardUri(int) override { return forwardUri; }
    void transferQueueCall(int line) override { events << QStringLiteral("transferQueueCall %1").arg(line); }
    void playGreeting(int session, int account) override
    {
        events << QStringLiteral("playGreeting %1 %2").arg(session).arg(account);
    }
    void startCallRecording(int line) override { events << QStringLiteral("startCallRecording %1").arg(line); }
    QString reverseLookup(int line, const QString& number) override
    {
        // Runs on the lookup's worker thread: touches only its own members.
        if (lookupGate.valid())
            lookupGate.wait();
        // The answer is copied before the counter goes up. Once a test sees the count, the worker
        // has finished with lookupName.
        const QString answer = lookupName;
        (void)line;
        (void)number;
        ++lookupsDone;
        return answer;
    }
    void CloseScreenSaver() override { events << QStringLiteral("CloseScreenSaver"); }
};

class EngineATest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<FakeSipSdk> sdk;
    EngineHostRecorder host;
    std::unique_ptr<CWindow> mainWindow;
    QStringList logs;
    // The call log's clock reads this member whenever it needs the time, so a test moves time on
    // by changing it.
    qint64 nowMs = 1772359200000LL; // 2026-03-01 10:00:00 UTC

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The fake must exist before the accounts are cleared, because clearing can reach the SDK.
        // What that recorded is then dropped, so the test starts with an empty list.
        sdk = std::make_unique<FakeSipSdk>();
        for (int i = 0; i < MAX_ACCOUNTS; ++i)
            sipEngine.clearAccount(i); // also forgets the status told to the PBX
        sdk->clearCalls();

        // Settings, lines and accounts are globals that outlive a test, so they are reset in full
        // here rather than trusted to be fresh.
        AppSettings = AppSettingsRecord{};
        AppSettings.MaxLineButton = 4;
        AppSettings.ContactDBinMemory = 0;
        AppSettings.Contact_dbServer = dir.filePath(QStringLiteral("AddressBook.sqlite"));
        AppSettings.SIPLogLevel = 0;
        AppSettings.userAgent = QStringLiteral("qvm-test");
        codecCount = 0;
        blfRuntimeCount = 0;

        for (SIPLine& l : sipLines) {
            l = SIPLine{};
            l.reset();
        }
        rejectedCallRecord = RejectedCallRecord{};
        accountCount = 3;
        // The loop covers the whole array, not just the three accounts in use, so that nothing
        // remains from a test that filled more.
        for (int i = 0; i < MAX_ACCOUNTS; ++i) {
            sipAccounts[i] = SIPAccount{};
            accountInitialised[i] = false;
        }
        // Values follow the index: account 1 is "Desk 1" with Ext and Login 201, password secret1
        // and local port 5071.
        for (int i = 0; i < 3; ++i) {
            SIPAccount& a = sipAccounts[i];
            a.Name = QStringLiteral("Desk %1").arg(i);
            a.Ext = QStringLiteral("20%1").arg(i);
            a.Login = a.Ext;
            a.Password = QStringLiteral("secret%1").arg(i);
            a.RegServer = QStringLiteral("127.0.0.1");
            a.ServerSipPort = 5060;
            a.LocalSipPort = 5070 + i;
            a.regExpires = 120;
        }
        selectedAccount = -1;
        currentLine = activeLine = transferSourceLine = -1;
        busyAfterHangup = false;
        writingTimeout = 5;
        operatorStatus = 0;
        ForwardNumber.clear();
        sipEngine.reverseLookupTimeoutMs = 2000;

        mainWindow = std::make_unique<CWindow>();
        // The message carries a pointer to the event's parameters in w and a number in l, which
        // are handed to the engine unchanged. This runs on the thread that handles the window's
        // messages.
        mainWindow->OnMessage(WM_SIP_EVENT, [](WPARAM w, LPARAM l) -> LRESULT {
            sipEngine.parseSIPEvent(reinterpret_cast<SIPEventParams*>(w), static_cast<int>(l));
            return 0;
        });
        mainWindowHandle = mainWindow->GetSafeHwnd();
        SetEngineHost(&host);
        // Entries take the form "tag: text", which is the form that logged() has to be given.
        SetAppLogHook([this](const QString& tag, const QString& text) { logs << tag + QStringLiteral(": ") + text; });

        // The clock captures this fixture, so TearDown must replace it. With UTC as the zone, the
        // times in the rows equal nowMs without an offset.
        callLog.setClock(CallLogTime::Clock{[this] { return nowMs; }, QTimeZone::utc()});
        callLog.setDatabasePath(dir.filePath(QStringLiteral("Runtime.sqlite")));
        // The path was set just before, so the schema goes into the same new file that the call
        // log will use.
        execFile(callLog.databasePath(), QV_SOURCE_DIR "/resources/db/Runtime/10-schema.sql");
    }

    void TearDown() override
    {
        SetAppLogHook({});
        // Clearing the accounts comes while the host, the window and the SDK are still there. The
        // global handle is then set to null before its window goes, and the SDK object is released
        // last.
        for (int i = 0; i < MAX_ACCOUNTS; ++i)
            sipEngine.clearAccount(i);
        SetEngineHost(nullptr);
        mainWindowHandle = nullptr;
        mainWindow.reset();
        accountCount = 0;
        // The fixture's clock would otherwise keep a pointer to a destroyed object.
        callLog.setClock(CallLogTime::systemClock());
        callLog.setDatabasePath(QStringLiteral("Runtime.sqlite"));
        sdk.reset();
    }

    static void exec(const QString& path, const QByteArray& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
        // The message is copied before SQLite's buffer is freed. The result is checked after
        // closing, since a failed ASSERT leaves the function and would leave the connection open.
        const QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message.toStdString();
    }

    static void execFile(const QString& path, const char* sqlFile)
    {
        QFile file(QString::fromUtf8(sqlFile));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << sqlFile;
        // If a statement fails, COMMIT is not reached and closing the connection rolls back, so no
        // half-built schema remains.
        exec(path, "BEGIN;\n" + file.readAll() + "\nCOMMIT;"); // one commit: fast
    }

    // Every row of a Runtime.sqlite table, each as column name -> text.
    QList<QMap<QString, QString>> rows(const char* table) const
    {
        QList<QMap<QString, QString>> result;
        sqlite3* db = nullptr;
        sqlite3_open(callLog.databasePath().toUtf8().constData(), &db);
        sqlite3_stmt* stmt = nullptr;
        // A table name can't be bound as a parameter, so it is put into the text. Sorting by ID
        // gives the rows in the order of their IDs, so tests can address them by position.
        const QByteArray sql = QByteArray("SELECT * FROM ") + table + " ORDER BY ID";
        // If the table can't be read, the result is an empty list, which looks the same as an
        // empty table.
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                QMap<QString, QString> row;
                for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                    // NULL becomes the text "<null>", so a test can tell a column that was not
                    // filled from one holding an empty text.
                    const auto* text = sqlite3_column_text(stmt, c);
                    row.insert(QString::fromUtf8(sqlite3_column_name(stmt, c)),
                               text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QStringLiteral("<null>"));
                }
                result << row;
            }
        }
        // The statement must be finalized first, because sqlite3_close refuses to close a
        // connection that still has one.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return result;
    }

    // Builds the SDK instances of the first n accounts through the engine.
    void initAccounts(int n)
    {
        for (int i = 0; i < n; ++i)
            accountInitialised[i] = sipEngine.initAccount(i);
        // Drops what the initialisation recorded, so that later checks see just the test's own
        // calls, events and log entries.
        sdk->clearCalls();
        host.events.clear();
        logs.clear();
    }

    // A line carrying a call of an account in a state.
    SIPLine& putCall(int line, int state, int session, int account = 0)
    {
        // Sets the call's main fields and leaves the others alone. The returned reference is the
        // global line itself, so a test can go on to change it.
        SIPLine& l = sipLines[line];
        l.state = state;
        l.sessionId = session;
        l.account = account;
        l.number = l.dialledNumber = QStringLiteral("0301234");
        return l;
    }

    // Compares whole entries, tag included; part of a text does not match.
    bool logged(const QString& entry) const { return logs.contains(entry); }
    bool timerArmed(UINT_PTR id) const { return mainWindow->IsTimerArmed(id); }
    int timerPeriod(UINT_PTR id) const { return mainWindow->TimerPeriod(id); }
    int countEvents(const QString& prefix) const
    {
        // Matches by prefix: "RefreshLineDisplay" counts the refreshes of whichever line, while
        // "RefreshLineDisplay 2" narrows it to one.
        int n = 0;
        for (const QString& e : host.events)
            if (e.startsWith(prefix))
                ++n;
        return n;
    }
};
