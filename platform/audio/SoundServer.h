// Short conversations with the sound server (PulseAudio, or PipeWire speaking
// its protocol) where one runs: its sinks and sources are the playback and
// capture devices the multimedia layer and the SIP stack list, known there
// by their descriptions.
#pragma once

#include <QString>

namespace SoundServer {

// Whether a sound server answers (none is started on demand).
bool Running();

// Clears the mute of the sink whose description is deviceName (compared on
// its first 31 characters); the default sink when the name is empty or
// matches none. 1 when a mute was cleared, 0 when the sink was not muted,
// -1 when no server or sink was reached.
int UnmuteSink(const QString& deviceName);

// Moves this process's streams named streamName (the SIP stack's call audio)
// to the sink and the source with those descriptions; an empty description
// leaves that direction alone. Returns how many streams were moved, -1 when
// no server or no such device was reached.
int MoveOwnStreams(const QString& streamName, const QString& sinkName, const QString& sourceName);

} // namespace SoundServer
