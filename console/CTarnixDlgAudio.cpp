// The audio controls of the main window: the level sliders of microphone,
// speaker and ringer, their mute buttons, the device buttons and the DTMF
// button, and the mute indicators the engine keeps up to date.
#include "console/CTarnixDlg.h"

#include "controls/CGdipButton.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ConfigTables.h"
#include "sipengine/AudioDevices.h"
#include "sipengine/SIPEngine.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <sqlite3.h>

#include <algorithm>

namespace {

// The main window's mute buttons as the engine's indicators.
class MainWindowIndicators final : public AudioIndicators {
public:
    void SetMicMuted(bool muted) override
    {
        // The engine can hold this object without the window existing, so each setter drops the
        // change when mainDialog is null.
        if (mainDialog)
            mainDialog->SetMicMuted(muted);
    }
    void SetSpeakerMuted(bool muted) override
    {
        if (mainDialog)
            mainDialog->SetSpeakerMuted(muted);
    }
    void SetRingerMuted(bool muted) override
    {
        if (mainDialog)
            mainDialog->SetRingerMuted(muted);
    }
    // Without a main window the three queries report "not muted".
    bool IsMicMuted() const override { return mainDialog && mainDialog->IsMicMuted(); }
    bool IsSpeakerMuted() const override { return mainDialog && mainDialog->IsSpeakerMuted(); }
    bool IsRingerMuted() const override { return mainDialog && mainDialog->IsRingerMuted(); }
};

// The slots of the level writes still due: one input and one output level
// per profile type.
int writeBit(int type, bool output) { return 1 << (type * 2 + (output ? 1 : 0)); }

// What a mute button makes of its state: a lower limit above 0 keeps the
// device audible; a muted device whose level is 0 stays muted; otherwise the
// state turns over.
bool NextMuteState(int minimumLevel, bool muted, int level)
{
    if (minimumLevel != 0)
        return false;
    // A muted device at level 40 comes back on. At level 0 unmuting would still give silence, so
    // that case falls through and stays muted.
    if (muted && level != 0)
        return false;
    return true;
}

} // namespace

// The one indicator object is built on the first call and lives until the program ends, so the
// reference stays valid after the window is gone.
AudioIndicators& MainWindowAudioIndicators()
{
    static MainWindowIndicators indicators;
    return indicators;
}

// Returns null for an id that is not one of the three sliders and also before
// CreateTemplateControls has made them. OnVScroll uses this as its check of the id.
QSlider* CTarnixDlg::AudioSlider(int id) const
{
    switch (id) {
    case IDC_MIC_SLIDER:
        return m_sliders[0];
    case IDC_SPK_SLIDER:
        return m_sliders[1];
    case IDC_RNG_SLIDER:
        return m_sliders[2];
    default:
        return nullptr;
    }
}

// Needs the sliders from CreateTemplateControls, since a missing one is skipped silently. Run it
// once only: a second run would connect the lambdas again and apply each move twice.
void CTarnixDlg::ConnectAudioControls()
{
    for (int id : {IDC_MIC_SLIDER, IDC_SPK_SLIDER, IDC_RNG_SLIDER}) {
        QSlider* s = AudioSlider(id);
        if (!s)
            continue;
        // 0 at the top: the level shown is 100 minus the position.
        s->setInvertedAppearance(true);
        // Keys and wheel are turned round together with the picture, so that the Up key still
        // raises the level although it lowers the position.
        s->setInvertedControls(true);
        // Only the operator's moves count: a drag applies the level as it
        // goes and writes it when the handle is let go; a key or wheel step
        // is a whole move of its own.
        connect(s, &QAbstractSlider::actionTriggered, this, [this, id, s](int action) {
            // When actionTriggered arrives, Qt has moved sliderPosition but not yet value, so
            // value() would give the level before the move.
            if (action != QAbstractSlider::SliderNoAction)
                OnVScroll(id, s->sliderPosition(), !s->isSliderDown());
        });
        connect(s, &QAbstractSlider::sliderReleased, this, [this] { FlushLevelWrites(); });
    }
}

// Shows a level without applying or storing it: level 30 goes to position 70.
void CTarnixDlg::MoveSlider(int id, int level)
{
    if (QSlider* s = AudioSlider(id)) {
        // With tracking on, setSliderPosition itself emits actionTriggered. Unblocked, that would
        // run OnVScroll again as if the operator had moved the slider.
        const QSignalBlocker quiet(s);
        s->setSliderPosition(100 - level);
        s->setValue(100 - level);
        s->update();
    }
}

int CTarnixDlg::SliderLevel(int id) const
{
    const QSlider* s = AudioSlider(id);
    return s ? 100 - s->sliderPosition() : 0;
}

