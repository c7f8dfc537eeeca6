/*
 * Each object keeps its own failure count and next permitted time, but all share one clock;
 * nothing here blocks by itself, so callers must ask MayTry() and report the outcome.
 */
#include "configdlg/LoginThrottle.h"

#include <QDateTime>

#include <algorithm>

namespace {
LoginThrottle::Clock& ClockRef()
{
    static LoginThrottle::Clock clock;
    return clock;
}
} // namespace

LoginThrottle::LoginThrottle() = default;

void LoginThrottle::SetClock(Clock clock) { ClockRef() = std::move(clock); }

qint64 LoginThrottle::Now() { return ClockRef() ? ClockRef()() : QDateTime::currentMSecsSinceEpoch(); }

bool LoginThrottle::MayTry() const { return RemainingMs() == 0; }

qint64 LoginThrottle::RemainingMs() const { return std::max<qint64>(0, m_nextTry - Now()); }

void LoginThrottle::Failed()
{
    ++m_failures;
    qint64 delay = kFirstDelayMs;
    // The fifth failure gives 16000 and the sixth 32000, cut to 30000 below; stopping there also
    // prevents overflow.
    for (int i = 1; i < m_failures && delay < kMaxDelayMs; ++i)
        delay *= 2;
    m_nextTry = Now() + std::min(delay, kMaxDelayMs);
}

void LoginThrottle::Succeeded()
{
    m_failures = 0;
    m_nextTry = 0;
}
