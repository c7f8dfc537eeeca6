// The sounds the players hold, read once: every player that loads the same
// file (the ring tone on the ringer and on the speaker, the melody again at
// every ring) shares one copy of its sound, and the file is read again only
// when it changed (size or modification time). A sound no player holds any
// more is dropped when another file is read.
#pragma once

#include "platform/audio/WaveFile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class SoundCache {
public:
    // As WaveFile::read, from the cache when the file is unchanged.
    static bool read(const QString& path, WaveFormat& format, QByteArray& data, QString& error);
    // How many times a file's sound was read from the disk in this process.
    static std::uint64_t fileReads();
};
