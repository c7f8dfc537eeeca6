// Where sound devices come from: the system's devices (with silent stand-ins
// when there are none), or what a test installs.
#pragma once

#include "platform/audio/AudioInputStream.h"
#include "platform/audio/AudioOutputStream.h"
#include "platform/audio/PcmFormat.h"

#include <QString>

#include <memory>

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    // Opens an output or input device for the format; device -1 is the
    // system's default. Null with the reason in error when it cannot be opened.
    virtual std::unique_ptr<AudioOutputStream> openOutput(int device, const PcmFormat& format, QString& error) = 0;
    virtual std::unique_ptr<AudioInputStream> openInput(int device, const PcmFormat& format, QString& error) = 0;
};

// The backend in use (never null). Use on the user-interface thread.
AudioBackend& AudioBackendInUse();
// Installs a backend; nullptr restores the system's. The caller keeps it.
void SetAudioBackend(AudioBackend* backend);
