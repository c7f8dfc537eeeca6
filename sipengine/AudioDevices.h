// Audio devices, levels, tones and the ringer of the console. The device and
// level operations are SIPEngine's (SIPEngine.h, "Audio devices"); this file
// holds what they work on: the six tone players, the mute indicators they
// keep up to date, and the free entry points of the timers and the host.
// Everything here runs on the user-interface thread.
#pragma once

#include "sipengine/EngineHost.h"

#include <QString>

#include <atomic>

// One tone player: a sound file played once or in a loop on one output device.
class TonePlayer {
public:
    virtual ~TonePlayer() = default;
    // The output device of the next Load (-1 the system's default).
    virtual void SetDevice(int waveId) = 0;
    virtual bool Load(const QString& path) = 0;
    virtual bool Play(bool loop) = 0;
    virtual bool Stop() = 0;
    virtual void SetVolume(int level) = 0;
    virtual bool isPlaying() const = 0;
};

// The six players; they live for the whole run.
enum TonePlayerId {
    RING_WAVE = 0,      // the melody on the ringer device
    SPEAKER_RING_WAVE,  // the melody on the speaker device
    BUSY_WAVE,          // sound/busy.wav on the speaker device
    RINGBACK_WAVE,      // sound/ringout.wav on the speaker device
    CALL_WAITING_WAVE,  // sound/callwait.wav on the speaker device
    BLF_ALERT_WAVE,     // sound/blfalert.wav on the ringer device
    TONE_PLAYER_COUNT
};
TonePlayer& tonePlayer(int id);
// Puts other players in place of the WAV players (an array of
// TONE_PLAYER_COUNT, kept by the caller); nullptr restores the WAV players.
void SetTonePlayers(TonePlayer* const* players);

// The three mute indicators of the console. The main window installs its
// buttons at start-up; until then (and without a window) plain flags stand in.
class AudioIndicators {
public:
    virtual ~AudioIndicators() = default;
    virtual void SetMicMuted(bool muted) = 0;
    virtual void SetSpeakerMuted(bool muted) = 0;
    virtual void SetRingerMuted(bool muted) = 0;
    virtual bool IsMicMuted() const = 0;
    virtual bool IsSpeakerMuted() const = 0;
    virtual bool IsRingerMuted() const = 0;
};
AudioIndicators& audioIndicators();
// nullptr restores the plain flags. The caller keeps the object.
void SetAudioIndicators(AudioIndicators* indicators);

// Set by setAudioDevice when the speaker and the ringer are one device: a
// change of either level then changes both.
extern bool volumeLocked;
// Level 0..100 as the SDK's volume 0..255 (truncated).
int ScaledVolume(int level);
// "melody/<name>" for a file name that stays inside the melody folder;
// empty (and logged under the caller's tag) for an empty name or one with a
// path separator or "..".
QString MelodyPath(const QString& name, const QString& tag);

// The engine's tones (busy, ring-back) as the host plays and stops them.
void playEngineTone(EngineTone tone, bool loop);
void stopEngineTone(EngineTone tone);
// Plays the BLF alert tone / the call-waiting tone once.
void playBlfAlertTone();
void playCallWaitingTone();
// Unmutes the playback endpoint of the calls after a hook change.
void unmuteAllPlaybackDevices();
// The device type to take up at start-up: the stored one when its profile is
// enabled, else the first enabled of handset, headset and hands-free; the
// stored one (0..2) when none is enabled, so the tones and the ringer are
// still loaded.
int StartupDeviceType();
