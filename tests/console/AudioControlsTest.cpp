// The audio controls of the real main window over the recording SDK, a
// made-up system device list and recording tone players: the sliders apply
// their level to the call at once and write it when the move ends, the mute
// buttons, the device chosen at start-up, the tones the call events start and
// stop, and the handset and headset messages.
#include "ConsoleTestSupport.h"
#include "common/RecordingTonePlayers.h"

#include "console/CTarnixDlg.h"
#include "foundation/AppSettings.h"
#include "foundation/ConfigTables.h"
#include "foundation/OperatorStatus.h"
#include "foundation/SIPAccount.h"
#include "platform/WindowMessages.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/headset/JabraHeadset.h"
#include "platform/sipsdk/SipEventParameters.h"
#include "sipengine/AudioDevices.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/TimerIds.h"
#include "sipengine/UsbDevices.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QSlider>

#include <functional>
#include <vector>

namespace {

class AudioControls : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        addAccount(QStringLiteral("200"));
        // Either direction offers exactly one device, marked as the default. Speaker and ringer
        // therefore land on the same device, which the locked volume test relies on.
        AudioDeviceList::SetSource([](bool input) {
            return QList<AudioDeviceList::Device>{
                {input ? QStringLiteral("mic") : QStringLiteral("spk"), QStringLiteral("Default"), true}};
        });
        // The action captures this fixture to count its calls, so TearDown has to replace it
        // before the fixture is destroyed.
        AudioDeviceList::SetUnmuteAction([this] {
            ++unmutes;
            return 0;
        });
        players = std::make_unique<RecordingTonePlayers>();
        audioDeviceType = 0;
    }
    void TearDown() override
    {
        // A test that stopped before making its window leaves dlg null. Otherwise the window is
        // closed and destroyed first, while the players and device hooks it was started with are
        // still in place.
        if (dlg)
            dlg->OnClose();
        dlg.reset();
        players.reset();
        AudioDeviceList::SetSource({});
        AudioDeviceList::SetUnmuteAction({});
        MainWindowTest::TearDown();
        // The account load keeps a field whose column is NULL: the next
        // test's accounts must not inherit this test's domain.
        for (SIPAccount& a : sipAccounts)
            a.Domain.clear();
    }
    // Brings the window to the state after start-up, with empty logs. Settings and table rows that
    // start-up should read must be in place before this call.
    void start()
    {
        dlg = std::make_unique<CTarnixDlg>();
        dlg->Create();
        // The start-up step is run directly instead of waiting for its timer; killing the timer
        // first keeps the step from running a second time during a later processEvents().
        dlg->KillTimer(IDT_STARTUP);
        dlg->OnTimer(IDT_STARTUP);
        ASSERT_NE(sipEngine.handleOf(0), 0) << "the account has its SDK instance";
        handle = sipEngine.handleOf(0);
        // Lines and logs are emptied after start-up, so a test sees just the calls and tones it
        // causes itself. Load records of the tone players are lost here too.
        for (SIPLine& l : sipLines)
            l.reset();
        sdk->clearCalls();
        players->reset();
    }
    // Reads one column of the row for an audio type, as text. The tests use type 0 for the device
    // in use and type 3 for the ringer.
    QString audioColumn(const char* column, int type)
    {
        return folder.query(QStringLiteral("Config.sqlite"),
                            QStringLiteral("SELECT %1 FROM Audio WHERE Type = %2").arg(QLatin1String(column)).arg(type));
    }
    // The operator drags a slider through the positions and lets it go.
    static void drag(QSlider* s, std::initializer_list<int> positions, const std::function<void()>& whileDown = {})
    {
        // While the slider is held down, each position counts as part of one move;
        // setSliderDown(false) ends it. whileDown runs between the two, after the last position,
        // and is the place to check what must not have happened yet. An empty function is skipped,
        // since calling it would throw.
        s->setSliderDown(true);
        for (int p : positions)
            s->setSliderPosition(p);
        if (whileDown)
            whileDown();
        s->setSliderDown(false);
    }
    // SendMessage returns after the command has been handled, so the result can be checked on the
    // next line without running the event loop.
    static void click(int id) { mainDialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Puts a call on a line without any signalling. Later events find it by the session number, so
    // event() must be given the same one; account 0 is the account added in SetUp.
    static void putCall(int line, int state, int session)
    {
        SIPLine& l = sipLines[line];
        l.state = state;
        l.sessionId = session;
        l.account = 0;
    }
    // A SIP event of the console's account, through the SDK's callback and the window's queue.
    void event(int type, int session, int status = 0)
    {
        SipEventParameters* e = sdk->makeEvent(type, session, "sip:300@192.0.2.1", "Carol");
        e->statusCode = status;
        sdk->deliver(handle, e);
        QCoreApplication::processEvents();
    }
    // Arguments of the latest call of that name. Element 0 is the SDK handle, so the tests read
    // the value or session at element 1.
    std::vector<std::string> arg(const char* name) const { return sdk->lastArgs(name); }

    std::unique_ptr<CTarnixDlg> dlg;
    std::unique_ptr<RecordingTonePlayers> players;
    int handle = 0;
    int unmutes = 0;
};

