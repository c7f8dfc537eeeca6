// The main window's timer dispatch: which cases run their work and which arm
// their timer again. The dispatch is driven directly; nothing waits for a timer.
#include "common/FakeSipSdk.h"
#include "console/CTarnixDlg.h"
#include "console/NotesPanel.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/OperatorStatus.h"
#include "platform/CWnd.h"
#include "sipengine/CallLog.h"
#include "sipengine/DoNotDisturb.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <vector>

namespace {

// Drives the window's timer handler by id and checks the result in the timer periods, the global
// line and account tables and the calls recorded by a fake SDK. A period of -1 means the timer is
// not armed. SetUp restores the settings, the lines and the shutdown flag, while other globals a
// test changes, such as accountCount, are put back by that test. Time comes from the member now,
// so a test lets time pass by changing a number or by back-dating a line.
class MainWindowTimers : public ::testing::Test {
protected:
    // The table tests also call this between their cases, so it must be repeatable. It does not
    // touch dlg, whose timers carry over from case to case.
    void SetUp() override
    {
        AppSettings = BuiltInSettings();
        AppSettings.MaxLineButton = 4;
        shutdownStarted = false;
        for (SIPLine& l : sipLines)
            l.reset();
        // The member counts seconds and the clock wants milliseconds: 1,000,000 becomes
        // 1,000,000,000. The lambda holds the fixture's address, so TearDown must replace the
        // clock before the fixture is destroyed.
        callLog.setClock({[this] { return now * 1000; }, QTimeZone::utc()});
    }
    void TearDown() override { callLog.setClock(CallLogTime::systemClock()); }

    std::int64_t now = 1'000'000;
    CTarnixDlg dlg;
};

// One row of the dispatch table: arrange sets the globals the timer case looks at, after SetUp has
// reset them.
struct RearmCase {
    const char* name;
    UINT_PTR id;
    std::function<void()> arrange;
    int expectedPeriod; // -1: not armed again
};

} // namespace

TEST_F(MainWindowTimers, EachCaseRearmsAsItsTableSays)
{
    // The periods are in milliseconds but the settings differ in unit. A keep-alive setting of 7
    // gives 7000, while a queue polling time of 3000 is used as it is. The rows marked "always"
    // re-arm whatever the lines are doing.
    const std::vector<RearmCase> cases = {
        {"no case: fires once", 36, [] {}, -1},
        {"unknown large id", 5000, [] {}, -1},
        {"ring refresh with a ringing line", IDT_RING_REFRESH, [] { sipLines[1].state = LINE_ALERT_IN; }, 500},
        {"ring refresh, blind operator", IDT_RING_REFRESH,
         [] {
             sipLines[1].state = LINE_ALERT_OUT;
             AppSettings.BlindOperator = 1;
         },
         -1},
        {"ring refresh, nothing rings", IDT_RING_REFRESH, [] {}, -1},
        {"talk refresh while connected", IDT_TALK_REFRESH, [] { sipLines[0].state = LINE_CONNECT; }, 500},
        {"talk refresh, idle", IDT_TALK_REFRESH, [] {}, -1},
        {"hold refresh while held", IDT_HOLD_REFRESH, [] { sipLines[3].state = LINE_HOLD; }, 500},
        {"hold refresh while parked", IDT_HOLD_REFRESH, [] { sipLines[2].state = LINE_QUEUE; }, 500},
        {"transfer blink while choosing", IDT_TRANSFER_BLINK,
         [] { sipLines[0].transferMode = TRANSFER_CHOOSING; }, 250},
        {"transfer blink, nothing to choose", IDT_TRANSFER_BLINK, [] {}, -1},
        {"forward blink always", IDT_FWD_BLINK, [] {}, 1000},
        {"manager keep-alive always", IDT_MANAGER_KEEPALIVE, [] { AppSettings.KR_KeepAliveTimer = 7; }, 7000},
        {"SIP keep-alive always", IDT_SIP_KEEPALIVE, [] { AppSettings.SIPKeepAliveTimer = 9; }, 9000},
        {"queue call always", IDT_QUEUE_CALL(2), [] { AppSettings.QueuePollingTime = 3000; }, 3000},
        {"queue call of a line no longer parked", IDT_QUEUE_CALL(5), [] { AppSettings.QueuePollingTime = 1500; },
         1500},
        {"BLF ring while an entry rings", IDT_BLF_RING,
         [] {
             blfRuntimeCount = 1;
             BlfRuntimeTable[0] = blf_t{};
             BlfRuntimeTable[0].PresenceState = BLF_ALERT;
         },
         1000},
        {"BLF ring, nothing rings", IDT_BLF_RING, [] { blfRuntimeCount = 0; }, -1},
        {"busy delay", IDT_BUSY_DELAY, [] { busyAfterHangup = true; }, -1},
        {"click guard", IDT_CLICK_GUARD, [] {}, -1},
        {"csta poll is re-armed by its agent", IDT_CSTA_POLL, [] {}, -1},
        {"presence poll is re-armed by its agent", IDT_PRESENCE_POLL, [] {}, -1},
    };
    for (const RearmCase& c : cases) {
        // Drops the settings and line states of the previous row, which could otherwise make this
        // one re-arm.
        SetUp();
        c.arrange();
        // Arming with 10 first makes both outcomes visible: -1 shows that the handler disarmed the
        // timer, and any other expected value shows that it set a new period.
        dlg.SetTimer(c.id, 10); // armed, as the owner would have done
        dlg.OnTimer(c.id);
        EXPECT_EQ(dlg.TimerPeriod(c.id), c.expectedPeriod) << c.name;
        dlg.KillTimer(c.id);
    }
    // The busy delay row set this flag and SetUp does not reset it, so false here proves that the
    // timer cleared it.
    EXPECT_FALSE(busyAfterHangup);
    blfRuntimeCount = 0;
}

