/*
 * Writes and reads WAV files held in memory. Encode puts out a fixed 44-byte header followed by
 * the samples, and Decode walks the chunks of a file to fill a WavInfo, leaving it to the caller
 * to judge the format found.
 */
#include "WavFile.h"

#include <QtEndian>

namespace {

// The byte order is fixed to little-endian, as RIFF requires, whatever the host uses.
void PutU16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void PutU32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

}  // namespace

namespace WavFile {

QByteArray Encode(const QList<qint16>& samples, int sampleRate)
{
    const quint32 dataBytes = quint32(samples.size()) * 2;
    QByteArray out;
    out.append("RIFF");
    // The size excludes the first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the data
    // header make 36. One second at 8000 Hz gives 16036.
    PutU32(out, 36 + dataBytes);
    out.append("WAVEfmt ");
    PutU32(out, 16);
    PutU16(out, 1);  // PCM
    PutU16(out, 1);  // mono
    PutU32(out, quint32(sampleRate));
    // Bytes per second, then bytes per frame and bits per sample; these must agree with one
    // another.
    PutU32(out, quint32(sampleRate) * 2);
    PutU16(out, 2);
    PutU16(out, 16);
    out.append("data");
    PutU32(out, dataBytes);
    for (qint16 s : samples)
        PutU16(out, quint16(s));
    return out;
}

// On false, info may already be partly filled, so it should be used just after a true result.
bool Decode(const QByteArray& file, WavInfo* info)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return false;
    const uchar* bytes = reinterpret_cast<const uchar*>(file.constData());
    bool haveFmt = false;
    qsizetype pos = 12;
    while (pos + 8 <= file.size()) {
        const QByteArray id = file.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes + pos + 4);
        const qsizetype body = pos + 8;
        if (body + qsizetype(size) > file.size())
            return false;
        if (id == "fmt ") {
            if (size < 16)
                return false;
            info->formatTag = qFromLittleEndian<quint16>(bytes + body);
            info->channels = qFromLittleEndian<quint16>(bytes + body + 2);
            info->sampleRate = int(qFromLittleEndian<quint32>(bytes + body + 4));
            info->bitsPerSample = qFromLittleEndian<quint16>(bytes + body + 14);
            info->fmtChunkSize = int(size);
            haveFmt = true;
        } else if (id == "data") {
            info->data = file.mid(body, size);
            // A data chunk ahead of the format chunk is refused, and whatever follows the data is
            // not read.
            return haveFmt;
        }
        // Chunks start at even offsets, so a body of 5 bytes is followed by one padding byte that
        // its size doesn't count.
        pos = body + size + (size & 1);
    }
    return false;
}

}  // namespace WavFile
