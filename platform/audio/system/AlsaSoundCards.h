// The sound cards through libasound: the playback switch of the card the
// console plays on (platform/audio/PlaybackMute.h) and the names of the cards
// that can play (platform/usbkit/WaveOutDevices.h).
#pragma once

#include <QString>
#include <QStringList>

namespace AlsaSoundCards {

// Turns on the Master (else PCM) playback switch of the card whose name or
// long name is deviceName (compared on its first 31 characters); card 0 (the
// system's default card) when the name is empty or unknown. 1 when it was
// off, 0 when it was on already, -1 when there is no card or it has neither.
int UnmuteCard(const QString& deviceName);

// The long names of the sound cards that can play, in card order.
QStringList PlaybackCardNames();

} // namespace AlsaSoundCards
