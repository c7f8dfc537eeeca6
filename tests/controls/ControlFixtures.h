// Small fixtures shared by the control tests: a parent window that paints one
// known colour, pictures written to a temporary folder, and pixel helpers.
#pragma once

#include "platform/CWindow.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <map>

namespace testfx {

inline const QColor kParentColor(0, 128, 0);

// A window that paints itself in kParentColor and counts the commands of its children.
class ParentWindow : public CWindow {
public:
    std::map<int, int> clicks;
    ParentWindow()
    {
        resize(200, 120);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, kParentColor);
        setPalette(pal);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        if (HIWORD(wParam) == BN_CLICKED)
            ++clicks[static_cast<int>(LOWORD(wParam))];
        return TRUE;
    }
};

// A w x h picture: the left `opaque` columns in colour, the rest transparent.
inline QString writePicture(const QTemporaryDir& dir, const QString& name, QColor colour, int w = 20, int h = 10,
                            int opaque = 10)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.fillRect(0, 0, opaque, h, colour);
    p.end();
    const QString path = dir.filePath(name);
    img.save(path, "PNG");
    return path;
}

inline QImage shot(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

inline QColor at(const QImage& img, int x, int y) { return QColor::fromRgba(img.pixel(x, y)); }

// Bounding box of the pixels whose blue component passes the limit.
inline QRect blueBox(const QImage& img, int limit = 128)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qBlue(img.pixel(x, y)) > limit)
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

inline void mouse(QWidget* w, QEvent::Type type, QPoint pos = {3, 3})
{
    const Qt::MouseButtons buttons = (type == QEvent::MouseButtonRelease) ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void hover(QWidget* w, bool enter)
{
    if (enter) {
        QEnterEvent e(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
        QApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
}

} // namespace testfx
