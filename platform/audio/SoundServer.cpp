#include "platform/audio/SoundServer.h"

#include "platform/audio/AudioModule.h"
#include "platform/audio/SystemAudio.h"

// The conversations themselves are the sound module's (libpulse is linked
// there only); without it no server is reached.
namespace SoundServer {

bool Running()
{
    SystemAudio* audio = AudioModule::load();
    return audio && audio->soundServerRunning();
}

int UnmuteSink(const QString& deviceName)
{
    SystemAudio* audio = AudioModule::load();
    return audio ? audio->unmuteSink(deviceName) : -1;
}

int MoveOwnStreams(const QString& streamName, const QString& sinkName, const QString& sourceName)
{
    SystemAudio* audio = AudioModule::load();
    return audio ? audio->moveOwnStreams(streamName, sinkName, sourceName) : -1;
}

} // namespace SoundServer
