// The answering machine over the recording fake SDK, with the steps driven
// as their timers would: greeting, beep, recording and the end of the call by
// the recording limit, a refused recording, nothing to record, the machine's
// own call beside another connected line, and the names of the recordings.
#include "EngineTestSupport.h"

#include "platform/audio/WaveFile.h"
#include "sipengine/AnsweringMachine.h"
#include "sipengine/CWave.h"

#include <QDateTime>
#include <QDir>

using Args = std::vector<std::string>;

namespace {

// An 8 kHz mono 16-bit WAV file of that many milliseconds.
void writeSound(const QString& path, int ms)
{
    WaveFormat f;
    f.formatTag = 1;
    f.channels = 1;
    f.samplesPerSecond = 8000;
    f.averageBytesPerSecond = 16000;
    f.blockAlign = 2;
    f.bitsPerSample = 16;
    // 8000 samples a second of 2 bytes each make 16 bytes a millisecond: 4500 ms give 72000 bytes.
    // The body is zeros, so just the length of the sound matters to the tests.
    const auto bytes = static_cast<std::uint32_t>(ms * 16);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(WaveFile::recordHead(f, bytes) + QByteArray(bytes, '\0'));
}

// Runs the machine inside the temporary folder, because it opens its sounds by relative path. The
// helpers call the machine's steps directly, in the order its timers would, and time moves when a
// test calls advance().
class AnsweringMachineTest : public CallEngineTest {
protected:
    static constexpr int kSession = 70;

    void SetUp() override
    {
        CallEngineTest::SetUp();
        // The program folder's sounds, relative to the working directory.
        if (previousFolder.isEmpty())
            previousFolder = QDir::currentPath();
        // The greeting lies in message/selected, the beep in sound, and recordings are directed to
        // message/incoming.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("message/selected")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("message/incoming")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sound")));
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        writeSound(QStringLiteral("message/selected/out.wav"), 4500);
        writeSound(QStringLiteral("sound/beep.wav"), 500);
        operatorStatus = 4;
        // The limit is in minutes. TearDown() sets it to 1 again because it is a global that
        // RecordingLimits changes.
        amRecordLimit = 1;
    }
    void TearDown() override
    {
        amRecordLimit = 1;
        QDir::setCurrent(previousFolder);
        CallEngineTest::TearDown();
    }

    // A call the machine has answered on a line, as the admission leaves it,
    // and its greeting.
    SIPLine& machineCall(int line, int session)
    {
        // Builds the state directly instead of ringing and answering: a connected line marked as
        // the machine's, with the microphone muted for it. The call-log record is inserted as
        // well, which the limit test later reads back from the Recent table.
        SIPLine& l = putCall(line, LINE_CONNECT, session);
        l.displayName = QStringLiteral("Carol Caller");
        l.number = l.dialledNumber = QStringLiteral("0301234");
        l.machineAnswered = 1;
        l.micMutedForMachine = 1;
        callLog.InsertDBNewRecord(line, 1);
        playGreeting(session, 0);
        return l;
    }
    // Greeting and beep are over; the recording starts.
    void throughTheBeep()
    {
        // Both steps run at the same fake time, so the recording starts at the current nowMs
        // unless a test advances between them.
        playMessageBeep();
        startMessageRecording();
    }
    // The machine's poll as the window's dispatch runs it: killed, run, and
    // armed again while a message is still being recorded.
    bool pollTick()
    {
        // The timer is killed first and armed again just on true, so after a poll that finds no
        // recording timerPeriod() gives -1.
        mainWindow->KillTimer(IDT_AM_POLL);
        const bool recording = checkMessageRecordings();
        if (recording)
            mainWindow->SetTimer(IDT_AM_POLL, kMessagePollMs);
        return recording;
    }
    // The base name of a message recorded now.
    QString messageNow() const
    {
        // The name carries the time to the second, so this must be called at the same fake time as
        // startMessageRecording() to give the same name.
        return messageBaseName(QStringLiteral("Carol Caller"), QStringLiteral("0301234"), nowMs, callLog.clock().zone);
    }

