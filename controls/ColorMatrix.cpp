#include "controls/ColorMatrix.h"

#include <algorithm>
#include <cmath>

const ColorMatrix& HoverColorMatrix()
{
    static const ColorMatrix m = {{
        {1.05f, 0, 0, 0, 0},
        {0, 1.05f, 0, 0, 0},
        {0, 0, 1.05f, 0, 0},
        {0, 0, 0, 1, 0},
        {0.05f, 0.05f, 0.05f, 0, 1},
    }};
    return m;
}

const ColorMatrix& GreyColorMatrix()
{
    static const ColorMatrix m = {{
        {0.3f, 0.3f, 0.3f, 0, 0},
        {0.59f, 0.59f, 0.59f, 0, 0},
        {0.11f, 0.11f, 0.11f, 0, 0},
        {0, 0, 0, 1, 0},
        {0, 0, 0, 0, 1},
    }};
    return m;
}

namespace {
int toByte(float v)
{
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
} // namespace

QImage ApplyColorMatrix(const QImage& image, const ColorMatrix& m)
{
    if (image.isNull())
        return {};
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            const float in[5] = {qRed(p) / 255.0f, qGreen(p) / 255.0f, qBlue(p) / 255.0f, qAlpha(p) / 255.0f, 1.0f};
            float res[4] = {0, 0, 0, 0};
            for (int col = 0; col < 4; ++col)
                for (int row = 0; row < 5; ++row)
                    res[col] += in[row] * m[row][col];
            line[x] = qRgba(toByte(res[0]), toByte(res[1]), toByte(res[2]), toByte(res[3]));
        }
    }
    return out;
}
