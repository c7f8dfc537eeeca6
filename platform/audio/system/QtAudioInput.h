// An input device of the system through a Qt audio source. The source keeps
// one second of sound in its own buffer, so nothing is lost between two reads.
#pragma once

#include "platform/audio/AudioInputStream.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>

class QIODevice;

class QtAudioInput final : public AudioInputStream {
public:
    QtAudioInput(const QAudioDevice& device, const QAudioFormat& format);
    ~QtAudioInput() override;

    bool start() override;
    void stop() override;
    bool isNullDevice() const override { return false; }

private:
    void drain();

    QAudioSource m_source;
    int m_frameBytes;
    QIODevice* m_io = nullptr;
    QByteArray m_partial; // bytes of a frame not complete yet
};