    // Filled by the first SetUp() alone. RecordingLimits calls SetUp() again within one test, when
    // the working directory is already the temporary folder, and saving that would lose the real
    // one.
    QString previousFolder;
};

TEST_F(AnsweringMachineTest, GreetingBeepRecordingAndTheLimitEndTheCall)
{
    SIPLine& l = machineCall(1, kSession);
    EXPECT_EQ(sdk->lastArgs("playAudioFileToRemote"),
              (Args{"11", "70", "message/selected/out.wav", "8000", "0"}));
    EXPECT_EQ(timerPeriod(IDT_AM_GREETING), 5000) << "4.5 s of greeting";

    playMessageBeep();
    EXPECT_EQ(sdk->lastArgs("playAudioFileToRemote"), (Args{"11", "70", "sound/beep.wav", "8000", "0"}));
    EXPECT_EQ(timerPeriod(IDT_AM_BEEP), 1000) << "half a second of beep";

    // The fake clock stood at 11:00:00 on 1 March 2026, so two seconds later the name ends in
    // 01032026-110002: day, month, year, then the time.
    advance(2);
    const QString base = messageNow();
    EXPECT_EQ(base, QStringLiteral("Carol Caller-0301234-01032026-110002"));
    startMessageRecording();
    EXPECT_EQ(sdk->lastArgs("startRecord"),
              (Args{"11", "70", "message/incoming/", base.toStdString(), "0", "1", "1", "-1", "0"}));
    EXPECT_EQ(l.messageFile, base);
    // callTime is in seconds and equals the start of the recording, not the moment two seconds
    // earlier when the greeting began.
    EXPECT_EQ(l.callTime, nowMs / 1000);
    EXPECT_EQ(timerPeriod(IDT_AM_POLL), 60000);
    EXPECT_EQ(timerPeriod(IDT_LINE_CLEANUP), -1) << "the line clean-up is a timer of its own";

    // 59 s is still under the one-minute limit and the poll goes on; the next second makes it
    // exactly 60 s, which already ends the call.
    advance(59);
    EXPECT_TRUE(pollTick());
    EXPECT_EQ(l.state, LINE_CONNECT);

    advance(1);
    EXPECT_FALSE(pollTick());
    EXPECT_EQ(sdk->lastArgs("hangUp"), (Args{"11", "70"}));
    EXPECT_EQ(l.state, LINE_READY);
    EXPECT_EQ(timerPeriod(IDT_AM_POLL), -1);
    EXPECT_TRUE(host.events.contains(QStringLiteral("muteMicrophone 0"))) << "the operator's microphone is back";
    EXPECT_TRUE(host.events.contains(QStringLiteral("setMessageWaiting 1")));
    // The line and the SDK get the base name without an extension; the message's row stores it
    // with .wav.
    const auto messages = rows("MessageBox");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0]["File"], base + QStringLiteral(".wav"));
    EXPECT_EQ(messages[0]["Number"], QStringLiteral("0301234"));
    EXPECT_EQ(messages[0]["Name"], QStringLiteral("Carol Caller"));
    EXPECT_EQ(rows("Recent")[0]["CallState"], QStringLiteral("4"));
}

TEST_F(AnsweringMachineTest, RecordingLimits)
{
    // minutes -1: nothing recorded, the call ends after the beep; 0: no limit.
    struct Case {
        // The limit under test, the minutes that pass with one poll each, whether a recording
        // starts at all, and whether the call is over afterwards.
        int limit;
        int minutesRecorded;
        bool recorded;
        bool ended;
    };
    // The pairs sit on both sides of the limit: with 2 minutes the call lives after 1 and ends
    // after 2. With 0 it is still recording after 600.
    const Case cases[] = {
        {-1, 0, false, true}, {1, 1, true, true}, {2, 1, true, false}, {2, 2, true, true},
        {30, 29, true, false}, {0, 0, true, false}, {0, 600, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", " << c.minutesRecorded << " min");
        // The counts below are per case, so each case sets the fixture up anew.
        SetUp();
        amRecordLimit = c.limit;
        SIPLine& l = machineCall(0, kSession);
        throughTheBeep();
        EXPECT_EQ(sdk->count("startRecord"), c.recorded ? 1 : 0);
        // Stops as soon as the line is no longer connected, so that no further poll runs after the
        // call has ended.
        for (int minute = 0; minute < c.minutesRecorded && l.state == LINE_CONNECT; ++minute) {
            advance(60);
            pollTick();
        }
        EXPECT_EQ(l.state == LINE_READY, c.ended);
        EXPECT_EQ(sdk->count("hangUp"), c.ended ? 1 : 0);
        // The poll stays armed exactly while a message is being recorded. With limit -1 nothing
        // was recorded, so it was not armed in the first place.
        EXPECT_EQ(timerPeriod(IDT_AM_POLL), c.recorded && !c.ended ? 60000 : -1);
        if (c.ended) {
            EXPECT_TRUE(host.events.contains(QStringLiteral("muteMicrophone 0")));
            EXPECT_EQ(rows("MessageBox").size(), c.recorded ? 1 : 0);
        }
    }
}

