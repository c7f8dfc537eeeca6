/*
 * Fills the global skin records from a theme's INI file and resets them. ReadThemeSettings makes
 * an IniReader for the path and goes through the sections; the line button texts are read through
 * the kLineItems table, which ClearThemeSettings walks as well. The records are plain globals
 * written without a lock, so drawing code must not read them from another thread during a load.
 */
#include "console/ConsoleSkin.h"

#include "foundation/IniFile.h"

#include <QFile>

ThemeFont themeBackground;
ThemeFont themeBlfContainer;
ThemeFont themeContact;
ThemeFont themeContactText;
ThemeFont themeAccountFont;
ThemeFont themeTabFont;
ThemeFont themeDialNumberFont;
ThemeFont themeTextColour;
ThemeLineText lineTextNumber;
ThemeLineText lineTextName;
ThemeLineText lineTextTimer;
ThemeLineText lineTextTransfer;
ThemeLineText lineTextCompany;
ThemeLineText lineTextDepartment;
ThemeLineText lineTextJobTitle;
ThemeLineText lineTextNotes;

namespace {

constexpr int kFaceBuffer = 255;

class IniReader {
public:
    // The path is encoded once and kept as a member, because the INI functions take char pointers
    // that must stay valid during each call.
    explicit IniReader(const QString& path) : m_path(QFile::encodeName(path)) {}

    int number(const char* section, const QByteArray& key, int fallback) const
    {
        return IniGetLong(section, key.constData(), fallback, m_path.constData());
    }
    QString text(const char* section, const QByteArray& key, const char* fallback) const
    {
        char buffer[kFaceBuffer] = {};
        IniGetString(section, key.constData(), fallback, buffer, kFaceBuffer, m_path.constData());
        // The bytes are decoded as UTF-8, so a face name with accents must be stored that way in
        // the theme.
        return QString::fromUtf8(buffer);
    }
    // The suffix is appended to each key: "_TEXT" reads R_TEXT, G_TEXT and B_TEXT. Values are
    // stored as read, without a range check.
    void colour(const char* section, ThemeFont& f, const QByteArray& suffix = QByteArray()) const
    {
        f.r = number(section, "R" + suffix, 0);
        f.g = number(section, "G" + suffix, 0);
        f.b = number(section, "B" + suffix, 0);
    }
    // TYPE, SIZE, R, G, B of one section.
    void font(const char* section, ThemeFont& f, int defaultSize) const
    {
        f.face = text(section, "TYPE", "Arial");
        f.size = number(section, "SIZE", defaultSize);
        colour(section, f);
    }

private:
    QByteArray m_path;
};

struct LineItem {
    const char* name;
    ThemeLineText* record;
    int defaultSize;
};

// Each name becomes a key suffix in FONT_LINES. A new line text needs a row here, or it is neither
// read nor cleared.
const LineItem kLineItems[] = {
    {"NUMBER", &lineTextNumber, 80},
    {"NAME", &lineTextName, 80},
    {"TIMER", &lineTextTimer, 80},
    {"TRANSFER", &lineTextTransfer, 80},
    {"CONTACT_COMPANY", &lineTextCompany, 0},
    {"CONTACT_DEPARTMENT", &lineTextDepartment, 0},
    {"CONTACT_JOBTITLE", &lineTextJobTitle, 0},
    {"CONTACT_NOTES", &lineTextNotes, 0},
};

} // namespace

void ReadThemeSettings(const QString& iniPath)
{
    const IniReader ini(iniPath);
    ini.colour("BACKGROUND", themeBackground);
    ini.colour("BLFCONTAINER", themeBlfContainer);
    ini.colour("CONTACT", themeContact);
    // The CONTACT section carries two colours, plain and with the _TEXT suffix. Its face and size
    // go to themeContact alone.
    ini.colour("CONTACT", themeContactText, "_TEXT");
    themeContact.face = ini.text("CONTACT", "TYPE", "Arial");
    themeContact.size = ini.number("CONTACT", "SIZE", 80);
    ini.font("FONT_ACCOUNT", themeAccountFont, 80);
    ini.font("FONT_TAB", themeTabFont, 80);
    for (const LineItem& item : kLineItems) {
        // For NUMBER the suffix is "_NUMBER", so the keys are TYPE_NUMBER, SIZE_NUMBER, R_NUMBER,
        // X_NUMBER and so on.
        const QByteArray suffix = QByteArray("_") + item.name;
        ThemeLineText& t = *item.record;
        t.face = ini.text("FONT_LINES", "TYPE" + suffix, "Arial");
        t.size = ini.number("FONT_LINES", "SIZE" + suffix, item.defaultSize);
        ini.colour("FONT_LINES", t, suffix);
        t.x = ini.number("FONT_LINES", "X" + suffix, 0);
        t.y = ini.number("FONT_LINES", "Y" + suffix, 0);
    }
    ini.font("FONT_DIALNUMBER", themeDialNumberFont, 160);
    ini.colour("FONT_RGB", themeTextColour);
}

void ClearThemeSettings()
{
    // These records are listed by hand, so a new ThemeFont must be added here as well as to the
    // reading above.
    for (ThemeFont* f : {&themeBackground, &themeBlfContainer, &themeContact, &themeContactText, &themeAccountFont,
                         &themeTabFont, &themeDialNumberFont, &themeTextColour})
        *f = ThemeFont();
    for (const LineItem& item : kLineItems)
        *item.record = ThemeLineText();
}
