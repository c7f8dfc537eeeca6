// Call control over the recording fake SDK: placing calls in every mode,
// answering, hold and unhold, the sweeps and the hang-up table.
#include "EngineTestSupport.h"

#include "sipengine/CallControl.h"
#include "sipengine/TimerIds.h"

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;
using CallControlTest = CallEngineTest;

// One call attempt: the settings, the number as typed and the user part expected in the called
// address.
struct MakeCallCase {
    int mode;
    int prefixEnabled;
    int noPrefixOnKeypad;
    int digitOnly;
    const char* number;
    const char* expectedUser; // nullptr: refused, nothing sent
};

// The prefix rule must match the whole number to exempt it: "305" fits three digits and goes out
// as it is, while "0301234" merely contains three digits and becomes "90301234". Modes 3 and 4
// differ in that the first still takes the prefix and the second does not.
TEST_F(CallControlTest, MakeCallInEveryMode)
{
    const MakeCallCase cases[] = {
        {1, 0, 0, 0, "0301234", "0301234"},
        {1, 1, 0, 0, "0301234", "90301234"},
        {1, 1, 0, 0, "305", "305"}, // an extension matches the rule
        {1, 1, 1, 0, "0301234", "0301234"},
        {2, 1, 1, 0, "0301234", "90301234"},
        {3, 1, 0, 0, "+49301234", "9+49301234"}, // the prefix goes first
        {4, 1, 0, 0, "0301234", "0301234"},
        {5, 1, 0, 0, "tel:0301234", "90301234"},
        {5, 0, 0, 0, "tel:0301234", "0301234"},
        {9, 1, 0, 1, "030-1234", "90301234"}, // unknown mode: as mode 2
        {1, 0, 0, 0, "alice", "alice"},
        {1, 0, 0, 1, "alice", nullptr},
        {1, 0, 0, 0, "305@other.example", nullptr},
        {2, 0, 0, 0, "305%3Buser=phone", nullptr},
    };
    for (const auto& c : cases) {
        SetUp();
        AppSettings.PrefixEnabled = c.prefixEnabled;
        AppSettings.PrefixRegExp = QStringLiteral("[0-9]{3}");
        AppSettings.PrefixOutbound = QStringLiteral("9");
        // The rows show this switch acting on mode 1 only: with it set, mode 1 sends "0301234"
        // while mode 2 still sends "90301234".
        AppSettings.DisableOutboundPrefixOnKeyPad = c.noPrefixOnKeypad;
        AppSettings.DialDigitOnly = c.digitOnly;
        const QString number = QString::fromLatin1(c.number);
        // Account -1 leaves the choice to the engine, which takes the selected account, 0 here.
        const int line = sipEngine.makeCall(-1, number, c.mode);
        const std::string label = std::string(c.number) + " mode " + std::to_string(c.mode);
        if (!c.expectedUser) {
            EXPECT_EQ(line, -1) << label;
            EXPECT_EQ(sdk->count("call"), 0) << label;
            EXPECT_EQ(sipLines[0].state, LINE_READY) << label;
            EXPECT_FALSE(logs.filter(QStringLiteral("normalizeNumber: Number refused")).isEmpty()) << label;
            continue;
        }
        ASSERT_EQ(line, 0) << label;
        const QString uri = QStringLiteral("sip:%1@pbx.example").arg(QString::fromLatin1(c.expectedUser));
        // The recorded arguments start with the SDK handle, 11 for account 0 and 12 for account 1.
        // The third one follows SDPMode, as the next test shows.
        EXPECT_EQ(sdk->lastArgs("call"), (Args{"11", uri.toStdString(), "0", "0"})) << label;
        const SIPLine& l = sipLines[0];
        EXPECT_EQ(l.state, LINE_TRYING) << label;
        EXPECT_EQ(l.remoteUri, uri) << label;
        // The line keeps both forms: for "tel:0301234" with the prefix, number is "90301234" and
        // dialledNumber stays "tel:0301234".
        EXPECT_EQ(l.number, QString::fromLatin1(c.expectedUser)) << label;
        EXPECT_EQ(l.dialledNumber, number) << label;
        EXPECT_EQ(l.account, 0) << label;
        // The test clock counts milliseconds, the line's times are in seconds.
        EXPECT_EQ(l.callTime, nowMs / 1000) << label;
        EXPECT_TRUE(host.events.contains(QStringLiteral("setTransferTarget ") + l.number)) << label;
        EXPECT_TRUE(host.events.contains(QStringLiteral("RefreshLineDisplay 0"))) << label;
    }
}

