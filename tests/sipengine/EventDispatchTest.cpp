// The event dispatch: every event type logged with its text and released, the
// callback's hand-over to the user-interface thread, and the call-progress
// handlers.
#include "EngineTestSupport.h"

#include "sipengine/SIPStack.h"

#include <QCoreApplication>

using Args = std::vector<std::string>;

// Sends events through the dispatch and judges them by the line records, the host's event list,
// the log and the count of unreleased events. Unless a test goes through the SDK callback,
// parseSIPEvent runs on the test's own thread, so its effects can be checked right after the call.
class EventDispatchTest : public AccountEngineTest {
protected:
    void SetUp() override
    {
        AccountEngineTest::SetUp();
        // Accounts 0 and 1 get an SDK instance. Account 2 keeps its settings but has no instance,
        // and so serves as an unknown account in the last test.
        initAccounts(2);
    }

    // Runs one event through the dispatch.
    void dispatch(int type, int session, int account = 0, const char* caller = "sip:0301234@127.0.0.1",
                  const char* name = "")
    {
        SipEventParameters* event = sdk->makeEvent(type, session, caller, name);
        // The dispatch takes the event over and releases it, so it must not be used after this
        // call. Tests that need a status code, media flags or signaling text build the event with
        // event() and set them first.
        ASSERT_TRUE(sipEngine.parseSIPEvent(event, account));
    }
    SipEventParameters* event(int type, int session)
    {
        return sdk->makeEvent(type, session, "sip:0301234@127.0.0.1", "");
    }
};

TEST_F(EventDispatchTest, EveryEventTypeIsLoggedAndReleased)
{
    const std::map<int, const char*> names = {
        {1, "SIP_REGISTER_SUCCESS"}, {2, "SIP_REGISTER_FAILURE"}, {3, "SIP_INVITE_INCOMING"},
        {4, "SIP_INVITE_TRYING"}, {5, "SIP_INVITE_SESSION_PROGRESS"}, {6, "SIP_INVITE_RINGING"},
        {7, "SIP_INVITE_ANSWERED"}, {8, "SIP_INVITE_FAILURE"}, {9, "SIP_INVITE_UPDATED"},
        {10, "SIP_INVITE_CONNECTED"}, {11, "SIP_INVITE_BEGINING_FORWARD"}, {12, "SIP_INVITE_CLOSED"},
        {13, "SIP_REMOTE_HOLD"}, {14, "SIP_REMOTE_UNHOLD"}, {15, "SIP_RECEIVED_REFER"},
        {16, "SIP_REFER_ACCEPTED"}, {17, "SIP_REFER_REJECTED"}, {18, "SIP_TRANSFER_TRYING"},
        {19, "SIP_TRANSFER_RINGING"}, {20, "SIP_ACTV_TRANSFER_SUCCESS"}, {21, "SIP_ACTV_TRANSFER_FAILURE"},
        {23, "SIP_SENDING_SIGNALING"}, {24, "SIP_WAITING_VOICEMESSAGE"}, {25, "SIP_WAITING_FAXMESSAGE"},
        {26, "SIP_RECV_DTMFTONE"}, {27, "SIP_RECV_MESSAGE"}, {34, "SIP_PRESENCE_ONLINE"},
        {36, "SIP_RECV_OPTIONS"}, {37, "SIP_RECV_INFO"}};
    // The range runs past both ends of the table and through its gaps: type 28, for example, is
    // expected as "SIP UNKNOWN MSG: 28".
    for (int type = -1; type <= 40; ++type) {
        logs.clear();
        dispatch(type, 900 + type, 1);
        const auto it = names.find(type);
        const QString expected = it != names.end() ? QString::fromLatin1(it->second)
                                                   : QStringLiteral("SIP UNKNOWN MSG: %1").arg(type);
        // Type 22 carries raw SIP messages and is expected to leave no parseSIPEvent entry.
        if (type == 22)
            EXPECT_FALSE(logs.join('\n').contains("parseSIPEvent")) << type;
        else
            EXPECT_EQ(logs.count("parseSIPEvent: " + expected), 1) << type;
        // Together with the double-release count below, this shows that each event is released
        // exactly once.
        EXPECT_EQ(sdk->liveEvents(), 0) << type;
    }
    EXPECT_EQ(sdk->doubleReleases, 0);
    EXPECT_FALSE(sipEngine.parseSIPEvent(nullptr, 0));
}