TEST_F(MainWindowTimers, CstaCloseClosesTheSocketsOfCstaAccountsOnly)
{
    // Pipes supply real descriptors that can be closed without any network.
    int fds[2][2];
    ASSERT_EQ(::pipe(fds[0]), 0);
    ASSERT_EQ(::pipe(fds[1]), 0);
    accountCount = 2;
    sipAccounts[0] = SIPAccount{};
    sipAccounts[0].Accept = 5; // CSTA
    sipAccounts[0].socket = fds[0][0];
    sipAccounts[1] = SIPAccount{};
    sipAccounts[1].Accept = 1; // SIP presence
    sipAccounts[1].socket = fds[1][0];
    dlg.OnTimer(IDT_CSTA_CLOSE);
    // The handler has closed fds[0][0] by now, so the clean-up below closes just the other three
    // ends.
    EXPECT_EQ(sipAccounts[0].socket, -1);
    EXPECT_EQ(sipAccounts[1].socket, fds[1][0]);
    ::close(fds[0][1]);
    ::close(fds[1][0]);
    ::close(fds[1][1]);
    // The descriptor is closed, and its number could be reused, so the global table must not keep
    // it.
    sipAccounts[1].socket = -1;
    accountCount = 0;
}

TEST_F(MainWindowTimers, LineCleanupFreesFailedAndClosedLinesAndWatchesTheMachine)
{
    // A freed line may end in either state, so both count as free.
    const auto isFree = [](const SIPLine& l) { return l.state == LINE_READY || l.state == LINE_UNAVAILABLE; };
    amRecordLimit = 2;
    sipLines[0].state = LINE_FAILED;
    sipLines[1].state = LINE_CLOSED;
    sipLines[2].state = LINE_CONNECT;
    sipLines[2].machineAnswered = 1;
    sipLines[2].messageFile = QStringLiteral("Carol-300-01012026-100000");
    QTemporaryDir dir; // the hang-up lists the message in a database of its own
    callLog.setDatabasePath(dir.filePath(QStringLiteral("Runtime.sqlite")));
    // The limit is in minutes and the times are in seconds: 60 of 120 seconds are used, so the
    // first poll must let the call go on.
    sipLines[2].callTime = now - 60; // one minute of a two-minute limit
    dlg.SetTimer(IDT_AM_POLL, 60000);
    dlg.OnTimer(IDT_LINE_CLEANUP);
    EXPECT_TRUE(isFree(sipLines[0])) << "a failed line is freed";
    EXPECT_TRUE(isFree(sipLines[1])) << "a closed line is freed";
    EXPECT_EQ(sipLines[2].state, LINE_CONNECT) << "the machine's call is not the clean-up's";
    EXPECT_EQ(dlg.TimerPeriod(IDT_LINE_CLEANUP), -1);
    EXPECT_EQ(dlg.TimerPeriod(IDT_AM_POLL), 60000) << "the clean-up leaves the machine's poll alone";

    dlg.OnTimer(IDT_AM_POLL);
    EXPECT_EQ(sipLines[2].state, LINE_CONNECT) << "the machine may record one more minute";
    EXPECT_EQ(dlg.TimerPeriod(IDT_AM_POLL), 60000) << "a machine call is still recording";

    // The call is now 121 seconds old, just past the 120 second limit.
    now += 61;
    dlg.OnTimer(IDT_AM_POLL);
    EXPECT_TRUE(isFree(sipLines[2])) << "the recording limit ends the call";
    EXPECT_EQ(sipLines[2].machineAnswered, 0);
    // No machine call is left to watch, so the poll stops itself.
    EXPECT_EQ(dlg.TimerPeriod(IDT_AM_POLL), -1);
    // The temporary directory is deleted when the test ends, so the call log must stop pointing
    // into it first.
    callLog.setDatabasePath(QStringLiteral("Runtime.sqlite"));
}

