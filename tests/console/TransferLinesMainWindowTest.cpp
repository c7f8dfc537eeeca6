// Call lines in the middle of a transfer in the real main window over the
// recording SDK, when the caller hangs up at the wrong moment: the keys the
// operator presses, the SDK's events through the window's queue, and the
// window's own timers driven directly. No line is left behind and Enter keeps
// answering the next caller.
#include "HandsTestSupport.h"

#include "foundation/OperatorStatus.h"
#include "sipengine/TimerIds.h"

#include <QTest>

using namespace PortSIP;

namespace {

const QString kFailedText = QStringLiteral("Failed: impossible to transfer the calls here.");

class TransferLinesWindow : public HandsWindowTest {
protected:
    void SetUp() override
    {
        HandsWindowTest::SetUp();
        startRegistered();
        AppSettings.KeyboardMode_DNA = true;
        AppSettings.SupportBlindTransfer = true;
        operatorStatus = 0;
        boxes.clear();
        freeAllLines();
        settle();
    }

    // Every line free, without a note time left by an earlier call, which
    // would make a call's end wait for its note.
    void freeAllLines()
    {
        for (SIPLine& l : sipLines) {
            l.reset();
            l.noteTime = 0;
        }
    }
    void TearDown() override
    {
        AppSettings.SupportBlindTransfer = false;
        HandsWindowTest::TearDown();
    }

    void key(int k) { QTest::keyClick(dlg.get(), static_cast<Qt::Key>(k)); }

    // An event of account 0's SDK instance, through the callback and the window's queue.
    void event(int type, int session)
    {
        sdk.deliver(handle, sdk.makeEvent(type, session, "sip:0612345@127.0.0.1", "Caller"));
        QCoreApplication::processEvents();
    }

    // The cleanup of closed and failed lines, as its timer runs it.
    void cleanup() { dlg->OnTimer(IDT_LINE_CLEANUP); }

    // A call held on line 0 whose transfer target, chosen with the transfer
    // key, is the call on line 1.
    void chooseTargetOnLine1(int consultationState)
    {
        SIPLine& caller = callOn(0, LINE_HOLD);
        callOn(1, consultationState, QStringLiteral("1011"));
        caller.transferMode = TRANSFER_CHOOSING;
        caller.transferTarget = sipLines[1].remoteUri;
    }

    // Line 0 parked for a transfer to 1011.
    void parkOnLine0()
    {
        SIPLine& parked = callOn(0, LINE_QUEUE);
        parked.transferMode = TRANSFER_PARKED;
        parked.transferTarget = QStringLiteral("sip:1011@127.0.0.1");
    }

    // A call on a line with its open Recent row, as the call's start writes it.
    SIPLine& callWithRowOn(int line, int state, const QString& number, int direction)
    {
        SIPLine& l = callOn(line, state, number);
        l.dialledNumber = number;
        sipEngine.InsertDBNewRecord(line, direction);
        return l;
    }

    // From an empty call log: the caller held on line 0 with its row, the
    // call to 1011 on line 1 with its row, and Enter transfers the caller to it.
    void transferWithRowsToLine1(int consultationState)
    {
        ASSERT_TRUE(folder.exec(QStringLiteral("Runtime.sqlite"), QStringLiteral("DELETE FROM Recent")));
        freeAllLines();
        callWithRowOn(0, LINE_HOLD, QStringLiteral("0612345"), 1);
        callWithRowOn(1, consultationState, QStringLiteral("1011"), 0);
        sipLines[0].transferMode = TRANSFER_CHOOSING;
        sipLines[0].transferTarget = sipLines[1].remoteUri;
        settle();
        key(Qt::Key_Return);
    }

    QString runtime(const QString& sql) { return folder.query(QStringLiteral("Runtime.sqlite"), sql); }
    QString openRows() { return runtime(QStringLiteral("SELECT count(*) FROM Recent WHERE CallState IS NULL")); }
    QString stateOfRow(const QString& number)
    {
        return runtime(QStringLiteral("SELECT CallState FROM Recent WHERE PhoneNumber = '%1'").arg(number));
    }

