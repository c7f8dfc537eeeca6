// Shared fixture of the call-control and call-log tests: the recording fake
// SDK, recording console services, two accounts, four lines, an injected
// clock and a Runtime.sqlite in a temporary folder built from the shipped
// schema.
#pragma once

#include "common/FakeSipSdk.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "history/DoNotDisturb.h"
#include "platform/CWindow.h"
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

#include <memory>

// Console services that record what the engine asked of them.
struct RecordingHost : EngineHost {
    // Entries are kept in call order as the method name followed by its arguments; a bool prints
    // as 0 or 1, so setMessageWaiting(true) gives "setMessageWaiting 1". notePlaceholder and
    // headsetFollowLines leave no entry.
    QStringList events;
    // What confirm returns; a test sets it to false to follow the declined path, and SetUp puts it
    // back to true.
    bool confirmAnswer = true;
    QString placeholder = QStringLiteral("Write a note...");

    void setTransferTarget(const QString& number) override { events << QStringLiteral("setTransferTarget ") + number; }
    void suspendLineNote(int line) override { events << QStringLiteral("suspendLineNote %1").arg(line); }
    void updateDBSuspendedNotes(int line) override
    {
        events << QStringLiteral("updateDBSuspendedNotes %1").arg(line);
        // Unlike the other recorders this one also changes shared state: after it the global line
        // no longer holds its call.
        sipLines[line].reset();
    }
    QString notePlaceholder() override { return placeholder; }
    void setMessageWaiting(bool on) override { events << QStringLiteral("setMessageWaiting %1").arg(on); }
    void refreshRecentTab() override { events << QStringLiteral("refreshRecentTab"); }
    bool confirm(const QString& caption, const QString& text) override
    {
        events << QStringLiteral("confirm ") + caption + QLatin1Char('|') + text;
        return confirmAnswer;
    }
    int waveSampleRate(const QString& path) override
    {
        events << QStringLiteral("waveSampleRate ") + path;
        // The same rate for every path, so no sound file has to exist.
        return 8000;
    }
    void headsetFollowLines() override {}
    void hangupQueueCall(int line) override { events << QStringLiteral("hangupQueueCall %1").arg(line); }
    void RefreshLineDisplay(int line) override { events << QStringLiteral("RefreshLineDisplay %1").arg(line); }
    void ShowNotesForLine(int line) override { events << QStringLiteral("ShowNotesForLine %1").arg(line); }
    void MessageAlert(const QString& caption, const QString& text) override
    {
        events << QStringLiteral("MessageAlert ") + caption + QLatin1Char('|') + text;
    }
    void ringerControl(int on, int account) override { events << QStringLiteral("ringerControl %1 %2").arg(on).arg(account); }
    void muteMicrophone(bool mute) override { events << QStringLiteral("muteMicrophone %1").arg(mute); }
    void startCallRecording(int line) override { events << QStringLiteral("startCallRecording %1").arg(line); }
};

// Puts the global state of engine, accounts, lines and call log into a known condition before each
// test and detaches it afterwards. The globals outlive the fixture but point into it while a test
// runs (host, log hook, clock), so whatever SetUp installs needs its counterpart in TearDown.
class CallEngineTest : public ::testing::Test {
protected:
    // The handle of account 0, as kHandle1 is that of account 1. They differ from each other and
    // from the 0 that TearDown writes, so a test can tell which account was used.
    static constexpr int kHandle0 = 11;
    static constexpr int kHandle1 = 12;

    QTemporaryDir dir;
    std::unique_ptr<FakeSipSdk> sdk;
    RecordingHost host;
    std::unique_ptr<CWindow> mainWindow;
    QStringList logs;
    // Milliseconds since the epoch in UTC; the call log's clock reads it on every call.
    qint64 nowMs = 0;
    int databases = 0;

    // Table-driven tests call SetUp again for each case: everything starts anew.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        sdk.reset(); // restores the real backend before the new fake installs itself
        // make_unique runs before the assignment destroys the old object, so without the reset
        // above two fakes would overlap and the old one's destructor would run last.
        sdk = std::make_unique<FakeSipSdk>();
        logs.clear();
        host.confirmAnswer = true;
        host.events.clear();
        AppSettings = AppSettingsRecord{};
        AppSettings.MaxLineButton = 4;
        AppSettings.ContactDBinMemory = 0;
        AppSettings.Contact_dbServer = dir.filePath(QStringLiteral("AddressBook.sqlite"));
        for (SIPLine& l : sipLines) {
            l = SIPLine{};
            l.reset();
        }
        rejectedCallRecord = RejectedCallRecord{};
        accountCount = 2;
        sipAccounts[0] = SIPAccount{};
        sipAccounts[0].Ext = QStringLiteral("201");
        sipAccounts[0].RegServer = QStringLiteral("pbx.example");
        sipAccounts[0].ServerSipPort = 5060;
        sipAccounts[1] = SIPAccount{};
        sipAccounts[1].Ext = QStringLiteral("202");
        sipAccounts[1].RegServer = QStringLiteral("10.0.0.9");
        sipAccounts[1].ServerSipPort = 5080;
        sipEngine.handles[0] = kHandle0;
        sipEngine.handles[1] = kHandle1;
        sipEngine.placingFeatureCode = false;
        selectedAccount = 0;
        currentLine = activeLine = transferSourceLine = -1;
        busyAfterHangup = false;
        writingTimeout = 5;
        operatorStatus = 0;
        ForwardNumber.clear();

