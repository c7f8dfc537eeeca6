/*
 * Applies the operator's audio profile to the SIP SDK and to the six tone players, and decides how
 * an incoming call rings. setAudioDevice is the hub: it turns stored device names into two
 * separate kinds of index, one for the SDK and one for the players, loads the sounds, finds out
 * whether speaker and ringer share a device, and sets the levels last. ringerControl then relies
 * on those players, on the ringer profile and on the mute indicator that the level methods
 * maintain. Players and indicators are fetched through accessors at each use, so a replacement
 * installed later takes effect at the next call.
 */
#include "sipengine/AudioDevices.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/ConfigTables.h"
#include "foundation/SIPAccount.h"
#include "foundation/TextHelpers.h"
#include "foundation/TranslatedTexts.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/headset/JabraHeadset.h"
#include "platform/sipsdk/PortSIP.h"
#include "sipengine/CWave.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/UsbDevices.h" // jabraDeviceId

// False until setAudioDevice first runs, and worked out afresh on each run.
bool volumeLocked = false;

namespace {

// A tone player over the WAV player.
class WaveTonePlayer final : public TonePlayer {
public:
    void SetDevice(int waveId) override { m_wave.SetDevice(waveId); }
    bool Load(const QString& path) override { return m_wave.Load(path); }
    bool Play(bool loop) override { return m_wave.Play(loop); }
    bool Stop() override { return m_wave.Stop(); }
    void SetVolume(int level) override { m_wave.SetVolume(level); }
    bool isPlaying() const override { return m_wave.isPlaying(); }

private:
    CWave m_wave;
};

// Borrowed, not owned: tonePlayer reads through this array on each call, so it has to outlive its
// use here.
TonePlayer* const* installedPlayers = nullptr;

class PlainIndicators final : public AudioIndicators {
public:
    void SetMicMuted(bool muted) override { m_mic = muted; }
    void SetSpeakerMuted(bool muted) override { m_speaker = muted; }
    void SetRingerMuted(bool muted) override { m_ringer = muted; }
    bool IsMicMuted() const override { return m_mic; }
    bool IsSpeakerMuted() const override { return m_speaker; }
    bool IsRingerMuted() const override { return m_ringer; }

private:
    bool m_mic = false;
    bool m_speaker = false;
    bool m_ringer = false;
};

PlainIndicators plainIndicators;
AudioIndicators* installedIndicators = nullptr;

const QString kSetAudioDevice = QStringLiteral("setAudioDevice");
const QString kRingerControl = QStringLiteral("ringerControl");

// Device names of the system are compared on their first 31 characters.
bool sameDeviceName(const QString& a, const QString& b) { return a.left(31) == b.left(31); }

// Runs f(handle) for the SDK instance of every account that has one, in account order.
template <typename F>
void forEachInstance(const SIPEngine& engine, F f)
{
    // Handle 0 marks an account without an SDK instance. While no account has one, the level and
    // mute methods still update the indicators and simply reach no SDK.
    for (int a = 0; a < MAX_ACCOUNTS; ++a)
        if (engine.handles[a] != 0)
            f(engine.handles[a]);
}

bool validProfileType(int type) { return type >= AUDIO_HANDSET && type <= AUDIO_HANDSFREE; }

} // namespace

TonePlayer& tonePlayer(int id)
{
    // They live for the whole run and are never torn down after the
    // application object (the system's audio is gone by then).
    static WaveTonePlayer* const wavePlayers = new WaveTonePlayer[TONE_PLAYER_COUNT];
    // An unknown id falls back to the ringer's player, so the function can return a reference
    // without indexing outside either array.
    if (id < 0 || id >= TONE_PLAYER_COUNT)
        id = RING_WAVE;
    return installedPlayers ? *installedPlayers[id] : wavePlayers[id];
}

void SetTonePlayers(TonePlayer* const* players) { installedPlayers = players; }

AudioIndicators& audioIndicators() { return installedIndicators ? *installedIndicators : plainIndicators; }

void SetAudioIndicators(AudioIndicators* indicators) { installedIndicators = indicators; }

