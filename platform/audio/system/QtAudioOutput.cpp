#include "platform/audio/system/QtAudioOutput.h"

#include <QMetaObject>

#include <algorithm>

QtAudioOutput::QtAudioOutput(const QAudioDevice& device, const QAudioFormat& format) : m_sink(device, format)
{
    QObject::connect(&m_sink, &QAudioSink::stateChanged, &m_sink, [this](QAudio::State s) { stateChanged(s); });
}

QtAudioOutput::~QtAudioOutput()
{
    m_pending = false;
    m_sink.stop();
}

bool QtAudioOutput::write(const QByteArray& pcm)
{
    if (m_pending)
        return false;
    m_buffer.close();
    m_bytes = pcm;
    m_buffer.setBuffer(&m_bytes);
    if (!m_buffer.open(QIODevice::ReadOnly))
        return false;
    m_starting = true;
    m_sink.start(&m_buffer);
    m_starting = false;
    if (m_sink.state() == QAudio::StoppedState)
        return false; // the device refused
    m_pending = true;
    if (m_sink.state() == QAudio::IdleState) {
        // Ran dry while starting: report it from the event loop.
        QMetaObject::invokeMethod(
            &m_sink,
            [this] {
                if (m_pending && m_sink.state() != QAudio::ActiveState)
                    finish();
            },
            Qt::QueuedConnection);
    }
    return true;
}

bool QtAudioOutput::reset()
{
    if (m_pending)
        finish();
    return true;
}

void QtAudioOutput::setVolume(quint16 left, quint16 right)
{
    // The sink has one volume for all channels: the louder one.
    m_sink.setVolume(std::max(left, right) / 65535.0);
}

void QtAudioOutput::stateChanged(QAudio::State state)
{
    // Idle: every byte was played. Stopped: the device failed or went away.
    if (!m_starting && m_pending && (state == QAudio::IdleState || state == QAudio::StoppedState))
        finish();
}

void QtAudioOutput::finish()
{
    m_pending = false;
    m_sink.stop();
    m_buffer.close();
    if (done)
        done(); // may write the next buffer
}
