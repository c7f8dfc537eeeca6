// A tiny GIF writer for test fixtures: a four-colour global table and frames
// of colour indices, encoded with a clear code before every pixel so that the
// code width never changes.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QVector>

namespace testfx {

// Builds GIF files in memory, byte by byte, from frames given as palette indices. The writer puts
// out the header, the palette and an optional comment, then for each frame its control extension,
// its place and its packed pixels. Nothing compares the number of pixels with width x height, so a
// test can write a frame that claims far more than it holds.
struct GifFrame {
    int left = 0, top = 0, width = 1, height = 1;
    QVector<int> pixels;   // width * height indices 0..3
    bool control = true;   // write a graphic control extension
    int delay = 0;         // hundredths of a second
    int disposal = 0;
};

class GifWriter {
public:
    GifWriter(int width, int height, const QColor (&palette)[4]) : m_width(width), m_height(height)
    {
        for (int i = 0; i < 4; ++i)
            m_palette[i] = palette[i];
    }
    QByteArray write(const QVector<GifFrame>& frames, bool withComment = true) const
    {
        QByteArray out("GIF89a");
        put16(out, m_width);
        put16(out, m_height);
        out.append(char(0x80 | 0x01)); // global table of 2^(1+1) = 4 colours
        out.append(char(0));
        out.append(char(0));
        for (const QColor& c : m_palette) {
            out.append(char(c.red()));
            out.append(char(c.green()));
            out.append(char(c.blue()));
        }
        if (withComment) {
            out.append("\x21\xFE", 2);
            out.append(char(4));
            out.append("test", 4);
            out.append(char(0));
        }
        for (const GifFrame& f : frames) {
            if (f.control) {
                out.append("\x21\xF9\x04", 3);
                // The disposal method sits in bits 2 to 4, so 3 is written as 0x0C.
                out.append(char((f.disposal & 7) << 2));
                put16(out, f.delay);
                out.append(char(0));
                out.append(char(0));
            }
            out.append(char(0x2C));
            put16(out, f.left);
            put16(out, f.top);
            put16(out, f.width);
            put16(out, f.height);
            out.append(char(0));
            out.append(char(2)); // minimum code size
            const QByteArray lzw = encode(f.pixels);
            // A data block has one length byte and so holds 255 bytes at most: 600 bytes become
            // blocks of 255, 255 and 90. The zero length after them ends the frame's data.
            for (int i = 0; i < lzw.size(); i += 255) {
                const QByteArray chunk = lzw.mid(i, 255);
                out.append(char(chunk.size()));
                out.append(chunk);
            }
            out.append(char(0));
        }
        out.append(';');
        return out;
    }

private:
    // Low byte first, as GIF wants it: 4097 becomes 01 10 in hex. Bits above the sixteenth are
    // lost.
    static void put16(QByteArray& out, int v)
    {
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    }
    static QByteArray encode(const QVector<int>& pixels)
    {
        QByteArray bytes;
        unsigned acc = 0;
        int bits = 0;
        // Packs 3-bit codes from the lowest bit up. A single pixel of index 1 gives the codes 4,
        // 1, 5 and so the bytes 4C 01, the last one filled up with zero bits.
        auto putCode = [&](int code) {
            acc |= unsigned(code) << bits;
            bits += 3;
            while (bits >= 8) {
                bytes.append(char(acc & 0xFF));
                acc >>= 8;
                bits -= 8;
            }
        };
        for (int p : pixels) {
            putCode(4); // clear
            putCode(p);
        }
        putCode(5); // end of information
        if (bits > 0)
            bytes.append(char(acc & 0xFF));
        return bytes;
    }
    int m_width, m_height;
    QColor m_palette[4];
};

} // namespace testfx
