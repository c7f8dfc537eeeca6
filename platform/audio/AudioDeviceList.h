// The sound devices of the system as the console sees them: capture and
// playback devices in the order the system lists them, each with its
// identity and its name, and the default device of each direction. The list
// comes from the system's multimedia layer unless a test installs its own.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace AudioDeviceList {

struct Device {
    QString id;   // the system's identity of the device (stable while it is attached)
    QString name; // the name shown to the operator and stored in the profiles
    bool isDefault = false;
};

// The capture (input) or playback (output) devices, in the system's order.
QList<Device> Devices(bool input);
// Their names, in the same order.
QStringList Names(bool input);
// The name of the default device of that direction; empty when there is none.
QString DefaultName(bool input);

// Where the devices come from: the system by default; a test installs its
// own list, an empty function restores the system's.
using Source = std::function<QList<Device>(bool input)>;
void SetSource(Source source);

// Clears the mute of the playback endpoint of the named device (the default
// device when the name is empty or unknown): its sound server sink, else its
// card's master switch (platform/audio/PlaybackMute.h). Returns how many
// mutes were cleared, -1 when no endpoint was reached. A test replaces the
// action; an empty function restores it.
int UnmutePlayback(const QString& deviceName);
using UnmuteAction = std::function<int(const QString& deviceName)>;
void SetUnmuteAction(UnmuteAction action);

} // namespace AudioDeviceList
