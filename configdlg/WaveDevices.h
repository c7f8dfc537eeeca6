// The names of the machine's audio input and output devices, in the order the
// system lists them, as the audio page offers them. Tests replace the lists.
#pragma once

#include <QStringList>

#include <functional>

QStringList WaveInputDeviceNames();
QStringList WaveOutputDeviceNames();

// Both lists come from the provider while it is set (tests); an empty
// function restores the system's devices.
using WaveDeviceProvider = std::function<QStringList(bool output)>;
void SetWaveDeviceProvider(WaveDeviceProvider provider);
