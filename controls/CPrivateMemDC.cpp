#include "controls/CPrivateMemDC.h"

#include "foundation/AppLog.h"

#include <QPaintDevice>
#include <QPixmap>

namespace {

bool isPrinter(const QPainter* p)
{
    return p && p->device() && p->device()->devType() == QInternal::Printer;
}

// The target's clip box in its logical coordinates: the clip region's bounds
// when clipping is on, else the whole device.
QRect clipBox(const QPainter* p)
{
    if (p->hasClipping())
        return p->clipBoundingRect().toAlignedRect();
    const QPaintDevice* d = p->device();
    return p->transform().inverted().mapRect(QRect(0, 0, d->width(), d->height()));
}

} // namespace

CPrivateMemDC::CPrivateMemDC(QPainter* target, QRect rect, bool copyBackground)
    : m_target(target), m_memoryMode(target && target->isActive() && !isPrinter(target))
{
    if (!m_memoryMode) {
        if (!target || !target->isActive())
            AppLog("CPrivateMemDC", "No active target to draw on");
        m_rect = rect;
        return;
    }
    const bool empty = rect.x() == 0 && rect.y() == 0 && rect.width() == 0 && rect.height() == 0;
    m_rect = empty ? clipBox(target) : rect;

    const QSize size = m_rect.size().expandedTo(QSize(0, 0));
    m_bitmap = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_bitmap.fill(Qt::transparent);
    if (copyBackground && !m_bitmap.isNull()) {
        // Only image and pixmap targets can be read back.
        const QRect devRect = target->transform().mapRect(m_rect);
        QPaintDevice* dev = target->device();
        if (dev->devType() == QInternal::Image)
            m_bitmap = static_cast<QImage*>(dev)->copy(devRect).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        else if (dev->devType() == QInternal::Pixmap)
            m_bitmap = static_cast<QPixmap*>(dev)->copy(devRect).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (m_bitmap.isNull()) {
        // An empty rectangle: drawing goes to a scrap pixel and nothing is copied.
        m_bitmap = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        m_bitmap.fill(Qt::transparent);
        m_rect = QRect(m_rect.topLeft(), QSize(0, 0));
    }
    m_memPainter = std::make_unique<QPainter>(&m_bitmap);
    // Drawing in the target's coordinates lands in the bitmap.
    m_memPainter->translate(-m_rect.topLeft());
    m_memPainter->setFont(target->font());
    m_memPainter->setPen(target->pen());
}

CPrivateMemDC::~CPrivateMemDC()
{
    if (!m_memoryMode || !m_memPainter)
        return;
    m_memPainter->end();
    if (m_rect.isEmpty())
        return;
    m_target->save();
    m_target->setCompositionMode(QPainter::CompositionMode_Source);
    m_target->drawImage(m_rect.topLeft(), m_bitmap);
    m_target->restore();
}
