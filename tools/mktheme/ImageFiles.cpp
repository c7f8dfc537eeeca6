/*
 * Turns images held in memory into complete picture files, returned as byte arrays; an empty array
 * is the failure signal. PNG and BMP go through Qt's image writer, while GIF, icon and cursor
 * files are built byte by byte with the little-endian Put helpers. For a GIF, NearestIndex reduces
 * the opaque pixels of a frame to palette indices, and GifLzw packs them through GifCodeWriter
 * straight into the output. Icons and cursors share IconContainer, which runs DibEntry on all
 * images first because the directory in front of the data needs their sizes.
 */
#include "ImageFiles.h"

#include <QBuffer>
#include <QImageWriter>

#include <array>
#include <cstdint>
#include <vector>

namespace {

void PutU8(QByteArray& out, int v) { out.append(char(v & 0xff)); }
// Low byte first, so 0x0136 goes out as 36 01. Higher bits are dropped silently: a value above
// 65535 wraps.
void PutU16(QByteArray& out, int v) { PutU8(out, v); PutU8(out, v >> 8); }
void PutU32(QByteArray& out, quint32 v) { PutU16(out, int(v & 0xffff)); PutU16(out, int(v >> 16)); }

// Gives an empty array when Qt cannot write the image, and the callers pass that on as their own
// failure.
QByteArray Encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return {};
    return bytes;
}

// GIF's variable-length LZW code stream, packed LSB first into sub-blocks of
// at most 255 bytes.
class GifCodeWriter {
public:
    // Holds a reference to out, so the array must outlive the writer and take no other bytes until
    // Finish() has run.
    explicit GifCodeWriter(QByteArray& out) : out_(out) {}
    // Codes may straddle bytes: 256 in 9 bits gives one byte 00 and leaves a 1 in the lowest bit
    // of the next, where the following code carries on.
    void Write(quint32 code, int bits)
    {
        for (int i = 0; i < bits; ++i) {
            if (code & (1u << i))
                byte_ |= quint8(1u << bitIndex_);
            if (++bitIndex_ == 8) {
                Flush();
            }
        }
    }
    // Call once, after the last code. The unfinished byte is padded with zero bits, and the empty
    // block tells a decoder that the image data ends here.
    void Finish()
    {
        if (bitIndex_ > 0)
            Flush();
        if (!block_.isEmpty())
            WriteBlock();
        out_.append('\0');  // block terminator
    }

private:
    void Flush()
    {
        block_.append(char(byte_));
        byte_ = 0;
        bitIndex_ = 0;
        // The length prefix is a single byte, so a block has to leave as soon as it holds 255.
        if (block_.size() == 255)
            WriteBlock();
    }
    void WriteBlock()
    {
        PutU8(out_, int(block_.size()));
        out_.append(block_);
        block_.clear();
    }
    QByteArray& out_;
    QByteArray block_;
    quint8 byte_ = 0;
    int bitIndex_ = 0;
};

void GifLzw(QByteArray& out, const std::vector<quint8>& pixels)
{
    const int minCodeSize = 8;
    const quint32 clearCode = 1u << minCodeSize;
    PutU8(out, minCodeSize);
    // tree[code][value] is the code of that string extended by value. 0 can stand for "not seen
    // yet" because new codes start at 258, after clear (256) and end (257).
    std::vector<std::array<quint16, 256>> tree(4096);
    auto resetTree = [&] { for (auto& node : tree) node.fill(0); };
    resetTree();
    GifCodeWriter writer(out);
    int codeSize = minCodeSize + 1;
    quint32 maxCode = clearCode + 1;
    int current = -1;
    writer.Write(clearCode, codeSize);
    for (quint8 value : pixels) {
        if (current < 0) {
            current = value;
        } else if (tree[current][value]) {
            current = tree[current][value];
        } else {
            // The longest known string ends here: write it, then register it with the extra pixel.
            // Pixels 7 7 7 7 give the codes 7, 258, 7, where 258 was made for "7 7" by the first
            // write.
            writer.Write(quint32(current), codeSize);
            tree[current][value] = quint16(++maxCode);
            // Code 512 is the first that needs 10 bits. The decoder counts entries too, so the
            // width must change at this exact point.
            if (maxCode >= (1u << codeSize))
                ++codeSize;
            // GIF codes end at 12 bits. The clear code still goes out in the old width; only
            // afterwards do both sides start again with 9 bits.
            if (maxCode == 4095) {
                writer.Write(clearCode, codeSize);
                resetTree();
                codeSize = minCodeSize + 1;
                maxCode = clearCode + 1;
            }
            current = value;
        }
    }
    // The loop writes a string only when the next pixel breaks it, so the last one is still
    // pending.
    writer.Write(quint32(current), codeSize);
    writer.Write(clearCode, codeSize);
    // The clear code has just put the decoder back to 9 bits, hence the fixed width for the end
    // code.
    writer.Write(clearCode + 1, minCodeSize + 1);
    writer.Finish();
}

