// Audio profiles, levels and the ringer of the engine over the recording SDK
// (with sound devices of its own), a made-up system device list and
// recording tone players: the ringer's decision table, the device choice by
// name with its fall-backs, the level scale, the volume lock by device
// identity and the melody names confined to the melody folder.
#include "common/FakeSipSdk.h"
#include "common/RecordingTonePlayers.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/ConfigTables.h"
#include "foundation/SIPAccount.h"
#include "foundation/TranslatedTexts.h"
#include "platform/audio/AudioDeviceList.h"
#include "sipengine/AudioDevices.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/UsbDevices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The recording SDK with sound devices.
class DeviceSdk : public FakeSipSdk {
public:
    // The SDK lists the headset first while the system list in SetUp() has the speakers first.
    // Indexes of the two lists therefore cannot be exchanged unnoticed.
    std::vector<std::string> inputs{"Built-in Mic", "USB Mic"};
    std::vector<std::string> outputs{"USB Headset", "Speakers"};

    int getNumOfRecordingDevices(int handle) override
    {
        // The base method is called so that the call is recorded; its result is dropped in favour
        // of this class's list.
        FakeSipSdk::getNumOfRecordingDevices(handle);
        return static_cast<int>(inputs.size());
    }
    int getNumOfPlayoutDevices(int handle) override
    {
        FakeSipSdk::getNumOfPlayoutDevices(handle);
        return static_cast<int>(outputs.size());
    }
    int getRecordingDeviceName(int handle, int index, char* name, int size) override
    {
        // The base call stands as copyName()'s unused first argument. Arguments are evaluated
        // before the body runs, so the call is recorded first and the name written afterwards is
        // the one that stays in the buffer.
        return copyName(FakeSipSdk::getRecordingDeviceName(handle, index, name, size), inputs, index, name, size);
    }
    int getPlayoutDeviceName(int handle, int index, char* name, int size) override
    {
        return copyName(FakeSipSdk::getPlayoutDeviceName(handle, index, name, size), outputs, index, name, size);
    }

private:
    static int copyName(int, const std::vector<std::string>& list, int index, char* name, int size)
    {
        // A negative result is the fake's answer to an index outside the list, -1 included.
        if (index < 0 || index >= static_cast<int>(list.size()))
            return -7;
        std::snprintf(name, static_cast<size_t>(size), "%s", list[static_cast<size_t>(index)].c_str());
        return 0;
    }
};

// Two SDK instances, so that the tests can see a setting arrive at both, first at 11 and then at
// 12.
constexpr int kHandle0 = 11;
constexpr int kHandle1 = 12;

