#include "platform/audio/PlaybackMute.h"

#include "platform/audio/AudioModule.h"
#include "platform/audio/SoundServer.h"
#include "platform/audio/SystemAudio.h"

namespace PlaybackMute {

int Unmute(const QString& deviceName)
{
    if (SoundServer::Running())
        return SoundServer::UnmuteSink(deviceName);
    // The card's switches are the sound module's (libasound is linked there only).
    SystemAudio* audio = AudioModule::load();
    return audio ? audio->unmuteCard(deviceName) : -1;
}

} // namespace PlaybackMute
