/*
 * Turns elapsed clock time into captured bytes: start marks the zero point, and a timer or the
 * owner's poll hands over what has become due since the last delivery.
 */
#include "platform/audio/NullAudioInput.h"

#include "platform/audio/NullAudioBackend.h"

namespace {
constexpr int kPollMs = 100;
}

NullAudioInput::NullAudioInput(const PcmFormat& format, AudioClock clock, SampleSource samples,
                               NullAudioBackend* owner, bool standIn)
    : m_format(format), m_clock(std::move(clock)), m_samples(std::move(samples)), m_owner(owner), m_standIn(standIn)
{
    m_timer.setInterval(kPollMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
}

NullAudioInput::~NullAudioInput()
{
    m_timer.stop();
    if (m_owner)
        m_owner->forget(this);
}

bool NullAudioInput::start()
{
    if (refuseStart)
        return false;
    m_running = true;
    m_startMs = m_clock();
    m_delivered = 0;
    m_timer.start();
    return true;
}

void NullAudioInput::stop()
{
    if (!m_running)
        return;
    poll();
    m_running = false;
    m_timer.stop();
}

void NullAudioInput::poll()
{
    if (!m_running)
        return;
    // Counted from the start, not from the last poll, so rounding does not add up: 250 ms of 8000
    // Hz 16-bit mono is 4000 bytes.
    const qint64 due = m_format.bytesFor(m_clock() - m_startMs);
    if (due <= m_delivered)
        return;
    const qint64 count = due - m_delivered;
    const QByteArray bytes = m_samples ? m_samples(m_delivered, count) : QByteArray(count, '\0');
    // Advanced before the callback, so a stop from inside it delivers nothing twice.
    m_delivered = due;
    if (data)
        data(bytes);
}