// The engine's state lies in globals, so SetUp() puts back what the tests change. Table tests that
// need a clean start call TearDown() and SetUp() themselves before each case, which also gives
// them a new SDK and new players.
class AudioDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sdk = std::make_unique<DeviceSdk>();
        players = std::make_unique<RecordingTonePlayers>();
        sipEngine.handles[0] = kHandle0;
        sipEngine.handles[1] = kHandle1;
        for (SIPLine& l : sipLines)
            l.reset();
        for (SIPAccount& a : sipAccounts)
            a.DistinctiveRing.clear();
        AppSettings.RingerMode = 0;
        AppSettings.MaxLineButton = 4;
        TranslatedTexts.t_default = QStringLiteral("Default");
        // The system's playback devices: the speakers are the default.
        systemOutputs = {{QStringLiteral("alsa:spk"), QStringLiteral("Speakers"), true},
                         {QStringLiteral("alsa:usb"), QStringLiteral("USB Headset"), false}};
        systemInputs = {{QStringLiteral("alsa:mic"), QStringLiteral("Built-in Mic"), true},
                        {QStringLiteral("alsa:usbmic"), QStringLiteral("USB Mic"), false}};
        // The lambda reads the fixture's lists at the time of each query, so a test can change or
        // empty them later without setting the source again.
        AudioDeviceList::SetSource([this](bool input) { return input ? systemInputs : systemOutputs; });
        // The three device profiles begin alike, on the USB microphone and headset; the ringer's
        // is built separately below.
        for (int t = 0; t < 3; ++t)
            audioProfiles[t] = profile(0, QStringLiteral("USB Mic"), 0, QStringLiteral("USB Headset"));
        audioProfiles[AUDIO_RINGER] = AudioProfile{};
        // In the ringer's profile the input fields have another use: InputName holds the melody's
        // file name. Outputid 0 means no device, 1 goes with the name Default and 2 with a named
        // device.
        audioProfiles[AUDIO_RINGER].InputId = -1;
        audioProfiles[AUDIO_RINGER].InputName = QStringLiteral("ring1.wav");
        audioProfiles[AUDIO_RINGER].Outputid = 1;
        audioProfiles[AUDIO_RINGER].OutputName = QStringLiteral("Default");
        audioProfiles[AUDIO_RINGER].OutputLevel = 30;
        audioProfiles[AUDIO_RINGER].Enabled = 1;
        audioDeviceType = 0;
        volumeLocked = false;
        SetAudioIndicators(nullptr);
        audioIndicators().SetMicMuted(false);
        audioIndicators().SetSpeakerMuted(false);
        audioIndicators().SetRingerMuted(false);
        jabraDeviceId = -1;
        logs.clear();
        SetAppLogHook([this](const QString& tag, const QString& text) { logs << tag + QStringLiteral(": ") + text; });
    }
    void TearDown() override
    {
        // The log hook and the device source both capture this fixture and must be taken out
        // before it is destroyed.
        SetAppLogHook({});
        AudioDeviceList::SetSource({});
        sipEngine.handles[0] = sipEngine.handles[1] = 0;
        for (SIPLine& l : sipLines)
            l.reset();
        players.reset();
        sdk.reset();
    }
    static AudioProfile profile(int inputId, const QString& input, int outputId, const QString& output)
    {
        AudioProfile p;
        p.InputId = inputId;
        p.InputName = input;
        // The levels are on the scale of 0 to 100. The speaker's 70 and the ringer's 30 differ so
        // that a test can see when one is copied to the other.
        p.InputLevel = 60;
        p.Outputid = outputId;
        p.OutputName = output;
        p.OutputLevel = 70;
        p.EchoCancel = 1;
        p.NoiseReduction = 1;
        p.Enabled = 1;
        return p;
    }
    // The arguments of every call of that name, one text per call ("11 1 0").
    QStringList argsOf(const std::string& name) const
    {
        // Keeps the order of the calls: with one call per SDK instance, value(0) belongs to handle
        // 11 and value(1) to handle 12. value() gives an empty text where a call is absent, so the
        // comparison fails without a crash.
        QStringList out;
        for (const FakeSipSdk::Call& c : sdk->callsOf(name)) {
            QStringList args;
            for (const std::string& a : c.args)
                args << QString::fromStdString(a);
            out << args.join(QLatin1Char(' '));
        }
        return out;
    }

    std::unique_ptr<DeviceSdk> sdk;
    std::unique_ptr<RecordingTonePlayers> players;
    QList<AudioDeviceList::Device> systemOutputs, systemInputs;
    QStringList logs;
};

// One row of the table. The three lists are the complete events expected of their players, so an
// empty list demands that the player was not touched.
struct RingerCase {
    const char* name;
    // Type 1 starts ringing, 2 rings again and 0 stops. Account -1 names no account.
    int type;
    int account;
    std::function<void(RecordingTonePlayers&)> arrange;
    QStringList ring, speakerRing, callWaiting;
};