    // After the line was cleaned up, a new caller rings on line 2: Enter answers it.
    void expectEnterAnswersTheNextCaller()
    {
        callOn(2, LINE_ALERT_IN);
        settle();
        key(Qt::Key_Return);
        EXPECT_EQ(sessionsOf("answerCall"), std::vector<std::string>{"12"});
    }
};

} // namespace

// The caller hangs up while the transfer is under way, and the transfer's
// failure comes after the hang-up: the line is not put back (on hold, choosing
// its target again or parked) but freed by the cleanup; the other party of an
// attended transfer gets its call back; a handover's call to the target ends.
TEST_F(TransferLinesWindow, ACallerWhoHangsUpDuringATransferIsNotPutBack)
{
    enum class Kind { BlindToRingingTarget, AttendedToAnsweredTarget, HandoverOfAParkedCall };
    for (const Kind kind : {Kind::BlindToRingingTarget, Kind::AttendedToAnsweredTarget, Kind::HandoverOfAParkedCall}) {
        SCOPED_TRACE(static_cast<int>(kind));
        for (SIPLine& l : sipLines)
            l.reset();
        boxes.clear();
        int background = 0;
        switch (kind) {
        case Kind::BlindToRingingTarget:
            chooseTargetOnLine1(LINE_ALERT_OUT);
            settle();
            key(Qt::Key_Return);
            ASSERT_EQ(sessionsOf("refer"), std::vector<std::string>{"10"});
            break;
        case Kind::AttendedToAnsweredTarget:
            chooseTargetOnLine1(LINE_CONNECT);
            settle();
            key(Qt::Key_Return);
            ASSERT_EQ(sessionsOf("attendedRefer"), std::vector<std::string>{"10"});
            break;
        case Kind::HandoverOfAParkedCall:
            parkOnLine0();
            settle();
            dlg->OnTimer(IDT_QUEUE_CALL(0)); // the call to the target
            background = sipLines[0].queueSessionId;
            ASSERT_NE(background, 0);
            event(SIP_INVITE_ANSWERED, background);
            ASSERT_EQ(sessionsOf("attendedRefer"), std::vector<std::string>{"10"});
            break;
        }
        ASSERT_EQ(sipLines[0].state, LINE_TRANSFERRING);
        sdk.clearCalls();

        event(SIP_INVITE_CLOSED, 10);
        ASSERT_EQ(sipLines[0].state, LINE_CLOSED);
        // The transfer fails after all (and, asked the other way round, fails again).
        event(SIP_ACTV_TRANSFER_FAILURE, 10);
        event(SIP_ACTV_TRANSFER_FAILURE, kind == Kind::HandoverOfAParkedCall ? background : 11);

        EXPECT_EQ(sipLines[0].state, LINE_CLOSED);
        EXPECT_EQ(sipLines[0].transferMode, TRANSFER_NONE);
        EXPECT_EQ(sdk.count("attendedRefer"), 0) << "nothing is handed over for a caller who is gone";
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        if (kind == Kind::AttendedToAnsweredTarget) {
            EXPECT_EQ(sipLines[1].state, LINE_CONNECT) << "the consulted target is back as it was";
        }
        if (kind == Kind::HandoverOfAParkedCall) {
            EXPECT_EQ(sessionsOf("hangUp"), std::vector<std::string>{std::to_string(background)});
        }

        cleanup();
        EXPECT_EQ(sipLines[0].state, LINE_READY);
        dlg->OnTimer(IDT_QUEUE_CALL(0));
        EXPECT_EQ(sdk.count("call"), 0) << "the freed line calls nobody";
        expectEnterAnswersTheNextCaller();
    }
}

