#include "platform/audio/SystemAudioBackend.h"

#include "platform/audio/NullAudioInput.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/audio/QtAudioInput.h"
#include "platform/audio/QtAudioOutput.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace {

// The device to open: null with the reason when there is none to open.
QAudioDevice chooseDevice(const QList<QAudioDevice>& devices, const QAudioDevice& fallback, int device,
                          const PcmFormat& format, QAudioFormat& qtFormat, QString& error)
{
    const QAudioDevice chosen = device < 0 ? fallback : devices.value(device);
    if (chosen.isNull()) {
        error = QStringLiteral("no sound device %1").arg(device);
        return {};
    }
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16) {
        error = QStringLiteral("%1-bit sound is not supported").arg(format.bitsPerSample);
        return {};
    }
    qtFormat.setSampleRate(format.samplesPerSecond);
    qtFormat.setChannelCount(format.channels);
    qtFormat.setSampleFormat(format.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    if (!chosen.isFormatSupported(qtFormat)) {
        error = QStringLiteral("%1 does not take %2 Hz, %3 channel(s), %4 bits")
                    .arg(chosen.description())
                    .arg(format.samplesPerSecond)
                    .arg(format.channels)
                    .arg(format.bitsPerSample);
        return {};
    }
    return chosen;
}

} // namespace

std::unique_ptr<AudioOutputStream> SystemAudioBackend::openOutput(int device, const PcmFormat& format, QString& error)
{
    const QList<QAudioDevice> devices = QMediaDevices::audioOutputs();
    if (devices.isEmpty())
        return std::make_unique<NullAudioOutput>(format, SteadyAudioClock(), nullptr, true);
    QAudioFormat qtFormat;
    const QAudioDevice chosen =
        chooseDevice(devices, QMediaDevices::defaultAudioOutput(), device, format, qtFormat, error);
    if (chosen.isNull())
        return nullptr;
    return std::make_unique<QtAudioOutput>(chosen, qtFormat);
}

std::unique_ptr<AudioInputStream> SystemAudioBackend::openInput(int device, const PcmFormat& format, QString& error)
{
    const QList<QAudioDevice> devices = QMediaDevices::audioInputs();
    if (devices.isEmpty())
        return std::make_unique<NullAudioInput>(format, SteadyAudioClock(), NullAudioInput::SampleSource{}, nullptr,
                                                true);
    QAudioFormat qtFormat;
    const QAudioDevice chosen =
        chooseDevice(devices, QMediaDevices::defaultAudioInput(), device, format, qtFormat, error);
    if (chosen.isNull())
        return nullptr;
    return std::make_unique<QtAudioInput>(chosen, qtFormat);
}
