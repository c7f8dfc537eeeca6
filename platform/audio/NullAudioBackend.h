// Sound devices that need no hardware: silent outputs and inputs paced by a
// clock. Tests install one with a clock they move and a sample source of
// their own, and poll it instead of waiting. The backend must outlive the
// streams it opened.
#pragma once

#include "platform/audio/AudioBackend.h"
#include "platform/audio/NullAudioInput.h"
#include "platform/audio/NullAudioOutput.h"

#include <vector>

class NullAudioBackend final : public AudioBackend {
public:
    explicit NullAudioBackend(AudioClock clock = SteadyAudioClock(), NullAudioInput::SampleSource samples = {});
    ~NullAudioBackend() override;

    std::unique_ptr<AudioOutputStream> openOutput(int device, const PcmFormat& format, QString& error) override;
    std::unique_ptr<AudioInputStream> openInput(int device, const PcmFormat& format, QString& error) override;

    // Every open stream catches up with the clock.
    void poll();
    // The streams open now, oldest first.
    const std::vector<NullAudioOutput*>& outputs() const { return m_outputs; }
    const std::vector<NullAudioInput*>& inputs() const { return m_inputs; }

    // When not empty, opening fails with this reason.
    QString refuseOutput;
    QString refuseInput;
    // Inputs opened from now on refuse to start.
    bool refuseInputStart = false;

    void forget(NullAudioOutput* stream);
    void forget(NullAudioInput* stream);

private:
    AudioClock m_clock;
    NullAudioInput::SampleSource m_samples;
    std::vector<NullAudioOutput*> m_outputs;
    std::vector<NullAudioInput*> m_inputs;
};