TEST_F(CallControlTest, CalleeUriFollowsTheAccount)
{
    AppSettings.SDPMode = 1;
    ASSERT_EQ(sipEngine.makeCall(1, QStringLiteral("305"), 1), 0);
    EXPECT_EQ(sdk->lastArgs("call"), (Args{"12", "sip:305@10.0.0.9:5080", "1", "0"}));
    sipAccounts[1].Domain = QStringLiteral("corp.example");
    ASSERT_EQ(sipEngine.makeCall(1, QStringLiteral("306"), 1), 1);
    EXPECT_EQ(sdk->lastArgs("call"), (Args{"12", "sip:306@corp.example", "1", "0"}));
}

TEST_F(CallControlTest, MakeCallRefusals)
{
    // Answering machine: nothing happens, no box.
    operatorStatus = 4;
    EXPECT_EQ(sipEngine.makeCall(0, QStringLiteral("305"), 1), -1);
    EXPECT_EQ(sdk->count("call"), 0);
    EXPECT_TRUE(host.events.isEmpty());
    // ...except for the engine's own feature codes.
    sipEngine.placingFeatureCode = true;
    EXPECT_EQ(sipEngine.makeCall(0, QStringLiteral("*55"), 3), 0);
    sipEngine.placingFeatureCode = false;
    EXPECT_TRUE(host.events.filter(QStringLiteral("setTransferTarget")).isEmpty()) << "a code is no transfer destination";
    operatorStatus = 0;

    // No account: nothing is sent with account -1.
    selectedAccount = -1;
    EXPECT_EQ(sipEngine.makeCall(-1, QStringLiteral("305"), 1), -1);
    // Still the one call of the feature code above.
    EXPECT_EQ(sdk->count("call"), 1);
    selectedAccount = 0;

    // The SDK refuses: the line stays free and keeps nothing.
    sdk->setResult("call", -3);
    EXPECT_EQ(sipEngine.makeCall(0, QStringLiteral("305"), 1), -1);
    EXPECT_EQ(sipLines[1].state, LINE_READY);
    EXPECT_TRUE(sipLines[1].remoteUri.isEmpty());
    sdk->clearResult("call");

    // No free line: the box, and -1.
    for (int line = 1; line < 4; ++line)
        putCall(line, LINE_CONNECT, 100 + line);
    EXPECT_EQ(sipEngine.makeCall(0, QStringLiteral("305"), 1), -1);
    EXPECT_TRUE(host.events.contains(QStringLiteral("MessageAlert Error|No more available lines!")));
}

// The dialled text is prefix, number and, for barge-in, suffix: "*8" and "305" give "*8305";
// "*33", "306" and "#" give "*33306#". Barge-in asks the operator first, pickup does not.
TEST_F(CallControlTest, PickupAndBargeInDialTheirCodes)
{
    AppSettings.PickupPrefix = QStringLiteral("*8");
    AppSettings.BargeinPrefix = QStringLiteral("*33");
    AppSettings.BargeinSuffix = QStringLiteral("#");
    EXPECT_EQ(sipEngine.pickupCall(0, QStringLiteral("305")), 0);
    EXPECT_EQ(sdk->lastArgs("call")[1], "sip:*8305@pbx.example");

    // The operator says no: the result is -1 and the call count stays at the one pickup call.
    host.confirmAnswer = false;
    EXPECT_EQ(sipEngine.bargeInCall(0, QStringLiteral("306")), -1);
    EXPECT_EQ(sdk->count("call"), 1);
    EXPECT_TRUE(host.events.contains(QStringLiteral("confirm Barge In|Do you want to Barge In?\nNumber: 306")));
    host.confirmAnswer = true;
    EXPECT_EQ(sipEngine.bargeInCall(0, QStringLiteral("306")), 1);
    EXPECT_EQ(sdk->lastArgs("call")[1], "sip:*33306#@pbx.example");
}

