#include "platform/audio/AudioBackend.h"

#include "platform/audio/SystemAudioBackend.h"

#include <QElapsedTimer>

namespace {
AudioBackend* installed = nullptr;
}

AudioClock SteadyAudioClock()
{
    return [] {
        static const QElapsedTimer started = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return started.elapsed();
    };
}

AudioBackend& AudioBackendInUse()
{
    // Never destroyed: sound objects that live as long as the process may
    // still close their devices while static objects are destroyed.
    static SystemAudioBackend* const system = new SystemAudioBackend;
    return installed ? *installed : *system;
}

void SetAudioBackend(AudioBackend* backend) { installed = backend; }
