// The operator's device choice on real sound devices: a PulseAudio server of
// the test's own with two null sinks ("Desk Phone Speaker" for the handset,
// "Hands Free Speaker" for hands-free, the latter the system's default), the
// real main window registered with Kamailio, and a caller whose tone is
// heard on the sinks' monitors. The call plays on the sink of the device
// selected with the window's own device buttons, and on no other; a hook
// change clears the mute of that sink only.
#include "UserPulseServer.h"

#include "common/KamailioRunner.h"
#include "common/ProgramFolderFixture.h"
#include "common/PumpUntil.h"
#include "common/SdkPeer.h"
#include "console/CTarnixDlg.h"
#include "sipengine/TimerIds.h"
#include "foundation/ConfigTables.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/audio/PlaybackMute.h"
#include "platform/sipsdk/PortSIP.h"
#include "foundation/SIPAccount.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr double kHeard = 300;  // the caller's tone (RMS about 5000 sent)
constexpr double kSilent = 30;  // a null sink's monitor with nothing playing is 0

QStringList SdkPlayoutNames(int handle)
{
    QStringList names;
    for (int j = 0; j < PortSIP_getNumOfPlayoutDevices(handle); ++j) {
        char name[1024] = {};
        PortSIP_getPlayoutDeviceName(handle, j, name, sizeof name);
        names << QString::fromUtf8(name);
    }
    return names;
}

// Whether the call is heard on `loud` and not on `quiet`: waits until the
// last 0.3 s of `loud` carry the tone, then listens to both for 0.5 s more.
bool HeardOnlyOn(SinkRecorder& loud, SinkRecorder& quiet, double* loudRms, double* quietRms)
{
    const auto collect = [&] {
        loud.collect();
        quiet.collect();
    };
    const bool arrived = PumpUntil(
        [&] {
            collect();
            return loud.samples() > 2400 && loud.rmsFrom(loud.samples() - 2400) > kHeard;
        },
        10000);
    const qsizetype loudFrom = loud.samples();
    const qsizetype quietFrom = quiet.samples();
    PumpUntil(
        [&] {
            collect();
            return loud.samples() >= loudFrom + 4000 && quiet.samples() >= quietFrom + 4000;
        },
        10000);
    *loudRms = loud.rmsFrom(loudFrom);
    *quietRms = quiet.rmsFrom(quietFrom);
    return arrived && *loudRms > kHeard && *quietRms < kSilent;
}

} // namespace

