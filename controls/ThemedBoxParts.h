// The parts the themed boxes (message box, progress box) share: the colours of
// the current skin, a picture of the current theme folder, the text font and
// the room a text needs.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

class QLabel;
class QWidget;

class CGdipButton;
class QWidget;

namespace ThemedBoxParts {

// Gives a box's two buttons the theme's small tab picture (logged when
// missing) and centred captions in the skin's tab font; returns the
// picture's rectangle (the template size when the theme has none).
QRect SetUpOkCancel(QWidget* box, CGdipButton* ok, const QString& okText, CGdipButton* cancel,
                   const QString& cancelText);

// Paints the box in the current skin's background and text colours; returns
// the background colour.
QColor ApplySkinColours(QWidget* box);
// Shows a picture of the current theme folder (path relative to it) in the
// label, scaled down to fit `place` (keeping its aspect ratio) when it is
// larger; the label stays empty when the picture is missing.
void ShowThemePicture(QLabel* label, const QString& relativePath, QSize place);
// The font of the box's text.
QFont TextFont();
// The screen area a box may use.
QRect ScreenArea(const QWidget* box);
// Sets the text on a word-wrapping label and gives the size that shows every
// line: its natural width kept between minimum and maximum width (longer
// lines wrap), at least the minimum height.
QSize FitText(QLabel* label, const QString& text, QSize minimum, int maxWidth);

} // namespace ThemedBoxParts