// Answering does far more than change the state: it makes the line current, active and the
// transfer source, starts the recording and the talk timer, and stops the automatic logoff.
TEST_F(CallControlTest, AnswerConnectsOnlyARingingLine)
{
    AppSettings.CallsRecordMode = 1;
    putCall(2, LINE_ALERT_IN, 9).previousState = LINE_READY;
    // Armed beforehand so that the check below can see the answer disarm it.
    mainWindow->SetTimer(IDT_AUTO_LOGOFF, 30000);
    sipEngine.answerCall(2);
    EXPECT_EQ(sdk->lastArgs("answerCall"), (Args{"11", "9", "0"}));
    const SIPLine& l = sipLines[2];
    EXPECT_EQ(l.state, LINE_CONNECT);
    EXPECT_EQ(l.previousState, LINE_ALERT_IN);
    EXPECT_EQ(l.callTime, nowMs / 1000);
    EXPECT_EQ(currentLine, 2);
    EXPECT_EQ(activeLine, 2);
    EXPECT_EQ(transferSourceLine, 2);
    EXPECT_TRUE(logged(QStringLiteral("Answer: Connected")));
    EXPECT_TRUE(host.events.contains(QStringLiteral("startCallRecording 2")));
    EXPECT_TRUE(host.events.contains(QStringLiteral("ShowNotesForLine 2")));
    EXPECT_FALSE(mainWindow->IsTimerArmed(IDT_AUTO_LOGOFF));
    EXPECT_EQ(mainWindow->TimerPeriod(IDT_TALK_REFRESH), 10);

    // Failure: the line keeps ringing.
    putCall(3, LINE_ALERT_IN, 10);
    // The state may change only after the SDK has accepted the answer; on -3 the line must go on
    // ringing so that it can be tried again.
    sdk->setResult("answerCall", -3);
    sipEngine.answerCall(3);
    EXPECT_EQ(sipLines[3].state, LINE_ALERT_IN);
    EXPECT_TRUE(logged(QStringLiteral("Answer fail: clid:10 Err:-3")));

    // Any other state: no SDK call.
    sdk->clearCalls();
    sipEngine.answerCall(2);
    sipEngine.answerCall(-1);
    EXPECT_EQ(sdk->count("answerCall"), 0);
}

// One line before the hold and what it must be afterwards.
struct HoldCase {
    bool localHold;
    int state;
    int transferMode;
    int expectedState; // -1: not held
    int expectedMode;
    const char* music;  // local hold only
};

// A SIP hold tells the other side through the SDK's hold call; a local hold keeps the session as
// it is and plays a file into it. A call taken back from parking returns to the queue as parked
// rather than to plain hold. The transfer music is chosen when the line is transferring or a
// transfer target is being chosen.
TEST_F(CallControlTest, HoldTable)
{
    const HoldCase cases[] = {
        {false, LINE_CONNECT, TRANSFER_NONE, LINE_HOLD, TRANSFER_NONE, nullptr},
        {false, LINE_CONNECT, TRANSFER_TAKEN_BACK, LINE_QUEUE, TRANSFER_PARKED, nullptr},
        {false, LINE_QUEUE, TRANSFER_BACKGROUND_CALL, LINE_QUEUE, TRANSFER_BACKGROUND_CALL, nullptr},
        {false, LINE_HOLD, TRANSFER_NONE, -1, TRANSFER_NONE, nullptr},
        {false, LINE_ALERT_IN, TRANSFER_NONE, -1, TRANSFER_NONE, nullptr},
        {true, LINE_CONNECT, TRANSFER_NONE, LINE_HOLD, TRANSFER_NONE, "sound/hold.wav"},
        {true, LINE_CONNECT, TRANSFER_CHOOSING, LINE_HOLD, TRANSFER_CHOOSING, "sound/transfer.wav"},
        {true, LINE_TRANSFERRING, TRANSFER_NONE, LINE_HOLD, TRANSFER_NONE, "sound/transfer.wav"},
    };
    for (const auto& c : cases) {
        SetUp();
        AppSettings.LocalHoldEnabled = c.localHold;
        SIPLine& l = putCall(1, c.state, 21);
        l.transferMode = c.transferMode;
        sipEngine.holdCall(1);
        const std::string label = "state " + std::to_string(c.state) + " local " + std::to_string(c.localHold);
        // Logged before the state is looked at, so the entry also appears for lines that are not
        // held.
        EXPECT_TRUE(logged(QStringLiteral("sip driver: hold call"))) << label;
        if (c.expectedState < 0) {
            EXPECT_EQ(l.state, c.state) << label;
            // A line that is already on hold or still ringing is left alone, without any SDK call.
            EXPECT_TRUE(sdk->calls.empty()) << label;
            continue;
        }
        EXPECT_EQ(l.state, c.expectedState) << label;
        EXPECT_EQ(l.transferMode, c.expectedMode) << label;
        // Expected in every held row, also in those that start in LINE_QUEUE or LINE_TRANSFERRING,
        // so it is not simply the state the line had before.
        EXPECT_EQ(l.previousState, LINE_CONNECT) << label;
        EXPECT_EQ(l.queueTime, nowMs / 1000) << label;
        EXPECT_EQ(mainWindow->TimerPeriod(IDT_HOLD_REFRESH), 10) << label;
        if (c.localHold) {
            // The order matters: a file still playing is stopped first, then the music starts, and
            // the session is muted last.
            EXPECT_EQ(sdk->names(), (std::vector<std::string>{"stopPlayAudioFileToRemote", "playAudioFileToRemote", "muteSession"})) << label;
            EXPECT_EQ(sdk->lastArgs("playAudioFileToRemote"), (Args{"11", "21", c.music, "8000", "1"})) << label;
            // Only the first flag, incoming audio, is set. Outgoing audio stays open because the
            // music travels that way.
            EXPECT_EQ(sdk->lastArgs("muteSession"), (Args{"11", "21", "1", "0", "0", "0"})) << label;
        } else {
            EXPECT_EQ(sdk->names(), (std::vector<std::string>{"hold"})) << label;
        }
    }
}