TEST(CallAudioDevice, TheCallPlaysOnTheSinkOfTheChosenDeviceAndAHookChangeUnmutesOnlyIt)
{
    UserPulseServer pulse;
    if (!pulse.start())
        GTEST_SKIP() << "PulseAudio cannot run on this machine, no sound device to test on: "
                     << pulse.error().toStdString();
    ASSERT_FALSE(pulse.pactl({"set-default-sink", UserPulseServer::kHandsFreeSink}).isNull());

    // The multimedia layer lists the sinks by their descriptions.
    const QStringList shown = AudioDeviceList::Names(false);
    ASSERT_TRUE(shown.contains(UserPulseServer::kDeskName) && shown.contains(UserPulseServer::kHandsFreeName))
        << shown.join(", ").toStdString();

    ProgramFolderFixture folder;
    ASSERT_TRUE(folder.isValid());
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start()) << kamailio.error();
    SetMessageBoxHook([](const QString&, const QString&, UINT) { return IDOK; });
    shutdownStarted = false;
    windowPlaced = false;

    ProgramFolderFixture::Account console;
    console.name = QStringLiteral("Console");
    console.ext = console.login = QStringLiteral("200");
    console.serverSipPort = kamailio.port();
    ASSERT_TRUE(folder.exec(QStringLiteral("Config.sqlite"), QStringLiteral("DELETE FROM Account")));
    ASSERT_TRUE(folder.addAccount(console));
    // The handset on the desk phone (and the start-up device), hands-free on
    // the other sink, no ringer: only the call is heard.
    ASSERT_TRUE(folder.exec(
        QStringLiteral("Config.sqlite"),
        QStringLiteral("UPDATE Audio SET InputId = 0, InputName = '%1', Outputid = 0, OutputName = '%2', "
                       "OutputLevel = 100, Enabled = 1, SelectedStart = 1 WHERE Type = 0;"
                       "UPDATE Audio SET InputId = 0, InputName = '%1', Outputid = 1, OutputName = '%3', "
                       "OutputLevel = 100, Enabled = 1, SelectedStart = 0 WHERE Type = 2;"
                       "UPDATE Audio SET Outputid = 0 WHERE Type = 3;")
            .arg(QLatin1String(UserPulseServer::kMicrophoneName), QLatin1String(UserPulseServer::kDeskName),
                 QLatin1String(UserPulseServer::kHandsFreeName))));

    CTarnixDlg dlg;
    dlg.Create();
    dlg.OnTimer(IDT_STARTUP);
    ASSERT_TRUE(PumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << kamailio.output();
    EXPECT_EQ(audioDeviceType, AUDIO_HANDSET);

    // The SIP stack lists the same devices under the same names.
    const QStringList sdkNames = SdkPlayoutNames(sipEngine.handles[0]);
    EXPECT_TRUE(sdkNames.contains(UserPulseServer::kDeskName) && sdkNames.contains(UserPulseServer::kHandsFreeName))
        << sdkNames.join(", ").toStdString();
    EXPECT_EQ(sipEngine.getDeviceStackId(false, UserPulseServer::kHandsFreeName),
              sdkNames.indexOf(UserPulseServer::kHandsFreeName));

    SdkPeer caller;
    ASSERT_TRUE(caller.setUp("300", "", kamailio.port()));
    ASSERT_EQ(caller.registerAndWait(), PortSIP::SIP_REGISTER_SUCCESS) << kamailio.output();
    QTemporaryDir temp;
    const std::string tone = WriteToneWav(temp.filePath("tone.wav").toStdString(), 8000, 2000);
    const int session =
        PortSIP_call(caller.handle(), ("sip:200@127.0.0.1:" + std::to_string(kamailio.port())).c_str(), true, false);
    ASSERT_GT(session, 0);
    ASSERT_TRUE(PumpUntil([] { return sipEngine.findRingingLine() >= 0; })) << kamailio.output();
    dlg.OnLineClick(sipEngine.findRingingLine());
    ASSERT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_ANSWERED)) << kamailio.output();
    ASSERT_EQ(PortSIP_playAudioFileToRemote(caller.handle(), session, tone.c_str(), 8000, true), 0);

    SinkRecorder desk(UserPulseServer::kDeskSink);
    SinkRecorder handsFree(UserPulseServer::kHandsFreeSink);
    ASSERT_TRUE(desk.started() && handsFree.started());
    double loud = 0, quiet = 0;
    EXPECT_TRUE(HeardOnlyOn(desk, handsFree, &loud, &quiet))
        << "handset: desk " << loud << ", hands-free " << quiet;

    // The operator's buttons move the call.
    QTest::mouseClick(dlg.GetDlgItem(IDC_DEVICE_HANDSFREE), Qt::LeftButton);
    EXPECT_EQ(audioDeviceType, AUDIO_HANDSFREE);
    EXPECT_TRUE(HeardOnlyOn(handsFree, desk, &loud, &quiet))
        << "hands-free: hands-free " << loud << ", desk " << quiet;
    QTest::mouseClick(dlg.GetDlgItem(IDC_DEVICE_HAND), Qt::LeftButton);
    EXPECT_EQ(audioDeviceType, AUDIO_HANDSET);
    EXPECT_TRUE(HeardOnlyOn(desk, handsFree, &loud, &quiet))
        << "handset again: desk " << loud << ", hands-free " << quiet;

    // Putting the handset down ends the call; the hook change then clears
    // the mute of the sink in use, and of no other.
    ASSERT_FALSE(pulse.pactl({"set-sink-mute", UserPulseServer::kDeskSink, "1"}).isNull());
    ASSERT_FALSE(pulse.pactl({"set-sink-mute", UserPulseServer::kHandsFreeSink, "1"}).isNull());
    ASSERT_TRUE(PostMessage(dlg.GetSafeHwnd(), WM_HOOK_STATE, 0, 0));
    EXPECT_TRUE(PumpUntil([] { return sipEngine.findConnectedLine() < 0; }));
    EXPECT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_CLOSED)) << kamailio.output();
    dlg.OnTimer(IDT_HOOK_FOLLOWUP);
    EXPECT_EQ(pulse.sinkMuted(UserPulseServer::kDeskSink), 0);
    EXPECT_EQ(pulse.sinkMuted(UserPulseServer::kHandsFreeSink), 1) << "another device's mute stays";

    dlg.OnClose();
    SetMessageBoxHook({});
}

// Without a name the default sink is unmuted; a sink's description finds it
// (on its first 31 characters, as the profiles store names).
TEST(CallAudioDevice, PlaybackUnmuteFindsTheSinkByItsDescription)
{
    UserPulseServer pulse;
    if (!pulse.start())
        GTEST_SKIP() << "PulseAudio cannot run on this machine: " << pulse.error().toStdString();
    const struct {
        const char* name;
        const char* unmuted;
        const char* left;
    } cases[] = {
        {"", UserPulseServer::kDeskSink, UserPulseServer::kHandsFreeSink},
        {"Hands Free Speaker", UserPulseServer::kHandsFreeSink, UserPulseServer::kDeskSink},
        {"Not a device of this machine", UserPulseServer::kDeskSink, UserPulseServer::kHandsFreeSink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(pulse.pactl({"set-sink-mute", UserPulseServer::kDeskSink, "1"}).isNull());
        ASSERT_FALSE(pulse.pactl({"set-sink-mute", UserPulseServer::kHandsFreeSink, "1"}).isNull());
        EXPECT_EQ(PlaybackMute::Unmute(QString::fromUtf8(c.name)), 1);
        EXPECT_EQ(pulse.sinkMuted(c.unmuted), 0);
        EXPECT_EQ(pulse.sinkMuted(c.left), 1);
        EXPECT_EQ(PlaybackMute::Unmute(QString::fromUtf8(c.name)), 0) << "already open";
    }
}