TEST_F(AnsweringMachineTest, RefusedRecordingEndsTheCallWithoutAMessage)
{
    // A negative result stands for a refusal by the SDK. The call must end at once, as no poll
    // would be armed to end it later.
    sdk->setResult("startRecord", -5);
    SIPLine& l = machineCall(0, kSession);
    throughTheBeep();
    EXPECT_EQ(l.state, LINE_READY);
    EXPECT_EQ(sdk->lastArgs("hangUp"), (Args{"11", "70"}));
    EXPECT_TRUE(host.events.contains(QStringLiteral("muteMicrophone 0")));
    EXPECT_TRUE(rows("MessageBox").isEmpty());
    EXPECT_FALSE(timerArmed(IDT_AM_POLL));
    EXPECT_TRUE(logged(QStringLiteral("startMessageRecording: PortSIP_startRecord failed: -5; the call is ended")));
}

TEST_F(AnsweringMachineTest, BeepAndRecordingGoToTheMachinesOwnCall)
{
    putCall(0, LINE_CONNECT, 50); // the operator's call, first in line order
    machineCall(2, kSession);
    throughTheBeep();
    // The second argument is the session. The loop covers the greeting and the beep.
    for (const auto& call : sdk->callsOf("playAudioFileToRemote"))
        EXPECT_EQ(call.args[1], "70");
    EXPECT_EQ(sdk->lastArgs("startRecord")[1], "70");
    EXPECT_EQ(sipLines[0].state, LINE_CONNECT);
    EXPECT_TRUE(sipLines[0].messageFile.isEmpty());
    EXPECT_FALSE(sipLines[2].messageFile.isEmpty());
}

TEST_F(AnsweringMachineTest, StepsAfterTheCallerLeftDoNothing)
{
    machineCall(0, kSession);
    sipEngine.hangupCall(0); // the caller hung up during the greeting
    sdk->clearCalls();
    putCall(1, LINE_CONNECT, 71); // some other call is up now
    throughTheBeep();
    EXPECT_TRUE(sdk->calls.empty());
    EXPECT_FALSE(timerArmed(IDT_AM_BEEP));

    // A call the machine could not answer is not left ringing.
    SIPLine& l = putCall(2, LINE_ALERT_IN, 72);
    // The line is marked as the machine's but still in LINE_ALERT_IN. After the greeting and beep
    // steps it must have been hung up and be ready again.
    l.machineAnswered = 1;
    playGreeting(72, 0);
    playMessageBeep();
    EXPECT_EQ(sdk->lastArgs("hangUp"), (Args{"11", "72"}));
    EXPECT_EQ(l.state, LINE_READY);
}

TEST_F(AnsweringMachineTest, TimerPeriodsFollowTheSoundsLength)
{
    // The period is the sound's whole seconds plus one: 4500 ms give 4 + 1 = 5 s, 3000 ms give 4 s
    // and 999 ms give 1 s. A length of -1 stands for no file, which takes the fixed
    // kNoSoundPeriodMs.
    const struct {
        int ms;
        int period;
    } cases[] = {{4500, 5000}, {3000, 4000}, {999, 1000}, {-1, kNoSoundPeriodMs}};
    for (const auto& c : cases) {
        // Removes the previous case's greeting; without this the -1 case would find a file.
        QFile::remove(QStringLiteral("message/selected/out.wav"));
        if (c.ms >= 0)
            writeSound(QStringLiteral("message/selected/out.wav"), c.ms);
        playGreeting(kSession, 0);
        EXPECT_EQ(timerPeriod(IDT_AM_GREETING), c.period) << c.ms;
    }
}