// Both directions ask the SDK first and change the line only on success, so an error leaves the
// console showing what the call really is. The previous state must survive as well.
TEST_F(CallControlTest, FailedSdkHoldLeavesTheLineAsItWas)
{
    putCall(0, LINE_CONNECT, 5);
    sdk->setResult("hold", -8);
    sipEngine.holdCall(0);
    EXPECT_EQ(sipLines[0].state, LINE_CONNECT);
    putCall(1, LINE_HOLD, 6).previousState = LINE_CONNECT;
    sdk->setResult("unHold", -8);
    sipEngine.unholdCall(1);
    EXPECT_EQ(sipLines[1].state, LINE_HOLD);
    EXPECT_EQ(sipLines[1].previousState, LINE_CONNECT);
}

// Ending a hold or a transfer records the old state as the previous one, while a parked line keeps
// LINE_CONNECT there. Both kinds of parked line come back as TRANSFER_TAKEN_BACK, the mode that
// makes the next hold park the call again, as the hold table shows.
TEST_F(CallControlTest, UnholdTable)
{
    struct Case {
        bool localHold;
        int state;
        int transferMode;
        int expectedPrevious;
        int expectedMode;
        bool endsBackgroundCall;
    };
    const Case cases[] = {
        {false, LINE_HOLD, TRANSFER_NONE, LINE_HOLD, TRANSFER_NONE, false},
        {true, LINE_HOLD, TRANSFER_NONE, LINE_HOLD, TRANSFER_NONE, false},
        {false, LINE_TRANSFERRING, TRANSFER_NONE, LINE_TRANSFERRING, TRANSFER_NONE, false},
        {false, LINE_QUEUE, TRANSFER_BACKGROUND_CALL, LINE_CONNECT, TRANSFER_TAKEN_BACK, true},
        {false, LINE_QUEUE, TRANSFER_PARKED, LINE_CONNECT, TRANSFER_TAKEN_BACK, false},
    };
    for (const auto& c : cases) {
        SetUp();
        AppSettings.LocalHoldEnabled = c.localHold;
        SIPLine& l = putCall(2, c.state, 33);
        l.previousState = LINE_CONNECT;
        l.transferMode = c.transferMode;
        sipEngine.unholdCall(2);
        EXPECT_EQ(l.state, LINE_CONNECT);
        EXPECT_EQ(l.previousState, c.expectedPrevious);
        EXPECT_EQ(l.transferMode, c.expectedMode);
        // Only a parked line with a background call has a second call to end; in the other rows
        // this log entry must be absent.
        EXPECT_EQ(logged(QStringLiteral("hangupQueueCall: background call hangup: line 2")), c.endsBackgroundCall);
        // The session is unmuted after either kind of hold, not only after the local one that
        // muted it.
        EXPECT_EQ(sdk->lastArgs("muteSession"), (Args{"11", "33", "0", "0", "0", "0"}));
        EXPECT_EQ(sdk->count(c.localHold ? "stopPlayAudioFileToRemote" : "unHold"), 1);
        EXPECT_EQ(mainWindow->TimerPeriod(IDT_TALK_REFRESH), 10);
    }
    // A connected line is not taken off hold.
    SetUp();
    putCall(0, LINE_CONNECT, 1);
    sipEngine.unholdCall(0);
    EXPECT_TRUE(sdk->calls.empty());
}