TEST_F(MainWindowTimers, PeriodsFromSettingsHaveALowerBound)
{
    struct PeriodCase {
        const char* name;
        UINT_PTR id;
        // Points into the global settings object. SetUp assigns to that object in place, so the
        // pointer stays valid from case to case.
        int* setting;
        int value;
        int expectedPeriod;
    };
    // The values use each setting's own unit and the expected periods are in milliseconds. A
    // keep-alive of 20 gives 20000, while 5,000,000 seconds would be 5,000,000,000 ms, more than a
    // 32-bit int holds, and must end at the timer maximum.
    const std::vector<PeriodCase> cases = {
        {"queue polling as set", IDT_QUEUE_CALL(0), &AppSettings.QueuePollingTime, 3000, 3000},
        {"queue polling of 0", IDT_QUEUE_CALL(0), &AppSettings.QueuePollingTime, 0, MIN_SETTING_PERIOD_MS},
        {"queue polling below 0", IDT_QUEUE_CALL(0), &AppSettings.QueuePollingTime, -5000, MIN_SETTING_PERIOD_MS},
        {"manager keep-alive of 0", IDT_MANAGER_KEEPALIVE, &AppSettings.KR_KeepAliveTimer, 0, MIN_SETTING_PERIOD_MS},
        {"manager keep-alive below 0", IDT_MANAGER_KEEPALIVE, &AppSettings.KR_KeepAliveTimer, -1,
         MIN_SETTING_PERIOD_MS},
        {"manager keep-alive too long for a timer", IDT_MANAGER_KEEPALIVE, &AppSettings.KR_KeepAliveTimer, 5'000'000,
         static_cast<int>(USER_TIMER_MAXIMUM)},
        {"SIP keep-alive of 0", IDT_SIP_KEEPALIVE, &AppSettings.SIPKeepAliveTimer, 0, MIN_SETTING_PERIOD_MS},
        {"SIP keep-alive below 0", IDT_SIP_KEEPALIVE, &AppSettings.SIPKeepAliveTimer, -20, MIN_SETTING_PERIOD_MS},
        {"SIP keep-alive as set", IDT_SIP_KEEPALIVE, &AppSettings.SIPKeepAliveTimer, 20, 20000},
    };
    for (const PeriodCase& c : cases) {
        // Must come before the value is written, because it overwrites all settings.
        SetUp();
        *c.setting = c.value;
        dlg.OnTimer(c.id);
        EXPECT_EQ(dlg.TimerPeriod(c.id), c.expectedPeriod) << c.name;
        dlg.KillTimer(c.id);
    }
    // The window's timers themselves never run faster than the system's.
    dlg.SetTimer(IDT_CLICK_GUARD, 0);
    EXPECT_EQ(dlg.TimerPeriod(IDT_CLICK_GUARD), static_cast<int>(USER_TIMER_MINIMUM));
    dlg.KillTimer(IDT_CLICK_GUARD);
}