TEST_F(AudioControls, ASliderMoveReachesTheCallAtOnceAndIsWrittenWhenItEnds)
{
    start();
    QSlider* mic = dlg->AudioSlider(IDC_MIC_SLIDER);
    ASSERT_NE(mic, nullptr);
    // The slider runs upside down: position = 100 - level, so the top is 0 and level 80 sits at
    // 20.
    EXPECT_EQ(mic->value(), 20) << "the stored level 80 is shown";

    drag(mic, {40, 45}, [&] {
        // The SDK gets the level on a scale to 255, with the fraction dropped: position 45 is
        // level 55, and 55 * 255 / 100 = 140.25 gives 140.
        EXPECT_EQ(arg("setMicVolume"), (std::vector<std::string>{std::to_string(handle), "140"}))
            << "level 55 on the call while the handle moves";
        EXPECT_EQ(audioColumn("InputLevel", 0), QStringLiteral("80")) << "nothing written during the move";
    });
    EXPECT_EQ(audioColumn("InputLevel", 0), QStringLiteral("55"));
    EXPECT_EQ(audioProfiles[0].InputLevel, 55);

    // A key step is a whole move: written at once.
    mic->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(audioColumn("InputLevel", 0), QStringLiteral("54"));

    // A write that fails is logged; the level still applies.
    ASSERT_TRUE(folder.exec(QStringLiteral("Config.sqlite"), QStringLiteral("DROP TABLE Audio")));
    drag(mic, {10});
    EXPECT_EQ(arg("setMicVolume").at(1), "229");
    EXPECT_TRUE(logged(QStringLiteral("OnVScroll"), QStringLiteral("Audio level not written for type 0")));
}

TEST_F(AudioControls, SlidersKeepTheirLimitsAndMoveTogetherWhenLocked)
{
    // The limit is set both in memory and in the stored settings, before start() builds the
    // window.
    AppSettings.MaxInputAudioLevel = 70;
    folder.setSetting(QStringLiteral("MaxInputAudioLevel"), QStringLiteral("70"));
    start();
    ASSERT_TRUE(volumeLocked) << "speaker and ringer are both the one default device";

    // The microphone pulled to the top stops at its maximum.
    QSlider* mic = dlg->AudioSlider(IDC_MIC_SLIDER);
    drag(mic, {0});
    // A maximum level of 70 means a smallest position of 30, so the requested 0 is pushed back to
    // 30, and the limited level is what gets stored.
    EXPECT_EQ(mic->value(), 30);
    EXPECT_EQ(audioProfiles[0].InputLevel, 70);
    EXPECT_EQ(audioColumn("InputLevel", 0), QStringLiteral("70"));

    // Locked: the speaker slider takes the ringer along, both rows written.
    drag(dlg->AudioSlider(IDC_SPK_SLIDER), {60});
    EXPECT_EQ(dlg->AudioSlider(IDC_RNG_SLIDER)->value(), 60);
    EXPECT_EQ(audioColumn("OutputLevel", 0), QStringLiteral("40"));
    EXPECT_EQ(audioColumn("OutputLevel", 3), QStringLiteral("40"));
    // Tone players take the level itself, 40, not the 255 scale used for the SDK.
    EXPECT_EQ(players->of(QStringLiteral("ring")).last(), QStringLiteral("SetVolume 40"));

    // The ringer slider of a ringer without a device does nothing.
    audioProfiles[AUDIO_RINGER].Outputid = 0;
    // Position 10 would give level 90. The row still holding 40 shows that nothing was applied or
    // stored.
    sdk->clearCalls();
    drag(dlg->AudioSlider(IDC_RNG_SLIDER), {10});
    EXPECT_EQ(sdk->count("setSpeakerVolume"), 0);
    EXPECT_EQ(audioColumn("OutputLevel", 3), QStringLiteral("40"));
}

