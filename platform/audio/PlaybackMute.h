// The mute of the one playback endpoint the console plays its calls on. Where
// a sound server runs (PulseAudio, or PipeWire speaking its protocol), that
// is the server's sink of the device; otherwise the Master switch (PCM when
// the card has no Master) of the device's sound card. No other switch is
// touched: line, microphone and beep playback switches feed the inputs back
// to the speakers and stay as the operator set them.
#pragma once

#include <QString>

namespace PlaybackMute {

// Clears the mute of the endpoint of the playback device with that name (as
// the device list shows it, compared on its first 31 characters); the
// system's default playback device when the name is empty or unknown.
// Returns how many mutes were cleared (0 or 1); -1 when no endpoint could be
// reached.
int Unmute(const QString& deviceName);

} // namespace PlaybackMute