TEST_F(AnsweringMachineTest, RecordingNamesAreSafeAndBounded)
{
    const QTimeZone utc = QTimeZone::utc();
    const qint64 feb3 = QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), utc).toMSecsSinceEpoch();
    // The session number runs straight into the date: 12 and 03022026 make 1203022026.
    EXPECT_EQ(callRecordingBaseName(QStringLiteral("Ann Smith"), QStringLiteral("0301234"), 12, feb3, utc),
              QStringLiteral("Ann Smith-0301234-1203022026-040506"));
    // An empty name still leaves its dash, so the result starts with one.
    EXPECT_EQ(messageBaseName(QString(), QStringLiteral("+49 (30) 1234"), feb3, utc),
              QStringLiteral("-+49 (30) 1234-03022026-040506"));

    // Slashes, backslashes, colons, wildcards, control characters and the dots of ".." become one
    // underscore each, while umlauts and spaces stay. The emoji is two UTF-16 units but gives a
    // single underscore.
    const struct {
        QString text;
        QString part;
    } cases[] = {
        {QStringLiteral("Jürgen Müller"), QStringLiteral("Jürgen Müller")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("______etc_passwd")},
        {QStringLiteral(".."), QStringLiteral("__")},
        {QStringLiteral("a\\b:c*d?"), QStringLiteral("a_b_c_d_")},
        {QStringLiteral("bell\x07\ttab\nnew"), QStringLiteral("bell__tab_new")},
        {QString::fromUtf8("emoji \xF0\x9F\x98\x80 x"), QStringLiteral("emoji _ x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileNamePart(c.text, 64), c.part) << c.text.toStdString();

    // Bounded in bytes, never cutting a character.
    const QString umlauts(100, QChar(0x00FC));
    // The letter ü takes two bytes in UTF-8: 64 bytes hold 32 of them, and 63 hold 31 with one
    // byte left unused.
    EXPECT_EQ(fileNamePart(umlauts, 64), QString(32, QChar(0x00FC)));
    EXPECT_EQ(fileNamePart(umlauts, 63), QString(31, QChar(0x00FC)));

    // A hostile caller gives a plain file name of bounded length.
    SIPLine& l = machineCall(0, kSession);
    l.displayName = QStringLiteral("../") + QString(500, QLatin1Char('x')) + QStringLiteral("\x01");
    l.number = QStringLiteral("0301/../234");
    throughTheBeep();
    const std::string name = sdk->lastArgs("startRecord")[3];
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(name.find(".."), std::string::npos);
    // The sum is 64 bytes of name, a dash, 32 of number, a dash and 15 for date and time (8
    // digits, a dash, 6 digits): 113 in all.
    EXPECT_LE(name.size(), 64u + 1 + 32 + 1 + 15);
    EXPECT_EQ(sdk->lastArgs("startRecord")[2], "message/incoming/");
}

TEST_F(AnsweringMachineTest, AnsweredCallsAreRecordedIntoTheRecorderFolder)
{
    // The call has session 12 on the SDK handle 12, so the first two arguments below are equal by
    // coincidence.
    SIPLine& l = putCall(1, LINE_CONNECT, 12, 1);
    l.displayName = QStringLiteral("Ann/Smith");
    startCallRecording(1);
    EXPECT_EQ(sdk->lastArgs("startRecord"),
              (Args{"12", "12", "recorder/", "Ann_Smith-0301234-1201032026-110000", "0", "1", "3", "-1", "0"}));
    sdk->setResult("startRecord", -2);
    startCallRecording(1);
    EXPECT_TRUE(logged(QStringLiteral("startCallRecording: PortSIP_startRecord failed: -2")));

    // The machine's call keeps the SDK's one recording for the message.
    sdk->clearResult("startRecord");
    sdk->clearCalls();
    // With this mode answerCall() asks the host to record the call. The host here just notes the
    // event, so the test makes the call itself.
    AppSettings.CallsRecordMode = 1;
    SIPLine& machine = putCall(2, LINE_ALERT_IN, 13);
    machine.machineAnswered = 1;
    sipEngine.answerCall(2);
    ASSERT_TRUE(host.events.contains(QStringLiteral("startCallRecording 2")));
    startCallRecording(2); // what the main window's host does for it
    playGreeting(13, 0);
    throughTheBeep();
    const auto records = sdk->callsOf("startRecord");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].args[2], "message/incoming/");
}

} // namespace
