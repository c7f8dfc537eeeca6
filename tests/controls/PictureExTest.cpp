// The animated picture: GIF frames split, played in order with their delays
// and disposal methods by a drawing thread that stops cleanly; still pictures,
// broken data, and hostile sizes refused before anything is allocated.
#include "ControlFixtures.h"
#include "GifWriter.h"
#include "LogCapture.h"

#include "controls/CPictureEx.h"

#include <QBuffer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace testfx;

namespace {

const QColor kPalette[4] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 255, 255)};
const QColor kBack(10, 20, 30);

QVector<int> fill(int n, int index) { return QVector<int>(n, index); }

// Four frames on a 4 x 4 screen: red everywhere; blue 2 x 2 at (1,1) cleared
// to the back colour after it; green 2 x 2 at (2,2) restored after it; one
// white pixel without a graphic control extension.
QByteArray animation()
{
    GifWriter w(4, 4, kPalette);
    QVector<GifFrame> frames(4);
    frames[0] = {0, 0, 4, 4, fill(16, 0), true, 7, 1};
    frames[1] = {1, 1, 2, 2, fill(4, 1), true, 0, 2};
    frames[2] = {2, 2, 2, 2, fill(4, 2), true, 12, 3};
    frames[3] = {0, 0, 1, 1, fill(1, 3), false, 0, 0};
    return w.write(frames);
}

// Records each frame step; after `steps` steps it waits for the stop request.
struct StepRecorder {
    struct Step {
        int frame;
        int ms;
        QImage picture;
    };
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Step> steps;
    int limit = 0;

    CPictureEx::FrameWait waitFor(CPictureEx& pic)
    {
        return [this, &pic](int ms) {
            std::unique_lock<std::mutex> g(lock);
            steps.push_back({pic.CurrentFrame(), ms, pic.Snapshot()});
            const bool hold = static_cast<int>(steps.size()) >= limit;
            changed.notify_all();
            g.unlock();
            return hold ? pic.WaitForStop(60000) : false;
        };
    }
    bool waitSteps(int n)
    {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::seconds(10), [&] { return static_cast<int>(steps.size()) >= n; });
    }
};

} // namespace

TEST(PictureEx, GifFramesAreSplitWithTheirPlacesDelaysAndDisposals)
{
    CPictureEx pic;
    ASSERT_TRUE(pic.LoadFromMemory(animation()));
    EXPECT_TRUE(pic.IsGIF());
    EXPECT_EQ(pic.PictureSize(), QSize(4, 4));
    EXPECT_EQ(pic.size(), QSize(4, 4));
    ASSERT_EQ(pic.FrameCount(), 4);
    EXPECT_EQ(pic.FrameAt(1).offset, QPoint(1, 1));
    EXPECT_EQ(pic.FrameAt(1).size, QSize(2, 2));
    EXPECT_EQ(QColor(pic.FrameAt(1).picture.pixel(0, 0)), kPalette[1]);
    EXPECT_EQ(pic.FrameAt(2).disposal, 3);
    EXPECT_EQ(pic.FrameAt(2).delay, 12);
    EXPECT_EQ(pic.FrameAt(3).delay, -1) << "no graphic control extension";
    EXPECT_FALSE(pic.IsPlaying()) << "nothing plays before Display";

    // Frame times: the delay from 5 hundredths up, else 100 ms - also without a delay.
    EXPECT_EQ(CPictureEx::FrameTimeMs(7), 70);
    EXPECT_EQ(CPictureEx::FrameTimeMs(5), 50);
    EXPECT_EQ(CPictureEx::FrameTimeMs(4), 100);
    EXPECT_EQ(CPictureEx::FrameTimeMs(0), 100);
    EXPECT_EQ(CPictureEx::FrameTimeMs(-1), 100);
}

