/*
 * Dresses dialog boxes from two sources: pictures come from the current theme folder through
 * CThemeFiles, colours and the tab font from the current skin. The functions keep no state between
 * calls and read theme and skin anew each time, so a box must call them again to follow a change.
 * Missing pictures or screens lead to fixed fallbacks.
 */
#include "controls/ThemedBoxParts.h"

#include "controls/CGdipButton.h"
#include "controls/CThemeFiles.h"
#include "controls/ControlsContext.h"
#include "foundation/AppLog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include <algorithm>

namespace ThemedBoxParts {

QRect SetUpOkCancel(QWidget* box, CGdipButton* ok, const QString& okText, CGdipButton* cancel,
                   const QString& cancelText)
{
    CThemeFiles files;
    files.CurrentFolder();
    for (CGdipButton* b : {ok, cancel})
        if (!b->LoadMainImage(files.ImagePath(QStringLiteral("TabSmallOFF"))))
            AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: TabSmallOFF"));
    QRect small = files.ImageRect(QStringLiteral("TabSmallOFF"));
    // Without a picture rectangle the captions are centred in 75 by 23 instead.
    if (small.isEmpty())
        small = QRect(0, 0, 75, 23);
    const SkinTabFont font = ControlsContext::Skin().tabFont;
    int x = 0, y = 0;
    // x and y are shared by both captions, so each CenterText must directly precede the SetCaption
    // that uses its result.
    CThemeFiles::CenterText(box, font.size, font.face, okText, x, y, small);
    ok->SetCaption(true, okText, x, y, font.face, font.size, font.red, font.green, font.blue);
    CThemeFiles::CenterText(box, font.size, font.face, cancelText, x, y, small);
    cancel->SetCaption(true, cancelText, x, y, font.face, font.size, font.red, font.green, font.blue);
    return small;
}

QColor ApplySkinColours(QWidget* box)
{
    const SkinLook skin = ControlsContext::Skin();
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, skin.background);
    pal.setColor(QPalette::WindowText, skin.text);
    box->setPalette(pal);
    box->setAutoFillBackground(true);
    return skin.background;
}

void ShowThemePicture(QLabel* label, const QString& relativePath, QSize place)
{
    CThemeFiles files;
    files.CurrentFolder();
    QPixmap picture(files.FilePath(relativePath));
    if (picture.isNull()) {
        label->clear();
        return;
    }
    // One side too large is enough: 200 by 100 in a 100 by 100 place becomes 100 by 50.
    if (picture.width() > place.width() || picture.height() > place.height())
        picture = picture.scaled(place, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    label->setPixmap(picture);
}

QFont TextFont()
{
    QFont font("Verdana");
    font.setPointSize(8);
    return font;
}

QRect ScreenArea(const QWidget* box)
{
    const QScreen* screen = box && box->screen() ? box->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QSize FitText(QLabel* label, const QString& text, QSize minimum, int maxWidth)
{
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(text);
    // Measured with the label's own font, which must therefore be set before the call.
    const QFontMetrics metrics(label->font());
    // The widest line as it stands, plus a pixel of slack for rounding.
    const int natural = metrics.size(0, text).width() + 1;
    // With a minimum of 200 and a maximum of 400, natural widths 120, 301 and 900 give 200, 301
    // and 400. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    const int width = std::clamp(natural, minimum.width(), std::max(minimum.width(), maxWidth));
    const int height = std::max(minimum.height(), label->heightForWidth(width));
    return {width, height};
}

} // namespace ThemedBoxParts