// Turns a slider position into a level, puts it in the profile in memory, passes it to the engine
// and marks the profile's slot in m_levelWrites. The database is touched only when the move has
// ended, so a long drag costs one write per slot instead of one per step.
void CTarnixDlg::OnVScroll(int id, int position, bool moveEnded)
{
    AudioProfile& active = audioProfiles[audioDeviceType >= 0 && audioDeviceType < AUDIO_RINGER ? audioDeviceType : 0];
    AudioProfile& ringer = audioProfiles[AUDIO_RINGER];
    // A ringer without an output device ignores its own slider.
    if (!AudioSlider(id) || (id == IDC_RNG_SLIDER && ringer.Outputid <= 0))
        return;
    const bool input = id == IDC_MIC_SLIDER;
    const int minimum = input ? AppSettings.MinInputAudioLevel : AppSettings.MinOutputAudioLevel;
    const int maximum = input ? AppSettings.MaxInputAudioLevel : AppSettings.MaxOutputAudioLevel;
    // With limits 20 and 80, position 95 asks for level 5 and gets 20; the slider is then put back
    // to position 80. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp does not allow.
    const int level = std::clamp(100 - position, minimum, std::max(minimum, maximum));
    if (100 - level != position)
        MoveSlider(id, level);

    const auto speaker = [&] {
        active.OutputLevel = level;
        sipEngine.setSpeakerVolume(level);
        m_levelWrites |= writeBit(audioDeviceType, true);
    };
    const auto ringing = [&] {
        ringer.OutputLevel = level;
        sipEngine.setRingerVolume(level);
        m_levelWrites |= writeBit(AUDIO_RINGER, true);
    };
    if (input) {
        active.InputLevel = level;
        sipEngine.setMicVolume(level);
        m_levelWrites |= writeBit(audioDeviceType, false);
    } else if (id == IDC_SPK_SLIDER) {
        speaker();
        // With the volumes locked, speaker and ringer share one level whichever slider moves.
        // MoveSlider sends no signal, so the two do not call each other in a circle.
        if (volumeLocked) {
            ringing();
            MoveSlider(IDC_RNG_SLIDER, level);
        }
    } else {
        ringing();
        if (volumeLocked) {
            speaker();
            MoveSlider(IDC_SPK_SLIDER, level);
        }
    }
    if (moveEnded)
        FlushLevelWrites();
}

// Writes the marked levels to the Audio table. The values come from audioProfiles at this moment,
// so only the last level of a move is stored.
void CTarnixDlg::FlushLevelWrites()
{
    // A handle pressed and released without a move ends here, before the database is opened.
    if (m_levelWrites == 0)
        return;
    const int due = m_levelWrites;
    // The marks are cleared before the write is tried: after a failure the level stays in the
    // profile and in the log, and the next move of that slider marks it again.
    m_levelWrites = 0;
    CSQLiteDB db;
    if (!db.open(QStringLiteral("Config.sqlite"))) {
        AppLog(QStringLiteral("OnVScroll"), QStringLiteral("Audio level not written: Config.sqlite does not open"));
        db.close();
        return;
    }
    for (int type = 0; type < AudioProfileCount; ++type) {
        for (bool output : {false, true}) {
            // For type 1, bit 2 (value 4) stands for the input level and bit 3 (value 8) for the
            // output level.
            if (!(due & writeBit(type, output)))
                continue;
            const AudioProfile& p = audioProfiles[type];
            db.execute(output ? QStringLiteral("UPDATE Audio SET OutputLevel = ? WHERE Type = ?")
                              : QStringLiteral("UPDATE Audio SET InputLevel = ? WHERE Type = ?"),
                       {output ? p.OutputLevel : p.InputLevel, type});
            if (db.getLastResult() != SQLITE_OK)
                AppLog(QStringLiteral("OnVScroll"), QStringLiteral("Audio level not written for type %1").arg(type));
        }
    }
    db.close();
}

// ---- Buttons ----

bool CTarnixDlg::RouteAudioCommand(WPARAM wParam)
{
    // The high word of wParam holds the notification and the low word the control id. False means
    // the command was not taken here.
    if (HIWORD(wParam) != BN_CLICKED)
        return false;
    switch (LOWORD(wParam)) {
    case IDC_MIC_MUTE:
        OnMicButton();
        return true;
    case IDC_SPK_MUTE:
        OnSpeakerButton();
        return true;
    case IDC_RNG_MUTE:
        OnRingerButton();
        return true;
    case IDC_DTMF:
        OnDtmfButton();
        return true;
    default:
        return false;
    }
}