// A parked caller hangs up before the cleanup frees the line: the line calls
// the target no more, and a late answer of the target hands nobody over.
TEST_F(TransferLinesWindow, AParkedCallerWhoHangsUpIsNotHandedOver)
{
    for (const bool calling : {false, true}) {
        SCOPED_TRACE(calling ? "the target's phone rang" : "between two calls to the target");
        for (SIPLine& l : sipLines)
            l.reset();
        parkOnLine0();
        settle();
        int background = 0;
        if (calling) {
            dlg->OnTimer(IDT_QUEUE_CALL(0));
            background = sipLines[0].queueSessionId;
            ASSERT_NE(background, 0);
            sdk.clearCalls();
        }

        event(SIP_INVITE_CLOSED, 10);
        ASSERT_EQ(sipLines[0].state, LINE_CLOSED);
        if (calling) {
            EXPECT_EQ(sessionsOf("hangUp"), std::vector<std::string>{std::to_string(background)});
        }
        dlg->OnTimer(IDT_QUEUE_CALL(0)); // the poll comes before the cleanup
        EXPECT_EQ(sdk.count("call"), 0);
        if (calling)
            event(SIP_INVITE_ANSWERED, background); // the answer crossed the hang-up
        EXPECT_EQ(sdk.count("attendedRefer"), 0);
        EXPECT_EQ(sipLines[0].state, LINE_CLOSED);

        cleanup();
        EXPECT_EQ(sipLines[0].state, LINE_READY);
        expectEnterAnswersTheNextCaller();
    }
}

// A transfer from the choosing step that the SDK refuses is shown once; the
// call stays held, out of the choosing step, so the next Enter answers the
// ringing caller instead of trying the same transfer again.
TEST_F(TransferLinesWindow, ARefusedTransferFromTheChoosingStepLeavesEnterToAnswer)
{
    for (const int consultation : {int(LINE_ALERT_OUT), int(LINE_CONNECT)}) {
        SCOPED_TRACE(consultation);
        for (SIPLine& l : sipLines)
            l.reset();
        boxes.clear();
        chooseTargetOnLine1(consultation);
        sdk.setResult("refer", -5);
        sdk.setResult("attendedRefer", -5);
        settle();
        key(Qt::Key_Return);
        EXPECT_EQ(boxes, QStringList{kFailedText});
        EXPECT_EQ(sipLines[0].state, LINE_HOLD);
        EXPECT_EQ(sipLines[0].transferMode, TRANSFER_NONE);

        sdk.clearResult("refer");
        sdk.clearResult("attendedRefer");
        expectEnterAnswersTheNextCaller();
        EXPECT_EQ(sdk.count("refer") + sdk.count("attendedRefer"), 0);
        EXPECT_EQ(boxes.size(), 1);
    }
}

// The caller whose transfer target is being chosen hangs up after the call to
// the target failed and was freed. Neither the next Enter (meant for a new
// caller) nor the transfer key parks the ended call, whose line would then
// wait for nobody with its Recent row open: the cleanup frees it and closes
// the row, and Enter answers the ringing caller.
TEST_F(TransferLinesWindow, AChoosingCallWhoseCallerHungUpIsNotParked)
{
    for (const bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "Enter" : "the transfer key");
        ASSERT_TRUE(folder.exec(QStringLiteral("Runtime.sqlite"), QStringLiteral("DELETE FROM Recent")));
        freeAllLines();
        SIPLine& caller = callWithRowOn(0, LINE_HOLD, QStringLiteral("0612345"), 1);
        caller.transferMode = TRANSFER_CHOOSING;
        caller.transferTarget = QStringLiteral("sip:1013@127.0.0.1");
        settle();
        event(SIP_INVITE_CLOSED, 10);
        ASSERT_EQ(sipLines[0].state, LINE_CLOSED);

        if (enter) {
            callOn(2, LINE_ALERT_IN);
            settle();
            key(Qt::Key_Return);
            EXPECT_EQ(sessionsOf("answerCall"), std::vector<std::string>{"12"});
        } else {
            sipEngine.transferKeyAction(0);
        }
        EXPECT_EQ(sipLines[0].state, LINE_CLOSED);
        EXPECT_EQ(sdk.count("hold") + sdk.count("refer") + sdk.count("attendedRefer"), 0);

        cleanup();
        EXPECT_EQ(sipLines[0].state, LINE_READY);
        EXPECT_EQ(openRows(), "0");
        dlg->OnTimer(IDT_QUEUE_CALL(0));
        EXPECT_EQ(sdk.count("call"), 0) << "the freed line calls nobody";
        if (!enter)
            expectEnterAnswersTheNextCaller();
    }
}

