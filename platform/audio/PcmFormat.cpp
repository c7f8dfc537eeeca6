/*
 * Measures milliseconds since its first reading, with one starting point for every clock returned.
 */
#include "platform/audio/PcmFormat.h"

#include <QElapsedTimer>

AudioClock SteadyAudioClock()
{
    return [] {
        static const QElapsedTimer started = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return started.elapsed();
    };
}
