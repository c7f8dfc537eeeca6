// RIFF/WAVE files of the console's sounds: 16-bit PCM, mono.
#pragma once

#include <QByteArray>
#include <QList>

struct WavInfo {
    int formatTag = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int fmtChunkSize = 0;
    QByteArray data;  // the "data" chunk
};

namespace WavFile {

// A canonical file: "fmt " chunk of 16 bytes, then "data".
QByteArray Encode(const QList<qint16>& samples, int sampleRate);

// Reads the "fmt " and "data" chunks of a RIFF/WAVE file; false when the
// file is not one.
bool Decode(const QByteArray& file, WavInfo* info);

}  // namespace WavFile