TEST_F(EventDispatchTest, CallbackPostsToTheMainWindowAndReleasesWhenItCannot)
{
    SIPStack* stack = sipEngine.stacks[1];
    ASSERT_NE(stack, nullptr);
    stack->onSDKEvent(event(9, 5)); // handed over, not handled yet
    EXPECT_EQ(sdk->liveEvents(), 1);
    // Runs the WM_SIP_EVENT handler registered in EngineTest::SetUp, which parses and releases the
    // event.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(sdk->liveEvents(), 0);
    EXPECT_TRUE(logged("parseSIPEvent: SIP_INVITE_UPDATED"));

    // The registration event of account 1 reaches the account-1 handler.
    sdk->deliver(sipEngine.handles[1], event(1, -1));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(sipAccounts[1].regState, REG_REGISTERED);

    // No main window: the parameters are released at once.
    mainWindowHandle = nullptr;
    // With nowhere to post, the callback is the last holder of the event; dropping it would leave
    // the live count at 1.
    stack->onSDKEvent(event(9, 6));
    EXPECT_EQ(sdk->liveEvents(), 0);
    stack->onSDKEvent(nullptr);
}

TEST_F(EventDispatchTest, CallerAddressAndRemoteUri)
{
    sipAccounts[1].RegServer = QStringLiteral("10.0.0.9");
    const struct { const char* domain; int port; const char* caller; const char* uri; const char* number; } cases[] = {
        {"", 5060, "sip:301@pbx", "sip:301@10.0.0.9", "301"},
        {"", 5070, "sip:301@pbx", "sip:301@10.0.0.9:5070", "301"},
        {"corp.example", 5070, "sip:301@pbx", "sip:301@corp.example", "301"},
        {"", 5060, "anonymous", "sip:0301234@10.0.0.9", "0301234"}, // no "@": the line keeps its number
    };
    for (const auto& c : cases) {
        sipAccounts[1].Domain = QString::fromLatin1(c.domain);
        sipAccounts[1].ServerSipPort = c.port;
        // Seeds the number again for each row, so the last one falls back on 0301234 and not on
        // the 301 of the row before.
        putCall(0, LINE_TRYING, 41, 1);
        dispatch(6, 41, 1, c.caller, "Ann M\xc3\xbcller");
        EXPECT_EQ(sipLines[0].remoteUri, QString::fromLatin1(c.uri)) << c.caller;
        EXPECT_EQ(sipLines[0].number, QString::fromLatin1(c.number));
        EXPECT_EQ(sipLines[0].dialledNumber, QString::fromLatin1(c.number));
        EXPECT_EQ(sipLines[0].displayName, QStringLiteral("Ann Müller"));
    }
}

