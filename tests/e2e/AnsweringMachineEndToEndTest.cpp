// The answering machine and call recording through the real main window,
// with the real SDK and a real Kamailio on loopback. In answering-machine
// status a call from a second SDK instance is answered by the console itself,
// the greeting and the beep follow (their timers' cases are driven, not
// waited for), the caller's tone is recorded into message/incoming/ as a WAV
// file of about the time it was played, and the hang-up lists the message in
// the MessageBox table. With CallsRecordMode 1 an answered call is recorded
// into recorder/.
#include "common/KamailioRunner.h"
#include "common/ProgramFolderFixture.h"
#include "common/PumpUntil.h"
#include "common/SdkPeer.h"
#include "console/CTarnixDlg.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/OperatorStatus.h"
#include "foundation/SIPAccount.h"
#include "platform/MessageBox.h"
#include "platform/audio/WaveFile.h"
#include "sipengine/DoNotDisturb.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace {

class AnsweringMachineEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        SetMessageBoxHook([](const QString&, const QString&, UINT) { return IDOK; });
        SetAppLogHook([this](const QString& tag, const QString& text) {
            std::lock_guard g(lock);
            logs << tag + ": " + text;
        });
        shutdownStarted = false;
        windowPlaced = false;
    }
    void TearDown() override
    {
        SetAppLogHook({});
        SetMessageBoxHook({});
        operatorStatus = 0;
        amRecordLimit = 1;
    }
    // Kamailio, the console's account 200 registered from the real main
    // window, and the caller 300 registered too.
    void startConsoleAndCaller()
    {
        ASSERT_TRUE(kamailio.start()) << kamailio.error();
        ProgramFolderFixture::Account account;
        account.name = QStringLiteral("Switchboard");
        account.ext = account.login = QStringLiteral("200");
        account.serverSipPort = kamailio.port();
        ASSERT_TRUE(folder.addAccount(account));
        dlg.Create();
        dlg.OnTimer(IDT_STARTUP);
        ASSERT_TRUE(PumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << diagnostics();
        ASSERT_TRUE(caller.setUp("300", "", kamailio.port(), "Carol Caller"));
        ASSERT_EQ(caller.registerAndWait(), PortSIP::SIP_REGISTER_SUCCESS) << diagnostics();
        tone = WriteToneWav(QDir(folder.path()).filePath("tone.wav").toStdString(), 8000, 400);
    }
    // A recording once its file is complete.
    void readRecording(const QString& path, WaveFormat& format, QByteArray& pcm)
    {
        QString error;
        ASSERT_TRUE(PumpUntil([&] { return WaveFile::read(path, format, pcm, error); }, 5000))
            << path.toStdString() << ": " << error.toStdString() << diagnostics();
        ASSERT_EQ(format.bitsPerSample, 16);
    }
    std::string diagnostics()
    {
        std::lock_guard g(lock);
        return "\n--- log:\n" + logs.join('\n').toStdString() + "\n--- kamailio:\n" + kamailio.output();
    }

    ProgramFolderFixture folder;
    KamailioRunner kamailio;
    CTarnixDlg dlg;
    SdkPeer caller;
    std::string tone; // a tone file the caller plays
    std::mutex lock;
    QStringList logs;
};

// Root mean square of 16-bit samples, 0 to 32767.
double loudness(const QByteArray& pcm)
{
    const qsizetype n = pcm.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double s = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
        sum += s * s;
    }
    return n ? std::sqrt(sum / n) : 0;
}

