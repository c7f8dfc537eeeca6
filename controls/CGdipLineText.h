// CGdipLineText: one text item of a line button, placed freely on it.
#pragma once

#include <QString>

class CGdipLineText {
public:
    QString text;
    int x = 0, y = 0;   // pixels from the button's top-left
    QString face;
    int size = 0;       // tenths of a point
    int red = 0, green = 0, blue = 0; // low byte of each used
};