void CTarnixDlg::OnMicButton()
{
    // A lower limit above 0 keeps the microphone open: the button only unmutes.
    sipEngine.muteMicrophone(NextMuteState(AppSettings.MinInputAudioLevel, m_micMuted, SliderLevel(IDC_MIC_SLIDER)));
}

void CTarnixDlg::OnSpeakerButton()
{
    const int level = SliderLevel(IDC_SPK_SLIDER);
    const bool muted = NextMuteState(AppSettings.MinOutputAudioLevel, m_speakerMuted, level);
    SetSpeakerMuted(muted);
    sipEngine.muteSpeaker(muted);
    // Unmuting sends the level shown on the slider to the engine again.
    if (!muted)
        sipEngine.setSpeakerVolume(level);
    // With locked volumes the ringer's indicator follows the speaker's.
    if (volumeLocked)
        SetRingerMuted(muted);
}

void CTarnixDlg::OnRingerButton()
{
    // While the volumes are locked, a muted speaker holds the ringer muted too, and only the
    // speaker button releases both.
    if (audioProfiles[AUDIO_RINGER].Outputid == 0 || (m_speakerMuted && volumeLocked))
        return;
    const bool muted = NextMuteState(AppSettings.MinOutputAudioLevel, m_ringerMuted, SliderLevel(IDC_RNG_SLIDER));
    SetRingerMuted(muted);
    if (muted)
        sipEngine.ringerControl(0, -1);
}

// Swaps dialling (1) and DTMF (2). With no call up the mode is 0 and stays 0.
void CTarnixDlg::OnDtmfButton()
{
    if (keypadMode == 1)
        keypadMode = 2;
    else if (keypadMode == 2)
        keypadMode = 1;
    if (QWidget* b = GetDlgItem(IDC_DTMF))
        b->update();
}

// Expects a valid index into audioProfiles, as nothing is checked here. The type is set first
// because setAudioDevice gets no argument, and the sliders then show the new profile's levels.
void CTarnixDlg::ApplyDeviceType(int deviceType)
{
    audioDeviceType = deviceType;
    sipEngine.setAudioDevice();
    const AudioProfile& p = audioProfiles[deviceType];
    MoveSlider(IDC_MIC_SLIDER, p.InputLevel);
    MoveSlider(IDC_SPK_SLIDER, p.OutputLevel);
    MoveSlider(IDC_RNG_SLIDER, audioProfiles[AUDIO_RINGER].OutputLevel);
    for (int id : {IDC_DEVICE_HAND, IDC_DEVICE_HEAD, IDC_DEVICE_HANDSFREE})
        if (QWidget* b = GetDlgItem(id))
            b->update();
}

void CTarnixDlg::OnDeviceButton(int deviceType, bool dialTypedNumber)
{
    // The range is tested before Enabled is read, so a bad type never indexes the profiles.
    if (deviceType < AUDIO_HANDSET || deviceType > AUDIO_HANDSFREE || !audioProfiles[deviceType].Enabled)
        return;
    ApplyDeviceType(deviceType);
    // Taking up a device with a number typed places the call.
    if (dialTypedNumber && activeLine == -1 && m_dialEdit && !m_dialEdit->text().isEmpty())
        DialFromEdit();
}

// Goes straight to ApplyDeviceType, since OnDeviceButton would refuse a disabled profile and could
// dial a typed number. The type is applied even when its profile is disabled.
void CTarnixDlg::SelectStartupDevice()
{
    const int type = StartupDeviceType();
    if (!audioProfiles[type].Enabled)
        AppLog(QStringLiteral("SelectStartupDevice"), QStringLiteral("No audio device enabled: tones and ringer on the defaults"));
    else if (type != audioDeviceType)
        AppLog(QStringLiteral("SelectStartupDevice"), QStringLiteral("Stored audio device disabled: device %1 taken").arg(type));
    ApplyDeviceType(type);
}

// ---- Indicators ----

void CTarnixDlg::SetMuteIndicator(int buttonId, bool& flag, bool muted)
{
    // The flag is kept even when the button cannot be found, because the mute buttons work out
    // their next state from it.
    flag = muted;
    if (auto* b = qobject_cast<CGdipButton*>(GetDlgItem(buttonId))) {
        b->SetState(muted ? 1 : 0);
        b->update();
    }
}

// Changes only the flag and the picture; muting the device itself is a separate engine call.
void CTarnixDlg::SetMicMuted(bool muted) { SetMuteIndicator(IDC_MIC_MUTE, m_micMuted, muted); }

void CTarnixDlg::SetSpeakerMuted(bool muted) { SetMuteIndicator(IDC_SPK_MUTE, m_speakerMuted, muted); }

void CTarnixDlg::SetRingerMuted(bool muted) { SetMuteIndicator(IDC_RNG_MUTE, m_ringerMuted, muted); }
