/*
 * Asks the sound module for a stream and returns it when it opens. Without a stream, the reason
 * text decides: a filled one becomes the caller's error, an empty one leads to a null stream, so a
 * machine without sound still gets a working object.
 */
#include "platform/audio/SystemAudioBackend.h"

#include "platform/audio/AudioModule.h"
#include "platform/audio/NullAudioInput.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/audio/SystemAudio.h"

std::unique_ptr<AudioOutputStream> SystemAudioBackend::openOutput(int device, const PcmFormat& format, QString& error)
{
    SystemAudio* audio = AudioModule::load();
    QString why;
    std::unique_ptr<AudioOutputStream> stream = audio ? audio->openOutput(device, format, why) : nullptr;
    if (stream)
        return stream;
    // A reason means a device was there but could not be opened, so the caller hears of it instead
    // of getting silence.
    if (!why.isEmpty()) {
        error = why;
        return nullptr;
    }
    return std::make_unique<NullAudioOutput>(format, SteadyAudioClock(), nullptr, true);
}

std::unique_ptr<AudioInputStream> SystemAudioBackend::openInput(int device, const PcmFormat& format, QString& error)
{
    SystemAudio* audio = AudioModule::load();
    QString why;
    std::unique_ptr<AudioInputStream> stream = audio ? audio->openInput(device, format, why) : nullptr;
    if (stream)
        return stream;
    if (!why.isEmpty()) {
        error = why;
        return nullptr;
    }
    return std::make_unique<NullAudioInput>(format, SteadyAudioClock(), NullAudioInput::SampleSource{}, nullptr,
                                            true);
}
