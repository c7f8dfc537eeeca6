// The pictograms of the theme, drawn as vector paths.
//
// A glyph is named ("handset", "bell", "arrow_up", ...) or is a character of
// the symbol font written "U+XXXX". Every glyph is a filled path in the unit
// square; Path() maps it into the given box.
#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace Glyphs {

// The glyph's outline fitted into box; an empty path for an unknown name.
QPainterPath Path(const QString& name, const QRectF& box);

bool Known(const QString& name);

QStringList Names();

}  // namespace Glyphs