// One click on a mute button. arrange may be empty, and runs after the common starting state is
// set but before the logs are cleared; check sees only what the click caused.
struct MuteCase {
    const char* name;
    std::function<void(CTarnixDlg&)> arrange;
    int button;
    std::function<void(CTarnixDlg&, FakeSipSdk&, RecordingTonePlayers&)> check;
};

TEST_F(AudioControls, MuteButtonsFollowTheirRules)
{
    start();
    const std::vector<MuteCase> cases = {
        {"the microphone with a lower limit above 0 always unmutes: an open one stays open",
         [](CTarnixDlg&) { AppSettings.MinInputAudioLevel = 10; }, IDC_MIC_MUTE,
         [](CTarnixDlg& d, FakeSipSdk& sdk, RecordingTonePlayers&) {
             EXPECT_FALSE(d.IsMicMuted());
             EXPECT_EQ(sdk.lastArgs("muteMicrophone").at(1), "0") << "the call's microphone stays open";
         }},
        {"the microphone with a lower limit above 0 always unmutes: also a muted one at level 0",
         [](CTarnixDlg& d) {
             // Position 100 is level 0. Were the limit raised first, the slider might not reach
             // the bottom and the case would not be tested.
             d.AudioSlider(IDC_MIC_SLIDER)->setSliderPosition(100);
             d.SetMicMuted(true);
             AppSettings.MinInputAudioLevel = 10; // raised after the slider reached the bottom
         },
         IDC_MIC_MUTE,
         [](CTarnixDlg& d, FakeSipSdk& sdk, RecordingTonePlayers&) {
             EXPECT_FALSE(d.IsMicMuted());
             EXPECT_EQ(sdk.lastArgs("muteMicrophone").at(1), "0");
         }},
        {"an open microphone with a level mutes", {}, IDC_MIC_MUTE,
         [](CTarnixDlg& d, FakeSipSdk& sdk, RecordingTonePlayers&) {
             EXPECT_TRUE(d.IsMicMuted());
             EXPECT_EQ(sdk.lastArgs("muteMicrophone").at(1), "1") << "the call's microphone is muted";
         }},
        {"a muted microphone at level 0 stays muted",
         [](CTarnixDlg& d) {
             d.AudioSlider(IDC_MIC_SLIDER)->setSliderPosition(100);
             d.SetMicMuted(true);
         },
         IDC_MIC_MUTE,
         [](CTarnixDlg& d, FakeSipSdk& sdk, RecordingTonePlayers&) {
             EXPECT_TRUE(d.IsMicMuted());
             EXPECT_EQ(sdk.lastArgs("muteMicrophone").at(1), "1");
         }},
        {"a muted microphone with a level unmutes", [](CTarnixDlg& d) { d.SetMicMuted(true); }, IDC_MIC_MUTE,
         [](CTarnixDlg& d, FakeSipSdk& sdk, RecordingTonePlayers&) {
             EXPECT_FALSE(d.IsMicMuted());
             EXPECT_EQ(sdk.lastArgs("muteMicrophone").at(1), "0");
         }},
        {"the speaker with a lower limit above 0 always unmutes",
         [](CTarnixDlg&) { AppSettings.MinOutputAudioLevel = 10; }, IDC_SPK_MUTE,
         [](CTarnixDlg& d, FakeSipSdk& sdk, RecordingTonePlayers&) {
             EXPECT_FALSE(d.IsSpeakerMuted());
             EXPECT_EQ(sdk.lastArgs("muteSpeaker").at(1), "0");
             // Unmuting also sends the level again: position 20 is level 80, and 80 * 255 / 100 =
             // 204.
             EXPECT_EQ(sdk.lastArgs("setSpeakerVolume").at(1), "204");
         }},
        {"the speaker mutes, silences the tones and, locked, the ringer", {}, IDC_SPK_MUTE,
         [](CTarnixDlg& d, FakeSipSdk& sdk, RecordingTonePlayers& p) {
             EXPECT_TRUE(d.IsSpeakerMuted());
             EXPECT_EQ(sdk.lastArgs("muteSpeaker").at(1), "1");
             EXPECT_EQ(p.of(QStringLiteral("ringback")), QStringList({QStringLiteral("Stop")}));
             EXPECT_TRUE(d.IsRingerMuted());
         }},
        {"the ringer mutes and stops the ringing", [](CTarnixDlg&) { (void)0; }, IDC_RNG_MUTE,
         [](CTarnixDlg& d, FakeSipSdk&, RecordingTonePlayers& p) {
             EXPECT_TRUE(d.IsRingerMuted());
             EXPECT_EQ(p.of(QStringLiteral("ring")), QStringList({QStringLiteral("Stop")}));
         }},
        {"the ringer stays as it is while a locked speaker is muted", [](CTarnixDlg& d) { d.SetSpeakerMuted(true); },
         IDC_RNG_MUTE,
         [](CTarnixDlg& d, FakeSipSdk&, RecordingTonePlayers& p) {
             EXPECT_FALSE(d.IsRingerMuted());
             EXPECT_TRUE(p.of(QStringLiteral("ring")).isEmpty());
         }},
    };
    for (const MuteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The limits go back to 0 before the sliders move, because an earlier case may have raised
        // one. Mute states and positions follow, so no case depends on the one before it.
        AppSettings.MinInputAudioLevel = AppSettings.MinOutputAudioLevel = 0;
        dlg->SetMicMuted(false);
        dlg->SetSpeakerMuted(false);
        dlg->SetRingerMuted(false);
        dlg->AudioSlider(IDC_MIC_SLIDER)->setSliderPosition(20);
        dlg->AudioSlider(IDC_SPK_SLIDER)->setSliderPosition(20);
        if (c.arrange)
            c.arrange(*dlg);
        // Clearing comes after arrange, whose own calls would otherwise be taken for the click's.
        // The ring player is then marked as playing, to give the ringer button something to stop.
        players->reset();
        (*players)[RING_WAVE].playing = true;
        sdk->clearCalls();
        click(c.button);
        c.check(*dlg, *sdk, *players);
    }
    // The loop resets the limits only at the start of a round, so this covers a last case that
    // raises one.
    AppSettings.MinInputAudioLevel = AppSettings.MinOutputAudioLevel = 0;
}

