/*
 * Joins the theme files, the skin and the image buttons in free functions that hold no state: each
 * one that needs a theme file builds its own CThemeFiles and selects the current folder first. A
 * rectangle from ImageRect has the form that SetCaption centres its text on.
 */
#include "history/DialogLook.h"

#include "controls/CGdipButton.h"
#include "controls/CThemeFiles.h"
#include "controls/ControlsContext.h"
#include "controls/ThemedBoxParts.h"
#include "foundation/AppLog.h"

#include <QLabel>

namespace DialogLook {

void LoadImages(CGdipButton* button, const QString& main, const QString& alternate)
{
    CThemeFiles files;
    files.CurrentFolder();
    if (!button->LoadMainImage(files.ImagePath(main)))
        AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: ") + main);
    if (!alternate.isEmpty() && !button->LoadAlternateImage(files.ImagePath(alternate)))
        AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: ") + alternate);
}

QRect ImageRect(const QString& name, const QRect& fallback)
{
    CThemeFiles files;
    files.CurrentFolder();
    const QRect rect = files.ImageRect(name);
    return rect.isEmpty() ? fallback : rect;
}

void SetCaption(QWidget* window, CGdipButton* button, const QString& text, const QRect& rect, int reduce)
{
    const SkinTabFont font = ControlsContext::Skin().tabFont;
    // The size counts tenths of a point and stops at 10: a skin size of 80 reduced by 75 gives 10,
    // not 5.
    const int size = std::max(10, font.size - reduce);
    int x = 0, y = 0;
    // Face and size must be the ones SetCaption passes on below, or the text would be centred for
    // other measurements than it is drawn with.
    CThemeFiles::CenterText(window, size, font.face, text, x, y, rect);
    button->SetCaption(true, text, x, y, font.face, size, font.red, font.green, font.blue);
}

void ApplyColours(QWidget* window) { ThemedBoxParts::ApplySkinColours(window); }

void SetUpPage(QWidget* page)
{
    ApplyColours(page);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(8);
    // The search covers nested containers too, but a label added later keeps its own font.
    for (QLabel* label : page->findChildren<QLabel*>())
        label->setFont(font);
}

} // namespace DialogLook
