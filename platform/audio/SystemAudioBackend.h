// The system's sound devices, through the sound module (AudioModule). Device
// n is the n-th of the system's outputs or inputs as the multimedia layer
// lists them, -1 the default one. With no device at all, or without the
// module, sounds play into a silent output at their own pace and recordings
// capture silence.
#pragma once

#include "platform/audio/AudioBackend.h"

class SystemAudioBackend final : public AudioBackend {
public:
    std::unique_ptr<AudioOutputStream> openOutput(int device, const PcmFormat& format, QString& error) override;
    std::unique_ptr<AudioInputStream> openInput(int device, const PcmFormat& format, QString& error) override;
};