// Multiplies before dividing, to keep the precision of integer arithmetic: 50 gives 12750 / 100 =
// 127, 1 gives 2 and 100 gives 255. Within 0..100 only level 0 becomes 0, which setMicVolume and
// setSpeakerVolume take as muted. The result is not clamped, so the range is the caller's to keep.
int ScaledVolume(int level) { return level * 255 / 100; }

QString MelodyPath(const QString& name, const QString& tag)
{
    if (name.isEmpty()) {
        AppLog(tag, QStringLiteral("No melody file"));
        return QString();
    }
    // The test for ".." looks anywhere in the name, so "a..b.wav" is refused as well as
    // "../b.wav".
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QStringLiteral(".."))) {
        AppLog(tag, QStringLiteral("Melody file name refused: ") + name);
        return QString();
    }
    return QStringLiteral("melody/") + name;
}

void playEngineTone(EngineTone tone, bool loop)
{
    // Any tone other than Busy selects the ring-back player; stopEngineTone uses the same mapping,
    // so a tone is stopped on the player that started it.
    tonePlayer(tone == EngineTone::Busy ? BUSY_WAVE : RINGBACK_WAVE).Play(loop);
}

void stopEngineTone(EngineTone tone) { tonePlayer(tone == EngineTone::Busy ? BUSY_WAVE : RINGBACK_WAVE).Stop(); }

void playBlfAlertTone() { tonePlayer(BLF_ALERT_WAVE).Play(false); }

void playCallWaitingTone() { tonePlayer(CALL_WAITING_WAVE).Play(false); }

void unmuteAllPlaybackDevices() { sipEngine.unmuteAllPlaybackDevices(); }

int StartupDeviceType()
{
    if (validProfileType(audioDeviceType) && audioProfiles[audioDeviceType].Enabled)
        return audioDeviceType;
    // Reached when the stored type is out of range or disabled. With stored type 1 disabled and
    // types 0 and 2 enabled, the result is 0, not the next higher type.
    for (int type = AUDIO_HANDSET; type <= AUDIO_HANDSFREE; ++type)
        if (audioProfiles[type].Enabled)
            return type;
    return validProfileType(audioDeviceType) ? audioDeviceType : AUDIO_HANDSET;
}

// ---- Device look-up ----

int SIPEngine::getDeviceStackId(bool input, const QString& name)
{
    const QString tag = QStringLiteral("getDeviceStackId");
    const QString side = input ? QStringLiteral("Input") : QStringLiteral("Output");
    // The first instance that lists the name decides. setAudioDevice hands the resulting index to
    // all instances, so it counts on them numbering their devices alike.
    for (int a = 0; a < MAX_ACCOUNTS; ++a) {
        const int handle = handles[a];
        if (handle == 0)
            continue;
        const int count = input ? PortSIP_getNumOfRecordingDevices(handle) : PortSIP_getNumOfPlayoutDevices(handle);
        for (int j = 0; j < count; ++j) {
            // Declared inside the loop and zeroed each time, so a name call that writes nothing
            // leaves an empty name rather than that of the previous device.
            char buffer[1024] = {};
            if (input)
                PortSIP_getRecordingDeviceName(handle, j, buffer, sizeof buffer);
            else
                PortSIP_getPlayoutDeviceName(handle, j, buffer, sizeof buffer);
            const QString found = AnsiToWide(buffer);
            AppLog(tag, side + QStringLiteral(" Given: ") + name);
            AppLog(tag, side + QStringLiteral(" Found: ") + found);
            // The whole name has to match here, unlike findWaveDevice, which compares 31
            // characters.
            if (found == name) {
                AppLog(tag, side + QStringLiteral(" Matched"));
                return j;
            }
        }
    }
    // Returned both when no instance exists and when none lists the device.
    return -1;
}

// Gives a position in the platform's device list, which is what the tone players take; it is not
// interchangeable with the SDK index from getDeviceStackId. If two devices agree in their first 31
// characters, the first one wins. The -1 for "not found" makes a player use the system default.
int SIPEngine::findWaveDevice(bool input, const QString& name) const
{
    const QStringList names = AudioDeviceList::Names(input);
    for (int i = 0; i < names.size(); ++i)
        if (sameDeviceName(names[i], name))
            return i;
    return -1;
}

