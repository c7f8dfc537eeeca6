/*
 * Reads and checks RIFF/WAVE files and builds the head of a recording. The three readers share one
 * chunk walk and differ only in how far it goes: to the format, to the size of the sound, or
 * through the sound itself. The walk needs a format chunk before the data chunk, since the format
 * decides the frame size used to trim a cut-off sound. A failure comes back as false with a reason
 * in the error text. The recording head is built separately, field by field in little-endian
 * order.
 */
#include "platform/audio/WaveFile.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace {

// Reads byte by byte in effect, so p needs no alignment, but four bytes must be there; the callers
// check the length first.
quint32 u32(const char* p) { return qFromLittleEndian<quint32>(p); }
quint16 u16(const char* p) { return qFromLittleEndian<quint16>(p); }

void put32(QByteArray& b, quint32 v)
{
    char bytes[4];
    qToLittleEndian(v, bytes);
    b.append(bytes, 4);
}
void put16(QByteArray& b, quint16 v)
{
    char bytes[2];
    qToLittleEndian(v, bytes);
    b.append(bytes, 2);
}

// Gives back false so that a check can store its reason and leave in one statement.
bool refuse(QString& error, const QString& reason)
{
    error = reason;
    return false;
}

// Walks the chunks of a RIFF/WAVE file. With data null it stops at the
// first "fmt " chunk and gives its format as it stands; otherwise it checks
// that format and reads the sound of the "data" chunk after it.
enum class Walk { FormatOnly, Check, Read };

// Read mode needs a non-null data, because the sound is stored through it; dataBytes may be null
// in any mode. After a refusal the format may still hold the values of the header that was
// refused.
bool walk(const QString& path, WaveFormat& format, QByteArray* data, quint32* dataBytes, Walk mode, QString& error)
{
    if (data)
        data->clear();
    format = WaveFormat{};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(error, QStringLiteral("cannot open the file"));
    const qint64 fileSize = file.size();
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF"))
        return refuse(error, QStringLiteral("not a RIFF file"));
    if (riff.mid(8, 4) != "WAVE")
        return refuse(error, QStringLiteral("not a WAVE file"));

    bool haveFormat = false;
    qint64 pos = 12;
    // A chunk header takes 8 bytes, so fewer bytes left at the end of the file are ignored and the
    // walk ends.
    while (pos + 8 <= fileSize) {
        if (!file.seek(pos))
            break;
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            break;
        const quint32 size = u32(head.constData() + 4);
        const qint64 body = pos + 8;
        // The bytes really left after the header, against which the claimed size is measured.
        const qint64 room = fileSize - body;
        // Only the first format chunk counts; a later one is stepped over like an unknown chunk,
        // and so is a data chunk that comes before the format.
        if (head.startsWith("fmt ") && !haveFormat) {
            if (size < 16 || room < 16)
                return refuse(error, QStringLiteral("the format chunk is too short"));
            const QByteArray f = file.read(16);
            if (f.size() < 16)
                return refuse(error, QStringLiteral("the format chunk is too short"));
            format.formatTag = u16(f.constData());
            format.channels = u16(f.constData() + 2);
            format.samplesPerSecond = u32(f.constData() + 4);
            format.averageBytesPerSecond = u32(f.constData() + 8);
            format.blockAlign = u16(f.constData() + 12);
            format.bitsPerSample = u16(f.constData() + 14);
            if (mode == Walk::FormatOnly)
                return true;
            if (format.formatTag != WaveFile::kFormatPcm)
                return refuse(error, QStringLiteral("not PCM (format tag %1)").arg(format.formatTag));
            if (format.bitsPerSample != 8 && format.bitsPerSample != 16)
                return refuse(error, QStringLiteral("%1-bit samples are not supported").arg(format.bitsPerSample));
            if (format.channels == 0 || format.channels > 2)
                return refuse(error, QStringLiteral("%1 channels are not supported").arg(format.channels));
            if (format.samplesPerSecond < 4000 || format.samplesPerSecond > 192000)
                return refuse(error, QStringLiteral("a sample rate of %1 Hz is not supported").arg(format.samplesPerSecond));
            // For 16-bit stereo the block must be 2 * (16 / 8) = 4 bytes.
            if (format.blockAlign != format.channels * (format.bitsPerSample / 8))
                return refuse(error, QStringLiteral("the block size %1 does not match the format").arg(format.blockAlign));
            haveFormat = true;
        } else if (head.startsWith("data") && haveFormat) {
            // A chunk that claims more than the file holds (recorders that
            // count their own header, a file cut short) gives the whole
            // sample frames that are there; the claim itself is never
            // allocated.
            qint64 count = size;
            if (count > room) {
                // With 4-byte frames and 1003 bytes left, 1003 / 4 * 4 gives 1000. With only 3
                // bytes left it gives 0, which is refused below.
                const qint64 frame = std::max(1, format.channels * (format.bitsPerSample / 8));
                count = room / frame * frame;
            }
            if (count == 0)
                return refuse(error, QStringLiteral("no sound data"));
            if (count > qint64(WaveFile::kMaxSoundBytes))
                return refuse(error, QStringLiteral("the sound is too long (%1 bytes)").arg(count));
            // The cast loses nothing, as count has just been held to kMaxSoundBytes.
            if (dataBytes)
                *dataBytes = quint32(count);
            if (mode == Walk::Check)
                return true;
            *data = file.read(count);
            // A short read empties data, so a caller never gets part of a sound together with a
            // failure.
            if (data->size() != count) {
                data->clear();
                return refuse(error, QStringLiteral("cannot read the sound data"));
            }
            return true;
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte: a body at 20
        // with size 5 puts the next header at 26. The sum is 64-bit, so a huge claimed size ends
        // the loop instead of wrapping back into the file.
        pos = body + size + (size & 1);
    }
    return refuse(error, haveFormat ? QStringLiteral("no data chunk") : QStringLiteral("no format chunk"));
}

} // namespace

bool WaveFile::read(const QString& path, WaveFormat& format, QByteArray& data, QString& error)
{
    return walk(path, format, &data, nullptr, Walk::Read, error);
}

bool WaveFile::check(const QString& path, WaveFormat& format, std::uint32_t& dataBytes, QString& error)
{
    dataBytes = 0;
    return walk(path, format, nullptr, &dataBytes, Walk::Check, error);
}

bool WaveFile::readFormat(const QString& path, WaveFormat& format, QString& error)
{
    return walk(path, format, nullptr, nullptr, Walk::FormatOnly, error);
}

// The format is written as given, without a check. dataBytes must not exceed kMaxRecordData, or
// the RIFF size wraps around.
QByteArray WaveFile::recordHead(const WaveFormat& format, std::uint32_t dataBytes)
{
    QByteArray b;
    b.reserve(kRecordHeadSize);
    b.append("RIFF");
    // The RIFF size leaves out its own 8-byte header: 1000 bytes of sound give 1000 + 38 = 1038.
    put32(b, dataBytes + (kRecordHeadSize - 8));
    b.append("WAVE");
    b.append("fmt ");
    // The pieces must add up to kRecordHeadSize: 12 for the RIFF part, 8 + 18 for the format chunk
    // and 8 for the data header make 46.
    put32(b, 18);
    put16(b, format.formatTag);
    put16(b, format.channels);
    put32(b, format.samplesPerSecond);
    put32(b, format.averageBytesPerSecond);
    put16(b, format.blockAlign);
    put16(b, format.bitsPerSample);
    put16(b, 0); // extra size
    b.append("data");
    put32(b, dataBytes);
    return b;
}
