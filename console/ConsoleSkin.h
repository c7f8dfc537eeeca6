// The console skin: the fonts and colours of the theme's Settings.INI that the
// main window and the windows around it draw with. Filled once by
// CTarnixDlg::LoadTheme; zero (and empty faces) until then.
#pragma once

#include <QColor>
#include <QString>

class QCursor;

// The cursor shown while a call is dragged; null when the theme has none.
extern QCursor* dragCursor;

// One font and colour entry; size in tenths of a point. Colours keep what the
// file says: whoever builds a colour takes the low byte of each component.
struct ThemeFont {
    QString face;
    int size = 0;
    int r = 0, g = 0, b = 0;

    QColor color() const { return QColor(r & 0xFF, g & 0xFF, b & 0xFF); }
};

// One text item of every line button, at (x, y) from the button's corner.
struct ThemeLineText : ThemeFont {
    int x = 0, y = 0;
};

extern ThemeFont themeBackground;
extern ThemeFont themeBlfContainer;
extern ThemeFont themeContact;
extern ThemeFont themeContactText;
extern ThemeFont themeAccountFont;
extern ThemeFont themeTabFont;
extern ThemeFont themeDialNumberFont;
extern ThemeFont themeTextColour;
extern ThemeLineText lineTextNumber;
extern ThemeLineText lineTextName;
extern ThemeLineText lineTextTimer;
extern ThemeLineText lineTextTransfer;
extern ThemeLineText lineTextCompany;
extern ThemeLineText lineTextDepartment;
extern ThemeLineText lineTextJobTitle;
extern ThemeLineText lineTextNotes;

// Reads every main-window section of a theme's Settings.INI into the records
// above; a missing file, section or key gives the default of that key.
void ReadThemeSettings(const QString& iniPath);
// Every record back to zero and empty faces (as before the first read).
void ClearThemeSettings();
