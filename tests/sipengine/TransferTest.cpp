// Transfers over the recording fake SDK: the transfer to a number, the
// two-press transfer key, a line dropped on a line, the parked call with its
// background call, the SDK's transfer events with the reverse retry, refused
// and failed REFERs that put the lines back, and call forwarding. The timers
// are driven by calling the operations they run.
#include "EngineTestSupport.h"

#include "common/WriteTransactions.h"

#include "sipengine/TimerIds.h"
#include "sipengine/Transfers.h"

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Drives the engine's transfer operations on prepared lines and checks what reaches the fake SDK,
// the line fields, the timers, the host events and the Recent rows. A test puts calls on lines
// with call(), starts a transfer, then feeds SDK events by session number to let it succeed or
// fail. The sessions link the parts: events find their line by them, and rowOf finds the logged
// row by them. Line state, transferMode, previousState and the transferring flag together tell how
// far a transfer has got and where a failure must return to.
class TransferTest : public CallEngineTest {
protected:
    // A call on a line with its open Recent row.
    SIPLine& call(int line, int state, int session, const char* number, int account = 0)
    {
        SIPLine& l = putCall(line, state, session, account);
        l.number = l.dialledNumber = QString::fromLatin1(number);
        const SIPAccount& acc = sipAccounts[account];
        l.remoteUri = QStringLiteral("sip:%1@%2").arg(l.number, acc.RegServer);
        if (acc.ServerSipPort != 5060)
            l.remoteUri += QStringLiteral(":%1").arg(acc.ServerSipPort);
        // nowMs counts milliseconds while the line keeps seconds. The row is opened last, when
        // number, session and time are already set.
        l.callTime = nowMs / 1000;
        callLog.InsertDBNewRecord(line, 1);
        return l;
    }
    void event(int type, int session, int account = 0)
    {
        // A fatal assertion in a helper leaves only the helper; the calling test goes on and
        // reports its own failures as well.
        ASSERT_TRUE(sipEngine.parseSIPEvent(sdk->makeEvent(type, session), account));
    }
    // The Recent row of a session (empty map when none).
    QMap<QString, QVariant> rowOf(int session)
    {
        // Rows are found by session number, and this still works after the call has ended, which
        // is how the tests read the final CallState.
        for (const auto& r : rows("Recent"))
            if (r["Active"] == QString::number(session))
                return r;
        return {};
    }
    int alerts() const { return countEvents(QStringLiteral("MessageAlert Transfer|")); }
};

// One text serves two checks: the failure handler logs it behind its own name, and the operator's
// alert shows it.
const char* const kFailed = "Failed: impossible to transfer the calls here.";