TEST_F(EventDispatchTest, RingingPlaysLocalRingbackOnlyWithoutRemoteAudio)
{
    // Ringback plays if the setting is on, even with remote audio (first row), or if the event
    // reports neither early media nor audio (second row). With the setting off, either flag alone
    // is enough to keep it silent.
    const struct { bool ringbackEnabled; bool earlyMedia; bool audio; bool plays; } cases[] = {
        {true, true, true, true}, {false, false, false, true}, {false, true, false, false}, {false, false, true, false}};
    for (const auto& c : cases) {
        host.events.clear();
        AppSettings.RingbackEnabled = c.ringbackEnabled;
        putCall(1, LINE_TRYING, 50);
        SipEventParameters* e = event(6, 50);
        e->existsEarlyMedia = c.earlyMedia;
        e->existsAudio = c.audio;
        sipEngine.parseSIPEvent(e, 0);
        EXPECT_EQ(host.events.contains("playTone ringback 1"), c.plays) << c.ringbackEnabled << c.earlyMedia << c.audio;
        EXPECT_EQ(sipLines[1].state, LINE_ALERT_OUT);
    }
    EXPECT_EQ(currentLine, 1);
    EXPECT_TRUE(host.events.contains("ringerControl 0 -1"));
    EXPECT_TRUE(host.events.contains("RefreshLineDisplay 1"));
    // callTime counts seconds while the clock gives milliseconds: 1772359200000 becomes
    // 1772359200.
    EXPECT_EQ(sipLines[1].callTime, nowMs / 1000);
    EXPECT_EQ(timerPeriod(IDT_RING_REFRESH), 10);
}

TEST_F(EventDispatchTest, ProgressLeavesAParkedLineAloneButRingingDoesNot)
{
    putCall(2, LINE_QUEUE, 60);
    dispatch(5, 60);
    EXPECT_EQ(sipLines[2].state, LINE_QUEUE);
    dispatch(4, 60); // trying too
    EXPECT_EQ(sipLines[2].state, LINE_QUEUE);
    dispatch(6, 60);
    EXPECT_EQ(sipLines[2].state, LINE_ALERT_OUT);

    putCall(3, LINE_TRYING, 61);
    dispatch(5, 61);
    EXPECT_EQ(sipLines[3].state, LINE_ALERT_OUT);

    // Another account's session of the same number is not this line's.
    dispatch(6, 60, 1);
    EXPECT_EQ(sipLines[2].callTime, nowMs / 1000);
}

TEST_F(EventDispatchTest, TryingMarksTheLineAndStartsTheRecentRow)
{
    putCall(0, LINE_READY, 70).dialledNumber = QStringLiteral("0301234");
    dispatch(4, 70);
    EXPECT_EQ(sipLines[0].state, LINE_TRYING);
    const auto recent = rows("Recent");
    // The row is written at trying, before any answer. Its Active column holds the session, read
    // back as text like every column.
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent[0]["Direction"], "0");
    EXPECT_EQ(recent[0]["Active"], "70");
}

TEST_F(EventDispatchTest, AnsweredConnectsAndKeepsTheTimeOfAResumedCall)
{
    AppSettings.CallsRecordMode = 1;
    SIPLine& fresh = putCall(0, LINE_ALERT_OUT, 80);
    fresh.callTime = 5;
    SIPLine& resumed = putCall(1, LINE_TRYING, 81);
    // A previous state of LINE_HOLD marks a call that is being resumed, so its callTime of 7
    // survives the answer. The fresh call's 5 is replaced by the current time.
    resumed.previousState = LINE_HOLD;
    resumed.callTime = 7;

    dispatch(7, 80);
    EXPECT_EQ(fresh.state, LINE_CONNECT);
    EXPECT_EQ(fresh.previousState, LINE_ALERT_OUT);
    EXPECT_EQ(fresh.callTime, nowMs / 1000);
    EXPECT_EQ(currentLine, 0);
    EXPECT_EQ(activeLine, 0);
    EXPECT_EQ(transferSourceLine, 0);
    EXPECT_TRUE(logged("Answered: Connected"));
    EXPECT_TRUE(host.events.contains("startCallRecording 0"));
    EXPECT_TRUE(host.events.contains("ShowNotesForLine 0"));
    EXPECT_TRUE(host.events.contains("UpdateBusyOperatorStatus"));
    EXPECT_EQ(timerPeriod(IDT_TALK_REFRESH), 10);

    dispatch(7, 81);
    EXPECT_EQ(resumed.state, LINE_CONNECT);
    EXPECT_EQ(resumed.callTime, 7);

    // A connected line answered again is not a new call: the queue is asked.
    logs.clear();
    // The line is already in LINE_CONNECT, so the dispatch looks for a parked line waiting for
    // session 80. No line has that as its queueSessionId, hence "not found queue".
    dispatch(7, 80);
    EXPECT_TRUE(logged("Answer: Try to join queue..."));
    EXPECT_TRUE(logged("Answer: not found queue"));
}