TEST_F(AnsweringMachineEndToEnd, RecordsTheCallersMessageAndListsIt)
{
    startConsoleAndCaller();
    if (HasFatalFailure())
        return;

    // The operator left the answering machine on, recording up to a minute.
    operatorStatus = 4;
    AppSettings.DND_Status = 0;
    amRecordLimit = 1;

    const int session = PortSIP_call(caller.handle(), caller.uriOf("200").c_str(), true, false);
    ASSERT_GT(session, 0);

    // The console answers by itself and starts the greeting.
    int line = -1;
    ASSERT_TRUE(PumpUntil([&line] {
        line = sipEngine.findConnectedLine();
        return line >= 0 && sipLines[line].machineAnswered == 1;
    })) << diagnostics();
    ASSERT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_ANSWERED, session).has_value());
    EXPECT_TRUE(dlg.IsMicMuted()) << "the operator's microphone is off while the machine talks";
    ASSERT_TRUE(dlg.IsTimerArmed(IDT_AM_GREETING)) << diagnostics();
    EXPECT_GT(dlg.TimerPeriod(IDT_AM_GREETING), 2000) << "the greeting's length";

    // The caller speaks (a tone) while the greeting and the beep end.
    ASSERT_EQ(PortSIP_playAudioFileToRemote(caller.handle(), session, tone.c_str(), 8000, true), 0);
    dlg.OnTimer(IDT_AM_GREETING);
    ASSERT_TRUE(dlg.IsTimerArmed(IDT_AM_BEEP));
    dlg.OnTimer(IDT_AM_BEEP);
    const QString base = sipLines[line].messageFile;
    ASSERT_FALSE(base.isEmpty()) << diagnostics();
    EXPECT_TRUE(base.startsWith(QStringLiteral("Carol Caller-300-"))) << base.toStdString();
    EXPECT_EQ(dlg.TimerPeriod(IDT_AM_POLL), 60000);

    // Two seconds of message, then the caller hangs up.
    QElapsedTimer spoken;
    spoken.start();
    PumpUntil([&spoken] { return spoken.elapsed() >= 2000; }, 4000);
    const double seconds = spoken.elapsed() / 1000.0;
    ASSERT_EQ(PortSIP_hangUp(caller.handle(), session), 0);

    const QString rows = QStringLiteral("SELECT count(*) FROM MessageBox");
    ASSERT_TRUE(PumpUntil([&] { return folder.query("Runtime.sqlite", rows) == "1"; })) << diagnostics();
    EXPECT_EQ(sipLines[line].state, LINE_READY);
    EXPECT_FALSE(dlg.IsMicMuted()) << "the microphone is back on";
    EXPECT_EQ(folder.query("Runtime.sqlite", "SELECT File FROM MessageBox"), base + ".wav");
    EXPECT_EQ(folder.query("Runtime.sqlite", "SELECT Number FROM MessageBox"), "300");
    EXPECT_EQ(folder.query("Runtime.sqlite", "SELECT Name FROM MessageBox"), "Carol Caller");
    EXPECT_EQ(folder.query("Runtime.sqlite", "SELECT CallState FROM Recent ORDER BY ID DESC LIMIT 1"), "4");

    // The recording: a PCM WAV file of about the time the caller spoke, and
    // not silence.
    const QString path = QDir(folder.path()).filePath(QStringLiteral("message/incoming/") + base + ".wav");
    WaveFormat format;
    QByteArray pcm;
    readRecording(path, format, pcm);
    if (HasFatalFailure())
        return;
    const double length = double(pcm.size()) / (format.samplesPerSecond * format.channels * 2);
    EXPECT_NEAR(length, seconds, 0.7) << format.samplesPerSecond << " Hz, " << pcm.size() << " bytes";
    // After the half second of beep only the caller is heard.
    const qsizetype beep = qsizetype(format.samplesPerSecond * format.channels * 2 * 7 / 10);
    ASSERT_GT(pcm.size(), beep);
    EXPECT_GT(loudness(pcm.mid(beep)), 1000.0) << "the caller's tone is in it";

    dlg.OnClose();
}

TEST_F(AnsweringMachineEndToEnd, AnsweredCallIsRecordedIntoTheRecorderFolder)
{
    startConsoleAndCaller();
    if (HasFatalFailure())
        return;
    AppSettings.CallsRecordMode = 1;
    const int session = PortSIP_call(caller.handle(), caller.uriOf("200").c_str(), true, false);
    ASSERT_GT(session, 0);
    ASSERT_TRUE(PumpUntil([] { return sipEngine.findRingingLine() >= 0; })) << diagnostics();
    const int line = sipEngine.findRingingLine();
    const int console = sipLines[line].sessionId;
    sipAnswer(line);
    ASSERT_EQ(sipLines[line].state, LINE_CONNECT);
    ASSERT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_ANSWERED, session).has_value());
    ASSERT_EQ(PortSIP_playAudioFileToRemote(caller.handle(), session, tone.c_str(), 8000, true), 0);
    QElapsedTimer talked;
    talked.start();
    PumpUntil([&talked] { return talked.elapsed() >= 1000; }, 3000);
    ASSERT_EQ(PortSIP_hangUp(caller.handle(), session), 0);
    ASSERT_TRUE(PumpUntil([line] { return sipLines[line].state == LINE_CLOSED; })) << diagnostics();
    dlg.OnTimer(IDT_LINE_CLEANUP); // frees the line
    EXPECT_EQ(sipLines[line].state, LINE_READY);

    // recorder/ holds the call under the caller's name, number and session.
    const QStringList files = QDir(folder.path() + QStringLiteral("/recorder")).entryList({"*.wav"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString() << diagnostics();
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("Carol Caller-300-%1").arg(console))) << files[0].toStdString();
    WaveFormat format;
    QByteArray pcm;
    readRecording(folder.path() + QStringLiteral("/recorder/") + files[0], format, pcm);
    if (HasFatalFailure())
        return;
    EXPECT_GT(loudness(pcm), 1000.0) << "the caller's tone is in it";
    EXPECT_TRUE(folder.query("Runtime.sqlite", "SELECT count(*) FROM MessageBox") == "0");
    dlg.OnClose();
}

} // namespace