TEST_F(TransferTest, TransferToANumber)
{
    struct Case {
        const char* label;
        bool blind;
        int state;
        const char* number;
        bool prefix;
        const char* uri; // nullptr: nothing happens
    };
    const Case cases[] = {
        {"empty number", true, LINE_CONNECT, "", false, nullptr},
        {"outgoing call not answered", true, LINE_ALERT_OUT, "305", false, nullptr},
        {"not a dial string", true, LINE_CONNECT, "305@evil.example", false, nullptr},
        {"blind from connected", true, LINE_CONNECT, "305", false, "sip:305@pbx.example"},
        {"blind from held, prefixed", true, LINE_HOLD, "0301999", true, "sip:90301999@pbx.example"},
        {"blind, plus sign kept", true, LINE_CONNECT, "+49301", false, "sip:+49301@pbx.example"},
        {"escape not decoded: refused", true, LINE_CONNECT, "30%31", false, nullptr},
        {"escaped separator: refused", true, LINE_CONNECT, "305%40evil.example", false, nullptr},
        {"park, plus sign kept", false, LINE_CONNECT, "+49301", false, "sip:+49301@pbx.example"},
        {"park from connected", false, LINE_CONNECT, "305", false, "sip:305@pbx.example"},
        {"park from held", false, LINE_HOLD, "305", false, "sip:305@pbx.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The framework runs SetUp once per test, so the loop calls it again to give each case a
        // fresh start. References to lines are taken after it.
        SetUp();
        AppSettings.SupportBlindTransfer = c.blind;
        AppSettings.PrefixEnabled = c.prefix;
        AppSettings.PrefixOutbound = QStringLiteral("9");
        // 0301999 does not fit this pattern, as it starts with 0 and has seven digits, so the
        // outbound 9 goes in front: 90301999.
        AppSettings.PrefixRegExp = QStringLiteral("[1-9][0-9]{2}");
        SIPLine& l = call(1, c.state, 30, "0301234");
        sdk->clearCalls();
        sipTransfer(1, QString::fromLatin1(c.number));
        if (!c.uri) {
            // A refused number must leave no trace: nothing sent to the SDK, and the line neither
            // held nor marked as transferring.
            EXPECT_EQ(sdk->count("refer") + sdk->count("hold") + sdk->count("call"), 0);
            EXPECT_EQ(l.state, c.state);
            EXPECT_EQ(l.transferMode, TRANSFER_NONE);
            continue;
        }
        if (c.blind) {
            EXPECT_EQ(sdk->lastArgs("refer"), (Args{"11", "30", c.uri}));
            // The call is taken off hold once, whether it was held or connected before. The line
            // then shows LINE_CONNECT, so it is the transferring flag, with LINE_TRANSFERRING in
            // previousState, that tells a transfer is pending.
            EXPECT_EQ(sdk->count("unHold"), 1);
            EXPECT_EQ(l.state, LINE_CONNECT);
            EXPECT_EQ(l.previousState, LINE_TRANSFERRING);
            EXPECT_TRUE(l.transferring);
            EXPECT_EQ(l.blindTransferred, 1);
            EXPECT_EQ(l.transferMode, TRANSFER_NONE);
            // The row names the destination only once the transfer went through.
            EXPECT_EQ(rowOf(30)["DestinationNumber"], QString());
        } else {
            // Without the blind setting nothing is referred yet. The caller waits in the queue
            // with the target stored on the line, and the queue timer, first due after 500, leads
            // to the background call.
            EXPECT_EQ(sdk->count("refer"), 0);
            EXPECT_EQ(l.state, LINE_QUEUE);
            EXPECT_EQ(l.transferMode, TRANSFER_PARKED);
            EXPECT_EQ(l.transferTarget, QString::fromLatin1(c.uri));
            EXPECT_EQ(l.queueTime, nowMs / 1000);
            EXPECT_EQ(timerPeriod(IDT_QUEUE_CALL(1)), 500);
            EXPECT_EQ(timerPeriod(IDT_HOLD_REFRESH), 10);
            EXPECT_TRUE(host.events.contains("ShowNotesForLine -1"));
        }
    }
}

TEST_F(TransferTest, BlindTransferEndsTheCallAsTransferredOnSuccess)
{
    AppSettings.SupportBlindTransfer = true;
    call(0, LINE_CONNECT, 30, "0301234");
    sipTransfer(0, QStringLiteral("305"));
    // Events 16 and 18 only report progress. Event 20 reports success, and only then does the
    // engine hang up its own leg and write the destination to the row.
    event(16, 30);
    event(18, 30);
    EXPECT_EQ(sipLines[0].state, LINE_CONNECT) << "a blind transfer waits on the call";
    event(20, 30);
    EXPECT_EQ(sdk->lastArgs("hangUp"), (Args{"11", "30"}));
    EXPECT_EQ(sipLines[0].state, LINE_READY);
    const auto r = rowOf(30);
    EXPECT_EQ(r["CallState"], QStringLiteral("5"));
    EXPECT_EQ(r["DestinationNumber"], QStringLiteral("305"));
    EXPECT_EQ(alerts(), 0);
}

TEST_F(TransferTest, RefusedOrFailedBlindTransferPutsTheCallBack)
{
    // Refused by the SDK at once, or failed later: the call is held again as
    // it was, the operator is told, and its hang-up logs an answered call.
    for (bool refusedAtOnce : {true, false}) {
        SCOPED_TRACE(refusedAtOnce ? "refused" : "failed");
        SetUp();
        AppSettings.SupportBlindTransfer = true;
        SIPLine& l = call(0, LINE_HOLD, 30, "0301234");
        // Kept to prove that the transfer did not overwrite the caller's own address, which must
        // still be there after a failure.
        const QString uri = l.remoteUri;
        // The fake's result has to be set before the transfer, since a refusal comes back from the
        // REFER call itself and no event follows it.
        if (refusedAtOnce)
            sdk->setResult("refer", -5);
        sipTransfer(0, QStringLiteral("305"));
        if (!refusedAtOnce) {
            event(17, 30);
            event(21, 30);
            EXPECT_TRUE(logged(QStringLiteral("onSIPACTVTransferFailure: ") + kFailed));
        } else {
            EXPECT_TRUE(logged("transferCall: REFER refused: -5"));
        }
        EXPECT_EQ(l.state, LINE_HOLD);
        // The transfer took the held call off hold to send the REFER, so exactly one new hold is
        // needed to restore it.
        EXPECT_EQ(sdk->count("hold"), 1);
        EXPECT_FALSE(l.transferring);
        EXPECT_EQ(l.blindTransferred, 0);
        EXPECT_EQ(l.remoteUri, uri);
        EXPECT_EQ(alerts(), 1);
        EXPECT_TRUE(host.events.contains(QStringLiteral("MessageAlert Transfer|") + kFailed));
        // Hanging up afterwards proves that no transfer mark was left behind: the row ends with
        // state 1, not the 5 of a transferred call, and names no destination.
        sipHangup(0);
        const auto r = rowOf(30);
        EXPECT_EQ(r["CallState"], QStringLiteral("1"));
        EXPECT_EQ(r["DestinationNumber"], QString());
    }
}

// The transfer key: line 0 carries the call to pass on; the operator then
// calls the destination on line 1 (state per case) and presses again.
TEST_F(TransferTest, TransferKeyTable)
{
    // What the second press does: nothing; queue the caller; send a blind REFER and keep the
    // ringing call for now; move the ringing call behind the queued caller; or join two answered
    // calls.
    enum Outcome { Nothing, Park, BlindWaits, Adopt, Attended };
    struct Case {
        const char* label;
        bool blind;
        int targetState; // 0: no second line
        int targetAccount;
        Outcome outcome;
    };
    // The blind setting matters only while the target has not answered. Once it is connected, both
    // settings lead to the attended transfer.
    const Case cases[] = {
        {"nobody called: park", false, 0, 0, Park},
        {"target rings, blind", true, LINE_ALERT_OUT, 0, BlindWaits},
        {"target tried, blind", true, LINE_TRYING, 0, BlindWaits},
        {"target rings, not blind", false, LINE_ALERT_OUT, 0, Adopt},
        {"target answered", false, LINE_CONNECT, 0, Attended},
        {"target answered, blind setting", true, LINE_CONNECT, 0, Attended},
        {"target on another account", false, LINE_CONNECT, 1, Nothing},
        {"target call failed", false, LINE_FAILED, 0, Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        AppSettings.SupportBlindTransfer = c.blind;
        SIPLine& a = call(0, LINE_CONNECT, 30, "0301234");
        // The first press only prepares: it holds the call, enters the choosing step, starts the
        // blinking and selects the line's account for the call to the destination.
        sipEngine.transferKeyAction(0);
        EXPECT_EQ(a.state, LINE_HOLD);
        EXPECT_EQ(a.transferMode, TRANSFER_CHOOSING);
        EXPECT_EQ(timerPeriod(IDT_TRANSFER_BLINK), 10);
        EXPECT_TRUE(host.events.contains("SelectAccount 0"));

        // The console's SetTransferTarget writes the dialled destination.
        a.transferTarget = QStringLiteral("sip:305@pbx.example");
        SIPLine* t = nullptr;
        if (c.targetState != 0) {
            t = &call(1, c.targetState, 40, "305", c.targetAccount);
            // The same address is used even for the second account, so in that case the differing
            // account is the only reason for doing nothing.
            t->remoteUri = QStringLiteral("sip:305@pbx.example");
        }
        // The first press has already sent a hold, so the record is emptied to leave just what the
        // second press causes.
        sdk->clearCalls();
        host.events.clear();
        sipEngine.transferKeyAction(0);

        switch (c.outcome) {
        case Nothing:
            EXPECT_EQ(sdk->calls.size(), 0u);
            EXPECT_EQ(a.state, LINE_HOLD);
            EXPECT_EQ(a.transferMode, TRANSFER_CHOOSING);
            break;
        case Park:
            EXPECT_EQ(a.state, LINE_QUEUE);
            EXPECT_EQ(a.transferMode, TRANSFER_PARKED);
            EXPECT_EQ(timerPeriod(IDT_QUEUE_CALL(0)), 1000);
            EXPECT_EQ(sdk->count("refer") + sdk->count("attendedRefer"), 0);
            break;
        case BlindWaits:
            EXPECT_EQ(sdk->lastArgs("refer"), (Args{"11", "30", "sip:305@pbx.example"}));
            // With the key, the line stays in LINE_TRANSFERRING while the REFER is pending, unlike
            // sipTransfer, which shows it as connected.
            EXPECT_EQ(a.state, LINE_TRANSFERRING);
            EXPECT_EQ(a.transferMode, TRANSFER_NONE);
            EXPECT_EQ(a.blindTransferred, 1);
            // The consultation call is kept until the REFER is accepted.
            EXPECT_EQ(sdk->count("hangUp"), 0);
            EXPECT_EQ(t->state, c.targetState);
            break;
        case Adopt:
            EXPECT_EQ(a.state, LINE_QUEUE);
            EXPECT_EQ(a.transferMode, TRANSFER_BACKGROUND_CALL);
            EXPECT_EQ(a.queueSessionId, 40);
            EXPECT_EQ(sdk->lastArgs("muteSession"), (Args{"11", "40", "1", "1", "0", "0"}));
            EXPECT_EQ(t->state, LINE_READY);
            EXPECT_EQ(t->sessionId, 0);
            EXPECT_EQ(timerPeriod(IDT_QUEUE_CALL(0)), 1000);
            EXPECT_EQ(sdk->count("hangUp"), 0);
            break;
        case Attended:
            // The REFER goes out on the caller's session 30 and names session 40 as the one to
            // replace.
            EXPECT_EQ(sdk->lastArgs("attendedRefer"), (Args{"11", "30", "40", "sip:305@pbx.example"}));
            EXPECT_EQ(a.state, LINE_TRANSFERRING);
            EXPECT_EQ(t->state, LINE_TRANSFERRING);
            // Both lines remember their state from before the transfer, because a failure restores
            // each one separately.
            EXPECT_EQ(a.previousState, LINE_HOLD);
            EXPECT_EQ(t->previousState, c.targetState);
            EXPECT_EQ(a.transferMode, TRANSFER_NONE);
            EXPECT_TRUE(a.transferring);
            break;
        }
    }
}

TEST_F(TransferTest, TransferKeyFirstPressReactsOnlyToATalkingLine)
{
    // A ringing, idle or queued line has no conversation to pass on, so the first press neither
    // holds it nor enters the choosing step.
    for (int state : {LINE_ALERT_OUT, LINE_ALERT_IN, LINE_READY, LINE_QUEUE}) {
        SetUp();
        SIPLine& a = call(0, state, 30, "0301234");
        sipEngine.transferKeyAction(0);
        EXPECT_EQ(a.transferMode, TRANSFER_NONE) << state;
        EXPECT_EQ(sdk->count("hold"), 0) << state;
    }
    // A held line takes the connected line of its account as its destination;
    // the second press with nothing called and no other connected line does nothing.
    SetUp();
    SIPLine& a = call(0, LINE_HOLD, 30, "0301234");
    call(2, LINE_CONNECT, 50, "306");
    sipEngine.transferKeyAction(0);
    EXPECT_EQ(a.transferTarget, QStringLiteral("sip:306@pbx.example"));
    SetUp();
    SIPLine& alone = call(0, LINE_HOLD, 30, "0301234");
    sipEngine.transferKeyAction(0);
    sdk->clearCalls();
    // Unlike the parking case in the table, no target has been written to the line, so there is
    // nowhere to send the caller and the press is ignored.
    sipEngine.transferKeyAction(0);
    EXPECT_EQ(alone.state, LINE_HOLD);
    EXPECT_TRUE(sdk->calls.empty());
}

TEST_F(TransferTest, BlindKeyDropsTheConsultationCallOnlyWhenTheReferIsAccepted)
{
    AppSettings.SupportBlindTransfer = true;
    SIPLine& a = call(0, LINE_CONNECT, 30, "0301234");
    sipEngine.transferKeyAction(0);
    a.transferTarget = QStringLiteral("sip:305@pbx.example");
    SIPLine& t = call(1, LINE_ALERT_OUT, 40, "305");
    sipEngine.transferKeyAction(0);
    EXPECT_EQ(t.state, LINE_ALERT_OUT);

    // Event 16 is the acceptance. The consultation call on session 40 is now superfluous and its
    // line is freed, while the caller's line still waits for the final result.
    event(16, 30);
    EXPECT_EQ(sdk->lastArgs("hangUp"), (Args{"11", "40"}));
    EXPECT_EQ(t.state, LINE_READY);
    EXPECT_EQ(rowOf(40)["CallState"], QStringLiteral("6"));
    event(18, 30); // trying after accepted changes nothing more
    EXPECT_EQ(sdk->count("hangUp"), 1);

    event(20, 30);
    EXPECT_EQ(a.state, LINE_READY);
    const auto transferred = rowOf(30);
    EXPECT_EQ(transferred["CallState"], QStringLiteral("5"));
    EXPECT_EQ(transferred["DestinationNumber"], QStringLiteral("305"));
    // The consultation call's row is marked as belonging to a transfer, next to the caller's row,
    // which names the destination.
    EXPECT_EQ(rowOf(40)["DestinationID"], QStringLiteral("*TRANSFER*"));
}

TEST_F(TransferTest, BlindKeyRefusedOrFailedKeepsBothCalls)
{
    for (bool refusedAtOnce : {true, false}) {
        SCOPED_TRACE(refusedAtOnce ? "refused" : "failed");
        SetUp();
        AppSettings.SupportBlindTransfer = true;
        SIPLine& a = call(0, LINE_CONNECT, 30, "0301234");
        sipEngine.transferKeyAction(0);
        a.transferTarget = QStringLiteral("sip:305@pbx.example");
        SIPLine& t = call(1, LINE_ALERT_OUT, 40, "305");
        // Either way of failing must end the same: the refusal returns from the second press, the
        // later failure arrives as event 21.
        if (refusedAtOnce)
            sdk->setResult("refer", -3);
        sdk->clearCalls();
        sipEngine.transferKeyAction(0);
        if (!refusedAtOnce)
            event(21, 30);
        // Held again, out of the choosing step: the next Enter is not the
        // same transfer again.
        EXPECT_EQ(a.state, LINE_HOLD);
        EXPECT_EQ(a.transferMode, TRANSFER_NONE);
        EXPECT_TRUE(a.transferTarget.isEmpty());
        EXPECT_FALSE(a.transferring);
        EXPECT_EQ(t.state, LINE_ALERT_OUT);
        // The consultation call would be hung up only on acceptance, which never came, so the
        // operator can still talk to the destination.
        EXPECT_EQ(sdk->count("hangUp"), 0);
        EXPECT_EQ(alerts(), 1);
    }
}

TEST_F(TransferTest, AttendedTransferSucceedsOrIsTriedTheOtherWayRound)
{
    // Success: the transferred call ends as transferred and the rows are linked.
    SIPLine& a = call(0, LINE_HOLD, 30, "0301234");
    SIPLine& b = call(1, LINE_CONNECT, 40, "305");
    sipEngine.attendedTransferLines(0, 1);
    EXPECT_EQ(sdk->lastArgs("attendedRefer"), (Args{"11", "30", "40", "sip:305@pbx.example"}));
    event(18, 30);
    event(20, 30);
    EXPECT_EQ(a.state, LINE_READY);
    EXPECT_EQ(rowOf(30)["CallState"], QStringLiteral("5"));
    EXPECT_EQ(rowOf(30)["DestinationNumber"], QStringLiteral("305"));
    EXPECT_EQ(rowOf(40)["DestinationID"], QStringLiteral("*TRANSFER*"));
    // Success ends only the line whose session carried the REFER. The other one waits until the
    // far end closes its call with event 12.
    EXPECT_EQ(b.state, LINE_TRANSFERRING);
    event(12, 40); // the destination closes the replaced call
    EXPECT_EQ(b.state, LINE_CLOSED);

    // Failure: tried once the other way round; a second failure puts both
    // calls back, and they are logged as what they were.
    SetUp();
    SIPLine& a2 = call(0, LINE_HOLD, 30, "0301234");
    SIPLine& b2 = call(1, LINE_CONNECT, 40, "305");
    sipEngine.attendedTransferLines(0, 1);
    // The failure on session 30 swaps the roles: session 40 is now referred to session 30, aimed
    // at the first caller's address. The operator is not alerted yet, as this may still work.
    event(21, 30);
    EXPECT_EQ(sdk->lastArgs("attendedRefer"), (Args{"11", "40", "30", "sip:0301234@pbx.example"}));
    // LINE_TRANSFER_FAILED marks that the first direction has been used up, so the next failure is
    // final.
    EXPECT_EQ(a2.state, LINE_TRANSFER_FAILED);
    EXPECT_EQ(b2.state, LINE_TRANSFER_FAILED);
    EXPECT_EQ(b2.transferTarget, a2.remoteUri);
    EXPECT_EQ(alerts(), 0);
    // This failure comes on session 40, which carried the reverse REFER. The count of two
    // attendedRefer calls shows that there is no third attempt.
    event(21, 40);
    EXPECT_EQ(sdk->count("attendedRefer"), 2);
    // Each line returns to its own earlier state, one held and one connected, not to a common one.
    EXPECT_EQ(a2.state, LINE_HOLD);
    EXPECT_EQ(b2.state, LINE_CONNECT);
    EXPECT_FALSE(a2.transferring);
    EXPECT_FALSE(b2.transferring);
    EXPECT_TRUE(b2.transferTarget.isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("onSIPACTVTransferFailure: ") + kFailed));
    EXPECT_EQ(alerts(), 1);
    EXPECT_EQ(sdk->count("hangUp"), 0);
    sipHangup(0);
    sipHangup(1);
    EXPECT_EQ(rowOf(30)["CallState"], QStringLiteral("1"));
    EXPECT_EQ(rowOf(40)["CallState"], QStringLiteral("1"));
    EXPECT_EQ(rowOf(40)["DestinationID"], QString());

    // The reverse transfer succeeds: both calls end as transferred.
    SetUp();
    SIPLine& a3 = call(0, LINE_HOLD, 30, "0301234");
    SIPLine& b3 = call(1, LINE_CONNECT, 40, "305");
    sipEngine.attendedTransferLines(0, 1);
    event(21, 30);
    // The count is taken after the first failure, so the difference covers just what the success
    // event writes.
    const std::uint32_t writesBefore = WriteTransactions(callLog.databasePath());
    event(20, 40);
    // The transfer's rows and the ends of both calls are one transaction.
    EXPECT_EQ(WriteTransactions(callLog.databasePath()) - writesBefore, 1u);
    EXPECT_EQ(a3.state, LINE_READY);
    EXPECT_EQ(b3.state, LINE_READY);
    EXPECT_EQ(rowOf(30)["CallState"], QStringLiteral("5"));
    EXPECT_EQ(rowOf(40)["CallState"], QStringLiteral("5"));
    // The row still names 305, although the reverse REFER was aimed at 0301234: the log tells
    // where the caller ended up, not which way the transfer was sent.
    EXPECT_EQ(rowOf(30)["DestinationNumber"], QStringLiteral("305"));
}

TEST_F(TransferTest, AttendedReferRefusedAtOncePutsBothLinesBack)
{
    SIPLine& a = call(0, LINE_CONNECT, 30, "0301234");
    SIPLine& b = call(1, LINE_HOLD, 40, "305");
    // The states are the other way round from the test above, which shows that the fallback uses
    // what each line was and not fixed values.
    sdk->setResult("attendedRefer", -2);
    sipEngine.attendedTransferLines(0, 1);
    EXPECT_EQ(a.state, LINE_CONNECT);
    EXPECT_EQ(b.state, LINE_HOLD);
    EXPECT_FALSE(a.transferring);
    EXPECT_TRUE(logged("attendedTransferLines: REFER refused: -2"));
    EXPECT_EQ(alerts(), 1);

    // Lines of two accounts, or a line that does not talk, are not joined.
    sdk->clearCalls();
    call(2, LINE_CONNECT, 50, "306", 1);
    sipEngine.attendedTransferLines(0, 2);
    call(3, LINE_ALERT_OUT, 60, "307");
    sipEngine.attendedTransferLines(0, 3);
    EXPECT_EQ(sdk->count("attendedRefer"), 0);
}

TEST_F(TransferTest, ParkedCallIsHandedToItsAnsweredBackgroundCall)
{
    // With local hold the parked caller hears a sound file from the engine, seen here as the
    // waveSampleRate event.
    AppSettings.LocalHoldEnabled = true;
    SIPLine& l = call(2, LINE_CONNECT, 30, "0301234");
    sipTransfer(2, QStringLiteral("305"));
    EXPECT_TRUE(host.events.contains("waveSampleRate sound/transfer.wav"));

    // A background call the SDK refuses at once is tried again at the next tick.
    sdk->setResult("call", -1);
    // Called directly in place of the queue timer. After the refusal the line must be exactly as
    // parked before, with no background session, or the next tick would not call again.
    makeQueueCall(2);
    EXPECT_EQ(l.transferMode, TRANSFER_PARKED);
    EXPECT_EQ(l.queueSessionId, 0);
    sdk->clearResult("call");
    sdk->clearCalls();
    makeQueueCall(2);
    ASSERT_EQ(sdk->callsOf("call").size(), 1u);
    EXPECT_EQ(sdk->callsOf("call")[0].args[1], "sip:305@pbx.example");
    // The fake SDK picks the session number, so it is read from the line and used for the events
    // that follow.
    const int background = l.queueSessionId;
    ASSERT_GT(background, 0);
    EXPECT_EQ(l.transferMode, TRANSFER_BACKGROUND_CALL);
    EXPECT_TRUE(logged("makeQueueCall: background call: line 2"));
    const auto mutes = sdk->callsOf("muteSession");
    ASSERT_EQ(mutes.size(), 2u);
    EXPECT_EQ(mutes[0].args, (Args{"11", "30", "1", "0", "0", "0"})) << "the caller keeps the music";
    EXPECT_EQ(mutes[1].args, (Args{"11", std::to_string(background), "1", "1", "0", "0"}));

    // Event 7 is the answer of the background call. It triggers the attended REFER at once,
    // without a key press, from the caller's session 30 to the background session.
    event(7, background);
    EXPECT_EQ(sdk->lastArgs("attendedRefer"),
              (Args{"11", "30", std::to_string(background), "sip:305@pbx.example"}));
    EXPECT_EQ(l.state, LINE_TRANSFERRING);
    // LINE_QUEUE is remembered as the state to return to, so a failed handover parks the caller
    // again instead of leaving the call connected.
    EXPECT_EQ(l.previousState, LINE_QUEUE);
    EXPECT_EQ(l.transferMode, TRANSFER_NONE);
    event(20, 30);
    EXPECT_EQ(l.state, LINE_READY);
    const auto r = rowOf(30);
    EXPECT_EQ(r["CallState"], QStringLiteral("5"));
    EXPECT_EQ(r["DestinationNumber"], QStringLiteral("305"));
}

TEST_F(TransferTest, FailedHandoverIsTriedTheOtherWayThenTheCallStaysParked)
{
    SIPLine& l = call(2, LINE_CONNECT, 30, "0301234");
    sipTransfer(2, QStringLiteral("305"));
    makeQueueCall(2);
    const int background = l.queueSessionId;
    event(7, background);
    event(21, 30);
    EXPECT_EQ(sdk->lastArgs("attendedRefer"), (Args{"11", std::to_string(background), "30", "sip:0301234@pbx.example"}));
    EXPECT_EQ(l.state, LINE_TRANSFER_FAILED);
    EXPECT_EQ(sdk->count("hangUp"), 0) << "the background call stays for the reverse transfer";
    // After the reverse attempt has failed too, the background call is of no more use and is hung
    // up, while the caller goes back to the queue.
    event(21, background);
    EXPECT_EQ(sdk->lastArgs("hangUp"), (Args{"11", std::to_string(background)}));
    EXPECT_EQ(l.state, LINE_QUEUE);
    EXPECT_EQ(l.transferMode, TRANSFER_PARKED);
    EXPECT_EQ(l.queueSessionId, 0);
    EXPECT_FALSE(l.transferring);
    EXPECT_EQ(alerts(), 1);
    // The queue timer runs again, so the target is called at the next poll.
    EXPECT_EQ(timerPeriod(IDT_QUEUE_CALL(2)), static_cast<int>(AppSettings.QueuePollingTime));
    EXPECT_TRUE(isLineQueued(2));

    // Refused at once: the same.
    SetUp();
    SIPLine& m = call(2, LINE_CONNECT, 30, "0301234");
    sipTransfer(2, QStringLiteral("305"));
    makeQueueCall(2);
    // Set only after the background call exists, so the refusal hits the REFER that its answer
    // triggers.
    sdk->setResult("attendedRefer", -1);
    event(7, m.queueSessionId);
    EXPECT_TRUE(logged("transferQueueCall: Failed"));
    EXPECT_EQ(m.state, LINE_QUEUE);
    EXPECT_EQ(m.transferMode, TRANSFER_PARKED);
    EXPECT_EQ(m.queueSessionId, 0);
    EXPECT_EQ(alerts(), 1);
    EXPECT_EQ(timerPeriod(IDT_QUEUE_CALL(2)), static_cast<int>(AppSettings.QueuePollingTime));
}

TEST_F(TransferTest, RemoteQueuePrefixSendsParkedCallsToThePbxQueue)
{
    // With 77 as prefix, -1 sends even the first call to the PBX queue. With a limit of 3, one
    // parked call leaves room for this one, but with two parked it would be the third, so 305
    // becomes 77305.
    struct Case { int maxOnQueue; int parkedBefore; const char* target; };
    const Case cases[] = {
        {-1, 0, "sip:77305@pbx.example"},
        {3, 1, "sip:305@pbx.example"},
        {3, 2, "sip:77305@pbx.example"},
    };
    for (const Case& c : cases) {
        SetUp();
        AppSettings.RemoteQueuePrefix = QStringLiteral("77");
        AppSettings.MaxCallsOnQueue = c.maxOnQueue;
        for (int i = 0; i < c.parkedBefore; ++i)
            call(3 - i, LINE_QUEUE, 70 + i, "309");
        SIPLine& a = call(0, LINE_CONNECT, 30, "0301234");
        sipEngine.transferKeyAction(0);
        a.transferTarget = QStringLiteral("sip:305@pbx.example");
        sipEngine.transferKeyAction(0);
        EXPECT_EQ(a.state, LINE_QUEUE);
        EXPECT_EQ(a.transferTarget, QString::fromLatin1(c.target)) << c.maxOnQueue << " " << c.parkedBefore;
    }
}

TEST_F(TransferTest, ForwardUriAndForwarding)
{
    struct Case { const char* number; int account; const char* uri; };
    // A bare number gets the selected account's server, a full address is used as it is, and an
    // empty or invalid entry gives an empty result. Unlike call(), no port is added for the second
    // account.
    const Case cases[] = {
        {"0800111", 0, "sip:0800111@pbx.example"},
        {"0800111", 1, "sip:0800111@10.0.0.9"}, // no port, also off 5060
        {"ops@desk.example", 0, "sip:ops@desk.example"},
        {"sip:ops@desk.example", 0, "sip:ops@desk.example"},
        {"", 0, ""},
        {"08 00;lr", 0, ""}, // no dial string
    };
    for (const Case& c : cases) {
        ForwardNumber = QString::fromLatin1(c.number);
        selectedAccount = c.account;
        EXPECT_EQ(sipEngine.buildForwardUri(), QString::fromLatin1(c.uri)) << c.number;
    }
    // These are valid dial characters, so it is the length of 260 alone that makes the result
    // empty.
    ForwardNumber = QString(260, QLatin1Char('1'));
    EXPECT_EQ(sipEngine.buildForwardUri(), QString());

    selectedAccount = 0;
    ForwardNumber = QStringLiteral("0800111");
    sipEngine.setCallForward(true);
    const auto on = sdk->callsOf("enableCallForward");
    // Forwarding is switched on for both accounts, 11 and 12, yet both receive the address built
    // from the selected account.
    ASSERT_EQ(on.size(), 2u);
    EXPECT_EQ(on[0].args, (Args{"11", "0", "sip:0800111@pbx.example"}));
    EXPECT_EQ(on[1].args, (Args{"12", "0", "sip:0800111@pbx.example"}));
    sipEngine.setCallForward(false);
    EXPECT_EQ(sdk->count("disableCallForward"), 2);
    ForwardNumber.clear();
    sdk->clearCalls();
    // Without a usable address the SDK is not called at all, and the log says why forwarding stays
    // off.
    sipEngine.setCallForward(true);
    EXPECT_EQ(sdk->count("enableCallForward"), 0);
    EXPECT_TRUE(logged("setCallForward: No forward address: forwarding stays off"));
}

} // namespace