// One line at hang-up, with the code for its Recent row and whether the busy delay must start.
struct HangupCase {
    int state;
    int previousState;
    bool transferring;
    const char* code;
    bool busyDelay;
};

// The code comes from the state, and for a line that is closed, failed or hung up already, from
// the state before it. So LINE_CLOSED after LINE_HOLD gives "1" like a connected call, while
// LINE_CLOSED after LINE_TRANSFERRING gives "5".
TEST_F(CallControlTest, HangupTableByLineState)
{
    const HangupCase cases[] = {
        {LINE_TRYING, LINE_READY, false, "0", false},
        {LINE_ALERT_OUT, LINE_READY, false, "0", false},
        {LINE_ALERT_IN, LINE_READY, false, "0", false},
        {LINE_HOLD, LINE_CONNECT, false, "1", true},
        {LINE_CONNECT, LINE_ALERT_IN, false, "1", true},
        {LINE_TRANSFERRING, LINE_CONNECT, true, "5", true},
        {LINE_TRANSFER_FAILED, LINE_CONNECT, false, "6", true},
        {LINE_CLOSED, LINE_HOLD, false, "1", true},
        {LINE_CLOSED, LINE_TRANSFERRING, false, "5", true},
        {LINE_FAILED, LINE_TRYING, false, "0", true},
        {LINE_HUNGUP, LINE_CONNECT, false, "1", true},
        // A parked call was answered: on hold, or transferred once handed over.
        {LINE_QUEUE, LINE_CONNECT, false, "1", false},
        {LINE_CLOSED, LINE_QUEUE, false, "1", true},
        {LINE_CLOSED, LINE_QUEUE, true, "5", true},
    };
    for (const auto& c : cases) {
        SetUp();
        // Call waiting must be off, or the delay would not start in any row.
        AppSettings.CallWaitingEnabled = 0;
        AppSettings.BusyDelayOnHangup = 3;
        SIPLine& l = putCall(1, c.state, 44);
        l.previousState = c.previousState;
        // This flag alone separates the last two rows: a closed line that was parked gives "1"
        // without it and "5" with it.
        l.transferring = c.transferring;
        // The row has to exist before the hang-up, which only completes it with code and duration.
        callLog.InsertDBNewRecord(1, 1);
        advance(65);
        sipEngine.hangupCall(1);
        const std::string label = "state " + std::to_string(c.state) + " previous " + std::to_string(c.previousState);
        // The SDK is told to hang up in every state, even when the line is closed or failed
        // already.
        EXPECT_EQ(sdk->lastArgs("hangUp"), (Args{"11", "44"})) << label;
        const auto r = rows("Recent");
        ASSERT_EQ(r.size(), 1) << label;
        EXPECT_EQ(r[0]["CallState"], QString::fromLatin1(c.code)) << label;
        EXPECT_EQ(r[0]["Duration"], QStringLiteral("00:01:05")) << label;
        EXPECT_EQ(l.state, LINE_READY) << label;
        EXPECT_EQ(l.account, -1) << label;
        EXPECT_EQ(busyAfterHangup, c.busyDelay) << label;
        // The setting is in seconds and the timer in milliseconds, so 3 becomes 3000; -1 stands
        // for a timer that is not armed.
        EXPECT_EQ(mainWindow->TimerPeriod(IDT_BUSY_DELAY), c.busyDelay ? 3000 : -1) << label;
        // Exactly once: a repeated ringer call would fail here, where a plain contains() would not
        // notice.
        EXPECT_EQ(host.events.filter(QStringLiteral("ringerControl 2 -1")).size(), 1) << label;
        EXPECT_TRUE(host.events.contains(QStringLiteral("ShowNotesForLine 1"))) << label;
    }
}