TEST(PictureEx, FramesPlayInOrderWithTheirDelaysAndDisposalsAndStopOnDestroy)
{
    StepRecorder rec;
    rec.limit = 6;
    QElapsedTimer stopTime;
    {
        CPictureEx pic;
        ASSERT_TRUE(pic.LoadFromMemory(animation()));
        pic.SetBackColor(kBack);
        pic.SetFrameWait(rec.waitFor(pic));
        ASSERT_TRUE(pic.Display());
        EXPECT_TRUE(pic.IsPlaying());
        ASSERT_TRUE(rec.waitSteps(6));
        stopTime.start();
    } // destroying the control stops and joins the drawing thread
    EXPECT_LT(stopTime.elapsed(), 2000);

    std::vector<int> order, times;
    for (const auto& s : rec.steps) {
        order.push_back(s.frame);
        times.push_back(s.ms);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 0, 1}));
    EXPECT_EQ(times, (std::vector<int>{70, 100, 120, 100, 70, 100}));

    auto px = [&](int step, int x, int y) { return QColor(rec.steps[step].picture.pixel(x, y)); };
    EXPECT_EQ(px(0, 3, 3), kPalette[0]);
    EXPECT_EQ(px(1, 1, 1), kPalette[1]);
    EXPECT_EQ(px(1, 0, 0), kPalette[0]);
    EXPECT_EQ(px(2, 3, 3), kPalette[2]) << "green drawn over red";
    EXPECT_EQ(px(2, 1, 1), kBack) << "blue cleared to the back colour after its delay";
    EXPECT_EQ(px(3, 0, 0), kPalette[3]);
    EXPECT_EQ(px(3, 3, 3), kPalette[0]) << "what was under the green frame is restored";
    EXPECT_EQ(px(3, 2, 2), kBack);
    EXPECT_EQ(px(4, 1, 1), kPalette[0]) << "cleared after the last frame, frame 0 drawn again";
}

TEST(PictureEx, StoppingKeepsTheFrameAndANewLoadStopsFirst)
{
    StepRecorder rec;
    rec.limit = 3;
    CPictureEx pic;
    ASSERT_TRUE(pic.LoadFromMemory(animation()));
    pic.SetFrameWait(rec.waitFor(pic));
    pic.Display();
    ASSERT_TRUE(rec.waitSteps(3));
    pic.StopAnimation();
    EXPECT_FALSE(pic.IsPlaying());
    EXPECT_EQ(pic.CurrentFrame(), 2) << "the current frame is kept";

    rec.limit = 4;
    pic.Display(); // continues from frame 2
    ASSERT_TRUE(rec.waitSteps(4));
    EXPECT_EQ(rec.steps[3].frame, 2);

    // A new load on a playing control stops the animation first.
    QImage still(5, 3, QImage::Format_ARGB32);
    still.fill(Qt::magenta);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    still.save(&buf, "PNG");
    ASSERT_TRUE(pic.LoadFromMemory(png));
    EXPECT_FALSE(pic.IsPlaying());
    EXPECT_FALSE(pic.IsGIF());
    EXPECT_EQ(pic.PictureSize(), QSize(5, 3));
    EXPECT_EQ(pic.CurrentFrame(), 0);
    ASSERT_TRUE(pic.Display());
    EXPECT_FALSE(pic.IsPlaying()) << "a still picture is drawn once";
    EXPECT_EQ(QColor(pic.Snapshot().pixel(4, 2)), QColor(Qt::magenta));
}

TEST(PictureEx, SingleImageGifIsOnePictureOfTheLogicalScreenSize)
{
    GifWriter w(6, 5, kPalette);
    QVector<GifFrame> frames(1);
    frames[0] = {1, 1, 2, 2, fill(4, 1), true, 50, 0};
    CPictureEx pic;
    ASSERT_TRUE(pic.LoadFromMemory(w.write(frames)));
    EXPECT_EQ(pic.PictureSize(), QSize(6, 5));
    EXPECT_EQ(pic.FrameCount(), 0);
    ASSERT_TRUE(pic.Display());
    EXPECT_FALSE(pic.IsPlaying());
    EXPECT_EQ(QColor(pic.Snapshot().pixel(1, 1)), kPalette[1]);
}

TEST(PictureEx, BrokenDataNeverReadsPastItsEnd)
{
    const QByteArray good = animation();
    CPictureEx pic;
    // Every cut of the file: the frames before the cut are kept, nothing fails.
    for (int cut = 0; cut < good.size(); ++cut) {
        const bool ok = pic.LoadFromMemory(good.left(cut));
        if (ok) {
            EXPECT_LE(pic.FrameCount(), 4);
        } else {
            EXPECT_FALSE(pic.IsPrepared());
        }
    }
    // Every byte set to its extremes: lengths and sizes that lie are refused
    // or cut short, never followed past the data.
    for (int i = 0; i < good.size(); ++i) {
        for (char v : {char(0x00), char(0xFF)}) {
            QByteArray bad = good;
            bad[i] = v;
            if (pic.LoadFromMemory(bad)) {
                EXPECT_TRUE(pic.IsPrepared());
            }
        }
    }
    EXPECT_FALSE(pic.LoadFromMemory(QByteArray("GIF89a\x04\x00", 8)));
    EXPECT_FALSE(pic.Display()) << "nothing prepared";
    pic.SetBackColor(Qt::red); // harmless when empty

    // "GIF" with another version is handed whole to the picture loader.
    QByteArray other = good;
    other[4] = '8';
    EXPECT_FALSE(pic.LoadFromMemory(other));
    EXPECT_FALSE(pic.IsGIF());

    // A zero-sized logical screen is refused.
    GifWriter w(0, 0, kPalette);
    QVector<GifFrame> frames(2);
    frames[0] = {0, 0, 1, 1, fill(1, 0), true, 10, 0};
    frames[1] = {0, 0, 1, 1, fill(1, 1), true, 10, 0};
    EXPECT_FALSE(pic.LoadFromMemory(w.write(frames)));

    EXPECT_FALSE(pic.LoadFromFile("/nonexistent/Loading.gif"));
}

