/*
 * Collects the pictures, sizes, fonts and colours of the lamp panel from the theme folder.
 * BlfTheme::Load resolves the folder, decodes each picture by its key, then passes the path of
 * Settings.INI to the small readers. Those go through iniInt or IniGetString with a default for
 * each key, so they report no errors of their own.
 */
#include "blf/BlfTheme.h"

#include "controls/CGdiPlusBitmap.h"
#include "controls/CThemeFiles.h"
#include "foundation/IniFile.h"
#include "foundation/TextHelpers.h"

namespace {

// Indexed by BlfPicture, so both must keep the same order; a new picture without a key here would
// leave a null pointer.
const char* const kPictureKeys[BLF_PIC_COUNT] = {
    "BLFReady",  "BLFAlert",         "BLFConnect",  "BLFUnavail",   "BLFDisabled",
    "BLFStatusReady", "BLFStatusConnect", "BLFForceDND", "BLFForceAway", "BLFForceHoliday",
};

std::string iniFile(const QString& path) { return WideToAnsi(path); }

int iniInt(const QString& path, const char* section, const std::string& key, int def)
{
    return IniGetLong(section, key.c_str(), def, iniFile(path).c_str());
}

} // namespace

const char* BlfPictureKey(int picture)
{
    return picture >= 0 && picture < BLF_PIC_COUNT ? kPictureKeys[picture] : "";
}

QString BlfThemeSettingsPath()
{
    CThemeFiles files;
    files.CurrentFolder();
    return CThemeFiles::FindFile(files.GetFolder() + QStringLiteral("Settings.INI"));
}

QColor BlfThemeColor(const QString& iniPath, const char* section)
{
    // The mask keeps each part within 0..255: 300 becomes 44 and -1 becomes 255.
    return QColor(iniInt(iniPath, section, "R", 0) & 0xFF, iniInt(iniPath, section, "G", 0) & 0xFF,
                  iniInt(iniPath, section, "B", 0) & 0xFF);
}

QFont BlfPointFont(const QString& face, int tenths)
{
    QFont font(face);
    // Qt rejects point sizes of zero or less, hence the fallback of 1.0; 80 tenths give 8.0
    // points.
    font.setPointSizeF(tenths > 0 ? tenths / 10.0 : 1.0);
    return font;
}

BlfTextStyle BlfReadTextStyle(const QString& iniPath, const char* suffix)
{
    // The suffix completes each key: EXT reads X_EXT, Y_EXT, SIZE_EXT and so on.
    const std::string s(suffix);
    BlfTextStyle style;
    style.X = iniInt(iniPath, "FONT_BLF", "X_" + s, 0);
    style.Y = iniInt(iniPath, "FONT_BLF", "Y_" + s, 0);
    style.Size = iniInt(iniPath, "FONT_BLF", "SIZE_" + s, 80);
    style.R = iniInt(iniPath, "FONT_BLF", "R_" + s, 0);
    style.G = iniInt(iniPath, "FONT_BLF", "G_" + s, 0);
    style.B = iniInt(iniPath, "FONT_BLF", "B_" + s, 0);
    char face[256] = {};
    IniGetString("FONT_BLF", ("TYPE_" + s).c_str(), "Arial", face, sizeof face, iniFile(iniPath).c_str());
    style.Face = AnsiToWide(face).left(254);
    style.font = BlfPointFont(style.Face, style.Size);
    return style;
}

BlfThemeFont BlfReadThemeFont(const QString& iniPath, const char* section)
{
    BlfThemeFont font;
    char face[256] = {};
    IniGetString(section, "TYPE", "Arial", face, sizeof face, iniFile(iniPath).c_str());
    font.face = AnsiToWide(face).left(254);
    font.size = iniInt(iniPath, section, "SIZE", 80);
    font.color = BlfThemeColor(iniPath, section);
    return font;
}

void BlfTheme::Load()
{
    CThemeFiles files;
    files.CurrentFolder();
    // The theme's pictures are usually decoded already (the start-up decodes
    // the theme folder on a thread of its own).
    for (int p = 0; p < BLF_PIC_COUNT; ++p) {
        // A failed load stores a null QImage, whose width is 0, so no picture of an earlier Load
        // stays behind.
        CGdiPlusBitmap picture;
        pictures[p] = picture.Load(files.ImagePath(QString::fromLatin1(kPictureKeys[p]))) ? picture.Bitmap() : QImage();
    }
    // Taken from the decoded picture, while the lamp size below comes from ImageRect.
    readyImageWidth = pictures[BLF_PIC_READY].width();
    const QRect ready = files.ImageRect(QStringLiteral("BLFReady"));
    lampWidth = ready.width();
    lampHeight = ready.height();
    const QString ini = CThemeFiles::FindFile(files.GetFolder() + QStringLiteral("Settings.INI"));
    ext = BlfReadTextStyle(ini, "EXT");
    label1 = BlfReadTextStyle(ini, "LABEL1");
    label2 = BlfReadTextStyle(ini, "LABEL2");
    panelColor = BlfThemeColor(ini, "BLFCONTAINER");
    backgroundColor = BlfThemeColor(ini, "BACKGROUND");
    tabFont = BlfReadThemeFont(ini, "FONT_TAB");
}
