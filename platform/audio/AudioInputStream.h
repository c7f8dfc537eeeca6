// An input device opened for one PCM format: once started it hands over every
// captured byte, in order and without gaps, until it is stopped.
#pragma once

#include <QByteArray>

#include <functional>

class AudioInputStream {
public:
    virtual ~AudioInputStream() = default;

    // Starts capturing; false when the device refused.
    virtual bool start() = 0;
    // Stops capturing; what was captured up to now is handed over through
    // data before stop returns.
    virtual void stop() = 0;
    // True for the silent stand-in of a system without a sound device.
    virtual bool isNullDevice() const = 0;

    // Called on the user-interface thread with captured bytes (whole frames).
    std::function<void(const QByteArray&)> data;
};