TEST_F(EventDispatchTest, BackgroundCallToATransferTarget)
{
    SIPLine& parked = putCall(2, LINE_QUEUE, 90);
    // The line carries two sessions: 90 is the parked call and 91 the call to the transfer target.
    // When 91 fails, just that second call is forgotten, and 90 stays parked.
    parked.queueSessionId = 91;
    parked.transferMode = TRANSFER_BACKGROUND_CALL;

    dispatch(8, 91);
    EXPECT_EQ(parked.transferMode, TRANSFER_PARKED);
    EXPECT_EQ(parked.queueSessionId, 0);
    EXPECT_EQ(parked.state, LINE_QUEUE);

    // Answered: the parked call is handed over to it.
    parked.queueSessionId = 91;
    parked.transferMode = TRANSFER_BACKGROUND_CALL;
    dispatch(7, 91, 1); // the account is not compared
    EXPECT_EQ(sdk->count("attendedRefer"), 1);
    EXPECT_TRUE(logged("Answer: ...done"));
    EXPECT_EQ(parked.transferMode, TRANSFER_NONE);
    EXPECT_EQ(parked.state, LINE_TRANSFERRING);
}

TEST_F(EventDispatchTest, FailureMarksTheLineForCleanup)
{
    // The setting decides about the tone alone; the failed state and the clean-up timer are the
    // same both ways. The 0 in "playTone busy 0" is the loop flag, so the tone is not repeated.
    for (bool busyTone : {true, false}) {
        host.events.clear();
        AppSettings.BusyToneEnabled = busyTone;
        putCall(0, LINE_ALERT_OUT, 100);
        dispatch(8, 100);
        EXPECT_EQ(sipLines[0].state, LINE_FAILED);
        EXPECT_EQ(sipLines[0].previousState, LINE_ALERT_OUT);
        EXPECT_EQ(host.events.contains("playTone busy 0"), busyTone);
        EXPECT_EQ(timerPeriod(IDT_LINE_CLEANUP), 2000);
    }
    EXPECT_TRUE(logged("onSIPCallFailure: Call failure"));
}

// Calls that end less than two seconds apart leave the running clean-up to
// free every ended line at its next tick: restarting it at each end would
// hold the ended lines for as long as the traffic lasts.
TEST_F(EventDispatchTest, CallsEndingInQuickSuccessionDoNotPostponeTheCleanup)
{
    putCall(0, LINE_CONNECT, 100);
    putCall(1, LINE_ALERT_OUT, 101);
    putCall(2, LINE_CONNECT, 102);
    dispatch(12, 100); // closed by the caller
    const auto armed = mainWindow->TimerArmedAt(IDT_LINE_CLEANUP);
    // Without this check, the comparison of arming times below could pass with a timer that was
    // never started.
    ASSERT_TRUE(armed);
    dispatch(8, 101); // failed
    dispatch(12, 102);
    EXPECT_EQ(sipLines[0].state, LINE_CLOSED);
    EXPECT_EQ(sipLines[1].state, LINE_FAILED);
    // The period would read 2000 after a restart as well, so only an unchanged arming time shows
    // that the timer kept running.
    EXPECT_EQ(mainWindow->TimerArmedAt(IDT_LINE_CLEANUP), armed);
    EXPECT_EQ(timerPeriod(IDT_LINE_CLEANUP), 2000);
}

