/*
 * Answers device questions and the unmute request from an installed function if there is one,
 * otherwise from the system's sound. Names builds on Devices, while DefaultName chooses between
 * the two itself. One mutex guards both installed functions, and it is held only while one is
 * copied or replaced.
 */
#include "platform/audio/AudioDeviceList.h"

#include "platform/audio/AudioModule.h"
#include "platform/audio/PlaybackMute.h"
#include "platform/audio/SystemAudio.h"

#include <mutex>

namespace {

std::mutex overrideLock;
AudioDeviceList::Source sourceOverride;
AudioDeviceList::UnmuteAction unmuteOverride;

// Without the sound module the system has no device.
QList<AudioDeviceList::Device> SystemDevices(bool input)
{
    SystemAudio* audio = AudioModule::load();
    return audio ? audio->devices(input) : QList<AudioDeviceList::Device>();
}

} // namespace

namespace AudioDeviceList {

QList<Device> Devices(bool input)
{
    Source source;
    {
        // Copied so that the source runs unlocked; a source that calls back into Devices or
        // SetSource would otherwise deadlock on this non-recursive mutex.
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
        SystemAudio* audio = AudioModule::load();
        return audio ? audio->defaultDeviceName(input) : QString();
    }
    // The first device flagged as default wins; a list that flags none gives an empty name.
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
