#include "controls/ColorMatrix.h"

#include <QCache>
#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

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

namespace {

// Looks computed before: every button that shows a picture in its hover or
// grey look asks for the same result at each paint. Keyed by the picture
// (its cache key changes with any change of its pixels) and the matrix.
struct LookKey {
    qint64 picture = 0;
    ColorMatrix matrix{};
    bool operator==(const LookKey& other) const
    {
        return picture == other.picture && std::memcmp(&matrix, &other.matrix, sizeof matrix) == 0;
    }
};

size_t qHash(const LookKey& key, size_t seed = 0)
{
    return qHashBits(&key.matrix, sizeof key.matrix, ::qHash(key.picture, seed));
}

std::mutex lookCacheMutex;
// At most about 16 MB of looks (cost in kilobytes).
QCache<LookKey, QImage>& lookCache()
{
    static QCache<LookKey, QImage> cache(16 * 1024);
    return cache;
}

QImage computeLook(const QImage& image, const ColorMatrix& m);

} // namespace

QImage ApplyColorMatrix(const QImage& image, const ColorMatrix& m)
{
    if (image.isNull())
        return {};
    const LookKey key{image.cacheKey(), m};
    {
        std::lock_guard lock(lookCacheMutex);
        if (const QImage* done = lookCache().object(key))
            return *done;
    }
    QImage out = computeLook(image, m);
    std::lock_guard lock(lookCacheMutex);
    lookCache().insert(key, new QImage(out), std::max<qsizetype>(1, out.sizeInBytes() / 1024));
    return out;
}

namespace {

QImage computeLook(const QImage& image, const ColorMatrix& m)
{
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

} // namespace
