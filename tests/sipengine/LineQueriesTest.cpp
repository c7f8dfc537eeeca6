// The line queries, the keypad tone and the outbound-prefix rule.
#include "EngineTestSupport.h"

using Args = std::vector<std::string>;

// The tests write calls straight into the shared line table with putCall, adjust AppSettings and
// then question sipEngine; what the engine sends is read back from the recording sdk. Two accounts
// get SDK instances before each test, because a line on account 1 needs that account's own handle
// when a tone goes out.
class LineQueriesTest : public AccountEngineTest {
protected:
    void SetUp() override
    {
        AccountEngineTest::SetUp();
        initAccounts(2);
    }
};

TEST_F(LineQueriesTest, QueriesScanTheLinesInUse)
{
    putCall(1, LINE_HOLD, 21);
    putCall(2, LINE_CONNECT, 22, 1);
    putCall(3, LINE_ALERT_OUT, 23);
    putCall(4, LINE_CONNECT, 24); // beyond MaxLineButton 4
    EXPECT_EQ(sipEngine.findFreeLine(), 0);
    EXPECT_EQ(sipEngine.findConnectedLine(), 2);
    EXPECT_EQ(sipEngine.findHeldLine(), 1);
    EXPECT_EQ(sipEngine.findActiveLine(), 2);
    EXPECT_EQ(sipEngine.findOutgoingLine(), 3);
    EXPECT_EQ(sipEngine.findRingingLine(), -1);
    EXPECT_EQ(sipEngine.findLineBySession(22, 1), 2);
    EXPECT_EQ(sipEngine.findLineBySession(22, 0), -1); // right session, other account
    EXPECT_EQ(sipEngine.findLineBySession(24, 0), -1);
    sipLines[1].remoteUri = QStringLiteral("sip:301@pbx");
    EXPECT_EQ(sipEngine.findLineByUri(QStringLiteral("sip:301@pbx")), 1);
    EXPECT_EQ(sipEngine.findLineByUri(QStringLiteral("sip:301@PBX")), -1);
    EXPECT_TRUE(sipEngine.anyCallInProgress());

    activeLine = 3;
    EXPECT_EQ(sipEngine.findNotesPendingLine(), -1);
    EXPECT_EQ(activeLine, -1);
    putCall(0, LINE_NOTES, 0);
    EXPECT_EQ(sipEngine.findNotesPendingLine(), 0);
    EXPECT_EQ(activeLine, 0);

    AppSettings.MaxLineButton = 40; // clamped to the table
    EXPECT_EQ(SIPEngine::lineCount(), MAX_LINES);
}

TEST_F(LineQueriesTest, IdleAndBusyStates)
{
    // The two queries have to be exact opposites for each state. A queued line still counts as
    // idle, while a failed or unavailable one counts as busy.
    const struct { int state; bool idle; } cases[] = {
        {LINE_READY, true},   {LINE_HUNGUP, true},  {LINE_CLOSED, true},    {LINE_QUEUE, true},
        {LINE_ALERT_IN, false}, {LINE_DIALING, false}, {LINE_HOLD, false}, {LINE_CONNECT, false},
        {LINE_NOTES, false},  {LINE_FAILED, false}, {LINE_UNAVAILABLE, false},
    };
    for (const auto& c : cases) {
        for (SIPLine& l : sipLines)
            l.reset();
        sipLines[3].state = c.state;
        EXPECT_EQ(sipEngine.allLinesIdle(), c.idle) << c.state;
        EXPECT_EQ(sipEngine.someLineBusy(), !c.idle) << c.state;
    }
}

TEST_F(LineQueriesTest, FreeLineForACallHonoursMaxCallsActive)
{
    const struct { int maxCalls; int busy; int expected; } cases[] = {
        {2, 2, 2}, {2, 3, -1}, {0, 3, 3}, {-1, 3, 3}, {1, 4, -1}};
    for (const auto& c : cases) {
        for (SIPLine& l : sipLines)
            l.reset();
        AppSettings.MaxCallsActive = c.maxCalls;
        for (int line = 0; line < c.busy; ++line)
            putCall(line, line % 2 ? LINE_HOLD : LINE_CONNECT, 30 + line);
        EXPECT_EQ(sipEngine.findFreeLineForCall(), c.expected) << c.maxCalls << "/" << c.busy;
    }
}

TEST_F(LineQueriesTest, KeypadTones)
{
    putCall(0, LINE_CONNECT, 40);
    putCall(1, LINE_HOLD, 41);
    putCall(2, LINE_ALERT_OUT, 42, 1);
    // Star and hash become codes 10 and 11, and a key such as 'A' falls back to 0. The last row
    // shows that a call still ringing out takes tones too, through the handle of account 1.
    const struct { int line; char key; const char* code; } sent[] = {
        {0, '1', "1"}, {0, '9', "9"}, {0, '0', "0"}, {0, '*', "10"}, {0, '#', "11"}, {0, 'A', "0"}, {2, '5', "5"}};
    for (const auto& c : sent) {
        sdk->clearCalls();
        sipEngine.sendDtmf(c.line, c.key);
        const std::string handle = std::to_string(sipEngine.handles[sipLines[c.line].account]);
        const std::string session = std::to_string(sipLines[c.line].sessionId);
        EXPECT_EQ(sdk->lastArgs("sendDtmf"), (Args{handle, session, "0", c.code, "160", "1"})) << c.key;
    }
    sdk->clearCalls();
    sipEngine.sendDtmf(1, '5');  // on hold: nothing
    sipEngine.sendDtmf(3, '5');  // free line
    sipEngine.sendDtmf(-1, '5'); // no line
    AppSettings.DTMFMode = 0;
    sipEngine.sendDtmf(0, '5');
    EXPECT_EQ(sdk->count("sendDtmf"), 0);
}

TEST_F(LineQueriesTest, OutboundPrefix)
{
    AppSettings.PrefixOutbound = QStringLiteral("0");
    AppSettings.PrefixRegExp = QStringLiteral("[1-9][0-9]{2}");
    // A number that matches the pattern as a whole stays as it is, any other gets the prefix "0"
    // in front: "2011" becomes "02011".
    const struct { int enabled; const char* regExp; const char* number; const char* expected; } cases[] = {
        {1, "[1-9][0-9]{2}", "201", "201"},
        {1, "[1-9][0-9]{2}", "0301234", "00301234"},
        {1, "[1-9][0-9]{2}", "2011", "02011"}, // matches only in part
        {0, "[1-9][0-9]{2}", "0301234", "0301234"},
        {1, "([", "201", "0201"},              // a broken pattern matches nothing
    };
    for (const auto& c : cases) {
        AppSettings.PrefixEnabled = c.enabled;
        AppSettings.PrefixRegExp = QString::fromLatin1(c.regExp);
        QString number = QString::fromLatin1(c.number);
        sipEngine.applyDialPrefix(number);
        EXPECT_EQ(number, QString::fromLatin1(c.expected)) << c.regExp << " " << c.number;
    }
    EXPECT_TRUE(logged("applyDialPrefix: PrefixRegExp is not a valid regular expression"));
}

TEST_F(LineQueriesTest, TransferNumberLongerThanTheWorkTextIsRefused)
{
    sipTransfer(0, QString(260, QLatin1Char('1')));
    EXPECT_TRUE(logged("sipTransfer: Transfer number too long"));
    EXPECT_EQ(sdk->count("refer") + sdk->count("hold"), 0);
}
