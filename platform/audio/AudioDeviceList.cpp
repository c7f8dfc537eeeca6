#include "platform/audio/AudioDeviceList.h"

#include "platform/audio/PlaybackMute.h"

#include <QAudioDevice>
#include <QMediaDevices>


#include <mutex>

namespace {

std::mutex overrideLock;
AudioDeviceList::Source sourceOverride;
AudioDeviceList::UnmuteAction unmuteOverride;

QList<AudioDeviceList::Device> SystemDevices(bool input)
{
    const QList<QAudioDevice> devices = input ? QMediaDevices::audioInputs() : QMediaDevices::audioOutputs();
    QList<AudioDeviceList::Device> list;
    for (const QAudioDevice& d : devices)
        list.append({QString::fromUtf8(d.id()), d.description(), d.isDefault()});
    return list;
}

} // namespace

namespace AudioDeviceList {

QList<Device> Devices(bool input)
{
    Source source;
    {
        std::lock_guard<std::mutex> g(overrideLock);
        source = sourceOverride;
    }
    return source ? source(input) : SystemDevices(input);
}

QStringList Names(bool input)
{
    QStringList names;
    for (const Device& d : Devices(input))
        names << d.name;
    return names;
}

QString DefaultName(bool input)
{
    Source source;
    {
        std::lock_guard<std::mutex> g(overrideLock);
        source = sourceOverride;
    }
    if (!source) {
        const QAudioDevice d = input ? QMediaDevices::defaultAudioInput() : QMediaDevices::defaultAudioOutput();
        return d.isNull() ? QString() : d.description();
    }
    for (const Device& d : source(input))
        if (d.isDefault)
            return d.name;
    return QString();
}

void SetSource(Source source)
{
    std::lock_guard<std::mutex> g(overrideLock);
    sourceOverride = std::move(source);
}

int UnmutePlayback(const QString& deviceName)
{
    UnmuteAction action;
    {
        std::lock_guard<std::mutex> g(overrideLock);
        action = unmuteOverride;
    }
    return action ? action(deviceName) : PlaybackMute::Unmute(deviceName);
}

void SetUnmuteAction(UnmuteAction action)
{
    std::lock_guard<std::mutex> g(overrideLock);
    unmuteOverride = std::move(action);
}

} // namespace AudioDeviceList
