#include "controls/CPictureEx.h"

#include "controls/CThemeFiles.h"
#include "foundation/AppLog.h"

#include <QFile>
#include <QPainter>

#include <chrono>

namespace {

constexpr int kHeaderSize = 13; // signature, version, logical screen descriptor

bool isGifData(const QByteArray& data)
{
    return data.startsWith("GIF87a") || data.startsWith("GIF89a");
}

int colorTableSize(unsigned char packed)
{
    return (packed & 0x80) ? 3 * (1 << ((packed & 7) + 1)) : 0;
}

} // namespace

CPictureEx::CPictureEx(QWidget* parent, int ctrlId) : CWindow(parent, ctrlId)
{
    m_wait = [this](int ms) { return WaitForStop(ms); };
}

CPictureEx::~CPictureEx() { Unload(); }

void CPictureEx::SetFrameWait(FrameWait wait)
{
    m_wait = wait ? std::move(wait) : FrameWait([this](int ms) { return WaitForStop(ms); });
}

int CPictureEx::FrameTimeMs(int delay) { return delay >= 5 ? delay * 10 : 100; }

bool CPictureEx::LoadFromFile(const QString& path)
{
    QFile file(CThemeFiles::FindFile(path));
    if (!file.open(QIODevice::ReadOnly)) {
        AppLog("LoadFromFile", "Cannot open " + path);
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        AppLog("LoadFromFile", "Cannot read " + path + ": " + file.errorString());
        return false;
    }
    file.close();
    return LoadFromMemory(data);
}

bool CPictureEx::LoadFromMemory(const QByteArray& data)
{
    Unload();
    m_data = data;
    bool ok = false;
    if (!isGifData(m_data)) {
        ok = LoadWhole(m_data, false);
    } else if (m_data.size() < kHeaderSize) {
        AppLog("LoadFromMemory", "GIF data too short");
    } else {
        m_isGif = true;
        m_width = U16(6);
        m_height = U16(8);
        m_globalColorTableSize = colorTableSize(static_cast<unsigned char>(m_data[10]));
        m_firstBlock = kHeaderSize + m_globalColorTableSize;
        const int count = m_firstBlock <= m_data.size() ? CountFrames() : 0;
        if (count == 0) {
            AppLog("LoadFromMemory", "GIF without frames");
        } else if (count == 1) {
            ok = LoadWhole(m_data, true);
        } else {
            int pos = m_firstBlock;
            Frame frame;
            QByteArray frameData;
            while (NextFrame(pos, &frame, &frameData)) {
                QImage picture = QImage::fromData(frameData, "GIF");
                if (picture.isNull())
                    continue; // a frame that does not decode is left out
                // The decoder may give the frame on the whole logical screen.
                const QRect area(frame.offset, frame.size);
                if (picture.size() != frame.size && QRect(QPoint(0, 0), picture.size()).contains(area))
                    picture = picture.copy(area);
                frame.picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                m_frames.append(frame);
            }
            if (m_frames.isEmpty())
                AppLog("LoadFromMemory", "No GIF frame could be decoded");
            else
                ok = PrepareDC(m_width, m_height);
        }
    }
    m_data.clear(); // parsing state is valid only while loading
    if (!ok)
        Unload();
    return ok;
}

bool CPictureEx::LoadWhole(const QByteArray& data, bool keepSize)
{
    const QImage image = QImage::fromData(data);
    if (image.isNull()) {
        AppLog("LoadFromMemory", "Not a picture");
        return false;
    }
    m_single = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!keepSize) {
        m_width = image.width();
        m_height = image.height();
    }
    return PrepareDC(m_width, m_height);
}

bool CPictureEx::PrepareDC(int w, int h)
{
    if (w <= 0 || h <= 0) {
        AppLog("PrepareDC", QString("Picture without size %1 x %2").arg(w).arg(h));
        return false;
    }
    resize(w, h);
    QImage offscreen(w, h, QImage::Format_ARGB32_Premultiplied);
    if (offscreen.isNull()) {
        AppLog("PrepareDC", QString("Cannot make a %1 x %2 picture").arg(w).arg(h));
        return false;
    }
    offscreen.fill(palette().color(QPalette::Window));
    std::lock_guard<std::mutex> g(m_lock);
    m_offscreen = offscreen;
    m_backColor = palette().color(QPalette::Button);
    m_prepared = true;
    return true;
}

bool CPictureEx::Display()
{
    if (!m_prepared)
        return false;
    if (m_isGif && m_frames.size() > 1) {
        if (m_thread.joinable())
            return true; // already playing
        m_exitRequest = false;
        m_thread = std::thread(&CPictureEx::ThreadProc, this);
        return true;
    }
    if (m_single.isNull())
        return false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        QPainter p(&m_offscreen);
        p.drawImage(QRect(0, 0, m_width, m_height), m_single);
    }
    update();
    return true;
}

void CPictureEx::SetBackColor(const QColor& colour)
{
    if (!m_prepared)
        return;
    std::lock_guard<std::mutex> g(m_lock);
    m_backColor = colour;
    m_offscreen.fill(colour);
}

QImage CPictureEx::Snapshot() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_offscreen.copy();
}

void CPictureEx::StopAnimation()
{
    m_exitRequest = true;
    {
        std::lock_guard<std::mutex> g(m_stopLock);
        m_stopSignalled = true;
    }
    m_stopEvent.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard<std::mutex> g(m_stopLock);
        m_stopSignalled = false;
    }
    m_exitRequest = false;
}