bool SIPEngine::isSameOutputDevice(int speakerWaveId, int ringerWaveId) const
{
    // Both ids index the one list of playback devices; each is compared by
    // the identity of the device it names, -1 being the default device.
    if (speakerWaveId < 0 && ringerWaveId < 0)
        return true;
    const QList<AudioDeviceList::Device> devices = AudioDeviceList::Devices(false);
    const auto identity = [&devices](int id) {
        // An id past the end of the list, as after a device was unplugged, yields an empty
        // identity instead of an invalid access.
        if (id >= 0)
            return id < devices.size() ? devices[id].id : QString();
        for (const AudioDeviceList::Device& d : devices)
            if (d.isDefault)
                return d.id;
        return QString();
    };
    const QString speaker = identity(speakerWaveId);
    // An empty identity matches nothing, so two unknown devices do not count as one. With device 2
    // as the default, speaker -1 and ringer 2 are the same device.
    return !speaker.isEmpty() && speaker == identity(ringerWaveId);
}

QString SIPEngine::getDefaultEndpointName(bool input) const { return AudioDeviceList::DefaultName(input); }

void SIPEngine::unmuteAllPlaybackDevices() { AudioDeviceList::UnmuteAllPlayback(); }

// ---- Applying a profile ----

void SIPEngine::setAudioDevice()
{
    // A stored type outside the three call profiles is treated as the handset, so the table is
    // indexed within bounds.
    const int type = validProfileType(audioDeviceType) ? audioDeviceType : AUDIO_HANDSET;
    AudioProfile& p = audioProfiles[type];
    AudioProfile& ringer = audioProfiles[AUDIO_RINGER];

    // 1-2. The SDK's devices by name, the default device when the name is gone.
    const auto resolve = [this](bool input, int id, const QString& stored, QString& name) {
        const QString side = input ? QStringLiteral("Input") : QStringLiteral("Output");
        // A negative id asks for the default device whatever name is stored; otherwise the stored
        // name counts, not the id, because positions can shift when devices come and go.
        if (id >= 0) {
            name = stored;
        } else {
            name = getDefaultEndpointName(input);
            AppLog(kSetAudioDevice, QStringLiteral("Invalid %1 AudioDeviceID: set Default").arg(side));
        }
        int index = getDeviceStackId(input, name);
        if (index == -1) {
            // The name is replaced together with the index, so that the tones in step 4 follow the
            // device really chosen. If the default is not listed either, -1 is what the SDK
            // receives.
            name = getDefaultEndpointName(input);
            index = getDeviceStackId(input, name);
            AppLog(kSetAudioDevice, QStringLiteral("%1 Device not found: set Default").arg(side));
        }
        return index;
    };
    QString inputName, outputName;
    const int inputIndex = resolve(true, p.InputId, p.InputName, inputName);
    const int outputIndex = resolve(false, p.Outputid, p.OutputName, outputName);

    // 3. Every SDK instance takes the devices and the voice processing.
    forEachInstance(*this, [&](int handle) {
        PortSIP_setAudioDeviceId(handle, inputIndex, outputIndex);
        PortSIP_enableAEC(handle, p.EchoCancel);
        PortSIP_enableAGC(handle, p.AGC);
        PortSIP_enableANS(handle, p.NoiseReduction);
        PortSIP_enableVAD(handle, p.VAD != 0);
    });

    // 4. The call-progress tones on the speaker device.
    if (AudioDeviceList::Devices(false).isEmpty())
        AppLog(kSetAudioDevice, QStringLiteral("No playback device: tones and ringer are silent"));
    // The name is looked up a second time because the players number devices differently from the
    // SDK.
    const int speakerWaveId = findWaveDevice(false, outputName);
    const struct {
        int player;
        const char* file;
    } speakerTones[] = {{BUSY_WAVE, "busy.wav"}, {RINGBACK_WAVE, "ringout.wav"}, {CALL_WAITING_WAVE, "callwait.wav"}};
    for (const auto& t : speakerTones) {
        // The device has to be set before Load, since CWave opens its output inside Load.
        tonePlayer(t.player).SetDevice(speakerWaveId);
        tonePlayer(t.player).Load(QStringLiteral("sound/") + QLatin1String(t.file));
    }

    // 5. The ringer device.
    if (ringer.Outputid == 0) {
        // Ringer output 0 means no ringer device. The muted indicator makes ringerControl return
        // before any melody, and the call after it silences what is ringing now.
        audioIndicators().SetRingerMuted(true);
        ringerControl(0, -1);
    }
    // Output 1, or a stored name equal to the translated word for the default, stands for the
    // system's default device; a higher value uses the stored name.
    QString ringerName = ringer.Outputid > 1 ? ringer.OutputName : TranslatedTexts.t_default;
    if (ringerName == TranslatedTexts.t_default)
        ringerName = getDefaultEndpointName(false);
    int ringerWaveId = findWaveDevice(false, ringerName);
    if (ringerWaveId == -1) {
        ringerWaveId = findWaveDevice(false, getDefaultEndpointName(false));
        AppLog(kSetAudioDevice, QStringLiteral("Output Device not found: set Default"));
    }

    // 6. The melody on the ringer and on the speaker, the BLF alert on the ringer.
    const QString melody = MelodyPath(ringer.InputName, kSetAudioDevice);
    tonePlayer(RING_WAVE).SetDevice(ringerWaveId);
    tonePlayer(SPEAKER_RING_WAVE).SetDevice(speakerWaveId);
    // With an empty or refused name nothing is loaded, and a WAV player keeps the sound and open
    // output it had.
    if (!melody.isEmpty()) {
        tonePlayer(RING_WAVE).Load(melody);
        tonePlayer(SPEAKER_RING_WAVE).Load(melody);
    }
    tonePlayer(BLF_ALERT_WAVE).SetDevice(ringerWaveId);
    tonePlayer(BLF_ALERT_WAVE).Load(QStringLiteral("sound/blfalert.wav"));

    // 7. One device for speaker and ringer: the ringer follows the speaker's
    // level (the operator's call level is kept). A ringer without a device
    // shares none.
    volumeLocked = ringer.Outputid > 0 && isSameOutputDevice(speakerWaveId, ringerWaveId);
    if (volumeLocked) {
        AppLog(kSetAudioDevice, QStringLiteral("Device speaker out and ringer as the same: Volume locked"));
        // Writes into the shared ringer profile, not a copy. The volume is set after Load because
        // CWave ignores a level while no output is open.
        ringer.OutputLevel = p.OutputLevel;
        setRingerVolume(ringer.OutputLevel);
    }

    // 8. The levels.
    setMicVolume(p.InputLevel);
    setSpeakerVolume(p.OutputLevel);
}

