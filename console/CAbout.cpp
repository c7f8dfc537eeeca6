/*
 * Builds a small dialog in code during initialisation: picture and button, theme, caption, labels,
 * then colours and geometry. The order matters, because LoadTheme() uses the button and sets the
 * colours that OnCtlColor() applies, and OnCtlColor() and LayoutControls() use all three labels
 * without checking them.
 */
#include "console/CAbout.h"

#include "console/CTarnixDlg.h"
#include "controls/CGdipButton.h"
#include "controls/CThemeFiles.h"
#include "controls/ControlsContext.h"
#include "foundation/AppLog.h"
#include "foundation/TranslatedTexts.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QUrl>

HWND aboutWindowHandle = nullptr;

namespace {
constexpr int kTemplate = 266;
constexpr int kMargin = 7;
constexpr int kPicture = 128;
constexpr int kLineWidth = 400;
constexpr int kLineHeight = 14;
} // namespace

CAbout::CAbout(QWidget* parent) : CDialog(kTemplate, parent)
{
    // Width is 7 + 128 + 14 + 400 + 7 = 556 and height is 128 + 42 + 40 = 210; LayoutControls()
    // relies on the same constants.
    resize(kMargin + kPicture + 2 * kMargin + kLineWidth + kMargin, kPicture + 6 * kMargin + 40);
}

QString CAbout::VersionLine(const QString& versionTerm, const QString& version)
{
    QString v = version;
    v.remove(QLatin1Char(' '));
    v.replace(QLatin1Char(','), QLatin1Char('.'));
    return versionTerm + QStringLiteral(": ") + v;
}

BOOL CAbout::OnInitDialog()
{
    aboutWindowHandle = GetSafeHwnd();
    setWindowTitle(TranslatedTexts.t_about);

    m_icon = new QLabel(this);
    ::SetDlgCtrlID(m_icon, IDC_ICON);
    // The path depends on the current working directory; if the picture cannot be loaded, the
    // label stays empty but keeps its place.
    const QPixmap icon(QDir::current().filePath(QStringLiteral("icon/icon.png")));
    if (!icon.isNull())
        m_icon->setPixmap(icon.scaled(kPicture, kPicture, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    m_ok = new CGdipButton(this, IDOK);
    LoadTheme();

    // The OK caption: the tab font four points smaller, centred on the image.
    CThemeFiles theme;
    theme.CurrentFolder();
    const QRect rect = theme.ImageRect(QStringLiteral("TabSmallOFF"));
    const SkinTabFont tabFont = ControlsContext::Skin().tabFont;
    // Sizes here are in tenths of a point, so 40 is four points.
    const int size = tabFont.size - 40;
    int x = 0, y = 0;
    // Fills x and y, which SetCaption() then takes, so it has to run first with the same font,
    // size and text.
    CThemeFiles::CenterText(this, size, tabFont.face, TranslatedTexts.t_ok, x, y, rect);
    m_ok->SetCaption(true, TranslatedTexts.t_ok, x, y, tabFont.face, size, tabFont.red, tabFont.green,
                     tabFont.blue);

    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(8);
    m_product = new QLabel(TranslatedTexts.t_product_name, this);
    ::SetDlgCtrlID(m_product, IDC_PRODUCT);
    m_version = new QLabel(VersionLine(TranslatedTexts.t_product_version, productVersion), this);
    ::SetDlgCtrlID(m_version, IDC_VERSION);
    m_link = new QLabel(QString(), this);
    ::SetDlgCtrlID(m_link, IDC_LINK);
    connect(m_link, &QLabel::linkActivated, this, [this](const QString& a) { OnLinkClick(a); });
    for (QLabel* l : {m_product, m_version, m_link})
        l->setFont(font);

    OnCtlColor();
    LayoutControls();
    return TRUE;
}

void CAbout::LoadTheme()
{
    // Without a main window the widget's own palette supplies both colours, so the box can open on
    // its own.
    m_background = mainDialog ? mainDialog->GetBackgroundColor() : palette().color(QPalette::Window);
    m_text = mainDialog ? mainDialog->GetTextColor() : palette().color(QPalette::WindowText);
    CThemeFiles theme;
    theme.CurrentFolder();
    // A failed load is only logged, and the dialog still opens.
    if (!m_ok->LoadMainImage(theme.ImagePath(QStringLiteral("TabSmallOFF"))))
        AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: TabSmallOFF"));
}

void CAbout::LayoutControls()
{
    CThemeFiles theme;
    theme.CurrentFolder();
    const QRect okRect = theme.ImageRect(QStringLiteral("TabSmallOFF"));
    m_ok->setGeometry((width() - okRect.width()) / 2, height() - kMargin - okRect.height(), okRect.width(),
                      okRect.height());
    m_icon->setGeometry(kMargin, kMargin, kPicture, kPicture);
    const int x = kMargin + kPicture + 2 * kMargin;
    // Centres four rows of 21 beside the picture: (128 - 84) / 2 = 22. The product is then at 22,
    // the version at 43 and the link at 22 + 84 = 106.
    const int firstY = (kPicture - (kLineHeight + kMargin) * 4) / 2;
    const int step = kLineHeight + kMargin;
    m_product->setGeometry(x, firstY, kLineWidth, kLineHeight);
    m_version->setGeometry(x, firstY + step, kLineWidth, kLineHeight);
    m_link->setGeometry(x, firstY + 4 * step, kLineWidth, kLineHeight);
    // Puts the labels beneath their siblings, so where they overlap the button it stays visible
    // and gets the clicks.
    for (QLabel* l : {m_product, m_version, m_link})
        l->lower();
}

void CAbout::OnCtlColor()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_background);
    pal.setColor(QPalette::WindowText, m_text);
    setPalette(pal);
    setAutoFillBackground(true);
    for (QLabel* l : {m_product, m_version, m_link})
        l->setPalette(pal);
}

void CAbout::OnLinkClick(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }
