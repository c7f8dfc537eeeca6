// Encoders for the picture files of a theme: PNG, 24-bit BMP, animated GIF,
// and the icon and cursor containers. Each returns the whole file in memory,
// so nothing reaches the disk before every picture of the theme is made.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

namespace ImageFiles {

// PNG with alpha.
QByteArray Png(const QImage& image);

// 24-bit BMP. Transparent pixels (alpha < 128) take the mask colour, the
// others lose their alpha: list views key the mask colour out, so edges stay
// crisp instead of blending into the mask colour.
QByteArray Bmp(const QImage& image, QColor mask);

// Animated GIF89a that loops for ever. Pixels with alpha < 128 are
// transparent; every other pixel takes the nearest colour of the palette
// (at most 255 colours). delayCs is the frame time in hundredths of a second.
QByteArray Gif(const QList<QImage>& frames, const QList<QColor>& palette, int delayCs);

// Icon container (".ico") with one 32-bit entry per image (each at most 256 px).
QByteArray Ico(const QList<QImage>& images);

// Cursor container (".cur"): one 32-bit entry with its hot spot.
QByteArray Cur(const QImage& image, QPoint hotspot);

}  // namespace ImageFiles