// ---- Levels and mutes ----

void SIPEngine::setMicVolume(int level)
{
    const int scaled = ScaledVolume(level);
    const bool muted = scaled == 0;
    // The call's microphone follows the indicator: muted exactly when it says so.
    forEachInstance(*this, [&](int handle) {
        PortSIP_setMicVolume(handle, scaled);
        PortSIP_muteMicrophone(handle, muted);
    });
    audioIndicators().SetMicMuted(muted);
}

void SIPEngine::setSpeakerVolume(int level)
{
    const int scaled = ScaledVolume(level);
    forEachInstance(*this, [&](int handle) { PortSIP_setSpeakerVolume(handle, scaled); });
    // Only the indicator shows the mute here; the SDK's own speaker mute is left to muteSpeaker.
    audioIndicators().SetSpeakerMuted(scaled == 0);
}

void SIPEngine::setRingerVolume(int level)
{
    // The level goes in unscaled because CWave::SetVolume scales it itself. Scaling twice would
    // turn 50 into 127 and then into 323, whose low 8 bits are 67.
    tonePlayer(RING_WAVE).SetVolume(level);
    audioIndicators().SetRingerMuted(level == 0);
}

void SIPEngine::muteMicrophone(bool mute)
{
    audioIndicators().SetMicMuted(mute);
    forEachInstance(*this, [&](int handle) { PortSIP_muteMicrophone(handle, mute); });
}

