// The silent output device: it takes a buffer and reports it done once the
// buffer's playing time has passed on its clock, so sounds keep their pace
// where the system has no sound device.
#pragma once

#include "platform/audio/AudioOutputStream.h"
#include "platform/audio/PcmFormat.h"

#include <QTimer>

class NullAudioBackend;

class NullAudioOutput final : public AudioOutputStream {
public:
    // owner: the backend that polls this stream, or null. standIn: made for
    // a system without a sound device.
    NullAudioOutput(const PcmFormat& format, AudioClock clock, NullAudioBackend* owner, bool standIn = false);
    ~NullAudioOutput() override;

    bool write(const QByteArray& pcm) override;
    bool reset() override;
    void setVolume(quint16 left, quint16 right) override;
    bool isNullDevice() const override { return m_standIn; }

    // Reports the buffer done when its time is up on the clock; runs by
    // itself every few milliseconds while a buffer plays.
    void poll();
    bool busy() const { return m_pending; }
    quint16 leftVolume() const { return m_left; }
    quint16 rightVolume() const { return m_right; }
    const PcmFormat& format() const { return m_format; }
    void forgetOwner() { m_owner = nullptr; }

private:
    void finish();

    PcmFormat m_format;
    AudioClock m_clock;
    NullAudioBackend* m_owner;
    bool m_standIn;
    QTimer m_timer;
    bool m_pending = false;
    qint64 m_endMs = 0;
    quint16 m_left = 0xFFFF;
    quint16 m_right = 0xFFFF;
};
