/*
 * Plays a buffer by letting its duration pass on the clock; write sets the end time, and both poll
 * and reset end it through finish, which reports it once.
 */
#include "platform/audio/NullAudioOutput.h"

#include "platform/audio/NullAudioBackend.h"

namespace {
constexpr int kPollMs = 10;
}

NullAudioOutput::NullAudioOutput(const PcmFormat& format, AudioClock clock, NullAudioBackend* owner, bool standIn)
    : m_format(format), m_clock(std::move(clock)), m_owner(owner), m_standIn(standIn)
{
    m_timer.setInterval(kPollMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
}

NullAudioOutput::~NullAudioOutput()
{
    m_timer.stop();
    if (m_owner)
        m_owner->forget(this);
}

bool NullAudioOutput::write(const QByteArray& pcm)
{
    if (m_pending)
        return false;
    m_pending = true;
    // With the default format 1600 bytes last 100 ms; a started millisecond counts as a whole one.
    m_endMs = m_clock() + m_format.durationMs(pcm.size());
    m_timer.start();
    return true;
}

bool NullAudioOutput::reset()
{
    if (m_pending)
        finish();
    return true;
}

void NullAudioOutput::setVolume(quint16 left, quint16 right)
{
    m_left = left;
    m_right = right;
}

void NullAudioOutput::poll()
{
    if (m_pending && m_clock() >= m_endMs)
        finish();
}

void NullAudioOutput::finish()
{
    // Cleared before done is called, or a write from inside it would be refused.
    m_pending = false;
    m_timer.stop();
    if (done)
        done(); // may write the next buffer
}
