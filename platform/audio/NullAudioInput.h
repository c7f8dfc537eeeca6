// The input device where the system has none: it yields bytes at the format's
// pace on its clock - silence, or what a test's sample source gives.
#pragma once

#include "platform/audio/AudioInputStream.h"
#include "platform/audio/PcmFormat.h"

#include <QTimer>

class NullAudioBackend;

class NullAudioInput final : public AudioInputStream {
public:
    // The captured sound as an endless byte stream: count bytes from offset.
    using SampleSource = std::function<QByteArray(qint64 offset, qint64 count)>;

    // owner: the backend that polls this stream, or null. An empty source
    // gives silence. standIn: made for a system without a sound device.
    NullAudioInput(const PcmFormat& format, AudioClock clock, SampleSource samples, NullAudioBackend* owner,
                   bool standIn = false);
    ~NullAudioInput() override;

    bool start() override;
    void stop() override;
    bool isNullDevice() const override { return m_standIn; }

    // Hands over what the clock says was captured since the last time; runs
    // by itself while capturing.
    void poll();
    bool running() const { return m_running; }
    void forgetOwner() { m_owner = nullptr; }
    // start() fails (a device that refuses to start).
    bool refuseStart = false;

private:
    PcmFormat m_format;
    AudioClock m_clock;
    SampleSource m_samples;
    NullAudioBackend* m_owner;
    bool m_standIn;
    QTimer m_timer;
    bool m_running = false;
    qint64 m_startMs = 0;
    qint64 m_delivered = 0;
};