// A line whose caller hung up (or whose call failed) freed by a click or a
// function key before the cleanup came: its Recent row is closed all the same.
TEST_F(TransferLinesWindow, FreeingAnEndedLineByHandClosesItsRecentRow)
{
    for (const int end : {int(SIP_INVITE_CLOSED), int(SIP_INVITE_FAILURE)}) {
        SCOPED_TRACE(end);
        ASSERT_TRUE(folder.exec(QStringLiteral("Runtime.sqlite"), QStringLiteral("DELETE FROM Recent")));
        for (SIPLine& l : sipLines)
            l.reset();
        sdk.deliver(handle, sdk.makeEvent(SIP_INVITE_INCOMING, 41, "sip:0612345@127.0.0.1", "Caller"));
        ASSERT_TRUE(pumpUntil([] { return sipEngine.findLineBySession(41, 0) >= 0; }, 2000));
        const int line = sipEngine.findLineBySession(41, 0);
        ASSERT_EQ(line, 0);
        if (end == SIP_INVITE_CLOSED) {
            settle();
            key(Qt::Key_Return); // answered
            ASSERT_EQ(sipLines[line].state, LINE_CONNECT);
        }
        EXPECT_EQ(folder.query(QStringLiteral("Runtime.sqlite"),
                               QStringLiteral("SELECT count(*) FROM Recent WHERE CallState IS NULL")),
                  QStringLiteral("1"));
        event(end, 41);
        ASSERT_EQ(sipLines[line].state, end == SIP_INVITE_CLOSED ? LINE_CLOSED : LINE_FAILED);

        settle();
        key(Qt::Key_F1);
        EXPECT_EQ(sipLines[line].state, LINE_READY);
        EXPECT_EQ(folder.query(QStringLiteral("Runtime.sqlite"),
                               QStringLiteral("SELECT count(*) FROM Recent WHERE CallState IS NULL")),
                  QStringLiteral("0"));
    }
}

// Callers hanging up one after the other, less than two seconds apart, leave
// the window's running clean-up alone: its next tick frees every ended line
// and the next caller finds line 0 free. Restarting it at each hang-up held
// the ended lines for as long as the traffic lasted ("No more available lines!").
TEST_F(TransferLinesWindow, CallsEndingInQuickSuccessionAreFreedAtTheNextCleanup)
{
    callOn(0, LINE_CONNECT);
    callOn(1, LINE_ALERT_OUT, QStringLiteral("1011"));
    event(SIP_INVITE_CLOSED, 10);
    ASSERT_EQ(sipLines[0].state, LINE_CLOSED);
    const auto armed = dlg->TimerArmedAt(IDT_LINE_CLEANUP);
    ASSERT_TRUE(armed);
    event(SIP_INVITE_FAILURE, 11);
    ASSERT_EQ(sipLines[1].state, LINE_FAILED);
    EXPECT_EQ(dlg->TimerArmedAt(IDT_LINE_CLEANUP), armed);
    EXPECT_EQ(dlg->TimerPeriod(IDT_LINE_CLEANUP), 2000);

    cleanup();
    EXPECT_EQ(sipLines[0].state, LINE_READY);
    EXPECT_EQ(sipLines[1].state, LINE_READY);
    EXPECT_EQ(sipEngine.findFreeLineForCall(), 0);
}

