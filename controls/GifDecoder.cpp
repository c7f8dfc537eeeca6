/*
 * Turns raw GIF bytes into one full-screen picture or a list of frame pictures. Decode drives the
 * work: it checks the header, has WalkFrames note each frame as a span of byte offsets, drops the
 * spans that Accept refuses, and lets DecodeSpan rebuild and decode the rest. The helpers share
 * m_data, m_screen and m_globalColorTableSize, so these must be set before the walk begins. The
 * walk itself decodes no pixels; it measures blocks and stops at the first one it cannot measure.
 */
#include "controls/GifDecoder.h"

#include <QPainter>

namespace {

constexpr int kHeaderSize = 13; // signature, version, logical screen descriptor
const QString kTag = QStringLiteral("GifDecoder");

// The top bit says whether a table follows, and the low three bits n give 2^(n+1) entries of three
// bytes. For 0x81 that is 4 entries or 12 bytes; for 0x7F, without the top bit, it is 0.
int colorTableSize(unsigned char packed)
{
    return (packed & 0x80) ? 3 * (1 << ((packed & 7) + 1)) : 0;
}

// Low byte first, as GIF stores its numbers: 300 is written as 0x2C, 0x01. Both bytes must already
// exist in data.
void put16(QByteArray& data, int pos, int value)
{
    data[pos] = static_cast<char>(value & 0xFF);
    data[pos + 1] = static_cast<char>((value >> 8) & 0xFF);
}

} // namespace

GifDecoder::GifDecoder(LogSink log) : m_log(std::move(log)) {}

bool GifDecoder::IsGifData(const QByteArray& data)
{
    return data.startsWith("GIF87a") || data.startsWith("GIF89a");
}

void GifDecoder::Log(const QString& text) const
{
    if (m_log)
        m_log(kTag, text);
}

void GifDecoder::Clear()
{
    m_data.clear();
    m_globalColorTableSize = 0;
    m_screen = QSize();
    m_animation = false;
    m_single = QImage();
    m_frames.clear();
}

bool GifDecoder::Decode(const QByteArray& data)
{
    // Results of an earlier call go first, so a failed call leaves no old frames behind.
    Clear();
    // The 13-byte minimum lets the reads at offsets 6 to 10 below go without bounds checks of
    // their own.
    if (!IsGifData(data) || data.size() < kHeaderSize) {
        Log(QStringLiteral("Not a GIF or too short (%1 bytes)").arg(data.size()));
        return false;
    }
    m_data = data;
    const QSize screen(U16(6), U16(8));
    if (screen.width() < 1 || screen.height() < 1 || screen.width() > MaxScreenSide ||
        screen.height() > MaxScreenSide) {
        Log(QStringLiteral("Refused GIF: logical screen %1 x %2 is outside 1 x 1 to %3 x %3")
                .arg(screen.width())
                .arg(screen.height())
                .arg(MaxScreenSide));
        Clear();
        return false;
    }
    m_screen = screen;
    // Must be known before WalkFrames runs, as the first block starts right behind this table.
    m_globalColorTableSize = colorTableSize(static_cast<unsigned char>(m_data[10]));

    // Frames that claim pixels outside the screen are refused before anything is decoded.
    QVector<Span> spans;
    // Just the first reason is kept, so a file with many bad frames costs one log line.
    int refused = 0;
    QString firstRefusal;
    const QVector<Span> found = WalkFrames();
    for (int i = 0; i < found.size(); ++i) {
        QString reason;
        if (Accept(found[i], i, reason)) {
            spans.append(found[i]);
        } else if (refused++ == 0) {
            firstRefusal = reason;
        }
    }
    if (refused > 0)
        Log(QStringLiteral("Refused %1 GIF frame(s); the first: %2").arg(refused).arg(firstRefusal));

    bool ok = false;
    if (spans.isEmpty()) {
        Log(QStringLiteral("GIF without frames"));
    } else if (spans.size() == 1) {
        // One picture of the logical screen size with the frame in its place.
        const Span& span = spans.first();
        const QImage picture = DecodeSpan(span);
        if (picture.isNull()) {
            Log(QStringLiteral("The GIF frame could not be decoded"));
        } else {
            m_single = QImage(m_screen, QImage::Format_ARGB32_Premultiplied);
            m_single.fill(Qt::transparent);
            QPainter p(&m_single);
            p.drawImage(span.frame.offset, picture);
            ok = !m_single.isNull();
        }
    } else {
        qint64 used = 0;
        for (int i = 0; i < spans.size(); ++i) {
            const Span& span = spans[i];
            // A 4096 x 4096 frame costs 67,108,864 + 256 bytes. Two of them come to 512 bytes more
            // than the 128 MB limit, so the second is refused.
            const qint64 cost =
                qint64(span.frame.size.width()) * span.frame.size.height() * 4 + FrameOverheadBytes;
            if (used + cost > MaxDecodedBytes) {
                Log(QStringLiteral("GIF frames beyond %1 MB refused: %2 of %3 frames kept")
                        .arg(MaxDecodedBytes / (1024 * 1024))
                        .arg(m_frames.size())
                        .arg(spans.size()));
                // Later frames are dropped too, even those small enough to fit, so nothing is kept
                // after a refused frame.
                break;
            }
            Frame frame = span.frame;
            frame.picture = DecodeSpan(span);
            if (frame.picture.isNull())
                continue; // a frame that does not decode is left out
            // Counted after decoding, so frames left out use up none of the budget.
            used += cost;
            m_frames.append(frame);
        }
        if (m_frames.isEmpty())
            Log(QStringLiteral("No GIF frame could be decoded"));
        // True even when a single frame survives: the number of accepted spans picks this branch,
        // not the number decoded.
        m_animation = ok = !m_frames.isEmpty();
    }
    m_data.clear(); // the walk's data is needed only while decoding
    if (!ok)
        Clear();
    return ok;
}

