// An output device opened for one PCM format: it plays one written buffer at a
// time and reports the buffer back when it has been played or reset.
#pragma once

#include <QByteArray>

#include <functional>

class AudioOutputStream {
public:
    virtual ~AudioOutputStream() = default;

    // Starts playing a buffer; false when the device did not take it (also
    // while a buffer is still playing). A taken buffer is reported through
    // done exactly once.
    virtual bool write(const QByteArray& pcm) = 0;
    // Drops the buffer that plays; it is reported done before reset returns.
    virtual bool reset() = 0;
    // Volume of each channel, 0 to 65535.
    virtual void setVolume(quint16 left, quint16 right) = 0;
    // True for the silent stand-in of a system without a sound device.
    virtual bool isNullDevice() const = 0;

    // Called on the user-interface thread when a written buffer is done.
    std::function<void()> done;
};
