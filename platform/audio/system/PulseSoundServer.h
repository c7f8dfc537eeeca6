// The sound server's side of platform/audio/SoundServer.h: short
// conversations over libpulse, each on a private main loop.
#pragma once

#include <QString>

namespace PulseSoundServer {

// As SoundServer::Running, UnmuteSink and MoveOwnStreams.
bool Running();
int UnmuteSink(const QString& deviceName);
int MoveOwnStreams(const QString& streamName, const QString& sinkName, const QString& sourceName);

} // namespace PulseSoundServer
