/*
 * Shows a captioned text above a progress bar that is driven by window messages. The constructor
 * builds the controls and registers the two message handlers; OnInitDialog then applies theme,
 * font and caption, lays the box out and centres it on the screen. The handlers touch nothing but
 * the bar, so text and layout stay as they were set at start-up.
 */
#include "controls/MessageProgressBar.h"

#include "controls/DialogUnits.h"
#include "controls/ThemedBoxParts.h"
#include "platform/WindowMessages.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>

// Holds the box that was initialised last, and is null once that box is destroyed.
HWND progressWindowHandle = nullptr;

namespace {
const QSize kTemplateSize(DialogUnits::ToPixelsX(263), DialogUnits::ToPixelsY(78));
// In pixels this is 10,42 with a size of 373 x 71, inside a template of 394 x 126.
const QRect kBarPlace = DialogUnits::ToPixels(7, 26, 249, 44);
// Places in pixels of the client area.
const QRect kPicturePlace(7, 7, 32, 32);
const QRect kTextPlace(46, 12, 240, 14); // the text's place at its smallest
constexpr int kMargin = 7;
// Room the window frame takes around the client area on screen.
constexpr int kFrameRoom = 32;
} // namespace

MessageProgressBar::MessageProgressBar(const QString& caption, const QString& text, QWidget* parent)
    : CDialog(IDD, parent), m_caption(caption), m_text(text)
{
    setWindowTitle("Dialog");
    setFixedSize(kTemplateSize);
    m_bar = new QProgressBar(this);
    ::SetDlgCtrlID(m_bar, IDC_PROGRESS);
    m_bar->setGeometry(kBarPlace);
    // Positions count as percentages until a range message changes the limits.
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_textLabel = new QLabel("Text", this);
    ::SetDlgCtrlID(m_textLabel, IDC_TEXT);
    m_textLabel->setGeometry(DialogUnits::ToPixels(111, 7, 122, 8));
    m_picture = new QLabel(this);
    ::SetDlgCtrlID(m_picture, IDC_PICTURE);
    m_picture->setGeometry(DialogUnits::ToPixels(7, 7, 15, 13));

    OnMessage(WM_PROGRESS_RANGE, [this](WPARAM w, LPARAM l) { return OnProgressRange(w, l); });
    OnMessage(WM_PROGRESS_POS, [this](WPARAM w, LPARAM l) { return OnProgressPos(w, l); });
}

MessageProgressBar::~MessageProgressBar()
{
    // A newer box may have put its own handle here, which must survive the end of this one.
    if (progressWindowHandle == GetSafeHwnd())
        progressWindowHandle = nullptr;
}

BOOL MessageProgressBar::OnInitDialog()
{
    progressWindowHandle = GetSafeHwnd();
    CDialog::OnInitDialog();
    ApplyTheme();

    m_font = ThemedBoxParts::TextFont();
    // Layout measures the text through this label, so the font has to be in place first.
    m_textLabel->setFont(m_font);
    setWindowTitle(m_caption);
    Layout();

    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Runs after Layout because centring needs the final size. A 394 x 126 box in a 1920 x 1040
    // area at 0,0 goes to 763,457. Without a parent the primary screen is used, and with no screen
    // the box is not moved.
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    return TRUE;
}

void MessageProgressBar::ApplyTheme()
{
    m_background = ThemedBoxParts::ApplySkinColours(this);
    ThemedBoxParts::ShowThemePicture(m_picture, "images/ConfigRestart.png", kPicturePlace.size());
}

void MessageProgressBar::Layout()
{
    // The bar keeps its template place unless the text needs more room: then
    // the box grows (long lines wrap within the screen) and the bar moves
    // below the text.
    const QRect screen = ThemedBoxParts::ScreenArea(this);
    const int maxTextWidth = screen.width() - kFrameRoom - kTextPlace.left() - kMargin;
    const QSize text = ThemedBoxParts::FitText(m_textLabel, m_text, kTextPlace.size(), maxTextWidth);
    // QRect's right and bottom are the last pixels inside, hence the extra 1. The template leaves
    // 394 - 382 - 1 = 11 pixels on the right and, in the same way, 13 below.
    const int rightRoom = kTemplateSize.width() - kBarPlace.right() - 1;
    const int bottomRoom = kTemplateSize.height() - kBarPlace.bottom() - 1;
    const int boxWidth = std::max(kTemplateSize.width(), kTextPlace.left() + text.width() + kMargin);
    // A text 14 high needs 12 + 14 + 7 = 33, so the bar stays at 42. A text 60 high pushes it to
    // 79, and the box grows to 79 + 71 + 13 = 163.
    const int barTop = std::max(kBarPlace.top(), kTextPlace.top() + text.height() + kMargin);
    const int boxHeight = barTop + kBarPlace.height() + bottomRoom;
    setFixedSize(std::min(boxWidth, screen.width() - kFrameRoom), std::min(boxHeight, screen.height() - kFrameRoom));

    m_picture->setGeometry(kPicturePlace);
    m_textLabel->setGeometry(QRect(kTextPlace.topLeft(), text));
    // The bar keeps its height and its side margins, so it widens along with the box.
    m_bar->setGeometry(kBarPlace.left(), barTop, width() - kBarPlace.left() - rightRoom, kBarPlace.height());
}

LRESULT MessageProgressBar::OnProgressRange(WPARAM wParam, LPARAM lParam)
{
    // The lower limit comes from wParam and the upper from lParam, each cut to its low 16 bits, so
    // neither can exceed 65535.
    m_bar->setRange(static_cast<int>(LOWORD(wParam)), static_cast<int>(LOWORD(static_cast<WPARAM>(lParam))));
    return 1;
}

LRESULT MessageProgressBar::OnProgressPos(WPARAM wParam, LPARAM)
{
    // Like the system's bar, a position outside the range stops at its ends.
    const long long pos = static_cast<long long>(static_cast<std::intptr_t>(wParam));
    // Clamping is needed because QProgressBar ignores a value outside its range instead of
    // stopping at the end. With 0 to 100, 250 gives 100 and -5 gives 0. It is done before
    // narrowing to int, so a huge position cannot wrap round.
    m_bar->setValue(static_cast<int>(std::clamp<long long>(pos, m_bar->minimum(), m_bar->maximum())));
    return 1;
}