TEST_F(AudioDevicesTest, RingerControlFollowsItsTable)
{
    const QStringList melody1 = {QStringLiteral("Load melody/ring1.wav"), QStringLiteral("Play loop")};
    // Called from the arrange functions and not while the table is built, because SetUp() resets
    // the lines before each case.
    const auto callUp = [] {
        sipLines[0].state = LINE_CONNECT;
        sipLines[0].account = 0;
    };
    const std::vector<RingerCase> cases = {
        {"no call: the melody rings on the ringer and on the speaker", 1, -1, {}, melody1, melody1, {}},
        {"no call, the melody already rings: nothing", 1, -1, [](RecordingTonePlayers& p) { p[RING_WAVE].playing = true; },
         {}, {}, {}},
        {"no call, ringer muted: silent", 1, -1, [](RecordingTonePlayers&) { audioIndicators().SetRingerMuted(true); },
         {}, {}, {}},
        {"beside a call, mode 0: the melody on the ringer only", 1, -1, [&](RecordingTonePlayers&) { callUp(); },
         melody1, {}, {}},
        {"beside a call, mode 1: the call-waiting tone once", 1, -1,
         [&](RecordingTonePlayers&) {
             callUp();
             AppSettings.RingerMode = 1;
         },
         {}, {}, {QStringLiteral("Play once")}},
        {"beside a call, mode 1, ringer muted: the call-waiting tone still sounds", 1, -1,
         [&](RecordingTonePlayers&) {
             callUp();
             AppSettings.RingerMode = 1;
             audioIndicators().SetRingerMuted(true);
         },
         {}, {}, {QStringLiteral("Play once")}},
        {"beside a call, mode 2: silent", 1, -1,
         [&](RecordingTonePlayers&) {
             callUp();
             AppSettings.RingerMode = 2;
         },
         {}, {}, {}},
        {"ring again without a ringing line: nothing", 2, -1, {}, {}, {}, {}},
        {"ring again restarts the melody of the ringing line's account", 2, -1,
         [](RecordingTonePlayers& p) {
             sipLines[1].state = LINE_ALERT_IN;
             sipLines[1].account = 1;
             sipAccounts[1].DistinctiveRing = QStringLiteral("ring3.wav");
             p[RING_WAVE].playing = true;
         },
         {QStringLiteral("Stop"), QStringLiteral("Load melody/ring3.wav"), QStringLiteral("Play loop")},
         {QStringLiteral("Load melody/ring3.wav"), QStringLiteral("Play loop")}, {}},
        {"stop ends both melodies but not the call-waiting tone", 0, -1,
         [](RecordingTonePlayers& p) {
             // The call-waiting player is set playing too, and its empty list shows that it was
             // left alone.
             p[RING_WAVE].playing = p[SPEAKER_RING_WAVE].playing = p[CALL_WAITING_WAVE].playing = true;
         },
         {QStringLiteral("Stop")}, {QStringLiteral("Stop")}, {}},
        {"an account's melody outside the melody folder rings the default", 1, 0,
         [](RecordingTonePlayers&) { sipAccounts[0].DistinctiveRing = QStringLiteral("../../secret.wav"); }, melody1,
         melody1, {}},
        {"an account's melody that does not load rings the default", 1, 0,
         [](RecordingTonePlayers& p) {
             // This name is a plain one, so its file is tried and the failed Load shows up before
             // the default's. The refused name in the case above leaves no Load of its own.
             sipAccounts[0].DistinctiveRing = QStringLiteral("gone.wav");
             p.failingLoads << QStringLiteral("melody/gone.wav");
         },
         {QStringLiteral("Load melody/gone.wav"), QStringLiteral("Load melody/ring1.wav"), QStringLiteral("Play loop")},
         {QStringLiteral("Load melody/gone.wav"), QStringLiteral("Load melody/ring1.wav"), QStringLiteral("Play loop")},
         {}},
        {"a ringer without a device rings nothing", 1, -1,
         [](RecordingTonePlayers&) { audioProfiles[AUDIO_RINGER].Outputid = 0; }, {}, {}, {}},
        {"a ringer profile not enabled leaves the speaker copy out", 1, -1,
         [](RecordingTonePlayers&) { audioProfiles[AUDIO_RINGER].Enabled = 0; }, melody1, {}, {}},
    };
    for (const RingerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp() once, so each round tears that down first.
        TearDown();
        SetUp();
        if (c.arrange)
            c.arrange(*players);
        // Whatever setting up and arranging left in the event list must not count towards the
        // case.
        players->events.clear();
        sipEngine.ringerControl(c.type, c.account);
        EXPECT_EQ(players->of(QStringLiteral("ring")), c.ring);
        EXPECT_EQ(players->of(QStringLiteral("speakerRing")), c.speakerRing);
        EXPECT_EQ(players->of(QStringLiteral("callWaiting")), c.callWaiting);
        // Checked just where the melody starts on the ringer; in the silent cases the busy tone's
        // player is not looked at.
        if (c.ring.contains(QStringLiteral("Play loop"))) {
            EXPECT_EQ(players->of(QStringLiteral("busy")), QStringList({QStringLiteral("Stop")}))
                << "the call-progress tones give way to the melody";
        }
    }
}