// An SDK error at hang-up is logged but does not keep the line: it becomes free all the same.
TEST_F(CallControlTest, HangupFailureIsLoggedForUnansweredCalls)
{
    putCall(0, LINE_ALERT_IN, 12);
    sdk->setResult("hangUp", -3);
    sipEngine.hangupCall(0);
    EXPECT_TRUE(logged(QStringLiteral("Hangup fail: clid:12 Err:-3")));
    EXPECT_EQ(sipLines[0].state, LINE_READY);
}

// With call waiting on, the delay of 3 seconds is ignored even for a connected call, the case that
// starts it in the table above.
TEST_F(CallControlTest, CallWaitingNeverSetsTheBusyDelay)
{
    AppSettings.CallWaitingEnabled = 1;
    AppSettings.BusyDelayOnHangup = 3;
    putCall(0, LINE_CONNECT, 1);
    sipEngine.hangupCall(0);
    EXPECT_FALSE(busyAfterHangup);
    EXPECT_FALSE(mainWindow->IsTimerArmed(IDT_BUSY_DELAY));
}

TEST_F(CallControlTest, HangupOfALineWithoutAccountTouchesNoSdkAndNoRow)
{
    // States a line can have without a call. With account -1 there is no SDK handle to use, so the
    // hang-up just resets and redraws the line.
    for (int state : {LINE_READY, LINE_DIALING, LINE_UNAVAILABLE}) {
        SetUp();
        SIPLine& l = sipLines[2];
        l.state = state;
        l.account = -1;
        sipEngine.hangupCall(2);
        EXPECT_TRUE(sdk->calls.empty()) << state;
        EXPECT_EQ(l.state, LINE_READY) << state;
        EXPECT_TRUE(host.events.contains(QStringLiteral("RefreshLineDisplay 2"))) << state;
        EXPECT_TRUE(logs.filter(QStringLiteral("db_closeRecord")).isEmpty()) << state;
    }
    // Line numbers outside the range must return without touching the SDK.
    sipEngine.hangupCall(-1);
    sipEngine.hangupCall(16);
    EXPECT_TRUE(sdk->calls.empty());
}

TEST_F(CallControlTest, LineFreedWhileNoAccountIsRegisteredBecomesUnavailable)
{
    // Registration was lost during the call: the call ended normally, but the
    // line cannot take a new one until an account registers again.
    putCall(1, LINE_CONNECT, 71);
    // Both accounts have to be down; the freed line asks whether any account can still place a
    // call.
    sipAccounts[0].regState = REG_FAILED;
    sipAccounts[1].regState = REG_FAILED;
    sipEngine.hangupCall(1);
    EXPECT_EQ(sipLines[1].state, LINE_UNAVAILABLE);
    EXPECT_EQ(sipLines[1].sessionId, 0);

    sipAccounts[1].regState = REG_REGISTERED;
    putCall(2, LINE_CONNECT, 72);
    sipEngine.hangupCall(2);
    EXPECT_EQ(sipLines[2].state, LINE_READY);
}

// Hanging up takes two steps here: the first ends the call and completes its row, the second only
// stores the note and frees the line.
TEST_F(CallControlTest, AfterCallNoteKeepsTheLineUntilTheNoteIsWritten)
{
    writingTimeout = 5;
    SIPLine& l = putCall(0, LINE_CONNECT, 70);
    l.callTime = nowMs / 1000 - 100;
    // The note was last touched 2 seconds ago, inside the 5 seconds of writingTimeout, and long
    // after the call began, so the operator counts as still writing.
    l.noteTime = nowMs / 1000 - 2;
    l.note = QStringLiteral("Sends the invoice");
    callLog.InsertDBNewRecord(0, 1);
    sipEngine.hangupCall(0);
    EXPECT_EQ(l.state, LINE_NOTES);
    // The line keeps its account while the note is open; a freed line would show -1.
    EXPECT_EQ(l.account, 0);
    EXPECT_TRUE(host.events.contains(QStringLiteral("suspendLineNote 0")));
    EXPECT_EQ(rows("Recent")[0]["CallState"], QStringLiteral("1"));
    EXPECT_EQ(rows("Recent")[0]["Notes"], QStringLiteral("Sends the invoice"));

    // The second hang-up writes the note and frees the line; no SDK call.
    sdk->clearCalls();
    sipEngine.hangupCall(0);
    EXPECT_TRUE(host.events.contains(QStringLiteral("updateDBSuspendedNotes 0")));
    EXPECT_EQ(sdk->count("hangUp"), 0);
    EXPECT_EQ(l.state, LINE_READY);
}

