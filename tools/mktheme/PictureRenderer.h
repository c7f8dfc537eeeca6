// Draws one picture of the theme from its description and encodes it in the
// file format its name asks for (.png, .bmp, .gif, .cur, .ico).
//
// Styles: key, button, line, account, tab, switch, lamp, badge, field, wide,
// glyph, logo, spinner, cursor, appicon. Their attributes are listed with
// each drawing routine in PictureRenderer.cpp and in resources/theme/theme.txt.
#pragma once

#include "ThemeSource.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class PictureRenderer {
public:
    explicit PictureRenderer(const ThemeSource& source) : source_(source) {}

    // The finished file; false with a message naming the picture's source
    // line when the description cannot be drawn.
    bool Render(const PictureSpec& spec, QByteArray* file, QString* error) const;

private:
    QColor Colour(const PictureSpec& spec, const QString& key, const QString& fallback) const;
    bool Draw(const PictureSpec& spec, QSize size, QImage* image, QString* error) const;

    const ThemeSource& source_;
};