TEST_F(AudioDevicesTest, DevicesAreChosenByNameAndFallBackToTheDefault)
{
    struct Case {
        const char* name;
        AudioProfile profile;
        // Both are indexes into the SDK's lists, not the system's: "1 1" is USB Mic and Speakers.
        QString expectedDevices; // PortSIP_setAudioDeviceId's recording and playout index
        QStringList expectedLogs;
    };
    // The first case carries the ids 0 and 0 and still expects 1 and 1, so it is the name that
    // decides. A name that is gone falls back to the system's default, looked up by name in the
    // SDK's list: Built-in Mic is 0 there. An id of -1 skips the stored name: the default speakers
    // give 1, although the profile names the headset.
    const std::vector<Case> cases = {
        {"names the SDK lists", profile(0, QStringLiteral("USB Mic"), 0, QStringLiteral("Speakers")), "1 1", {}},
        {"a capture device that is gone takes the default",
         profile(0, QStringLiteral("Gone Mic"), 0, QStringLiteral("USB Headset")), "0 0",
         {QStringLiteral("setAudioDevice: Input Device not found: set Default")}},
        {"no device chosen takes the default",
         profile(-1, QStringLiteral("USB Mic"), -1, QStringLiteral("USB Headset")), "0 1",
         {QStringLiteral("setAudioDevice: Invalid Input AudioDeviceID: set Default"),
          QStringLiteral("setAudioDevice: Invalid Output AudioDeviceID: set Default")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        audioProfiles[1] = c.profile;
        // Selects audioProfiles[1], filled just above, as the profile that setAudioDevice()
        // applies.
        audioDeviceType = 1;
        sipEngine.setAudioDevice();
        EXPECT_EQ(argsOf("setAudioDeviceId"),
                  QStringList({QStringLiteral("11 ") + c.expectedDevices, QStringLiteral("12 ") + c.expectedDevices}))
            << "every SDK instance takes the devices";
        EXPECT_EQ(argsOf("enableAEC"), QStringList({QStringLiteral("11 1"), QStringLiteral("12 1")}));
        EXPECT_EQ(argsOf("enableVAD"), QStringList({QStringLiteral("11 0"), QStringLiteral("12 0")}));
        for (const QString& entry : c.expectedLogs)
            EXPECT_TRUE(logs.contains(entry)) << entry.toStdString();
        // A profile with a negative InputId is excused: the log entry for looking up its input
        // name is not required.
        EXPECT_TRUE(logs.contains(QStringLiteral("getDeviceStackId: Input Given: ") + c.profile.InputName) ||
                    c.profile.InputId < 0);
    }

    // Neither the name nor the default is known to the SDK: -1 goes on.
    sdk->inputs = {"Other Mic"};
    // Goes on with what the last case left: its profile has no device chosen, so Built-in Mic is
    // wanted, which the SDK no longer lists. The output is still found as the default speakers at
    // 1.
    sdk->clearCalls();
    sipEngine.setAudioDevice();
    EXPECT_EQ(argsOf("setAudioDeviceId").value(0), QStringLiteral("11 -1 1"));
}

TEST_F(AudioDevicesTest, TonePlayersLoadTheirFilesOnTheirDevices)
{
    audioProfiles[0] = profile(0, QStringLiteral("USB Mic"), 0, QStringLiteral("USB Headset"));
    // Puts the ringer on another device than the speaker, so that the expectations below show
    // which player follows which. Busy, ringback, call waiting and the speaker's copy of the
    // melody go to the headset, the ringer and the BLF alert to the speakers.
    audioProfiles[AUDIO_RINGER].Outputid = 2;
    audioProfiles[AUDIO_RINGER].OutputName = QStringLiteral("Speakers");
    sipEngine.setAudioDevice();
    // The headset is system device 1, the speakers device 0.
    EXPECT_EQ(players->of(QStringLiteral("busy")),
              QStringList({QStringLiteral("SetDevice 1"), QStringLiteral("Load sound/busy.wav")}));
    EXPECT_EQ(players->of(QStringLiteral("ringback")),
              QStringList({QStringLiteral("SetDevice 1"), QStringLiteral("Load sound/ringout.wav")}));
    EXPECT_EQ(players->of(QStringLiteral("callWaiting")),
              QStringList({QStringLiteral("SetDevice 1"), QStringLiteral("Load sound/callwait.wav")}));
    // Compares the first two events alone, so what follows on this player is left open.
    EXPECT_EQ(players->of(QStringLiteral("ring")).mid(0, 2),
              QStringList({QStringLiteral("SetDevice 0"), QStringLiteral("Load melody/ring1.wav")}));
    EXPECT_EQ(players->of(QStringLiteral("speakerRing")),
              QStringList({QStringLiteral("SetDevice 1"), QStringLiteral("Load melody/ring1.wav")}));
    EXPECT_EQ(players->of(QStringLiteral("blfAlert")),
              QStringList({QStringLiteral("SetDevice 0"), QStringLiteral("Load sound/blfalert.wav")}));

    // A ringer device that is gone plays on the default; a melody name that
    // leaves its folder is never opened.
    players->events.clear();
    audioProfiles[AUDIO_RINGER].OutputName = QStringLiteral("Gone");
    audioProfiles[AUDIO_RINGER].InputName = QStringLiteral("..\\..\\Config.sqlite");
    sipEngine.setAudioDevice();
    // Device 0 is the system's default, taken in place of the missing one. The list ends there:
    // with the melody's name refused, no Load follows.
    EXPECT_EQ(players->of(QStringLiteral("ring")), QStringList({QStringLiteral("SetDevice 0")}));
    EXPECT_TRUE(logs.contains(QStringLiteral("setAudioDevice: Output Device not found: set Default")));
    EXPECT_TRUE(logs.contains(QStringLiteral("setAudioDevice: Melody file name refused: ..\\..\\Config.sqlite")));

    // A machine without a playback device says so.
    EXPECT_FALSE(logs.contains(QStringLiteral("setAudioDevice: No playback device: tones and ringer are silent")));
    // The log was checked for this entry just before, so finding it afterwards proves that the
    // empty list caused it.
    systemOutputs.clear();
    sipEngine.setAudioDevice();
    EXPECT_TRUE(logs.contains(QStringLiteral("setAudioDevice: No playback device: tones and ringer are silent")));

    // A ringer without a device shows muted and stops ringing.
    players->events.clear();
    (*players)[RING_WAVE].playing = true;
    // The ringer was marked as playing beforehand, since the Stop expected below is about a melody
    // that is sounding.
    audioProfiles[AUDIO_RINGER].Outputid = 0;
    sipEngine.setAudioDevice();
    EXPECT_TRUE(audioIndicators().IsRingerMuted());
    EXPECT_FALSE(volumeLocked) << "a ringer without a device shares none with the speaker";
    EXPECT_TRUE(players->of(QStringLiteral("ring")).contains(QStringLiteral("Stop")));
}

TEST_F(AudioDevicesTest, LevelsScaleToTheSdkAndSetTheIndicators)
{
    // The level is scaled by 255/100 and rounded down: 1 gives 2.55 and so 2, 50 gives 127.5 and
    // so 127, 100 gives 255. Just level 0 counts as muted; level 1 already clears the indicator.
    const struct {
        int level;
        const char* scaled;
        bool muted;
    } cases[] = {{0, "0", true}, {1, "2", false}, {50, "127", false}, {100, "255", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // Cleared per level, so that value(0) and value(1) below come from this round and not from
        // an earlier one.
        sdk->clearCalls();
        sipEngine.setMicVolume(c.level);
        EXPECT_EQ(argsOf("setMicVolume"),
                  QStringList({QStringLiteral("11 ") + c.scaled, QStringLiteral("12 ") + c.scaled}));
        EXPECT_EQ(audioIndicators().IsMicMuted(), c.muted);
        EXPECT_EQ(argsOf("muteMicrophone").value(0), QStringLiteral("11 %1").arg(c.muted ? 1 : 0))
            << "the call's microphone is muted exactly when the indicator says so";
        sipEngine.setSpeakerVolume(c.level);
        EXPECT_EQ(argsOf("setSpeakerVolume").value(1), QStringLiteral("12 ") + c.scaled);
        EXPECT_EQ(audioIndicators().IsSpeakerMuted(), c.muted);
        players->events.clear();
        sipEngine.setRingerVolume(c.level);
        // The ringer goes to a tone player and not to the SDK, so its level is passed on unscaled.
        EXPECT_EQ(players->of(QStringLiteral("ring")), QStringList({QStringLiteral("SetVolume %1").arg(c.level)}));
        EXPECT_EQ(audioIndicators().IsRingerMuted(), c.level == 0);
    }

    // Muting the speaker silences the call-progress tones too.
    players->events.clear();
    // The SDK's calls were last cleared at the start of the round with level 100. The exact list
    // below therefore also shows that setSpeakerVolume(100) made no muteSpeaker call of its own.
    sipEngine.muteSpeaker(true);
    EXPECT_EQ(argsOf("muteSpeaker"), QStringList({QStringLiteral("11 1"), QStringLiteral("12 1")}));
    EXPECT_EQ(players->of(QStringLiteral("busy")), QStringList({QStringLiteral("Stop")}));
    EXPECT_EQ(players->of(QStringLiteral("ringback")), QStringList({QStringLiteral("Stop")}));
}

TEST_F(AudioDevicesTest, SpeakerAndRingerAreOneDeviceOnlyByIdentity)
{
    struct Case {
        // The speaker is given by name and the ringer by its Outputid and name; locked tells
        // whether both end on the same device.
        const char* name;
        QString speaker;
        int ringerOutput;
        QString ringerName;
        bool locked;
    };
    // The SDK lists the headset first, the system the speakers first: index 0
    // of either list is not the same device.
    const std::vector<Case> cases = {
        {"headset and speakers", QStringLiteral("USB Headset"), 2, QStringLiteral("Speakers"), false},
        {"speakers named on both", QStringLiteral("Speakers"), 2, QStringLiteral("Speakers"), true},
        {"speakers and the default ringer (the speakers)", QStringLiteral("Speakers"), 1, QStringLiteral("Default"), true},
        {"headset and the default ringer", QStringLiteral("USB Headset"), 1, QStringLiteral("Default"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audioProfiles[0] = profile(0, QStringLiteral("USB Mic"), 0, c.speaker);
        audioProfiles[AUDIO_RINGER].Outputid = c.ringerOutput;
        audioProfiles[AUDIO_RINGER].OutputName = c.ringerName;
        // There is no new SetUp() in this loop. A locked case overwrites the ringer's level with
        // the speaker's 70, so 30 has to be put back before the next one.
        audioProfiles[AUDIO_RINGER].OutputLevel = 30;
        sdk->clearCalls();
        sipEngine.setAudioDevice();
        EXPECT_EQ(volumeLocked, c.locked);
        EXPECT_EQ(audioProfiles[0].OutputLevel, 70) << "the speaker level is the operator's";
        // When both share a device the ringer takes over the speaker's level, not the other way
        // round.
        EXPECT_EQ(audioProfiles[AUDIO_RINGER].OutputLevel, c.locked ? 70 : 30);
        // 70 × 255 / 100 is 178.5, rounded down to 178.
        EXPECT_EQ(argsOf("setSpeakerVolume").value(0), QStringLiteral("11 178"));
    }
    // The log gathers over all four cases; the entry comes from those in which the devices are the
    // same.
    EXPECT_TRUE(logs.contains(QStringLiteral("setAudioDevice: Device speaker out and ringer as the same: Volume locked")));
}

TEST_F(AudioDevicesTest, StartUpTakesAnEnabledProfile)
{
    // The stored profile wins if it is enabled, then the lowest enabled one of the three, and with
    // none enabled the stored one again.
    const struct {
        const char* name;
        int stored;
        int enabled[3];
        int expected;
    } cases[] = {
        {"stored and enabled", 2, {1, 1, 1}, 2},
        {"stored one disabled: the first enabled", 0, {0, 0, 1}, 2},
        {"none enabled: the stored one still loads the tones", 1, {0, 0, 0}, 1},
        {"the ringer is no device to take up", 3, {0, 1, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        audioDeviceType = c.stored;
        // The ringer's own profile keeps Enabled at 1 from SetUp(), so the last case shows that a
        // stored 3 is turned down for being the ringer and not for being disabled.
        for (int t = 0; t < 3; ++t)
            audioProfiles[t].Enabled = c.enabled[t];
        EXPECT_EQ(StartupDeviceType(), c.expected);
    }
}

TEST_F(AudioDevicesTest, MelodyNamesStayInTheMelodyFolder)
{
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"ring2.wav", "melody/ring2.wav"}, {"", ""},           {"../ring.wav", ""}, {"sub/ring.wav", ""},
        {"..\\ring.wav", ""},              {"/etc/passwd", ""}, {"a..b.wav", ""},
    };
    // The second argument is the tag under which a refusal is logged, which is why the entry
    // checked below begins with "test: ".
    for (const auto& c : cases)
        EXPECT_EQ(MelodyPath(QString::fromUtf8(c.name), QStringLiteral("test")), QString::fromUtf8(c.path)) << c.name;
    EXPECT_TRUE(logs.contains(QStringLiteral("test: Melody file name refused: ../ring.wav")));
}

} // namespace
