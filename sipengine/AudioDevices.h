// Audio devices, tones and the ringer of the console.
#pragma once

// Plays the BLF alert tone / the call-waiting tone once.
void playBlfAlertTone();
void playCallWaitingTone();
// Unmutes every playback device after a hook change.
void unmuteAllPlaybackDevices();
// Applies the audio profile of a device type (0 handset, 1 headset, 2 handsfree).
void applyAudioDevice(int deviceType);
