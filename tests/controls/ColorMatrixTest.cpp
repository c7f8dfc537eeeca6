// The hover and grey colour matrices on known pixels.
#include "controls/ColorMatrix.h"

#include <gtest/gtest.h>

TEST(ColorMatrix, HoverAndGreyOnKnownPixels)
{
    struct Case {
        QRgb in;
        QRgb hover;
        QRgb grey;
    };
    const Case cases[] = {
        // black is lifted by 0.05 (12.75 -> 13); white stays white (clamped)
        {qRgba(0, 0, 0, 255), qRgba(13, 13, 13, 255), qRgba(0, 0, 0, 255)},
        {qRgba(255, 255, 255, 255), qRgba(255, 255, 255, 255), qRgba(255, 255, 255, 255)},
        // pure primaries: hover 255 stays, grey is the weighted luminance
        {qRgba(255, 0, 0, 255), qRgba(255, 13, 13, 255), qRgba(77, 77, 77, 255)},
        {qRgba(0, 255, 0, 255), qRgba(13, 255, 13, 255), qRgba(150, 150, 150, 255)},
        {qRgba(0, 0, 255, 255), qRgba(13, 13, 255, 255), qRgba(28, 28, 28, 255)},
        // 100 * 1.05 + 12.75 = 117.75 -> 118; alpha is kept as it is
        {qRgba(100, 200, 40, 128), qRgba(118, 223, 55, 128), qRgba(152, 152, 152, 128)},
    };
    for (const Case& c : cases) {
        QImage img(1, 1, QImage::Format_ARGB32);
        img.setPixel(0, 0, c.in);
        EXPECT_EQ(ApplyColorMatrix(img, HoverColorMatrix()).pixel(0, 0), c.hover) << std::hex << c.in;
        EXPECT_EQ(ApplyColorMatrix(img, GreyColorMatrix()).pixel(0, 0), c.grey) << std::hex << c.in;
    }
    EXPECT_TRUE(ApplyColorMatrix(QImage(), GreyColorMatrix()).isNull());
}
