// The parts the themed boxes (message box, progress box) share: the colours of
// the current skin, a picture of the current theme folder and the text font.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace ThemedBoxParts {

// Paints the box in the current skin's background and text colours; returns
// the background colour.
QColor ApplySkinColours(QWidget* box);
// Shows a picture of the current theme folder (path relative to it) in the
// label; the label stays empty when the picture is missing.
void ShowThemePicture(QLabel* label, const QString& relativePath);
// The font of the box's text.
QFont TextFont();

} // namespace ThemedBoxParts
