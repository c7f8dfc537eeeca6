#include "platform/usbkit/WaveOutDevices.h"

#include "platform/audio/AudioModule.h"
#include "platform/audio/SystemAudio.h"

#include <mutex>

namespace {

std::mutex sourceLock;
WaveOutDevices::NameSource sourceOverride;

// The long names of the sound cards that can play, in card order (the sound
// module's: libasound is linked there only); none without it.
QStringList SoundCardNames()
{
    SystemAudio* audio = AudioModule::load();
    return audio ? audio->playbackCardNames() : QStringList();
}

} // namespace

namespace WaveOutDevices {

QString ProductName(int index)
{
    NameSource source;
    {
        std::lock_guard<std::mutex> g(sourceLock);
        source = sourceOverride;
    }
    const QStringList names = source ? source() : SoundCardNames();
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

void SetNameSource(NameSource source)
{
    std::lock_guard<std::mutex> g(sourceLock);
    sourceOverride = std::move(source);
}

} // namespace WaveOutDevices
