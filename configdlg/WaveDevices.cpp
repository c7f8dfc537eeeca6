#include "configdlg/WaveDevices.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace {
WaveDeviceProvider& Provider()
{
    static WaveDeviceProvider provider;
    return provider;
}

// Device names as the page stores them: at most 31 characters.
QStringList Names(const QList<QAudioDevice>& devices)
{
    QStringList names;
    for (const QAudioDevice& d : devices)
        names << d.description().left(31);
    return names;
}
} // namespace

QStringList WaveInputDeviceNames()
{
    if (Provider())
        return Provider()(false);
    return Names(QMediaDevices::audioInputs());
}

QStringList WaveOutputDeviceNames()
{
    if (Provider())
        return Provider()(true);
    return Names(QMediaDevices::audioOutputs());
}

void SetWaveDeviceProvider(WaveDeviceProvider provider) { Provider() = std::move(provider); }
