// The shape of uncompressed sound: channels, samples per second and bits per
// sample, and the monotonic clock that paces sound where no device does.
#pragma once

#include <QtGlobal>

#include <functional>

struct PcmFormat {
    int channels = 1;
    int samplesPerSecond = 8000;
    int bitsPerSample = 16;

    int blockAlign() const { return channels * (bitsPerSample / 8); }
    int bytesPerSecond() const { return samplesPerSecond * blockAlign(); }
    // Whole milliseconds that a number of bytes lasts, rounded up.
    qint64 durationMs(qint64 bytes) const
    {
        const qint64 rate = bytesPerSecond();
        return rate > 0 ? (bytes * 1000 + rate - 1) / rate : 0;
    }
    // Bytes of whole sample frames that a number of milliseconds holds.
    qint64 bytesFor(qint64 ms) const
    {
        const qint64 align = blockAlign();
        return align > 0 ? ms * bytesPerSecond() / 1000 / align * align : 0;
    }
};

// Milliseconds of a monotonic clock; tests give a clock they move themselves.
using AudioClock = std::function<qint64()>;
// The system's monotonic clock.
AudioClock SteadyAudioClock();