        mainWindow.reset();
        mainWindow = std::make_unique<CWindow>();
        mainWindowHandle = mainWindow->GetSafeHwnd();
        SetEngineHost(&host);
        // Each entry is "tag: text", the form that logged() has to be given.
        SetAppLogHook([this](const QString& tag, const QString& text) { logs << tag + QStringLiteral(": ") + text; });

        // 2026-03-01 10:00:00 UTC (11:00 in Berlin).
        nowMs = 1772359200000LL;
        // The lambda reads nowMs anew each time, so advance() takes effect without setting the
        // clock again. The fixed zone keeps expected local times independent of the machine.
        callLog.setClock(CallLogTime::Clock{[this] { return nowMs; }, QTimeZone("Europe/Berlin")});
        // The folder lives as long as the fixture, so a repeated SetUp needs a new name:
        // Runtime1.sqlite, then Runtime2.sqlite. Otherwise the rows of the previous case would
        // still be there.
        callLog.setDatabasePath(dir.filePath(QStringLiteral("Runtime%1.sqlite").arg(++databases)));
        createRuntimeDatabase(callLog.databasePath());
    }

    void TearDown() override
    {
        // The hook captures this fixture, so it must go before the fixture does; what the rest of
        // the teardown logs is no longer recorded.
        SetAppLogHook({});
        SetEngineHost(nullptr);
        // Cleared before the window is destroyed, so the global never names a dead window.
        mainWindowHandle = nullptr;
        mainWindow.reset();
        sipEngine.handles[0] = sipEngine.handles[1] = 0;
        accountCount = 0;
        // Replaces the lambda that reads this fixture's nowMs.
        callLog.setClock(CallLogTime::systemClock());
        callLog.setDatabasePath(QStringLiteral("Runtime.sqlite"));
        sdk.reset();
    }

    static void createRuntimeDatabase(const QString& path)
    {
        QFile schema(QStringLiteral(QV_SOURCE_DIR "/resources/db/Runtime/10-schema.sql"));
        ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
        exec(path, schema.readAll());
    }

    // Runs one or more statements on a connection of its own. It returns void because the ASSERT
    // macros need that.
    static void exec(const QString& path, const QByteArray& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
        // Copied before sqlite3_free releases the text; error stays null on success.
        const QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        // Checked last, so the connection is closed even when the SQL failed.
        ASSERT_EQ(rc, SQLITE_OK) << message.toStdString();
    }

    // Every row of a table, each as column name -> value (null: invalid QVariant).
    QList<QMap<QString, QVariant>> rows(const char* table) const
    {
        QList<QMap<QString, QVariant>> result;
        sqlite3* db = nullptr;
        sqlite3_open(callLog.databasePath().toUtf8().constData(), &db);
        sqlite3_stmt* stmt = nullptr;
        // A table name cannot be bound as a parameter, hence the concatenation. The table needs an
        // ID column; if the statement does not prepare, the result is an empty list.
        const QByteArray sql = QByteArray("SELECT * FROM ") + table + " ORDER BY ID";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                QMap<QString, QVariant> row;
                for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                    // Numbers arrive as text too, so a CallState of 1 compares equal to "1"; the
                    // pointer is null for an SQL NULL.
                    const auto* text = sqlite3_column_text(stmt, c);
                    row.insert(QString::fromUtf8(sqlite3_column_name(stmt, c)),
                               text ? QVariant(QString::fromUtf8(reinterpret_cast<const char*>(text))) : QVariant());
                }
                result << row;
            }
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return result;
    }

    // A line carrying a call of an account in a state.
    SIPLine& putCall(int line, int state, int session, int account = 0)
    {
        // Writes the global line directly, without the engine or the call log; fields not named
        // here keep their values. Every line gets the same number and name, so tests tell calls
        // apart by session.
        SIPLine& l = sipLines[line];
        l.state = state;
        l.sessionId = session;
        l.account = account;
        l.dialledNumber = QStringLiteral("0301234");
        l.number = l.dialledNumber;
        l.displayName = QStringLiteral("Ann Smith");
        return l;
    }

    bool logged(const QString& entry) const { return logs.contains(entry); }
    // Steps add up: after SetUp, advance(60) moves the local time from 11:00:00 to 11:01:00.
    void advance(qint64 seconds) { nowMs += seconds * 1000; }
};