bool GifDecoder::Accept(const Span& span, int index, QString& reason) const
{
    if (span.image < 0)
        return true; // plain text: no pixels of its own
    const Frame& f = span.frame;
    const QRect area(f.offset, f.size);
    // The frame must lie wholly inside: on a screen 100 pixels wide, a frame 10 wide may start at
    // x 90 but not at 91.
    if (f.size.width() > 0 && f.size.height() > 0 && QRect(QPoint(0, 0), m_screen).contains(area))
        return true;
    reason = QStringLiteral("frame %1 at %2,%3 of %4 x %5 outside the %6 x %7 screen")
                 .arg(index)
                 .arg(f.offset.x())
                 .arg(f.offset.y())
                 .arg(f.size.width())
                 .arg(f.size.height())
                 .arg(m_screen.width())
                 .arg(m_screen.height());
    return false;
}

QImage GifDecoder::DecodeSpan(const Span& span) const
{
    if (span.image < 0)
        return QImage(); // plain-text frames are not rendered
    // A stand-alone GIF of the frame's own size: the header with the frame's
    // size as its screen, the global colour table, the frame's blocks with
    // the image at 0,0, and a trailer.
    const int head = kHeaderSize + m_globalColorTableSize;
    QByteArray gif;
    gif.reserve(head + (span.end - span.start) + 1);
    // WalkFrames yields spans only when the header and the global table lie within the data, so
    // this copy stays in bounds.
    gif.append(m_data.constData(), head);
    gif.append(m_data.constData() + span.start, span.end - span.start);
    gif.append(';');
    put16(gif, 6, span.frame.size.width());
    put16(gif, 8, span.frame.size.height());
    // The image descriptor moves with its span. With no global table and an 8-byte control
    // extension in front, it lands at 13 + 8 = 21. Its position fields at 22 to 25 are then
    // zeroed, because the old offset could push the image off the shrunken screen.
    const int descriptor = head + (span.image - span.start);
    put16(gif, descriptor + 1, 0);
    put16(gif, descriptor + 3, 0);

    QImage picture = QImage::fromData(gif, "GIF");
    if (picture.isNull())
        return picture;
    // Cropped or padded from the top left, so the picture keeps the size its budget cost was
    // worked out from.
    if (picture.size() != span.frame.size)
        picture = picture.copy(QRect(QPoint(0, 0), span.frame.size));
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// --- GIF blocks ---------------------------------------------------------------

int GifDecoder::U16(int pos) const
{
    // The caller must make sure that pos + 1 lies in the data. The casts stop bytes from 0x80 up
    // turning negative where char is signed.
    return static_cast<unsigned char>(m_data[pos]) | (static_cast<unsigned char>(m_data[pos + 1]) << 8);
}

GifDecoder::Block GifDecoder::BlockAt(int pos) const
{
    if (pos < 0 || pos >= m_data.size())
        return Block::Unknown;
    switch (static_cast<unsigned char>(m_data[pos])) {
    case 0x21:
        if (pos + 1 >= m_data.size())
            return Block::Unknown;
        switch (static_cast<unsigned char>(m_data[pos + 1])) {
        case 0x01: return Block::PlainText;
        case 0xF9: return Block::Control;
        case 0xFE: return Block::Comment;
        case 0xFF: return Block::Application;
        default: return Block::Unknown;
        }
    case 0x2C: return Block::Image;
    case 0x3B: return Block::Trailer;
    default: return Block::Unknown;
    }
}

// Counts the length bytes and the closing zero as well: 03 a b c 00 gives 4 + 1 = 5.
int GifDecoder::SubBlocksLength(int pos) const
{
    int length = 0;
    for (;;) {
        if (pos + length >= m_data.size())
            return -1; // the chain runs past the data
        const int n = static_cast<unsigned char>(m_data[pos + length]);
        length += n + 1;
        if (n == 0)
            return length;
    }
}

// Gives the whole length of the block at pos, or 0 when it is unknown or cut short. For blocks
// that end in sub-blocks, the fixed part is checked against the data before the chain is followed.
int GifDecoder::BlockLength(int pos) const
{
    int fixed = 0;
    switch (BlockAt(pos)) {
    case Block::Application: fixed = 14; break;
    case Block::Comment: fixed = 2; break;
    case Block::Control: return pos + 8 <= m_data.size() ? 8 : 0;
    case Block::PlainText: fixed = 15; break;
    case Block::Image:
        if (pos + 10 > m_data.size())
            return 0;
        // Ten descriptor bytes, the local colour table and one code-size byte: a packed byte of
        // 0x81 gives 11 + 12 = 23.
        fixed = 11 + colorTableSize(static_cast<unsigned char>(m_data[pos + 9]));
        break;
    case Block::Trailer: return 1;
    case Block::Unknown: return 0;
    }
    if (pos + fixed > m_data.size())
        return 0;
    const int sub = SubBlocksLength(pos + fixed);
    return sub < 0 ? 0 : fixed + sub;
}

// Leaves pos alone on failure. Each success moves it forward by at least one byte, so the walk
// must end.
bool GifDecoder::Advance(int& pos) const
{
    const int length = BlockLength(pos);
    if (length <= 0 || pos + length > m_data.size())
        return false;
    pos += length;
    return true;
}

bool GifDecoder::NextFrame(int& pos, Span& span) const
{
    // The caller passes the same span each time, so the last frame's delay and offsets must be
    // wiped.
    span = Span();
    int spanStart = -1;
    for (;;) {
        const Block kind = BlockAt(pos);
        if (kind == Block::Unknown || kind == Block::Trailer)
            return false;
        // Just the first control extension sets the timing; a second one before the picture is
        // stepped over but stays inside the span.
        if (kind == Block::Control && spanStart < 0) {
            if (BlockLength(pos) != 8)
                return false;
            const unsigned char packed = static_cast<unsigned char>(m_data[pos + 3]);
            // Disposal sits in bits 2 to 4: a packed byte of 0x09 gives 2.
            span.frame.disposal = (packed >> 2) & 7;
            span.frame.delay = U16(pos + 4);
            spanStart = pos;
            if (!Advance(pos))
                return false;
            continue;
        }
        if (kind == Block::Image || kind == Block::PlainText) {
            const int start = pos;
            if (!Advance(pos))
                return false;
            if (kind == Block::Image) {
                span.image = start;
                // Advance has already shown that the whole descriptor lies in the data, so these
                // reads stay in bounds.
                span.frame.offset = QPoint(U16(start + 1), U16(start + 3));
                span.frame.size = QSize(U16(start + 5), U16(start + 7));
            }
            span.start = spanStart < 0 ? start : spanStart;
            span.end = pos;
            return true;
        }
        // Other extensions: skipped before a frame, part of its span after a
        // graphic control extension.
        if (!Advance(pos))
            return false;
    }
}

QVector<GifDecoder::Span> GifDecoder::WalkFrames() const
{
    QVector<Span> spans;
    int pos = kHeaderSize + m_globalColorTableSize;
    if (pos > m_data.size())
        return spans;
    Span span;
    // A damaged block ends the walk, but the frames found before it are still returned.
    while (NextFrame(pos, span))
        spans.append(span);
    return spans;
}
