#include "controls/ThemedBoxParts.h"

#include "controls/CThemeFiles.h"
#include "controls/ControlsContext.h"

#include <QLabel>
#include <QPixmap>

namespace ThemedBoxParts {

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

void ShowThemePicture(QLabel* label, const QString& relativePath)
{
    CThemeFiles files;
    files.CurrentFolder();
    const QPixmap picture(files.FilePath(relativePath));
    if (picture.isNull())
        label->clear();
    else
        label->setPixmap(picture);
}

QFont TextFont()
{
    QFont font("Verdana");
    font.setPointSize(8);
    return font;
}

} // namespace ThemedBoxParts