TEST_F(AudioControls, CallEventsStartAndStopTheTones)
{
    start();
    AppSettings.RingbackEnabled = 1;
    AppSettings.BusyToneEnabled = 1;
    AppSettings.CallWaitingEnabled = 1;
    AppSettings.RingerMode = 1;
    operatorStatus = 0;

    // The far end rings: ring-back loops until the call is answered.
    putCall(0, LINE_TRYING, 5);
    event(PortSIP::SIP_INVITE_RINGING, 5);
    EXPECT_EQ(players->of(QStringLiteral("ringback")), QStringList({QStringLiteral("Play loop")}));
    event(PortSIP::SIP_INVITE_ANSWERED, 5);
    EXPECT_EQ(players->of(QStringLiteral("ringback")).last(), QStringLiteral("Stop"));
    EXPECT_EQ(sipLines[0].state, LINE_CONNECT);

    // A second caller during the call: the call-waiting tone once, no melody.
    players->reset();
    event(PortSIP::SIP_INVITE_INCOMING, 9);
    ASSERT_GE(sipEngine.findRingingLine(), 0);
    EXPECT_EQ(players->of(QStringLiteral("callWaiting")), QStringList({QStringLiteral("Play once")}));
    EXPECT_FALSE((*players)[RING_WAVE].isPlaying());

    // A busy callee: the busy tone once.
    for (SIPLine& l : sipLines)
        l.reset();
    players->reset();
    putCall(1, LINE_TRYING, 7);
    event(PortSIP::SIP_INVITE_FAILURE, 7, 486);
    // value(0) yields an empty string when nothing was recorded, so a missing tone fails the check
    // instead of reading past the list. Later records are allowed.
    EXPECT_EQ(players->of(QStringLiteral("busy")).value(0), QStringLiteral("Play once"));
    AppSettings.RingerMode = 0;
}

