/*
 * Keeps one finished image per button look and paints it only when it is first asked for. Plan
 * records the ingredients, Look combines them with the background and caches the result, and both
 * ignore indexes outside the table.
 */
#include "controls/ButtonLooks.h"

#include <QPainter>

// The first plan for a look wins; later ones are ignored. The matrix is kept as a pointer, so it
// must outlive the first successful Look.
void ButtonLooks::Plan(int look, const QImage& picture, QPoint offset, const ColorMatrix* matrix)
{
    if (look < 0 || look >= static_cast<int>(m_entries.size()) || m_entries[look].planned)
        return;
    Entry& e = m_entries[look];
    e.picture = picture;
    e.offset = offset;
    e.matrix = matrix;
    e.planned = true;
}

bool ButtonLooks::Planned(int look) const
{
    return look >= 0 && look < static_cast<int>(m_entries.size()) && m_entries[look].planned;
}

// Background and size count only until the look is made; later calls return the cached image
// whatever they pass. A background of 80 by 24 overrides a size of 100 by 30.
const QImage& ButtonLooks::Look(int look, const QImage& background, QSize size)
{
    if (!Planned(look))
        return m_none;
    Entry& e = m_entries[look];
    // Every look has the size the button had when its background was taken.
    const QSize lookSize = background.isNull() ? size : background.size();
    // With an empty size nothing is cached, so a later call can still make the look.
    if (e.made.isNull() && !lookSize.isEmpty()) {
        QImage made(lookSize, QImage::Format_ARGB32_Premultiplied);
        made.fill(Qt::transparent);
        QPainter p(&made);
        // Source mode copies the background's pixels with their alpha; the picture is then blended
        // over them.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, background);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (!e.picture.isNull())
            p.drawImage(e.offset, e.matrix ? ApplyColorMatrix(e.picture, *e.matrix) : e.picture);
        p.end();
        e.made = made;
        e.picture = QImage();  // the look holds what it needs
    }
    return e.made;
}
