// An output device of the system: one buffer at a time through a Qt audio
// sink; the sink running dry means the buffer has been played.
#pragma once

#include "platform/audio/AudioOutputStream.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>

class QtAudioOutput final : public AudioOutputStream {
public:
    QtAudioOutput(const QAudioDevice& device, const QAudioFormat& format);
    ~QtAudioOutput() override;

    bool write(const QByteArray& pcm) override;
    bool reset() override;
    void setVolume(quint16 left, quint16 right) override;
    bool isNullDevice() const override { return false; }

private:
    void stateChanged(QAudio::State state);
    void finish();

    QAudioSink m_sink;
    QByteArray m_bytes;
    QBuffer m_buffer;
    bool m_pending = false;
    bool m_starting = false;
};
