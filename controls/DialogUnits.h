// Dialog units of the dialog templates (font 8 "MS Shell Dlg") to pixels: a
// horizontal unit is a quarter, a vertical unit an eighth of that font's
// average character cell (6 x 13 pixels).
#pragma once

#include <QRect>

namespace DialogUnits {

constexpr int ToPixelsX(int units) { return units * 6 / 4; }
constexpr int ToPixelsY(int units) { return units * 13 / 8; }
inline QRect ToPixels(int x, int y, int w, int h) { return {ToPixelsX(x), ToPixelsY(y), ToPixelsX(w), ToPixelsY(h)}; }

} // namespace DialogUnits
