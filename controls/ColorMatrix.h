// Colour matrices of the image buttons' looks: a 5 x 5 matrix applied to every
// pixel (r, g, b, a, 1) with components 0..1 on the left, as pure functions on
// images. The hover look lightens a picture, the grey look is its luminance.
#pragma once

#include <QImage>

#include <array>

using ColorMatrix = std::array<std::array<float, 5>, 5>;

// r, g and b scaled by 1.05 and raised by 0.05; alpha unchanged.
const ColorMatrix& HoverColorMatrix();
// r = g = b = 0.3 r + 0.59 g + 0.11 b; alpha unchanged.
const ColorMatrix& GreyColorMatrix();

// The image with the matrix applied to each pixel's straight (not
// premultiplied) components, each result clamped to 0..1 and rounded to the
// nearest of 0..255. A null image gives a null image.
QImage ApplyColorMatrix(const QImage& image, const ColorMatrix& matrix);
