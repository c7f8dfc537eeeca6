#include "platform/audio/AudioBackend.h"

#include "platform/audio/SystemAudioBackend.h"

namespace {
AudioBackend* installed = nullptr;
}

AudioBackend& AudioBackendInUse()
{
    // Never destroyed: sound objects that live as long as the process may
    // still close their devices while static objects are destroyed.
    static SystemAudioBackend* const system = new SystemAudioBackend;
    return installed ? *installed : *system;
}

void SetAudioBackend(AudioBackend* backend) { installed = backend; }
