// BlfImageCache: the 23 ready-made looks of the lamps. Surface 0 is the panel
// colour; the others are one look of one picture composed on it (normal,
// pressed one pixel right and down, brightened, grey, and the three badges).
// Each look is composed once, at the first draw, so that drawing a lamp is a
// plain copy of a cached image.
#pragma once

#include "blf/BlfLook.h"

#include <QImage>

#include <array>

struct BlfTheme;

class BlfImageCache {
public:
    BlfImageCache() = default;
    ~BlfImageCache() = default;

    // Composes every look that is still empty from the theme's pictures, at
    // the lamp's size (a badge at its own size). Nothing is composed while the
    // lamp size is 0.
    void Compose(const BlfTheme& theme);
    bool IsComposed() const { return m_composed; }
    // Forgets every look (the next Compose makes them again).
    void Clear();
    const QImage& Surface(int index) const;

private:
    std::array<QImage, BLF_SURF_COUNT> m_surfaces;
    bool m_composed = false;
};
