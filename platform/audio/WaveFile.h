// RIFF/WAVE files: the reader of a PCM sound and the head of a recording.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The first 16 bytes of a "fmt " chunk.
struct WaveFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint32_t averageBytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

namespace WaveFile {

constexpr std::uint16_t kFormatPcm = 1;

// Reads the format and the sound of a file: RIFF of form "WAVE", a "fmt "
// chunk of at least 16 bytes, then a "data" chunk. Refused (false, the reason
// in error) unless the format passes check(), and the data chunk holds at least one sample frame. A
// data chunk that claims more than the file holds is read as far as the file
// goes (whole frames): what is allocated is bounded by the file's size.
bool read(const QString& path, WaveFormat& format, QByteArray& data, QString& error);
// The largest sound the console loads: a tone or a greeting lasts seconds or
// minutes; a larger data chunk is refused before anything is read.
constexpr std::uint32_t kMaxSoundBytes = 32u * 1024u * 1024u;
// What read() checks, without reading the sound: whether a player can take the
// file (PCM of 8 or 16 bits, one or two channels, a sample rate of 4000 to
// 192000 Hz, a block size that matches, sound data within kMaxSoundBytes).
// dataBytes receives the size of the sound.
bool check(const QString& path, WaveFormat& format, std::uint32_t& dataBytes, QString& error);
// The format of the first "fmt " chunk as the file gives it, unchecked.
bool readFormat(const QString& path, WaveFormat& format, QString& error);

// The head of a recording: "RIFF", its size, "WAVE", an 18-byte "fmt " chunk
// (extra size 0), and the "data" chunk's header. Offsets of its pieces:
constexpr int kRiffSizeOffset = 4;
constexpr int kFormatChunkOffset = 12;  // "fmt " and its size
constexpr int kFormatOffset = 20;       // the 18 format bytes
constexpr int kDataChunkOffset = 38;    // "data" and its size
constexpr int kDataSizeOffset = 42;
constexpr int kRecordHeadSize = 46;
QByteArray recordHead(const WaveFormat& format, std::uint32_t dataBytes);
// The largest data chunk a recording may grow to (the RIFF size must fit in
// 32 bits).
constexpr std::uint32_t kMaxRecordData = 0xFFFFFFFFu - (kRecordHeadSize - 8);

} // namespace WaveFile