// Each row breaks one condition for keeping the line: the note is empty, is still the placeholder
// text, is too old, or carries the same time as the start of the call.
TEST_F(CallControlTest, NoteRuleNeedsAFreshRealNote)
{
    struct Case {
        const char* note;
        qint64 noteAge;
        bool sameAsCallTime;
    };
    const Case cases[] = {
        {"", 1, false},
        {"Write a note...", 1, false},
        {"Real note", 5, false},
        {"Real note", 1, true},
    };
    for (const auto& c : cases) {
        SetUp();
        SIPLine& l = putCall(0, LINE_CONNECT, 71);
        l.noteTime = nowMs / 1000 - c.noteAge;
        // Outside the last row the call time is 1, far from the note's time, so that the
        // equal-time rule cannot be what frees the line.
        l.callTime = c.sameAsCallTime ? l.noteTime : 1;
        l.note = QString::fromLatin1(c.note);
        sipEngine.hangupCall(0);
        EXPECT_EQ(l.state, LINE_READY) << c.note << " " << c.noteAge;
        EXPECT_FALSE(host.events.contains(QStringLiteral("suspendLineNote 0")));
    }
}

TEST_F(CallControlTest, HangupInAnsweringMachineStatusStoresTheMessage)
{
    operatorStatus = 4;
    SIPLine& l = putCall(0, LINE_CONNECT, 80);
    // Marks a call that the answering machine took. The hang-up then opens the microphone again,
    // stores the message and raises the message indicator.
    l.micMutedForMachine = 1;
    // Kept without an extension; the stored row has ".wav" added.
    l.messageFile = QStringLiteral("msg_20260301_110000");
    callLog.InsertDBNewRecord(0, 1);
    sipEngine.hangupCall(0);
    EXPECT_EQ(rows("Recent")[0]["CallState"], QStringLiteral("4"));
    EXPECT_TRUE(host.events.contains(QStringLiteral("muteMicrophone 0")));
    EXPECT_TRUE(host.events.contains(QStringLiteral("setMessageWaiting 1")));
    const auto m = rows("MessageBox");
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0]["File"], QStringLiteral("msg_20260301_110000.wav"));
    EXPECT_EQ(m[0]["Number"], QStringLiteral("0301234"));
    EXPECT_EQ(m[0]["Name"], QStringLiteral("Ann Smith"));
    EXPECT_EQ(m[0]["Date"], QStringLiteral("2026-03-01 11:00:00"));

    // Status 4 writes code 4 also for a call the machine did not take.
    putCall(1, LINE_ALERT_IN, 81);
    callLog.InsertDBNewRecord(1, 1);
    sipEngine.hangupCall(1);
    EXPECT_EQ(rows("Recent")[1]["CallState"], QStringLiteral("4"));
    // The second call does not have the machine's mark, so no further message is stored although
    // its row gets the same code.
    EXPECT_EQ(rows("MessageBox").size(), 1);
}

// The line carries two sessions, its own (90) and the background call (91). Both must be ended,
// the background call first.
TEST_F(CallControlTest, HangupEndsTheBackgroundCallOfAParkedLine)
{
    SIPLine& l = putCall(0, LINE_QUEUE, 90);
    l.transferMode = TRANSFER_BACKGROUND_CALL;
    l.queueSessionId = 91;
    sipEngine.hangupCall(0);
    const auto hangups = sdk->callsOf("hangUp");
    ASSERT_EQ(hangups.size(), 2u);
    EXPECT_EQ(hangups[0].args, (Args{"11", "91"}));
    EXPECT_EQ(hangups[1].args, (Args{"11", "90"}));
}

