// The skin of the main window: the images of its fixed buttons, the drag
// cursor, and the fonts and colours of the theme's Settings.INI.
#include "console/CTarnixDlg.h"

#include "console/ConsoleSkin.h"
#include "controls/CGdipButton.h"
#include "controls/CGdipLine.h"
#include "controls/CThemeFiles.h"
#include "controls/ControlsContext.h"
#include "foundation/AppLog.h"

#include <QCursor>
#include <QImageReader>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>

// Loads the theme's pictures, colours and fonts and spreads them over the main window. LoadTheme
// is the entry: it loads the button images, has ReadThemeSettings fill the shared theme values,
// then copies these into the window palette, the image buttons, the dial field and the skin held
// by ControlsContext. The getters at the end hand out the same shared values, so they are current
// only after that read. A missing button image is logged and loading carries on. dragCursor is
// owned here and stays null when the theme has no readable cursor.
QCursor* dragCursor = nullptr;

namespace {

// main is null only in the forward indicator's row, which LoadButtonImages serves from
// kForwardSlots before it would use the name.
struct ButtonImages {
    int id;
    const char* main;
    const char* alternate; // nullptr: none
};

// The fixed image buttons in loading order.
const ButtonImages kButtonImages[] = {
    {IDC_KEY_0, "Key0", nullptr},          {IDC_KEY_0 + 1, "Key1", nullptr},
    {IDC_KEY_0 + 2, "Key2", nullptr},      {IDC_KEY_0 + 3, "Key3", nullptr},
    {IDC_KEY_0 + 4, "Key4", nullptr},      {IDC_KEY_0 + 5, "Key5", nullptr},
    {IDC_KEY_0 + 6, "Key6", nullptr},      {IDC_KEY_0 + 7, "Key7", nullptr},
    {IDC_KEY_0 + 8, "Key8", nullptr},      {IDC_KEY_0 + 9, "Key9", nullptr},
    {IDC_KEY_STAR, "KeyStar", nullptr},    {IDC_KEY_HASH, "KeySharp", nullptr},
    {IDC_DIAL, "Dial", nullptr},           {IDC_DELETE_DIGIT, "Cancel", nullptr},
    {IDC_FORWARD_INDICATOR, nullptr, nullptr},
    {IDC_SHOW_RIGHT_PANEL, "ControlPanelON", "ControlPanelOFF"},
    {IDC_DTMF, "DTMF_OFF", "DTMF_ON"},     {IDC_DEVICE_HAND, "HandsetON", "HandsetOFF"},
    {IDC_DEVICE_HEAD, "HeadsetON", "HeadsetOFF"},
    {IDC_DEVICE_HANDSFREE, "HandfreeON", "HandfreeOFF"},
    {IDC_CONFIGURATION, "Settings", nullptr},
    {IDC_MIC_MUTE, "MicON", "MicOFF"},     {IDC_SPK_MUTE, "SpeakerON", "SpeakerOFF"},
    {IDC_RNG_MUTE, "RingerON", "RingerOFF"},
};

// Slots 0..5 and the unavailable slot of the forward indicator.
const char* const kForwardSlots[7] = {"ForwardOFF", "ForwardMAILON", "ForwardMAILOFF", "ForwardON",
                                      "ForwardOFF", "ForwardON_B",   "ForwardOFF"};

// The name a missing image is reported under (the DTMF pair has its own).
QString reportedName(const QString& name)
{
    // Only the logged name changes; the image is still looked up under the name in the table.
    if (name == QLatin1String("DTMF_OFF"))
        return QStringLiteral("DTM_OFF");
    if (name == QLatin1String("DTMF_ON"))
        return QStringLiteral("DTM_ON");
    return name;
}

void notFound(const QString& name)
{
    AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: ") + reportedName(name));
}

} // namespace

void CTarnixDlg::LoadButtonImages()
{
    CThemeFiles theme;
    theme.CurrentFolder();
    for (const ButtonImages& entry : kButtonImages) {
        // The indicator is a CGdipLine with seven state images instead of a button with one or
        // two. It must be handled before the code below, which would read its null name.
        if (entry.id == IDC_FORWARD_INDICATOR) {
            if (auto* forward = qobject_cast<CGdipLine*>(GetDlgItem(IDC_FORWARD_INDICATOR)))
                for (int slot = 0; slot < 7; ++slot)
                    if (!forward->LoadStateImage(slot, theme.ImagePath(QString::fromLatin1(kForwardSlots[slot]))))
                        notFound(QString::fromLatin1(kForwardSlots[slot]));
            continue;
        }
        // A button that does not exist, or is of another class, is skipped without a log entry.
        auto* b = qobject_cast<CGdipButton*>(GetDlgItem(entry.id));
        if (!b)
            continue;
        if (!b->LoadMainImage(theme.ImagePath(QString::fromLatin1(entry.main))))
            notFound(QString::fromLatin1(entry.main));
        // Tried even when the main image failed, so each missing file gets its own log entry.
        if (entry.alternate && !b->LoadAlternateImage(theme.ImagePath(QString::fromLatin1(entry.alternate))))
            notFound(QString::fromLatin1(entry.alternate));
    }
    if (auto* logo = qobject_cast<CGdipButton*>(GetDlgItem(IDC_LOGO))) {
        // The second name is tried only if the first fails to load, and an entry is logged only
        // when both fail.
        if (!logo->LoadMainImage(theme.ImagePath(QStringLiteral("ZAVLogo"))) &&
            !logo->LoadMainImage(theme.ImagePath(QStringLiteral("Logo"))))
            notFound(QStringLiteral("Logo"));
    }
    // A reload must free the previous cursor, and the pointer is cleared so that a failed load
    // below leaves null and not a deleted object.
    delete dragCursor;
    dragCursor = nullptr;
    const QPixmap cursor(theme.FilePath(QStringLiteral("images/dragcall.cur")));
    // The hot spot is pixel 1,1, close to the picture's top left corner.
    if (!cursor.isNull())
        dragCursor = new QCursor(cursor, 1, 1);
}

