// CPrivateMemDC: a drawing surface in memory that stands in for a real one.
// The caller draws on it in the target's coordinates; when the object goes out
// of scope the whole rectangle is copied onto the target in one operation, so
// nothing reaches the target before then. On a printer the object passes
// drawing straight through to the target.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

#include <memory>

class CPrivateMemDC {
public:
    // rect in the target's logical coordinates; an empty rectangle (all four 0)
    // means the target's clip box. copyBackground: the target's pixels inside
    // the rectangle are copied in first (possible only when the target paints
    // on an image or pixmap; other targets start from transparent pixels).
    CPrivateMemDC(QPainter* target, QRect rect, bool copyBackground);
    ~CPrivateMemDC();
    CPrivateMemDC(const CPrivateMemDC&) = delete;
    CPrivateMemDC& operator=(const CPrivateMemDC&) = delete;

    // The surface to draw on: the memory surface, or the target when printing.
    QPainter* painter() const { return m_memoryMode ? m_memPainter.get() : m_target; }
    operator QPainter*() const { return painter(); }
    QPainter* operator->() const { return painter(); }

    QRect rect() const { return m_rect; }
    // The memory bitmap (what is drawn so far), in the rectangle's size.
    const QImage& image() const { return m_bitmap; }
    bool memoryMode() const { return m_memoryMode; }

private:
    QImage m_bitmap;
    std::unique_ptr<QPainter> m_memPainter;
    QPainter* m_target;
    QRect m_rect;
    bool m_memoryMode;
};
