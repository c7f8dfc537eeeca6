// ButtonLooks: the looks of an image button, each made when a paint first
// shows it. Rendering only plans a look: it keeps the picture as it is then
// (a shared copy: a picture loaded later does not change it), where it is
// drawn and the colour matrix it goes through. Most looks of a button
// (pressed, hover, grey, the slots of states it never reaches) are never
// shown, so the first paint of a window full of buttons makes one look per
// button instead of all of them.
#pragma once

#include "controls/ColorMatrix.h"

#include <QImage>
#include <QPoint>
#include <QSize>

#include <vector>

class ButtonLooks {
public:
    explicit ButtonLooks(int count) : m_entries(static_cast<size_t>(count)) {}

    // Plans a look: background, then picture at offset (through matrix when
    // given). A look planned or made already stays as it is.
    void Plan(int look, const QImage& picture, QPoint offset, const ColorMatrix* matrix);
    // The look was planned (made or not).
    bool Planned(int look) const;
    // The look, made now over the background when it was only planned (of
    // the background's size, or size without one); a null image when it was
    // never planned.
    const QImage& Look(int look, const QImage& background, QSize size);

private:
    struct Entry {
        QImage made;
        QImage picture;
        QPoint offset;
        const ColorMatrix* matrix = nullptr;
        bool planned = false;
    };
    std::vector<Entry> m_entries;
    QImage m_none;
};
