// CPictureEx: a static control that shows a picture file. Most formats are
// loaded whole and drawn once. A GIF ("GIF87a" / "GIF89a") with several frames
// is split into its frames by GifDecoder (which bounds what a hostile file may
// make it allocate) and played by a drawing thread that composes them into an
// off-screen picture with their delays and disposal methods. The control
// paints by copying the off-screen picture, which the drawing thread and the
// user-interface thread share under a lock.
#pragma once

#include "controls/GifDecoder.h"
#include "platform/CWindow.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CPictureEx : public CWindow {
    Q_OBJECT
public:
    using Frame = GifDecoder::Frame;

    explicit CPictureEx(QWidget* parent = nullptr, int ctrlId = 0);
    ~CPictureEx() override;

    // Reads the whole file (found case-insensitively) and loads it from memory.
    bool LoadFromFile(const QString& path);
    // Stops and drops what was loaded, then loads the data: false when it is
    // no picture (the control is then empty).
    bool LoadFromMemory(const QByteArray& data);
    // Starts showing what was loaded: the drawing thread for an animation,
    // else the picture drawn once. False when nothing is loaded.
    bool Display();
    // Only when loaded: the colour behind frames, and the whole picture filled with it.
    void SetBackColor(const QColor& colour);
    // Ends the drawing thread; the current frame is kept for a later Display.
    void StopAnimation();

    bool IsGIF() const { return m_isGif; }
    bool IsPrepared() const { return m_prepared; }
    bool IsPlaying() const { return m_thread.joinable(); }
    int FrameCount() const { return m_frames.size(); }
    const Frame& FrameAt(int i) const { return m_frames.at(i); }
    int CurrentFrame() const { return m_currentFrame; }
    QSize PictureSize() const { return {m_width, m_height}; }
    // A copy of the off-screen picture, taken under its lock.
    QImage Snapshot() const;

    // The pause after each frame, on the drawing thread: by default waits on
    // the stop event for the frame's time (WaitForStop). Returns true when the
    // animation is to stop. Tests replace it to step the frames themselves;
    // set it before Display.
    using FrameWait = std::function<bool(int delayMs)>;
    void SetFrameWait(FrameWait wait);
    // Waits up to ms milliseconds for a stop request; true when one came.
    bool WaitForStop(int ms);
    // Milliseconds a frame stands: its delay from 5 hundredths up, else 100
    // (also for a frame without a delay, which would otherwise stand forever).
    static int FrameTimeMs(int delay);

protected:
    void paintEvent(QPaintEvent* e) override; // OnPaint

private:
    void Unload();
    bool PrepareDC(int w, int h);
    bool LoadWhole(const QByteArray& data);
    bool LoadGif(const QByteArray& data);

    void ThreadProc();
    void DrawFrame(const Frame& f);
    void DisposeFrame(const Frame& f);
    void Invalidate();

    int m_width = 0, m_height = 0;
    QColor m_backColor = Qt::white;
    std::atomic<int> m_currentFrame{0};
    bool m_isGif = false;
    std::atomic<bool> m_exitRequest{false};
    bool m_prepared = false;

    mutable std::mutex m_lock; // guards the off-screen picture, the saved area and the back colour
    QImage m_offscreen;
    QImage m_saved;
    bool m_hasSaved = false;

    std::thread m_thread;
    std::mutex m_stopLock;
    std::condition_variable m_stopEvent;
    bool m_stopSignalled = false;

    QImage m_single;
    QVector<Frame> m_frames;
    FrameWait m_wait;
};
