#include "sipengine/AudioDevices.h"

#include "foundation/ConfigTables.h"

// Tones and device choice follow the audio profiles; without a tone player
// the tones are silent.
void playBlfAlertTone() {}
void playCallWaitingTone() {}
void unmuteAllPlaybackDevices() {}

void applyAudioDevice(int deviceType)
{
    if (deviceType >= 0 && deviceType <= 2)
        audioDeviceType = deviceType;
}
