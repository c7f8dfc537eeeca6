/*
 * Answers each request from the replacement provider while one is set, otherwise from the system's
 * list with the names shortened.
 */
#include "configdlg/WaveDevices.h"

#include "platform/audio/AudioDeviceList.h"

namespace {
WaveDeviceProvider& Provider()
{
    static WaveDeviceProvider provider;
    return provider;
}

// Device names as the page stores them: at most 31 characters.
QStringList Names(bool input)
{
    QStringList names;
    for (const QString& name : AudioDeviceList::Names(input))
        names << name.left(31);
    return names;
}
} // namespace

QStringList WaveInputDeviceNames()
{
    // The provider's flag means output while that of Names() means input, hence the opposite
    // values.
    if (Provider())
        return Provider()(false);
    return Names(true);
}

QStringList WaveOutputDeviceNames()
{
    if (Provider())
        return Provider()(true);
    return Names(false);
}

void SetWaveDeviceProvider(WaveDeviceProvider provider) { Provider() = std::move(provider); }
