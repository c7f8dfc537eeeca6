// Runs the user-interface thread's queue until a condition holds: how a test
// waits for a real peer's event that reaches the console as a posted message.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// True once the condition holds; false when the time-out (ms) passed first.
template <typename Pred>
bool PumpUntil(Pred pred, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