bool CPictureEx::WaitForStop(int ms)
{
    std::unique_lock<std::mutex> g(m_stopLock);
    m_stopEvent.wait_for(g, std::chrono::milliseconds(ms), [this] { return m_stopSignalled; });
    return m_stopSignalled;
}

void CPictureEx::Unload()
{
    StopAnimation();
    m_single = QImage();
    m_frames.clear();
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_offscreen = QImage();
        m_saved = QImage();
        m_hasSaved = false;
        m_backColor = Qt::white;
    }
    m_width = m_height = 0;
    m_currentFrame = 0;
    m_data.clear();
    m_firstBlock = 0;
    m_globalColorTableSize = 0;
    m_isGif = false;
    m_prepared = false;
}

void CPictureEx::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_offscreen.isNull())
        p.drawImage(0, 0, m_offscreen);
}

// --- GIF blocks ---------------------------------------------------------------

int CPictureEx::U16(int pos) const
{
    return static_cast<unsigned char>(m_data[pos]) | (static_cast<unsigned char>(m_data[pos + 1]) << 8);
}

CPictureEx::Block CPictureEx::BlockAt(int pos) const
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

int CPictureEx::SubBlocksLength(int pos) const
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

int CPictureEx::BlockLength(int pos) const
{
    int fixed = 0;
    int sub = 0;
    switch (BlockAt(pos)) {
    case Block::Application: fixed = 14; break;
    case Block::Comment: fixed = 2; break;
    case Block::Control: return pos + 8 <= m_data.size() ? 8 : 0;
    case Block::PlainText: fixed = 15; break;
    case Block::Image:
        if (pos + 10 > m_data.size())
            return 0;
        fixed = 11 + colorTableSize(static_cast<unsigned char>(m_data[pos + 9]));
        break;
    case Block::Trailer: return 1;
    case Block::Unknown: return 0;
    }
    if (pos + fixed > m_data.size())
        return 0;
    sub = SubBlocksLength(pos + fixed);
    return sub < 0 ? 0 : fixed + sub;
}

bool CPictureEx::Advance(int& pos) const
{
    const int length = BlockLength(pos);
    if (length <= 0 || pos + length > m_data.size())
        return false;
    pos += length;
    return true;
}

bool CPictureEx::NextFrame(int& pos, Frame* frame, QByteArray* frameData) const
{
    Frame f;
    int spanStart = -1;
    for (;;) {
        const Block kind = BlockAt(pos);
        if (kind == Block::Unknown || kind == Block::Trailer)
            return false;
        if (kind == Block::Control && spanStart < 0) {
            if (BlockLength(pos) != 8)
                return false;
            const unsigned char packed = static_cast<unsigned char>(m_data[pos + 3]);
            f.disposal = (packed >> 2) & 7;
            f.delay = U16(pos + 4);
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
                f.offset = QPoint(U16(start + 1), U16(start + 3));
                f.size = QSize(U16(start + 5), U16(start + 7));
            }
            if (spanStart < 0)
                spanStart = start;
            if (frameData) {
                // Header and logical screen descriptor, global colour table,
                // the frame's blocks, and a trailer.
                *frameData = m_data.left(kHeaderSize + m_globalColorTableSize);
                frameData->append(m_data.mid(spanStart, pos - spanStart));
                frameData->append(';');
            }
            if (frame)
                *frame = f;
            return true;
        }
        // Other extensions: skipped before a frame, part of its span after a
        // graphic control extension.
        if (!Advance(pos))
            return false;
    }
}

int CPictureEx::CountFrames() const
{
    int pos = m_firstBlock;
    int count = 0;
    while (NextFrame(pos, nullptr, nullptr))
        ++count;
    return count;
}

// --- drawing thread -----------------------------------------------------------

void CPictureEx::Invalidate()
{
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void CPictureEx::DrawFrame(const Frame& f)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (f.disposal == 3) {
            m_saved = m_offscreen.copy(QRect(f.offset, f.size));
            m_hasSaved = true;
        }
        QPainter p(&m_offscreen);
        p.drawImage(QRect(f.offset, f.size), f.picture);
    }
    Invalidate();
}

void CPictureEx::DisposeFrame(const Frame& f)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (f.disposal == 2) {
        QPainter p(&m_offscreen);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(f.offset, f.size), m_backColor);
    } else if (f.disposal == 3 && m_hasSaved) {
        QPainter p(&m_offscreen);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(f.offset, m_saved);
        m_saved = QImage();
        m_hasSaved = false;
    }
}

void CPictureEx::ThreadProc()
{
    if (m_currentFrame >= m_frames.size())
        m_currentFrame = 0;
    // The frames are only read here; the user-interface thread changes them
    // only after the thread has ended.
    const QVector<Frame>& frames = m_frames;
    DisposeFrame(frames.at(m_currentFrame));
    while (!m_exitRequest) {
        const Frame& f = frames.at(m_currentFrame);
        DrawFrame(f);
        if (m_exitRequest)
            break;
        if (m_wait(FrameTimeMs(f.delay)) || m_exitRequest)
            break;
        DisposeFrame(f);
        int next = m_currentFrame + 1;
        if (next >= frames.size()) {
            next = 0;
            std::lock_guard<std::mutex> g(m_lock);
            m_offscreen.fill(m_backColor);
        }
        m_currentFrame = next;
    }
}
