/*
 * Opens clock-paced streams that the caller owns and keeps plain pointers to those still alive. A
 * stream's destructor calls forget, which takes it off the list, so poll and the accessors see
 * only live streams. Polling runs the streams' callbacks, and these may open or close others on
 * the way.
 */
#include "platform/audio/NullAudioBackend.h"

#include <algorithm>

NullAudioBackend::NullAudioBackend(AudioClock clock, NullAudioInput::SampleSource samples)
    : m_clock(std::move(clock)), m_samples(std::move(samples))
{
}

NullAudioBackend::~NullAudioBackend()
{
    // Streams still open drop their pointer here, so their destructors do not call forget on a
    // destroyed backend.
    for (NullAudioOutput* s : m_outputs)
        s->forgetOwner();
    for (NullAudioInput* s : m_inputs)
        s->forgetOwner();
}

std::unique_ptr<AudioOutputStream> NullAudioBackend::openOutput(int, const PcmFormat& format, QString& error)
{
    if (!refuseOutput.isEmpty()) {
        error = refuseOutput;
        return nullptr;
    }
    auto stream = std::make_unique<NullAudioOutput>(format, m_clock, this);
    m_outputs.push_back(stream.get());
    return stream;
}

std::unique_ptr<AudioInputStream> NullAudioBackend::openInput(int, const PcmFormat& format, QString& error)
{
    if (!refuseInput.isEmpty()) {
        error = refuseInput;
        return nullptr;
    }
    auto stream = std::make_unique<NullAudioInput>(format, m_clock, m_samples, this);
    stream->refuseStart = refuseInputStart;
    m_inputs.push_back(stream.get());
    return stream;
}

void NullAudioBackend::poll()
{
    // A poll may close streams (a sound that ends is closed by its owner), so
    // walk copies.
    const auto outputs = m_outputs;
    // The lookup compares addresses only, so a stream closed by an earlier callback is skipped
    // without being touched.
    for (NullAudioOutput* s : outputs)
        if (std::find(m_outputs.begin(), m_outputs.end(), s) != m_outputs.end())
            s->poll();
    const auto inputs = m_inputs;
    for (NullAudioInput* s : inputs)
        if (std::find(m_inputs.begin(), m_inputs.end(), s) != m_inputs.end())
            s->poll();
}

void NullAudioBackend::forget(NullAudioOutput* stream) { std::erase(m_outputs, stream); }

void NullAudioBackend::forget(NullAudioInput* stream) { std::erase(m_inputs, stream); }
