// GifDecoder: splits GIF data ("GIF87a" / "GIF89a") into its frames and
// decodes each one, without any window. The block walk never reads past the
// data; each frame is cut out as a small stand-alone GIF of its own size and
// decoded on its own.
//
// Hostile files are bounded before anything is allocated: the logical screen
// is at most MaxScreenSide pixels each way, a frame must lie inside the
// logical screen, and the decoded frames together stay below
// MaxDecodedBytes. What is refused is reported through the log sink and never
// decoded.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVector>

#include <functional>

class GifDecoder {
public:
    static constexpr int MaxScreenSide = 4096;
    static constexpr qint64 MaxDecodedBytes = 128LL * 1024 * 1024;
    // What a frame costs besides its pixels (its record and picture header).
    static constexpr qint64 FrameOverheadBytes = 256;

    struct Frame {
        QImage picture;   // the frame's own pixels, frame-sized
        QSize size;       // from the image descriptor
        QPoint offset;    // from the image descriptor
        int delay = -1;   // hundredths of a second; -1 without a graphic control extension
        int disposal = 0; // 0..7
    };

    // Receives (tag, text) of every refusal and failure.
    using LogSink = std::function<void(const QString& tag, const QString& text)>;

    explicit GifDecoder(LogSink log = {});

    // "GIF87a" or "GIF89a" at the start.
    static bool IsGifData(const QByteArray& data);

    // Decodes GIF data. False (nothing kept) when it is no usable GIF: too
    // short, a logical screen out of bounds, no frame that could be decoded.
    // One frame: Single() is the logical screen with it in place. Two or more:
    // Frames() in file order; frames that fail to decode are left out.
    bool Decode(const QByteArray& data);

    QSize ScreenSize() const { return m_screen; }
    bool IsAnimation() const { return m_animation; }
    const QImage& Single() const { return m_single; }
    const QVector<Frame>& Frames() const { return m_frames; }

private:
    enum class Block { Unknown, Application, Comment, Control, PlainText, Image, Trailer };
    // A frame found by the walk: its place in the data and what it claims.
    struct Span {
        int start = 0;      // first byte of the frame's blocks (its control extension, if any)
        int end = 0;        // one past its image descriptor or plain-text extension
        int image = -1;     // offset of the image descriptor, -1 for plain text
        Frame frame;        // size, offset, delay, disposal; no picture yet
    };

    void Log(const QString& text) const;
    void Clear();

    Block BlockAt(int pos) const;
    int SubBlocksLength(int pos) const;
    int BlockLength(int pos) const;
    bool Advance(int& pos) const;
    int U16(int pos) const;
    bool NextFrame(int& pos, Span& span) const;
    QVector<Span> WalkFrames() const;
    bool Accept(const Span& span, int index, QString& reason) const;
    QImage DecodeSpan(const Span& span) const;

    LogSink m_log;
    QByteArray m_data; // valid while decoding
    int m_globalColorTableSize = 0;
    QSize m_screen;
    bool m_animation = false;
    QImage m_single;
    QVector<Frame> m_frames;
};