TEST(PictureEx, HostileSizesAreRefusedBeforeAnythingIsAllocated)
{
    const QVector<int> one = fill(1, 1);
    auto gif = [](int w, int h, const QVector<GifFrame>& frames) { return GifWriter(w, h, kPalette).write(frames, false); };
    const GifFrame small{0, 0, 1, 1, fill(1, 1), true, 10, 0};
    struct Case {
        const char* name;
        QByteArray data;
        bool loads;
        int frames;
        QString logged; // a piece of the GifDecoder log line; empty: none
    };
    const Case cases[] = {
        // A file of a few dozen bytes that claims a screen of 4 billion pixels.
        {"huge logical screen", gif(65535, 65535, {small, small}), false, 0, "logical screen 65535 x 65535"},
        {"screen one pixel too wide", gif(4097, 1, {small, small}), false, 0, "logical screen 4097 x 1"},
        {"largest screen side", gif(4096, 1, {small, small}), true, 2, ""},
        {"frame reaching past the screen", gif(4, 4, {{3, 3, 2, 2, fill(4, 1), true, 10, 0}, small, small}), true, 2,
         "frame 0 at 3,3 of 2 x 2 outside the 4 x 4 screen"},
        {"frame of 60000 x 60000 pixels", gif(4, 4, {small, {0, 0, 60000, 60000, one, true, 10, 0}, small}), true, 2,
         "frame 1 at 0,0 of 60000 x 60000 outside"},
        {"frame of no size", gif(4, 4, {small, {0, 0, 0, 3, one, true, 10, 0}, small}), true, 2, "of 0 x 3 outside"},
        {"the only frame outside", gif(4, 4, {{2, 0, 3, 1, fill(3, 1), true, 10, 0}}), false, 0, "frame 0 at 2,0"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        CPictureEx pic;
        EXPECT_EQ(pic.LoadFromMemory(c.data), c.loads) << c.name;
        EXPECT_EQ(pic.FrameCount(), c.frames) << c.name;
        const auto lines = log.entries("GifDecoder");
        if (c.logged.isEmpty()) {
            EXPECT_TRUE(lines.empty()) << c.name;
        } else {
            ASSERT_FALSE(lines.empty()) << c.name;
            EXPECT_TRUE(lines.front().second.contains(c.logged)) << c.name << ": " << lines.front().second.toStdString();
        }
        if (c.loads) {
            EXPECT_LE(pic.PictureSize().width(), 4096) << c.name;
            for (int i = 0; i < pic.FrameCount(); ++i)
                EXPECT_TRUE(QRect(QPoint(0, 0), pic.PictureSize()).contains(QRect(pic.FrameAt(i).offset, pic.FrameAt(i).size)))
                    << c.name;
        } else {
            EXPECT_FALSE(pic.IsPrepared()) << c.name;
            EXPECT_EQ(pic.PictureSize(), QSize(0, 0)) << c.name;
        }
    }
}

TEST(PictureEx, DecodedFramesStayWithinTheMemoryBound)
{
    // Three frames of the largest screen, 64 MB each once decoded, from a
    // single pixel of data each: the second would pass the 128 MB bound.
    const GifFrame whole{0, 0, 4096, 4096, fill(1, 2), true, 10, 0};
    LogCapture log;
    CPictureEx pic;
    ASSERT_TRUE(pic.LoadFromMemory(GifWriter(4096, 4096, kPalette).write({whole, whole, whole}, false)));
    EXPECT_EQ(pic.FrameCount(), 1);
    EXPECT_EQ(QColor(pic.FrameAt(0).picture.pixel(0, 0)), kPalette[2]);
    const auto lines = log.entries("GifDecoder");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "GIF frames beyond 128 MB refused: 1 of 3 frames kept");
}
