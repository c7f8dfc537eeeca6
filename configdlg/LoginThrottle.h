// LoginThrottle: slows down repeated wrong passwords. After each failure the
// next try is refused until a delay has passed that doubles with every
// further failure (1 s, 2 s, 4 s ... at most 30 s); a success starts over.
// The clock is injectable so that tests need not wait.
#pragma once

#include <QtGlobal>

#include <functional>

class LoginThrottle {
public:
    using Clock = std::function<qint64()>; // milliseconds

    LoginThrottle();

    // True when a try may be checked now.
    bool MayTry() const;
    // Milliseconds until the next try is allowed (0 when allowed).
    qint64 RemainingMs() const;
    void Failed();
    void Succeeded();
    int Failures() const { return m_failures; }

    // The clock every throttle reads; an empty function restores the real one.
    static void SetClock(Clock clock);
    static qint64 Now();

    static constexpr qint64 kFirstDelayMs = 1000;
    static constexpr qint64 kMaxDelayMs = 30000;

private:
    int m_failures = 0;
    qint64 m_nextTry = 0;
};
