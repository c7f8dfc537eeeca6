/*
 * Lists and opens the system's sound devices through Qt Multimedia, and hands sound server and
 * sound card requests to PulseSoundServer and AlsaSoundCards. Opening takes a fresh device list,
 * lets chooseDevice pick a device and translate the format, and wraps the result in a Qt stream. A
 * null result has two meanings: with error untouched there is no device at all, with error set a
 * device could not be used.
 */
#include "platform/audio/system/QtSystemAudio.h"

#include "platform/audio/system/AlsaSoundCards.h"
#include "platform/audio/system/PulseSoundServer.h"
#include "platform/audio/system/QtAudioInput.h"
#include "platform/audio/system/QtAudioOutput.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace {

// The device to open: null with the reason when there is none to open.
QAudioDevice chooseDevice(const QList<QAudioDevice>& devices, const QAudioDevice& fallback, int device,
                          const PcmFormat& format, QAudioFormat& qtFormat, QString& error)
{
    // A negative number takes the default device. value() gives a null device for a number past
    // the end, so with two devices number 2 ends in the error below.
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
    // 8-bit samples are unsigned and 16-bit ones signed, as in PCM wave data.
    qtFormat.setSampleFormat(format.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    // Asked before a stream is made, so an unsuitable format is reported with its details instead
    // of failing later at start.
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

QList<AudioDeviceList::Device> QtSystemAudio::devices(bool input)
{
    const QList<QAudioDevice> devices = input ? QMediaDevices::audioInputs() : QMediaDevices::audioOutputs();
    QList<AudioDeviceList::Device> list;
    for (const QAudioDevice& d : devices)
        list.append({QString::fromUtf8(d.id()), d.description(), d.isDefault()});
    return list;
}

QString QtSystemAudio::defaultDeviceName(bool input)
{
    const QAudioDevice d = input ? QMediaDevices::defaultAudioInput() : QMediaDevices::defaultAudioOutput();
    return d.isNull() ? QString() : d.description();
}

std::unique_ptr<AudioOutputStream> QtSystemAudio::openOutput(int device, const PcmFormat& format, QString& error)
{
    const QList<QAudioDevice> devices = QMediaDevices::audioOutputs();
    // Leaves error alone on purpose: SystemAudioBackend takes a null stream without a reason as
    // the sign to use its silent output.
    if (devices.isEmpty())
        return nullptr;
    QAudioFormat qtFormat;
    const QAudioDevice chosen =
        chooseDevice(devices, QMediaDevices::defaultAudioOutput(), device, format, qtFormat, error);
    // chooseDevice has already put the reason in error.
    if (chosen.isNull())
        return nullptr;
    return std::make_unique<QtAudioOutput>(chosen, qtFormat);
}

std::unique_ptr<AudioInputStream> QtSystemAudio::openInput(int device, const PcmFormat& format, QString& error)
{
    const QList<QAudioDevice> devices = QMediaDevices::audioInputs();
    // As for outputs, no reason is given, and the caller then records silence.
    if (devices.isEmpty())
        return nullptr;
    QAudioFormat qtFormat;
    const QAudioDevice chosen =
        chooseDevice(devices, QMediaDevices::defaultAudioInput(), device, format, qtFormat, error);
    if (chosen.isNull())
        return nullptr;
    // The input is only created here; capture begins with its start(), which can still fail.
    return std::make_unique<QtAudioInput>(chosen, qtFormat);
}

bool QtSystemAudio::soundServerRunning() { return PulseSoundServer::Running(); }

int QtSystemAudio::unmuteSink(const QString& deviceName) { return PulseSoundServer::UnmuteSink(deviceName); }

int QtSystemAudio::moveOwnStreams(const QString& streamName, const QString& sinkName, const QString& sourceName)
{
    return PulseSoundServer::MoveOwnStreams(streamName, sinkName, sourceName);
}

int QtSystemAudio::unmuteCard(const QString& deviceName) { return AlsaSoundCards::UnmuteCard(deviceName); }

QStringList QtSystemAudio::playbackCardNames() { return AlsaSoundCards::PlaybackCardNames(); }
