/*
 * Draws every lamp look into an image once, so that painting a lamp later needs only a copy.
 * Compose fills m_surfaces: first the plain panel colour, then the picture looks built on it
 * through composeLook, then the badges, which get no background. m_composed guards that work, so a
 * changed theme takes effect only after Clear and another Compose. Surface hands out references
 * into the same array.
 */
#include "blf/BlfImageCache.h"

#include "blf/BlfTheme.h"
#include "controls/CPrivateMemDC.h"
#include "controls/ColorMatrix.h"

#include <QPainter>

namespace {

// background + picture at offset (through the matrix when given), size w x h.
QImage composeLook(const QImage& background, const QImage& picture, QPoint offset, const ColorMatrix* matrix)
{
    QImage canvas(background.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter target(&canvas);
    {
        // The inner braces end mem's life before target.end(), so it never outlives the painter it
        // was given.
        CPrivateMemDC mem(&target, QRect(QPoint(0, 0), background.size()), false);
        mem->drawImage(0, 0, background);
        // A missing picture leaves the plain background as the look.
        if (!picture.isNull())
            mem->drawImage(offset, matrix ? ApplyColorMatrix(picture, *matrix) : picture);
    }
    target.end();
    return canvas;
}

} // namespace

void BlfImageCache::Compose(const BlfTheme& theme)
{
    // A lamp size of 0 leaves m_composed false, so a later call with a loaded theme still
    // composes.
    if (m_composed || theme.lampWidth <= 0 || theme.lampHeight <= 0)
        return;
    QImage& background = m_surfaces[BLF_SURF_BACKGROUND];
    background = QImage(theme.lampWidth, theme.lampHeight, QImage::Format_ARGB32_Premultiplied);
    background.fill(theme.panelColor);

    const struct {
        int surface;
        int picture;
    } lookSets[] = {
        {BLF_SURF_READY, BLF_PIC_READY},
        {BLF_SURF_ALERT, BLF_PIC_ALERT},
        {BLF_SURF_CONNECT, BLF_PIC_CONNECT},
        {BLF_SURF_UNAVAIL, BLF_PIC_UNAVAIL},
        {BLF_SURF_STATUS_READY, BLF_PIC_STATUS_READY},
        {BLF_SURF_STATUS_CONNECT, BLF_PIC_STATUS_CONNECT},
    };
    // The pressed and brightened looks are stored at surface + 1 and surface + 2, so the three
    // indexes of a set must stay consecutive in the enumeration.
    for (const auto& set : lookSets) {
        const QImage& picture = theme.pictures[set.picture];
        m_surfaces[set.surface] = composeLook(background, picture, QPoint(0, 0), nullptr);
        m_surfaces[set.surface + 1] = composeLook(background, picture, QPoint(1, 1), nullptr);
        m_surfaces[set.surface + 2] = composeLook(background, picture, QPoint(0, 0), &HoverColorMatrix());
    }
    m_surfaces[BLF_SURF_DISABLED] =
        composeLook(background, theme.pictures[BLF_PIC_DISABLED], QPoint(0, 0), &GreyColorMatrix());

    const struct {
        int surface;
        int picture;
    } badges[] = {
        {BLF_SURF_BADGE_DND, BLF_PIC_FORCE_DND},
        {BLF_SURF_BADGE_AWAY, BLF_PIC_FORCE_AWAY},
        {BLF_SURF_BADGE_HOLIDAY, BLF_PIC_FORCE_HOLIDAY},
    };
    for (const auto& badge : badges) {
        const QImage& picture = theme.pictures[badge.picture];
        // The slot is emptied, so a theme without this badge yields a null image.
        if (picture.isNull()) {
            m_surfaces[badge.surface] = QImage();
            continue;
        }
        // Pure red is the badges' see-through colour: those pixels are left out.
        QImage b = picture.convertToFormat(QImage::Format_ARGB32);
        // The comparison needs unpremultiplied pixels, hence the ARGB32 copy. Only an exact match
        // is cleared: 0xFFFF0000 becomes 0, while 0xFFFE0000 or a half-transparent red stays.
        for (int y = 0; y < b.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(b.scanLine(y));
            for (int x = 0; x < b.width(); ++x)
                if ((line[x] & 0x00FFFFFF) == 0x00FF0000 && qAlpha(line[x]) == 255)
                    line[x] = 0;
        }
        m_surfaces[badge.surface] = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    m_composed = true;
}

// The flag has to fall together with the images; otherwise Compose would return early and leave
// every look empty.
void BlfImageCache::Clear()
{
    for (QImage& s : m_surfaces)
        s = QImage();
    m_composed = false;
}

// An index out of range gives a shared null image, so the returned reference is valid for any
// argument.
const QImage& BlfImageCache::Surface(int index) const
{
    static const QImage none;
    return index >= 0 && index < BLF_SURF_COUNT ? m_surfaces[index] : none;
}
