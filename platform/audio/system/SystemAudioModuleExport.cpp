// The one function the sound module exports for the program that loads it
// (platform/audio/AudioModule).
#include "platform/audio/SystemAudio.h"
#include "platform/audio/system/QtSystemAudio.h"

namespace {

SystemAudio* audio()
{
    // Never destroyed: streams that live as long as the process may still
    // use it while static objects are destroyed.
    static QtSystemAudio* const instance = new QtSystemAudio;
    return instance;
}

const SystemAudioEntry entry{kSystemAudioVersion, &audio};

} // namespace

extern "C" __attribute__((visibility("default"))) const SystemAudioEntry* QuorvelAudioModuleEntry()
{
    return &entry;
}