void SIPEngine::muteSpeaker(bool mute)
{
    forEachInstance(*this, [&](int handle) { PortSIP_muteSpeaker(handle, mute); });
    // The busy and ring-back tones are stopped on unmuting too, and the speaker indicator is left
    // as it was.
    tonePlayer(BUSY_WAVE).Stop();
    tonePlayer(RINGBACK_WAVE).Stop();
}

// ---- Ringer ----

void SIPEngine::ringerControl(int type, int account)
{
    TonePlayer& ring = tonePlayer(RING_WAVE);
    TonePlayer& speakerRing = tonePlayer(SPEAKER_RING_WAVE);
    const AudioProfile& ringer = audioProfiles[AUDIO_RINGER];
    // Read once, so that the check for a headset and the calls to it use the same id even if the
    // value changes meanwhile.
    const short headset = jabraDeviceId.load();

    // Type 0 silences everything, whatever the mute state, ringer mode or account.
    if (type == 0) {
        if (ring.isPlaying())
            ring.Stop();
        if (speakerRing.isPlaying())
            speakerRing.Stop();
        if (headset >= 0)
            Jabra_SetRinger(static_cast<unsigned short>(headset), 0);
        return;
    }
    if (type == 2) {
        // Type 2 asks again whether something should ring: the account passed in is replaced by
        // that of a ringing line. hangupCall ends with it, so another waiting call is heard again.
        const int ringing = findRingingLine();
        if (ringing < 0)
            return;
        account = sipLines[ringing].account;
    } else if (type != 1) {
        return;
    }

    const bool callInProgress = anyCallInProgress();
    // Tested before the mute indicator, so the call-waiting tone sounds even with a muted ringer.
    // Any mode other than 1 or 2 lets the melody ring beside the call.
    if (callInProgress && AppSettings.RingerMode == 1) {
        tonePlayer(CALL_WAITING_WAVE).Play(false);
        return;
    }
    if (callInProgress && AppSettings.RingerMode == 2)
        return;
    const bool ringerMuted = audioIndicators().IsRingerMuted();
    if (ringerMuted)
        return;
    // Type 2 without a call restarts the melody even while it plays.
    if (ring.isPlaying() && !(type == 2 && !callInProgress))
        return;

    // (a) The call-progress tones give way to the melody.
    tonePlayer(BUSY_WAVE).Stop();
    tonePlayer(RINGBACK_WAVE).Stop();

    // (b) The melody: the account's own, else the ringer's default; a file
    // of the account that cannot be loaded leaves the default ringing.
    if (ringer.Outputid > 0) {
        // Loaded anew at each start, because the previous call may have left another account's
        // melody in the players. An account of -1 or without its own ring uses this default.
        const QString fallback = MelodyPath(ringer.InputName, kRingerControl);
        QString melody;
        if (account >= 0 && account < MAX_ACCOUNTS && !sipAccounts[account].DistinctiveRing.isEmpty())
            melody = MelodyPath(sipAccounts[account].DistinctiveRing, kRingerControl);
        const auto load = [&](TonePlayer& player) {
            if (!melody.isEmpty() && player.Load(melody))
                return;
            if (!fallback.isEmpty() && !player.Load(fallback))
                AppLog(kRingerControl, QStringLiteral("Melody not loaded: ") + fallback);
        };
        if (ring.isPlaying())
            ring.Stop(); // type 2 with no call: reloaded and started anew
        load(ring);
        ring.Play(true);
        // The speaker joins in when no call is up, so the melody does not play over a
        // conversation.
        if (!callInProgress && ringer.Enabled && !speakerRing.isPlaying()) {
            load(speakerRing);
            speakerRing.Play(true);
        }
    }

    // (c) The headset's ringer: with no call up, and for type 2 also beside a call.
    if (headset >= 0 && (!callInProgress || type == 2))
        Jabra_SetRinger(static_cast<unsigned short>(headset), 1);
}
