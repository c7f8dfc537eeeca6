#include "controls/MessageAlert.h"

#include "controls/CGdipButton.h"
#include "controls/CThemeFiles.h"
#include "controls/ControlsContext.h"
#include "controls/DialogUnits.h"
#include "controls/ThemedBoxParts.h"
#include "foundation/AppLog.h"

#include <QKeyEvent>
#include <QLabel>

#include <algorithm>

// Set in OnInitDialog and reset by the destructor, so it stays set for as long as the box exists,
// not just while it starts up.
HWND alertWindowHandle = nullptr;

namespace {
// The template's button size, used when the theme has no TabSmallOFF picture
// so that the buttons stay visible and can be clicked.
const QRect kFallbackButton(0, 0, DialogUnits::ToPixelsX(50), DialogUnits::ToPixelsY(14));
// Works out at 357 x 92 pixels, since the divisions round down; Layout never asks for less than
// this.
const QSize kTemplateSize(DialogUnits::ToPixelsX(238), DialogUnits::ToPixelsY(57));
// Places in pixels of the client area.
const QRect kPicturePlace(7, 7, 32, 32);
const QRect kTextPlace(46, 16, 340, 14); // the text's place at its smallest
constexpr int kMargin = 7;
// Room the window frame takes around the client area on screen.
constexpr int kFrameRoom = 32;
} // namespace

MessageAlert::MessageAlert(const QString& caption, const QString& text, QWidget* parent)
    : CDialog(IDD, parent), m_caption(caption), m_text(text)
{
    setWindowTitle("Dialog");
    setFixedSize(kTemplateSize);
    // The controls are children of the dialog, so Qt deletes them with it and the destructor need
    // not.
    m_ok = new CGdipButton(this, IDOK);
    m_cancel = new CGdipButton(this, IDCANCEL);
    m_message = new QLabel("Message", this);
    ::SetDlgCtrlID(m_message, IDC_MESSAGE);
    m_message->setGeometry(DialogUnits::ToPixels(154, 7, 77, 8));
    m_picture = new QLabel(this);
    ::SetDlgCtrlID(m_picture, IDC_PICTURE);
    m_picture->setGeometry(DialogUnits::ToPixels(15, 7, 15, 13));
    m_ok->setGeometry(DialogUnits::ToPixels(53, 36, 50, 14));
    m_cancel->setGeometry(DialogUnits::ToPixels(106, 36, 50, 14));
}

MessageAlert::~MessageAlert()
{
    // Another box may have stored its own handle since, and that one must be left in place.
    if (alertWindowHandle == GetSafeHwnd())
        alertWindowHandle = nullptr;
}

void MessageAlert::LoadTheme()
{
    m_background = ThemedBoxParts::ApplySkinColours(this);

    CThemeFiles files;
    files.CurrentFolder();
    const QString image = files.ImagePath("TabSmallOFF");
    // A missing picture is logged and the box still opens.
    if (!m_ok->LoadMainImage(image))
        AppLog("LoadTheme", "File Not Found: TabSmallOFF");
    if (!m_cancel->LoadMainImage(image))
        AppLog("LoadTheme", "File Not Found: TabSmallOFF");
    m_buttonRect = files.ImageRect("TabSmallOFF");
    // Without this, an empty rectangle would give Layout buttons of no size.
    if (m_buttonRect.isEmpty())
        m_buttonRect = kFallbackButton;
}

BOOL MessageAlert::OnInitDialog()
{
    // Comes first because centring the captions below needs m_buttonRect.
    LoadTheme();

    SkinTabFont font = ControlsContext::Skin().tabFont;
    // In tenths of a point: the default tab font of 120 gives 80, so the captions are drawn at 8
    // points.
    const int size = font.size - 40;
    const QString okText = ControlsContext::OkText();
    const QString cancelText = ControlsContext::CancelText();
    int x = 0, y = 0;
    CThemeFiles::CenterText(this, size, font.face, okText, x, y, m_buttonRect);
    m_ok->SetCaption(true, okText, x, y, font.face, size, font.red, font.green, font.blue);
    CThemeFiles::CenterText(this, size, font.face, cancelText, x, y, m_buttonRect);
    m_cancel->SetCaption(true, cancelText, x, y, font.face, size, font.red, font.green, font.blue);

    alertWindowHandle = GetSafeHwnd();
    CDialog::OnInitDialog();

    ThemedBoxParts::ShowThemePicture(m_picture, "images/MessageAlert.png", kPicturePlace.size());

    m_font = ThemedBoxParts::TextFont();
    // The font must be set before Layout measures the text with this label.
    m_message->setFont(m_font);
    setWindowTitle(m_caption);

    Layout();
    return FALSE; // no default focus
}

void MessageAlert::Layout()
{
    const int w = m_buttonRect.width();
    const int h = m_buttonRect.height();
    // The box grows for every line of the text (long lines wrap) and for the
    // two buttons, within the screen.
    const QRect screen = ThemedBoxParts::ScreenArea(this);
    const int maxTextWidth = screen.width() - kFrameRoom - kTextPlace.left() - kMargin;
    const QSize text = ThemedBoxParts::FitText(m_message, m_text, kTextPlace.size(), maxTextWidth);
    // The widest of three needs wins. With 75-pixel fallback buttons and a text 340 wide these are
    // 357, 46 + 340 + 7 = 393 and 164, so the box is 393 wide.
    const int boxWidth = std::max({kTemplateSize.width(), kTextPlace.left() + text.width() + kMargin, 2 * w + 2 * kMargin});
    const int boxHeight = std::max({kTemplateSize.height(), kTextPlace.top() + text.height() + kMargin + h + kMargin,
                                    kPicturePlace.bottom() + 1 + kMargin + h + kMargin});
    setFixedSize(std::min(boxWidth, screen.width() - kFrameRoom), std::min(boxHeight, screen.height() - kFrameRoom));

    // Uses the size just set, after any cap by the screen. In a 393 x 92 box with 75 x 22 buttons,
    // OK starts at 121,63 and Cancel joins it at 196.
    const int x = (width() - 2 * w) / 2;
    const int y = height() - kMargin - h;
    m_ok->setGeometry(x, y, w, h);
    m_cancel->setGeometry(x + w, y, w, h);
    m_picture->setGeometry(kPicturePlace);
    m_message->setGeometry(QRect(kTextPlace.topLeft(), text));
    // Each call sends a control to the very bottom, so the text ends up lowest and cannot cover
    // the buttons.
    for (QWidget* w : {static_cast<QWidget*>(m_ok), static_cast<QWidget*>(m_cancel), static_cast<QWidget*>(m_picture),
                       static_cast<QWidget*>(m_message)})
        w->lower();
}

// Enter means OK whichever button has the focus. TRUE marks the key as taken; other keys are
// passed on.
BOOL MessageAlert::PreTranslateMessage(QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnOK();
        return TRUE;
    case Qt::Key_Escape:
        OnCancel();
        return TRUE;
    default:
        return FALSE;
    }
}