TEST_F(MainWindowTimers, EngineTimersReachTheirOperations)
{
    FakeSipSdk sdk;
    accountCount = 1;
    sipAccounts[0] = SIPAccount{};
    sipAccounts[0].Ext = sipAccounts[0].Login = QStringLiteral("200");
    sipAccounts[0].RegServer = sipAccounts[0].Domain = QStringLiteral("192.0.2.1");
    sipAccounts[0].ServerSipPort = 5060;
    // The account needs a running engine before the timers below can register or call through it.
    ASSERT_TRUE(sipEngine.initAccount(0));

    // Re-registration of an account after a failure.
    dlg.OnTimer(IDT_REREGISTER(0));
    // Exactly one call also shows that initAccount did not register by itself.
    EXPECT_EQ(sdk.count("registerServer"), 1);

    // The call-back of a parked line places the background call.
    SIPLine& parked = sipLines[1];
    parked.state = LINE_QUEUE;
    parked.account = 0;
    parked.sessionId = 9;
    parked.transferMode = TRANSFER_PARKED;
    parked.transferTarget = QStringLiteral("sip:204@192.0.2.1");
    // The index in the timer id selects the line, so this acts on sipLines[1].
    dlg.OnTimer(IDT_QUEUE_CALL(1));
    EXPECT_EQ(sdk.lastArgs("call").at(1), "sip:204@192.0.2.1");
    EXPECT_EQ(parked.transferMode, TRANSFER_BACKGROUND_CALL);

    // Once the shutdown began, neither registers nor calls again.
    shutdownStarted = true;
    dlg.OnTimer(IDT_REREGISTER(0));
    // The first call-back moved the line on to the background call. Parking it again leaves the
    // shutdown flag as the reason why no second call is placed.
    parked.transferMode = TRANSFER_PARKED;
    dlg.OnTimer(IDT_QUEUE_CALL(1));
    shutdownStarted = false;
    EXPECT_EQ(sdk.count("registerServer"), 1);
    EXPECT_EQ(sdk.count("call"), 1);
    // The account is released while the fake SDK, a local of this test, still exists.
    sipEngine.clearAccount(0);
    accountCount = 0;
}

TEST_F(MainWindowTimers, NotesPollFreesALineWhoseNoteRestedLongEnough)
{
    pollingCheckNotes = 30;
    sipLines[0].state = LINE_NOTES;
    sipLines[1].state = LINE_NOTES;
    setSuspendedNoteTime(0, now - 31);
    setSuspendedNoteTime(1, now - 5);
    dlg.OnTimer(IDT_NOTES_POLL);
    EXPECT_NE(sipLines[0].state, LINE_NOTES) << "its note is written and the line freed";
    EXPECT_EQ(sipLines[1].state, LINE_NOTES);
    EXPECT_EQ(dlg.TimerPeriod(IDT_NOTES_POLL), 1000) << "a line still waits";
}

TEST_F(MainWindowTimers, ClickGuardLetsTheNextClickThrough)
{
    FakeSipSdk sdk;
    sipLines[0].state = LINE_CONNECT;
    sipLines[0].account = 0;
    dlg.OnLineClick(0);
    EXPECT_EQ(dlg.TimerPeriod(IDT_CLICK_GUARD), 500);
    // A closed line is used because a click that gets through visibly changes its state.
    sipLines[1].state = LINE_CLOSED;
    dlg.OnLineClick(1);
    EXPECT_EQ(sipLines[1].state, LINE_CLOSED) << "a second click within the guard is ignored";
    // Running the guard's timer by hand ends the 500 ms block without waiting for it.
    dlg.OnTimer(IDT_CLICK_GUARD);
    dlg.OnLineClick(1);
    EXPECT_NE(sipLines[1].state, LINE_CLOSED) << "after the guard the click frees the closed line";
}