void CTarnixDlg::LoadTheme()
{
    LoadButtonImages();
    CThemeFiles theme;
    theme.CurrentFolder();
    // Must come before any use of the theme values below; the button images loaded above need only
    // the theme folder.
    ReadThemeSettings(theme.FilePath(QStringLiteral("Settings.INI")));

    m_backgroundColor = themeBackground.color();
    m_textColor = themeTextColour.color();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_backgroundColor);
    pal.setColor(QPalette::WindowText, m_textColor);
    setPalette(pal);
    setAutoFillBackground(true);

    // Every image button shows the skin's background under its transparent parts.
    const QColor back = m_backgroundColor;
    // children() lists direct children only, so a button nested in another panel is not reached by
    // this loop.
    for (QObject* child : children()) {
        if (auto* b = qobject_cast<COwnerDrawButton*>(child))
            b->SetBackColor(back.red(), back.green(), back.blue());
    }
    if (auto* logo = qobject_cast<CGdipButton*>(GetDlgItem(IDC_LOGO))) {
        logo->EnableEffects(false);
        logo->SetState(0);
    }

    // The dial field: its own font and colour over the DialNumber picture.
    if (m_dialEdit) {
        QFont font(themeDialNumberFont.face);
        // Sizes are tenths of a point, so 95 gives 9.5. Without a size the face is still applied,
        // at Qt's default size.
        if (themeDialNumberFont.size > 0)
            font.setPointSizeF(themeDialNumberFont.size / 10.0);
        m_dialEdit->setFont(font);
        QPalette dial = m_dialEdit->palette();
        dial.setColor(QPalette::Text, themeDialNumberFont.color());
        const QPixmap field(theme.FilePath(QStringLiteral("DialNumber.bmp")));
        // Replaces the whole Base brush, including one set by CreateNoteEdits. Without the picture
        // the field takes the plain background colour.
        dial.setBrush(QPalette::Base, field.isNull() ? QBrush(back) : QBrush(field));
        m_dialEdit->setPalette(dial);
    }

    // The themed boxes and buttons of every window take the same look.
    SkinLook look = ControlsContext::Skin();
    // look is a copy of the current skin: members not set here keep their values, and nothing
    // takes effect until SetSkin receives the copy.
    look.background = m_backgroundColor;
    look.text = m_textColor;
    look.tabFont.face = themeTabFont.face;
    look.tabFont.size = themeTabFont.size;
    look.tabFont.red = themeTabFont.r;
    look.tabFont.green = themeTabFont.g;
    look.tabFont.blue = themeTabFont.b;
    ControlsContext::SetSkin(look);
}

namespace {
// Plain colours are held as ThemeFont too, so one helper serves both; face and size are ignored.
void copyColour(const ThemeFont& f, int& r, int& g, int& b)
{
    r = f.r;
    g = f.g;
    b = f.b;
}
} // namespace

void CTarnixDlg::GetBackgroundColor(int& r, int& g, int& b) const { copyColour(themeBackground, r, g, b); }
void CTarnixDlg::GetBlfContainerColor(int& r, int& g, int& b) const { copyColour(themeBlfContainer, r, g, b); }
void CTarnixDlg::GetContactColor(int& r, int& g, int& b) const { copyColour(themeContact, r, g, b); }
void CTarnixDlg::GetContactTextColor(int& r, int& g, int& b) const { copyColour(themeContactText, r, g, b); }
void CTarnixDlg::GetTextColor(int& r, int& g, int& b) const { copyColour(themeTextColour, r, g, b); }

void CTarnixDlg::GetTabFont(QString& face, int& size, int& r, int& g, int& b) const
{
    face = themeTabFont.face;
    // Passed on as stored, with no conversion to points.
    size = themeTabFont.size;
    copyColour(themeTabFont, r, g, b);
}