// The two sweeps treat lines differently. The hold sweep holds the connected call and hangs up
// outgoing calls that nobody has answered yet; the hang-up sweep ends the connected call but
// leaves the held one. Neither touches a ringing incoming call.
TEST_F(CallControlTest, SweepsHoldOrHangUpEveryCall)
{
    putCall(0, LINE_CONNECT, 1);
    putCall(1, LINE_TRYING, 2);
    putCall(2, LINE_ALERT_IN, 3);
    putCall(3, LINE_ALERT_OUT, 4);
    sipEngine.holdAllCalls();
    EXPECT_EQ(sipLines[0].state, LINE_HOLD);
    EXPECT_EQ(sipLines[1].state, LINE_READY);
    EXPECT_EQ(sipLines[2].state, LINE_ALERT_IN);
    EXPECT_EQ(sipLines[3].state, LINE_READY);
    // Last in the list, so no line's own note display may come after the sweep has cleared it.
    EXPECT_EQ(host.events.last(), QStringLiteral("ShowNotesForLine -1"));

    putCall(1, LINE_CONNECT, 5);
    sipEngine.hangupAllCalls();
    EXPECT_EQ(sipLines[0].state, LINE_HOLD);
    EXPECT_EQ(sipLines[1].state, LINE_READY);
    EXPECT_EQ(sipLines[2].state, LINE_ALERT_IN);
    EXPECT_EQ(host.events.last(), QStringLiteral("ShowNotesForLine -1"));
}

// The engine's wrapper logs the reason for a refusal. With DialDigitOnly set, spaces and dashes
// are dropped, so "030 12-34" passes as "0301234".
TEST_F(CallControlTest, NormalizeNumberLogsARefusal)
{
    QString number = QStringLiteral("305@x");
    EXPECT_FALSE(normalizeNumber(number, 1));
    EXPECT_TRUE(number.isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("normalizeNumber: Number refused: not a dial string")));
    AppSettings.DialDigitOnly = 1;
    number = QStringLiteral("030 12-34");
    EXPECT_TRUE(normalizeNumber(number, 1));
    EXPECT_EQ(number, QStringLiteral("0301234"));
}

} // namespace

namespace {

// Four bytes, lowest first, as RIFF files need them: 16000 is 0x3E80 and becomes 80 3E 00 00.
QByteArray le32(quint32 v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

TEST(EngineHost, HoldMusicSampleRateIsReadFromTheWaveFile)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("hold.wav"));
    {
        // PCM, one channel, 16000 Hz, 32000 bytes a second (16000 frames of 2 bytes), 16 bits. The
        // explicit lengths are needed because the text holds zero bytes, where a plain C string
        // would end.
        QByteArray fmt = QByteArray("\x01\x00\x01\x00", 4) + le32(16000) + le32(32000) + QByteArray("\x02\x00\x10\x00", 4);
        // The LIST chunk states 3 bytes but takes up 4, since RIFF chunks start at even offsets. A
        // reader that skips only 3 bytes would miss the format chunk after it.
        QByteArray body = QByteArray("WAVE") + "LIST" + le32(3) + "abc" + QByteArray(1, 0) // odd chunk, padded
                          + "fmt " + le32(static_cast<quint32>(fmt.size())) + fmt + "data" + le32(4)
                          + QByteArray(4, 0);
        // The block ends the life of the file object, which flushes and closes it before the rate
        // is read below.
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("RIFF") + le32(static_cast<quint32>(body.size())) + body);
    }
    const QString text = dir.filePath(QStringLiteral("not.wav"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just some text, no RIFF header");
    }
    EXPECT_EQ(ReadWaveSampleRate(wav), 16000);
    // Text without a RIFF header gives 0, the same answer as for a missing file, rather than a
    // made-up rate.
    EXPECT_EQ(ReadWaveSampleRate(text), 0);
    // A head no player can take gives no rate: the hold music is not played.
    const QString noChannels = dir.filePath(QStringLiteral("mute.wav"));
    {
        // The rate field holds a plausible 8000, but channels, bytes a second and frame size are
        // all 0, so the rate alone must not decide.
        QByteArray fmt = QByteArray("\x01\x00\x00\x00", 4) + le32(8000) + le32(0) + QByteArray("\x00\x00\x10\x00", 4);
        QByteArray body = QByteArray("WAVE") + "fmt " + le32(16) + fmt + "data" + le32(4) + QByteArray(4, 0);
        QFile f(noChannels);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("RIFF") + le32(static_cast<quint32>(body.size())) + body);
    }
    EXPECT_EQ(ReadWaveSampleRate(noChannels), 0);
    EXPECT_EQ(ReadWaveSampleRate(dir.filePath(QStringLiteral("missing.wav"))), 0);
}

} // namespace