TEST_F(EventDispatchTest, FailureKeepsItsSipStatusForTheLineAndTheLog)
{
    // Known codes get a text of their own whatever the phrase says: 486 becomes "Busy". An
    // unlisted code shows its phrase, with the line break turned into one space so that the text
    // stays on one line. Without a phrase it shows the number, "SIP 499", and code 0 gives no
    // text.
    const struct {
        int code;
        const char* phrase;
        const char* text;
    } cases[] = {
        {486, "Busy Here", "Busy"},
        {404, "Not Found", "Unknown number"},
        {408, "Request Timeout", "Unreachable"},
        {480, "Temporarily Unavailable", "Not reachable now"},
        {499, "Odd\r\nX-Injected: 1", "Odd X-Injected: 1"},
        {499, "", "SIP 499"},
        {0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        logs.clear();
        SIPLine& l = putCall(0, LINE_ALERT_OUT, 100);
        l.number = QStringLiteral("0301234");
        SipEventParameters* e = event(8, 100);
        e->statusCode = c.code;
        e->statusText = c.phrase;
        ASSERT_TRUE(sipEngine.parseSIPEvent(e, 0));
        EXPECT_EQ(l.state, LINE_FAILED);
        EXPECT_EQ(l.failureCode, c.code);
        EXPECT_EQ(l.failureText, QString::fromLatin1(c.text));
        EXPECT_TRUE(logs.join('\n').contains(QStringLiteral("number 0301234, SIP status %1").arg(c.code)))
            << logs.join('\n').toStdString();
        // putCall leaves the failure fields alone, so it is reset() that keeps the reason of one
        // call from showing on the next.
        l.reset();
        EXPECT_TRUE(l.failureText.isEmpty());
        EXPECT_EQ(l.failureCode, 0);
    }
}

TEST_F(EventDispatchTest, ClosedByTheRemoteSide)
{
    // Ordinary end: the line shows closed until the cleanup frees it.
    SIPLine& talk = putCall(0, LINE_CONNECT, 110);
    talk.callTime = nowMs / 1000 - 60;
    // The last note is as old as the call, 60 seconds, so this does not count as a note being
    // written, unlike the 2 seconds of the second case below.
    talk.noteTime = talk.callTime;
    dispatch(12, 110);
    EXPECT_EQ(talk.state, LINE_CLOSED);
    EXPECT_EQ(talk.previousState, LINE_CONNECT);
    EXPECT_TRUE(host.events.contains("ShowNotesForLine -1"));
    EXPECT_EQ(timerPeriod(IDT_LINE_CLEANUP), 2000);
    EXPECT_EQ(sdk->count("hangUp"), 0);

    // The other paths go through the hang-up.
    struct Case { const char* what; int state; qint64 noteAgo; int status; };
    // Each row has one condition that turns the ordinary end into a hang-up: the call was still
    // ringing, a note was touched 2 seconds ago, or the operator status is 4. A noteAgo of 1000
    // keeps the note out of play in the other two.
    const Case cases[] = {{"gave up ringing", LINE_ALERT_IN, 1000, 0},
                          {"note being written", LINE_CONNECT, 2, 0},
                          {"answering machine", LINE_CONNECT, 1000, 4}};
    for (const Case& c : cases) {
        SIPLine& l = putCall(1, c.state, 111);
        l.callTime = nowMs / 1000 - 100;
        l.noteTime = nowMs / 1000 - c.noteAgo;
        operatorStatus = c.status;
        // Armed beforehand so that its disappearance shows that the hang-up path ran.
        ArmMainTimer(IDT_AUTO_LOGOFF, 30000);
        dispatch(12, 111);
        EXPECT_NE(l.state, LINE_CLOSED) << c.what;
        EXPECT_FALSE(timerArmed(IDT_AUTO_LOGOFF)) << c.what;
    }
}

TEST_F(EventDispatchTest, CalledNumberOfAnIncomingInvite)
{
    // P-Called-Party-ID wins over X-DDI, and X-DDI over To: the first row has all three and yields
    // 0800999, the second yields 0800123, the third falls back on To and keeps the display name.
    // The request line is the same in each row, so for the BYE it is the CSeq that tells the
    // method.
    const char* head = "INVITE sip:200@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060\r\n";
    const struct { std::string headers; const char* diverted; } cases[] = {
        {"CSeq: 1 INVITE\r\nTo: <sip:200@127.0.0.1>\r\nX-DDI: sip:0800123@pbx\r\nP-Called-Party-ID: <sip:0800999@pbx>\r\n", "0800999"},
        {"CSeq: 1 INVITE\r\nTo: <sip:200@127.0.0.1>\r\nX-DDI: sip:0800123@pbx\r\n", "0800123"},
        {"CSeq: 1 INVITE\r\nTo: \"Reception\" <sip:100@pbx>\r\n", "\"Reception\" 100"},
        {"CSeq: 1 INVITE\r\nTo: 100\r\n", ""},                       // no "@": empty
        {"CSeq: 2 BYE\r\nTo: <sip:200@127.0.0.1>\r\n", "unchanged"}, // not an INVITE
        // A re-INVITE inside the dialog does not name the called party again.
        {"CSeq: 3 INVITE\r\nTo: <sip:200@127.0.0.1>;tag=a1\r\n", "unchanged"},
    };
    for (const auto& c : cases) {
        // The seed separates a number left alone from one set to empty: the To header without "@"
        // must clear it, while the BYE and the re-INVITE must not touch it.
        putCall(0, LINE_ALERT_IN, 120).divertedNumber = QStringLiteral("unchanged");
        SipEventParameters* e = event(22, 120);
        e->signaling = head + c.headers + "\r\n";
        sipEngine.parseSIPEvent(e, 0);
        EXPECT_EQ(sipLines[0].divertedNumber, QString::fromLatin1(c.diverted)) << c.headers;
    }
    // The answer to the console's own re-INVITE (a hold) carries the caller in
    // its To header: it is not the called party.
    putCall(0, LINE_HOLD, 120).divertedNumber = QStringLiteral("0800123");
    SipEventParameters* answer = event(22, 120);
    // The CSeq names INVITE here as well, so it cannot by itself tell this answer from a request.
    answer->signaling = "SIP/2.0 200 OK\r\nCSeq: 2 INVITE\r\n"
                        "To: \"Ada Lovelace\" <sip:0301234@127.0.0.1>;tag=b2\r\n\r\n";
    sipEngine.parseSIPEvent(answer, 0);
    EXPECT_EQ(sipLines[0].divertedNumber, QStringLiteral("0800123"));
    EXPECT_EQ(sdk->liveEvents(), 0);
}

TEST_F(EventDispatchTest, EventsOfAnUnknownAccountChangeNothing)
{
    // Session 5 belongs to account 0. A handler that ignored the account of the event would find
    // this line and change it.
    putCall(0, LINE_CONNECT, 5, 0);
    // -1 lies below the range, and 2 has settings but no SDK instance.
    for (int account : {-1, 2, 26, 99}) {
        for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 12, 18, 20, 21, 22}) {
            sdk->clearCalls();
            SipEventParameters* e = event(type, 5);
            // Set for each type, so that type 22 has a complete INVITE to read and could change
            // the called number if the account were not checked.
            e->signaling = "INVITE sip:200@x SIP/2.0\r\nCSeq: 1 INVITE\r\nTo: <sip:1@x>\r\n\r\n";
            ASSERT_TRUE(sipEngine.parseSIPEvent(e, account));
            // Releasing the event is the one SDK call allowed; answering or rejecting the call
            // would add another name to the list.
            EXPECT_EQ(sdk->names(), (Args{"delCallbackParameters"})) << account << "/" << type;
        }
    }
    EXPECT_EQ(sipLines[0].state, LINE_CONNECT);
    EXPECT_EQ(sdk->liveEvents(), 0);
}
