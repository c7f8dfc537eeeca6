// The look the do-not-disturb and answering-machine dialogs share: theme
// images on their image buttons (a missing image is logged and the button goes
// on without it) and captions centred on an image in the skin's tab font.
#pragma once

#include <QRect>
#include <QString>

class CGdipButton;
class QWidget;

namespace DialogLook {

// Loads folder/main.png as the main image and, when alternate is not empty,
// folder/alternate.png as the alternate one, from the current theme folder.
void LoadImages(CGdipButton* button, const QString& main, const QString& alternate = QString());
// The rectangle of a theme image; fallback when the image cannot be read.
QRect ImageRect(const QString& name, const QRect& fallback);
// Draws the caption centred on rect in the tab font, its size reduced by
// reduce tenths of a point.
void SetCaption(QWidget* window, CGdipButton* button, const QString& text, const QRect& rect, int reduce = 0);
// Background and text colours of the skin on the window.
void ApplyColours(QWidget* window);
// The skin's colours and the 8-point Verdana of every label of a page.
void SetUpPage(QWidget* page);

} // namespace DialogLook