// Compares squared RGB distances and ignores alpha; on a tie the lower index wins.
int NearestIndex(QRgb pixel, const QList<QColor>& palette)
{
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < palette.size(); ++i) {
        const long dr = qRed(pixel) - palette[i].red();
        const long dg = qGreen(pixel) - palette[i].green();
        const long db = qBlue(pixel) - palette[i].blue();
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// One icon or cursor entry as a bottom-up 32-bit DIB followed by its AND mask.
QByteArray DibEntry(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    QByteArray dib;
    PutU32(dib, 40);
    PutU32(dib, quint32(w));
    PutU32(dib, quint32(h * 2));  // colour rows and mask rows
    PutU16(dib, 1);
    PutU16(dib, 32);
    PutU32(dib, 0);
    PutU32(dib, 0);
    PutU32(dib, 0);
    PutU32(dib, 0);
    PutU32(dib, 0);
    PutU32(dib, 0);
    for (int y = h - 1; y >= 0; --y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            PutU8(dib, qBlue(row[x]));
            PutU8(dib, qGreen(row[x]));
            PutU8(dib, qRed(row[x]));
            PutU8(dib, qAlpha(row[x]));
        }
    }
    // Mask rows hold one bit per pixel, padded to four bytes: 16 pixels take 4 bytes, 48 take 8.
    const int maskStride = ((w + 31) / 32) * 4;
    for (int y = h - 1; y >= 0; --y) {
        QByteArray maskRow(maskStride, '\0');
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // Only fully transparent pixels are masked, leftmost pixel in the highest bit: x = 10
            // sets 0x20 in byte 1.
            if (qAlpha(row[x]) == 0)
                maskRow[x / 8] = char(quint8(maskRow[x / 8]) | (0x80 >> (x % 8)));
        }
        dib.append(maskRow);
    }
    return dib;
}

// One image that is null or larger than 256 pixels on a side fails the whole container.
QByteArray IconContainer(const QList<QImage>& images, int type, QPoint hotspot)
{
    QList<QByteArray> entries;
    for (const QImage& image : images) {
        if (image.isNull() || image.width() > 256 || image.height() > 256)
            return {};
        entries.append(DibEntry(image));
    }
    QByteArray out;
    PutU16(out, 0);
    PutU16(out, type);
    PutU16(out, int(images.size()));
    // Image data starts behind the 6-byte header and 16 bytes per directory entry, so at 38 for
    // two images.
    quint32 offset = quint32(6 + 16 * images.size());
    for (int i = 0; i < images.size(); ++i) {
        // The size field is one byte, and the format reads 0 as 256.
        PutU8(out, images[i].width() == 256 ? 0 : images[i].width());
        PutU8(out, images[i].height() == 256 ? 0 : images[i].height());
        PutU8(out, 0);
        PutU8(out, 0);
        // These two fields depend on the type: the hot spot in a cursor, colour planes and bits
        // per pixel in an icon.
        PutU16(out, type == 2 ? hotspot.x() : 1);
        PutU16(out, type == 2 ? hotspot.y() : 32);
        PutU32(out, quint32(entries[i].size()));
        PutU32(out, offset);
        offset += quint32(entries[i].size());
    }
    for (const QByteArray& entry : entries)
        out.append(entry);
    return out;
}

}  // namespace

namespace ImageFiles {

QByteArray Png(const QImage& image)
{
    return Encode(image.convertToFormat(QImage::Format_ARGB32), "png");
}

QByteArray Bmp(const QImage& source, QColor mask)
{
    // Unpremultiplied first, so a half-transparent pixel gives its true colour and not a darkened
    // one.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QImage flat(image.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(flat.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            out[x] = qAlpha(in[x]) < 128 ? mask.rgb() : qRgb(qRed(in[x]), qGreen(in[x]), qBlue(in[x]));
    }
    return Encode(flat, "bmp");
}

QByteArray Gif(const QList<QImage>& frames, const QList<QColor>& palette, int delayCs)
{
    // Index 255 is reserved for transparent pixels, which leaves room for 255 colours.
    if (frames.isEmpty() || palette.isEmpty() || palette.size() > 255)
        return {};
    const int w = frames.first().width();
    const int h = frames.first().height();
    const int transparent = 255;
    QByteArray out("GIF89a");
    PutU16(out, w);
    PutU16(out, h);
    PutU8(out, 0xF7);  // global colour table of 256 entries
    PutU8(out, transparent);
    PutU8(out, 0);
    for (int i = 0; i < 256; ++i) {
        const QColor c = i < palette.size() ? palette[i] : QColor(Qt::black);
        PutU8(out, c.red());
        PutU8(out, c.green());
        PutU8(out, c.blue());
    }
    // The length is passed explicitly because these are binary bytes: 3 + 11 + 2 = 16.
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    PutU16(out, 0);  // loop for ever
    PutU8(out, 0);
    for (const QImage& source : frames) {
        // All frames must match the first in size; otherwise the bytes gathered so far are thrown
        // away.
        if (source.size() != QSize(w, h))
            return {};
        const QImage frame = source.convertToFormat(QImage::Format_ARGB32);
        out.append("\x21\xF9\x04", 3);
        PutU8(out, (2 << 2) | 1);  // restore to background, transparent index used
        PutU16(out, delayCs);
        PutU8(out, transparent);
        PutU8(out, 0);
        PutU8(out, 0x2C);
        PutU16(out, 0);
        PutU16(out, 0);
        PutU16(out, w);
        PutU16(out, h);
        PutU8(out, 0);
        std::vector<quint8> indices;
        indices.reserve(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = 0; x < w; ++x)
                indices.push_back(qAlpha(row[x]) < 128 ? quint8(transparent)
                                                       : quint8(NearestIndex(row[x], palette)));
        }
        GifLzw(out, indices);
    }
    PutU8(out, 0x3B);
    return out;
}

QByteArray Ico(const QList<QImage>& images)
{
    return IconContainer(images, 1, QPoint());
}

QByteArray Cur(const QImage& image, QPoint hotspot)
{
    return IconContainer({image}, 2, hotspot);
}

}  // namespace ImageFiles
