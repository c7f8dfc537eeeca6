// What the busy-lamp field takes from the current theme: the ten lamp
// pictures, the lamp size, the three text styles of [FONT_BLF], the panel and
// background colours and the tab font of the theme's Settings.INI. Loaded
// once when the panel is initialised; a missing file or key gives the
// defaults, a missing picture draws nothing.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <array>

// Keys of the ten pictures, in BlfPicture order.
enum BlfPicture {
    BLF_PIC_READY,
    BLF_PIC_ALERT,
    BLF_PIC_CONNECT,
    BLF_PIC_UNAVAIL,
    BLF_PIC_DISABLED,
    BLF_PIC_STATUS_READY,
    BLF_PIC_STATUS_CONNECT,
    BLF_PIC_FORCE_DND,
    BLF_PIC_FORCE_AWAY,
    BLF_PIC_FORCE_HOLIDAY,
    BLF_PIC_COUNT,
};
const char* BlfPictureKey(int picture);

// One text line of a lamp.
struct BlfTextStyle {
    int X = 0, Y = 0;
    int Size = 80; // tenths of a point
    int R = 0, G = 0, B = 0;
    QString Face = QStringLiteral("Arial");
    QFont font; // made from Face and Size
};

// A font of the theme: face, size in tenths of a point, colour.
struct BlfThemeFont {
    QString face = QStringLiteral("Arial");
    int size = 80;
    QColor color = Qt::black;
};

struct BlfTheme {
    std::array<QImage, BLF_PIC_COUNT> pictures;
    int lampWidth = 0, lampHeight = 0; // size of "BLFReady"; 0 when it cannot be read
    int readyImageWidth = 0;
    BlfTextStyle ext, label1, label2;
    QColor panelColor = Qt::black;      // [BLFCONTAINER]
    QColor backgroundColor = Qt::black; // [BACKGROUND]
    BlfThemeFont tabFont;               // [FONT_TAB]

    // Loads everything from the current theme folder (the restore folder when
    // useRestoreTheme is set).
    void Load();
};

// The theme's Settings.INI in the current theme folder.
QString BlfThemeSettingsPath();
// R, G, B of a section of Settings.INI (each used as a byte), black when missing.
QColor BlfThemeColor(const QString& iniPath, const char* section);
BlfTextStyle BlfReadTextStyle(const QString& iniPath, const char* suffix);
BlfThemeFont BlfReadThemeFont(const QString& iniPath, const char* section);
// A font of face at size tenths of a point.
QFont BlfPointFont(const QString& face, int tenths);
