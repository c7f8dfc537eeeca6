// The memory drawing surface: nothing reaches the target before it closes,
// then the rectangle arrives in one piece at its place.
#include "controls/CPrivateMemDC.h"

#include <gtest/gtest.h>

namespace {
QImage canvas()
{
    QImage img(40, 30, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
}
QColor at(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }
} // namespace

TEST(PrivateMemDC, DrawsInTargetCoordinatesAndCopiesOnClose)
{
    QImage target = canvas();
    QPainter p(&target);
    {
        CPrivateMemDC mem(&p, QRect(10, 5, 20, 10), false);
        ASSERT_TRUE(mem.memoryMode());
        mem->fillRect(QRect(10, 5, 2, 2), Qt::red); // the rectangle's top-left corner
        // Ending p flushes its drawing, so the image can be read while mem is still open.
        p.end();
        EXPECT_EQ(at(target, 10, 5), QColor(Qt::white)) << "nothing reaches the target before closing";
        // p has to be active again before the block ends, because mem copies its rectangle to the
        // target at the closing brace.
        p.begin(&target);
    }
    p.end();
    EXPECT_EQ(at(target, 10, 5), QColor(Qt::red));
    EXPECT_EQ(at(target, 11, 6), QColor(Qt::red));
    EXPECT_EQ(at(target, 9, 5), QColor(Qt::white)) << "outside the rectangle: untouched";
    // The rectangle spans x 10 to 29 and y 5 to 14, so (30, 15) is the first pixel diagonally past
    // its far corner.
    EXPECT_EQ(at(target, 30, 15), QColor(Qt::white));
}

TEST(PrivateMemDC, EmptyRectangleCoversTheClipBoxAndBackgroundCanBeKept)
{
    QImage target = canvas();
    QPainter p(&target);
    p.fillRect(QRect(0, 0, 40, 30), Qt::blue);
    p.setClipRect(QRect(5, 5, 10, 10));
    {
        // An empty rectangle stands for the painter's clip box, here 10 by 10 at (5, 5).
        CPrivateMemDC mem(&p, QRect(0, 0, 0, 0), true);
        EXPECT_EQ(mem.rect(), QRect(5, 5, 10, 10));
        mem->fillRect(QRect(5, 5, 3, 3), Qt::green);
    }
    p.end();
    EXPECT_EQ(at(target, 5, 5), QColor(Qt::green));
    // Inside the surface (5 to 14 both ways) but outside the green square, which ends at 7.
    EXPECT_EQ(at(target, 12, 12), QColor(Qt::blue)) << "copied background kept where nothing was drawn";

    // Without the background copy the whole rectangle is replaced.
    QImage plain = canvas();
    QPainter q(&plain);
    {
        CPrivateMemDC mem(&q, QRect(0, 0, 40, 30), false);
        mem->fillRect(QRect(0, 0, 40, 30), Qt::yellow);
    }
    q.end();
    EXPECT_EQ(at(plain, 39, 29), QColor(Qt::yellow));
    // A null target painter is accepted and leaves painter() null.
    EXPECT_EQ(CPrivateMemDC(nullptr, QRect(0, 0, 5, 5), false).painter(), nullptr);
}