// The transfer's reports come after another call to the same number ended
// (the consulted target already replaced and hung up the consultation call,
// refused the consultation call of a blind transfer, or refused a fresh call
// while it took a parked call): that line stays ended, the clean-up frees it
// and every Recent row is closed once, with what the call came to. Moved back
// into the transferring state, the line stayed there for good and its row was
// never closed.
TEST_F(TransferLinesWindow, ATransferReportedAfterTheTargetsCallEndedLeavesNoRowOpen)
{
    enum class Kind { AttendedFromTheKeyboard, BlindFromTheKeyboard, HandoverOfAParkedCall };
    for (const Kind kind : {Kind::AttendedFromTheKeyboard, Kind::BlindFromTheKeyboard, Kind::HandoverOfAParkedCall}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ASSERT_TRUE(folder.exec(QStringLiteral("Runtime.sqlite"), QStringLiteral("DELETE FROM Recent")));
        freeAllLines();
        callWithRowOn(0, LINE_HOLD, QStringLiteral("0612345"), 1);
        callWithRowOn(1, kind == Kind::AttendedFromTheKeyboard ? LINE_CONNECT : LINE_ALERT_OUT,
                      QStringLiteral("1011"), 0);
        ASSERT_EQ(openRows(), QStringLiteral("2"));
        int background = 0;
        if (kind == Kind::AttendedFromTheKeyboard) {
            sipLines[0].transferMode = TRANSFER_CHOOSING;
            sipLines[0].transferTarget = sipLines[1].remoteUri;
            settle();
            key(Qt::Key_Return);
            ASSERT_EQ(sessionsOf("attendedRefer"), std::vector<std::string>{"10"});
            event(SIP_INVITE_CLOSED, 11); // the target replaced the consultation call
            ASSERT_EQ(sipLines[1].state, LINE_CLOSED);
        } else if (kind == Kind::BlindFromTheKeyboard) {
            sipLines[1].state = LINE_ALERT_OUT;
            sipLines[0].transferMode = TRANSFER_CHOOSING;
            sipLines[0].transferTarget = sipLines[1].remoteUri;
            settle();
            key(Qt::Key_Return);
            ASSERT_EQ(sessionsOf("refer"), std::vector<std::string>{"10"});
            event(SIP_INVITE_FAILURE, 11); // busy
            ASSERT_EQ(sipLines[1].state, LINE_FAILED);
            event(SIP_REFER_ACCEPTED, 10);
        } else {
            sipLines[0].state = LINE_QUEUE;
            sipLines[0].transferMode = TRANSFER_PARKED;
            sipLines[0].transferTarget = sipLines[1].remoteUri;
            settle();
            dlg->OnTimer(IDT_QUEUE_CALL(0));
            background = sipLines[0].queueSessionId;
            ASSERT_NE(background, 0);
            event(SIP_INVITE_FAILURE, 11); // the target is busy with the background call
            ASSERT_EQ(sipLines[1].state, LINE_FAILED);
            event(SIP_INVITE_ANSWERED, background);
            ASSERT_EQ(sessionsOf("attendedRefer"), std::vector<std::string>{"10"});
        }

        event(SIP_TRANSFER_TRYING, 10);
        EXPECT_NE(sipLines[1].state, LINE_TRANSFERRING);
        event(SIP_ACTV_TRANSFER_SUCCESS, 10);
        cleanup();

        EXPECT_EQ(sipLines[0].state, LINE_READY);
        EXPECT_EQ(sipLines[1].state, LINE_READY);
        EXPECT_EQ(openRows(), QStringLiteral("0"));
        EXPECT_EQ(stateOfRow(QStringLiteral("0612345")), QStringLiteral("5"));
        // The consultation call ended inside the transfer, or was refused before it; its row stays the
        // transfer's other leg.
        if (kind == Kind::AttendedFromTheKeyboard)
            EXPECT_EQ(stateOfRow(QStringLiteral("1011")), QStringLiteral("5"));
        else
            EXPECT_EQ(stateOfRow(QStringLiteral("1011")), QStringLiteral("0")) << "a refused call";
        EXPECT_EQ(runtime(QStringLiteral("SELECT DestinationID FROM Recent WHERE PhoneNumber = '1011'")),
                  kind == Kind::HandoverOfAParkedCall ? QString() : QStringLiteral("*TRANSFER*"));
    }
}

