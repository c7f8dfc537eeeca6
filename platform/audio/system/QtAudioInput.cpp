/*
 * Captures sound from a Qt audio source and passes it on in whole sample frames. Incoming data
 * triggers drain(), which keeps an incomplete frame for the next round; stop() drains once more
 * before it ends the source.
 */
#include "platform/audio/system/QtAudioInput.h"

#include <QIODevice>

#include <algorithm>

QtAudioInput::QtAudioInput(const QAudioDevice& device, const QAudioFormat& format)
    : m_source(device, format), m_frameBytes(std::max(1, format.bytesPerFrame()))
{
    m_source.setBufferSize(format.bytesForDuration(1000000));
}

QtAudioInput::~QtAudioInput() { stop(); }

bool QtAudioInput::start()
{
    if (m_io)
        return false;
    m_io = m_source.start();
    if (!m_io || m_source.state() == QAudio::StoppedState) {
        m_io = nullptr;
        return false;
    }
    QObject::connect(m_io, &QIODevice::readyRead, &m_source, [this] { drain(); });
    return true;
}

void QtAudioInput::stop()
{
    if (!m_io)
        return;
    // Must come before the source stops, or sound still waiting in its buffer would be lost.
    drain();
    m_source.stop();
    m_io = nullptr;
    m_partial.clear();
}

void QtAudioInput::drain()
{
    if (!m_io)
        return;
    m_partial += m_io->readAll();
    // With 4-byte frames, 10 bytes give 8 to deliver and leave 2 in m_partial.
    const qsizetype whole = m_partial.size() / m_frameBytes * m_frameBytes;
    if (whole == 0)
        return;
    const QByteArray bytes = m_partial.left(whole);
    m_partial.remove(0, whole);
    if (data)
        data(bytes);
}
