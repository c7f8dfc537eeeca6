/*
 * Loads a picture as one still image or as a list of GIF frames, and composes it into an
 * off-screen picture that paintEvent copies to the screen. A load first unloads the old content,
 * then decodes, then prepares the off-screen picture; Display works only after that. For several
 * frames Display starts a thread that draws, waits and disposes in a loop until StopAnimation
 * signals and joins it. The frame list has no lock: it may change only while that thread is not
 * running.
 */
#include "controls/CPictureEx.h"

#include "controls/CThemeFiles.h"
#include "foundation/AppLog.h"

#include <QFile>
#include <QPainter>

#include <chrono>

CPictureEx::CPictureEx(QWidget* parent, int ctrlId) : CWindow(parent, ctrlId)
{
    m_wait = [this](int ms) { return WaitForStop(ms); };
}

// Joins the drawing thread, since destroying a std::thread that is still joinable ends the
// program.
CPictureEx::~CPictureEx() { Unload(); }

void CPictureEx::SetFrameWait(FrameWait wait)
{
    // An empty function restores the default wait, so m_wait can be called without a test.
    m_wait = wait ? std::move(wait) : FrameWait([this](int ms) { return WaitForStop(ms); });
}

// The delay is in hundredths of a second: 7 gives 70 ms, while 4 gives 100 ms.
int CPictureEx::FrameTimeMs(int delay) { return delay >= 5 ? delay * 10 : 100; }

bool CPictureEx::LoadFromFile(const QString& path)
{
    QFile file(CThemeFiles::FindFile(path));
    // A file that cannot be opened or read returns before LoadFromMemory, so the picture shown so
    // far stays.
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
    const bool ok = GifDecoder::IsGifData(data) ? LoadGif(data) : LoadWhole(data);
    // A failed load may already have set m_isGif or the size; unloading again clears them.
    if (!ok)
        Unload();
    return ok;
}

bool CPictureEx::LoadGif(const QByteArray& data)
{
    m_isGif = true;
    GifDecoder decoder(AppLog);
    if (!decoder.Decode(data)) {
        AppLog("LoadFromMemory", "GIF not loaded");
        return false;
    }
    m_width = decoder.ScreenSize().width();
    m_height = decoder.ScreenSize().height();
    if (decoder.IsAnimation())
        m_frames = decoder.Frames();
    else
        m_single = decoder.Single();
    return PrepareDC(m_width, m_height);
}

bool CPictureEx::LoadWhole(const QByteArray& data)
{
    const QImage image = QImage::fromData(data);
    if (image.isNull()) {
        AppLog("LoadFromMemory", "Not a picture");
        return false;
    }
    m_single = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_width = image.width();
    m_height = image.height();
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
    // QImage is null when its memory cannot be allocated, which a very large picture can cause.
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
        // Assigning to a std::thread that is still joinable would end the program, so a second
        // Display leaves the running one alone.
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
    // A deep copy made under the lock, so the result shares no pixels with the picture the thread
    // draws into.
    return m_offscreen.copy();
}

void CPictureEx::StopAnimation()
{
    // The flag stops the loop between steps, and the signal below ends a wait in progress. The
    // join then blocks until the thread returns, so this must not be called from the drawing
    // thread, and a replaced frame wait must return as well.
    m_exitRequest = true;
    {
        // Setting the value under the mutex keeps a wait that has just tested it from missing the
        // notification.
        std::lock_guard<std::mutex> g(m_stopLock);
        m_stopSignalled = true;
    }
    m_stopEvent.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    {
        // Cleared only after the join; earlier, the thread could miss the stop. A later Display
        // then starts with a clear signal.
        std::lock_guard<std::mutex> g(m_stopLock);
        m_stopSignalled = false;
    }
    m_exitRequest = false;
}

bool CPictureEx::WaitForStop(int ms)
{
    std::unique_lock<std::mutex> g(m_stopLock);
    // The predicate makes a spurious wake-up wait on for the rest of the time, and returns at once
    // if the stop was already signalled.
    m_stopEvent.wait_for(g, std::chrono::milliseconds(ms), [this] { return m_stopSignalled; });
    return m_stopSignalled;
}

void CPictureEx::Unload()
{
    // The thread must have ended before the frames it reads are cleared below.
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

// --- drawing thread -----------------------------------------------------------

void CPictureEx::Invalidate()
{
    // Widgets may be updated only on the user-interface thread, so the repaint is queued to it.
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void CPictureEx::DrawFrame(const Frame& f)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Disposal 3 puts back what was there before the frame, so the area is saved before
        // drawing over it.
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
        // Source mode replaces the pixels. With the default blending, a colour with transparency
        // would leave the old frame showing through.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(f.offset, f.size), m_backColor);
    } else if (f.disposal == 3 && m_hasSaved) {
        QPainter p(&m_offscreen);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(f.offset, m_saved);
        m_saved = QImage();
        // Guards against restoring twice: ThreadProc also disposes the current frame when it
        // starts.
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
    // A stop during the wait leaves the current frame drawn but not disposed. Stopped on frame 3,
    // a later Display disposes frame 3 here and then draws it again.
    DisposeFrame(frames.at(m_currentFrame));
    while (!m_exitRequest) {
        const Frame& f = frames.at(m_currentFrame);
        DrawFrame(f);
        if (m_exitRequest)
            break;
        // Leaving here skips DisposeFrame, so the stopped animation keeps showing its current
        // frame.
        if (m_wait(FrameTimeMs(f.delay)) || m_exitRequest)
            break;
        // No repaint is asked for here; the next DrawFrame does that once the new frame is in
        // place.
        DisposeFrame(f);
        int next = m_currentFrame + 1;
        // With three frames, next reaches 3 after frame 2 and returns to 0. The whole picture is
        // filled so that nothing of the last round stays under frame 0.
        if (next >= frames.size()) {
            next = 0;
            std::lock_guard<std::mutex> g(m_lock);
            m_offscreen.fill(m_backColor);
        }
        m_currentFrame = next;
    }
}