// The consulted target hangs up before the attended transfer fails: its line
// is not put back (as talking, or into the failed state for a transfer the
// other way round) but freed by the clean-up with its Recent row closed; the
// caller is back on hold, and when the caller is gone too, freed as well.
TEST_F(TransferLinesWindow, AFailedTransferLeavesAnEndedConsultationCallToTheCleanup)
{
    for (const bool callerGone : {false, true}) {
        SCOPED_TRACE(callerGone ? "the caller hung up too" : "the caller waits");
        transferWithRowsToLine1(LINE_CONNECT);
        ASSERT_EQ(sessionsOf("attendedRefer"), std::vector<std::string>{"10"});
        sdk.clearCalls();

        event(SIP_INVITE_CLOSED, 11);
        if (callerGone)
            event(SIP_INVITE_CLOSED, 10);
        event(SIP_ACTV_TRANSFER_FAILURE, 10);
        event(SIP_ACTV_TRANSFER_FAILURE, 11); // a transfer the other way round fails as well
        EXPECT_EQ(sdk.count("attendedRefer"), 0) << "nobody is left to take over the call";
        EXPECT_EQ(sipLines[1].state, LINE_CLOSED);

        cleanup();
        EXPECT_EQ(sipLines[1].state, LINE_READY);
        EXPECT_FALSE(stateOfRow(QStringLiteral("1011")).isEmpty());
        if (callerGone) {
            EXPECT_EQ(sipLines[0].state, LINE_READY);
            EXPECT_EQ(openRows(), QStringLiteral("0"));
        } else {
            EXPECT_EQ(sipLines[0].state, LINE_HOLD);
            EXPECT_EQ(openRows(), QStringLiteral("1"));
        }
    }
}

// Without blind transfers, a consultation call still ringing goes on as the
// held caller's call to the target and leaves its line. Its Recent row is
// closed when that call ends: handed the caller over (as the transfer's other
// leg, not listed), refused by the target, or ended when the operator takes
// the caller back with Escape. It used to stay open for good.
TEST_F(TransferLinesWindow, AConsultationCallThatGoesOnAsTheCallToTheTargetClosesItsRowWhenItEnds)
{
    AppSettings.SupportBlindTransfer = false;
    enum class End { HandedOver, Refused, TakenBack };
    for (const End end : {End::HandedOver, End::Refused, End::TakenBack}) {
        SCOPED_TRACE(static_cast<int>(end));
        transferWithRowsToLine1(LINE_ALERT_OUT);
        ASSERT_EQ(sipLines[0].state, LINE_QUEUE);
        ASSERT_EQ(sipLines[0].queueSessionId, 11);
        ASSERT_EQ(sipLines[1].state, LINE_READY);
        EXPECT_EQ(openRows(), QStringLiteral("2")) << "the call to the target goes on";

        switch (end) {
        case End::HandedOver:
            event(SIP_INVITE_ANSWERED, 11);
            ASSERT_EQ(sessionsOf("attendedRefer"), std::vector<std::string>{"10"});
            event(SIP_TRANSFER_TRYING, 10);
            event(SIP_ACTV_TRANSFER_SUCCESS, 10);
            EXPECT_EQ(stateOfRow(QStringLiteral("0612345")), QStringLiteral("5"));
            EXPECT_EQ(stateOfRow(QStringLiteral("1011")), QStringLiteral("5"));
            EXPECT_EQ(runtime(QStringLiteral("SELECT DestinationID FROM Recent WHERE PhoneNumber = '1011'")),
                      QStringLiteral("*TRANSFER*"));
            EXPECT_EQ(openRows(), QStringLiteral("0"));
            break;
        case End::Refused:
            event(SIP_INVITE_FAILURE, 11);
            EXPECT_EQ(sipLines[0].transferMode, TRANSFER_PARKED);
            EXPECT_EQ(stateOfRow(QStringLiteral("1011")), QStringLiteral("0"));
            EXPECT_EQ(openRows(), QStringLiteral("1"));
            break;
        case End::TakenBack:
            key(Qt::Key_Escape);
            EXPECT_EQ(sessionsOf("hangUp"), std::vector<std::string>{"11"});
            EXPECT_EQ(stateOfRow(QStringLiteral("1011")), QStringLiteral("0"));
            EXPECT_EQ(openRows(), QStringLiteral("1"));
            break;
        }
        // The caller's own row is closed once, when the caller's call ends.
        sipHangup(0);
        EXPECT_EQ(openRows(), QStringLiteral("0"));
        EXPECT_EQ(runtime(QStringLiteral("SELECT count(*) FROM Recent")), QStringLiteral("2"));
    }
}
