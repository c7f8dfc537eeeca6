// What the themed controls read from the rest of the console, gathered in one
// place: the theme name setting, the skin's colours and tab font, and the
// translated captions of the message box's buttons. The main window's skin
// loader fills the look once the theme's Settings.INI is read.
#pragma once

#include <QColor>
#include <QString>

struct SkinTabFont {
    QString face = "Arial";
    int size = 120; // tenths of a point
    int red = 0, green = 0, blue = 0;
};

struct SkinLook {
    QColor background = QColor(240, 240, 240);
    QColor text = QColor(0, 0, 0);
    SkinTabFont tabFont;
};

namespace ControlsContext {

// The Theme setting (empty until loaded); written back by the theme locator
// when it reads the name itself at start-up.
QString ThemeName();
void SetThemeName(const QString& name);

// The console skin's background, general text colour and tab font.
SkinLook Skin();
void SetSkin(const SkinLook& look);

// Translated captions of the OK and Cancel buttons.
QString OkText();
QString CancelText();

} // namespace ControlsContext