TEST_F(MainWindowTimers, ParkedCallsMoveToTheRemoteIvrOnlyWithAPrefix)
{
    accountCount = 1;
    sipAccounts[0].Domain = QStringLiteral("pbx.example");
    SIPLine& l = sipLines[1];
    l.state = LINE_QUEUE;
    l.account = 0;
    l.transferMode = TRANSFER_PARKED;
    l.transferTarget = QStringLiteral("sip:204@pbx.example");
    // The call has been parked for 1000 seconds, far beyond the limit of 30 set below, so in the
    // first round only the missing prefix keeps it in place.
    l.queueTime = now - 1000;

    dlg.OnTimer(IDT_HOLD_REFRESH);
    EXPECT_EQ(l.transferTarget, QStringLiteral("sip:204@pbx.example")) << "no prefix: never re-targeted";

    AppSettings.RemoteIVRPrefix = QStringLiteral("77");
    AppSettings.MaxQueueTime = 30;
    dlg.OnTimer(IDT_HOLD_REFRESH);
    // The prefix goes in front of the user part: 77 and 204 become 77204, and the host stays the
    // account's domain.
    EXPECT_EQ(l.transferTarget, QStringLiteral("sip:77204@pbx.example"));
    // The waiting time starts again at the move; otherwise the next refresh would find the call
    // overdue once more.
    EXPECT_EQ(l.queueTime, now);
    EXPECT_EQ(l.state, LINE_QUEUE);
    EXPECT_EQ(dlg.TimerPeriod(IDT_QUEUE_CALL(1)), 1000);

    // Without a domain the registrar is used, with its port when not 5060.
    sipAccounts[0].Domain.clear();
    sipAccounts[0].RegServer = QStringLiteral("10.1.1.1");
    sipAccounts[0].ServerSipPort = 5080;
    // The host x matches no account value, which shows that only the user part 300 is kept and the
    // host is built anew from the account.
    l.transferTarget = QStringLiteral("sip:300@x");
    // The move above reset the waiting time, so it is back-dated again to make the call due.
    l.queueTime = now - 1000;
    dlg.OnTimer(IDT_HOLD_REFRESH);
    EXPECT_EQ(l.transferTarget, QStringLiteral("sip:77300@10.1.1.1:5080"));
    accountCount = 0;
}

TEST_F(MainWindowTimers, ForwardIndicatorAlternatesItsPictures)
{
    messageWaiting = false;
    std::vector<int> pictures;
    for (int i = 0; i < 3; ++i) {
        dlg.OnTimer(IDT_FWD_BLINK);
        pictures.push_back(dlg.ForwardPicture());
    }
    messageWaiting = true;
    for (int i = 0; i < 3; ++i) {
        dlg.OnTimer(IDT_FWD_BLINK);
        pictures.push_back(dlg.ForwardPicture());
    }
    messageWaiting = false;
    // Three ticks without a waiting message give 3, 5, 3 and three with one give 1, 2, 1. The
    // fourth tick already shows a picture of the other pair, so a change of the flag takes effect
    // at the next tick.
    EXPECT_EQ(pictures, (std::vector<int>{3, 5, 3, 1, 2, 1}));
    EXPECT_EQ(dlg.TimerPeriod(IDT_FWD_BLINK), 1000);
}

TEST_F(MainWindowTimers, AutoLogOffMakesTheOperatorNotAvailable)
{
    operatorStatus = 0;
    dlg.OnTimer(IDT_AUTO_LOGOFF);
    EXPECT_EQ(operatorStatus, 1);
    // The faster period tells this blinking apart from the 1000 ms that an ordinary tick of the
    // same timer sets.
    EXPECT_EQ(dlg.TimerPeriod(IDT_FWD_BLINK), 250) << "status 1 blinks the forward indicator";
    // SetUp does not reset the status, so it is put back for the tests that follow.
    operatorStatus = 0;
}