TEST_F(AudioControls, StartUpWithTheStoredDeviceDisabledStillLoadsTonesAndRinger)
{
    ASSERT_TRUE(folder.exec(QStringLiteral("Config.sqlite"),
                            QStringLiteral("UPDATE Audio SET Enabled = 0 WHERE Type = 0")));
    // Same steps as start(), written out because start() clears the player log, and the Load
    // records checked below are made during start-up.
    dlg = std::make_unique<CTarnixDlg>();
    dlg->Create();
    dlg->KillTimer(IDT_STARTUP);
    dlg->OnTimer(IDT_STARTUP);
    EXPECT_EQ(audioDeviceType, 1) << "the headset, the first enabled profile";
    EXPECT_TRUE(players->of(QStringLiteral("ring")).contains(QStringLiteral("Load melody/ring1.wav")));
    EXPECT_TRUE(players->of(QStringLiteral("busy")).contains(QStringLiteral("Load sound/busy.wav")));
    EXPECT_TRUE(logged(QStringLiteral("SelectStartupDevice"), QStringLiteral("Stored audio device disabled: device 1 taken")));
}

TEST_F(AudioControls, DeviceAndDtmfButtons)
{
    start();
    // A device button with a number typed and no call places the call.
    activeLine = -1;
    lastDialledNumber.clear();
    dlg->DialEdit()->setText(QStringLiteral("201"));
    click(IDC_DEVICE_HEAD);
    EXPECT_EQ(audioDeviceType, 1);
    EXPECT_EQ(lastDialledNumber, QStringLiteral("201")) << "the typed number was dialled";
    // A disabled profile's button does nothing.
    audioProfiles[2].Enabled = 0;
    click(IDC_DEVICE_HANDSFREE);
    EXPECT_EQ(audioDeviceType, 1);
    audioProfiles[2].Enabled = 1;

    // The button swaps modes 1 and 2 and leaves mode 0 alone.
    for (const auto& [before, after] : std::vector<std::pair<int, int>>{{1, 2}, {2, 1}, {0, 0}}) {
        keypadMode = before;
        click(IDC_DTMF);
        EXPECT_EQ(keypadMode, after) << before;
    }
}

TEST_F(AudioControls, HookAndHeadsetMessages)
{
    start();
    // Lifting the handset answers the ringing call; the typed digits are not dialled.
    putCall(1, LINE_ALERT_IN, 41);
    hookDevice = 0;
    activeLine = -1;
    lastDialledNumber.clear();
    dlg->DialEdit()->setText(QStringLiteral("555"));
    ASSERT_TRUE(PostMessage(mainWindowHandle, WM_HOOK_STATE, 1, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(arg("answerCall").at(1), "41");
    EXPECT_EQ(sdk->count("call"), 0) << "nothing dialled";
    EXPECT_TRUE(lastDialledNumber.isEmpty());
    EXPECT_EQ(audioDeviceType, 0);
    // The follow-up is run directly. A count of exactly 1 also shows that lifting the handset did
    // not unmute by itself.
    dlg->OnTimer(IDT_HOOK_FOLLOWUP);
    EXPECT_EQ(unmutes, 1) << "the hook follow-up unmutes the playback devices";

    // The headset's mute button mutes the call and shows it.
    sdk->clearCalls();
    // The record is made on the heap because the posted message is handled only later, in
    // processEvents(), and carries just its address. Its last field is the new state: 1 mutes, 0
    // opens the microphone again.
    ASSERT_TRUE(PostMessage(mainWindowHandle, WM_JABRA_EVENT, 0,
                            reinterpret_cast<LPARAM>(new JabraEventRecord{7, JABRA_EVENT_MUTE, 1})));
    QCoreApplication::processEvents();
    EXPECT_EQ(arg("muteMicrophone").at(1), "1");
    EXPECT_TRUE(dlg->IsMicMuted());
    EXPECT_EQ(jabraMuted.load(), 1);
    ASSERT_TRUE(PostMessage(mainWindowHandle, WM_JABRA_EVENT, 0,
                            reinterpret_cast<LPARAM>(new JabraEventRecord{7, JABRA_EVENT_MUTE, 0})));
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg->IsMicMuted());
}

} // namespace
