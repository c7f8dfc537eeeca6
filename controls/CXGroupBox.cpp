/*
 * Paints a caption, an icon and a frame or header line into an off-screen image, then copies it to
 * the widget in one step. Setters store one setting and may repaint at once; those that change the
 * caption's text or font also zero m_textWidth, which makes measureCaption measure again.
 * HeaderHeight and CaptionRect build on that measurement, and paintEvent places everything from
 * them. The grouped controls are siblings of the box, not its children, so EnableGroup finds them
 * by position.
 */
#include "controls/CXGroupBox.h"

#include "foundation/AppLog.h"

#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {
// Only one group box paints at a time (the parent's pixels are copied under it).
bool g_painting = false;

// A 1-pixel outline over exactly the pixels of r.
void frameRect(QPainter& p, const QRect& r, const QColor& c)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    p.setPen(QPen(c, 0));
    p.setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen covers one pixel more than the given width and height, so a 10
    // by 5 area needs a 9 by 4 rectangle.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

} // namespace

CXGroupBox::CXGroupBox(QWidget* parent, int ctrlId) : CWindow(parent, ctrlId)
{
    m_captionColor = palette().color(QPalette::ButtonText);
    m_backColor = palette().color(QPalette::Button);
    PreSubclassWindow();
}

CXGroupBox::~CXGroupBox() = default;

// Running this again discards a caption colour or font chosen through the setters; the back colour
// is kept.
void CXGroupBox::PreSubclassWindow()
{
    m_themed = false; // the box always draws its own frame
    m_captionColor = palette().color(QPalette::ButtonText);
    m_font = parentWidget() ? parentWidget()->font() : font();
    m_textWidth = 0;
}

void CXGroupBox::redrawIf(bool redraw)
{
    // repaint draws immediately, unlike update, so a chain of setters paints once per call unless
    // redraw is false for all but the last.
    if (redraw)
        repaint();
}

CXGroupBox& CXGroupBox::SetBoxStyle(int style, bool redraw)
{
    m_boxStyle = style;
    redrawIf(redraw);
    return *this;
}

CXGroupBox& CXGroupBox::SetCaptionAlignment(int alignment, bool redraw)
{
    m_captionAlignment = alignment;
    redrawIf(redraw);
    return *this;
}

CXGroupBox& CXGroupBox::SetIconAlignment(int alignment, bool redraw)
{
    m_iconAlignment = alignment;
    redrawIf(redraw);
    return *this;
}

CXGroupBox& CXGroupBox::SetGrayWhenDisabled(bool grey, bool redraw)
{
    m_greyWhenDisabled = grey;
    redrawIf(redraw);
    return *this;
}

CXGroupBox& CXGroupBox::SetEtched(bool etched, bool redraw)
{
    m_etched = etched;
    redrawIf(redraw);
    return *this;
}

CXGroupBox& CXGroupBox::SetUseTheme(bool use, bool redraw)
{
    m_useTheme = use;
    if (use && m_themed)
        m_frameColor = QColor();
    redrawIf(redraw);
    return *this;
}

CXGroupBox& CXGroupBox::SetCaption(const QString& text, bool redraw)
{
    SetWindowText(text);
    // Zero means not measured yet. Text changed through SetWindowText alone would keep the old
    // width, so captions should be changed here.
    m_textWidth = 0;
    m_textHeight = 0;
    redrawIf(redraw);
    return *this;
}

CXGroupBox& CXGroupBox::SetCaption(UINT, bool redraw) { return SetCaption(QString(), redraw); }

CXGroupBox& CXGroupBox::SetCaptionColor(const QColor& colour, bool redraw)
{
    m_captionColor = colour;
    redrawIf(redraw);
    return *this;
}

CXGroupBox& CXGroupBox::SetFrameColor(const QColor& colour, bool redraw)
{
    m_frameColor = colour;
    redrawIf(redraw);
    return *this;
}

CXGroupBox& CXGroupBox::SetBackColor(int red, int green, int blue)
{
    // Only the low eight bits count, so 256 becomes 0. Nothing is repainted here; the colour shows
    // at the next paint.
    m_backColor = QColor(red & 0xFF, green & 0xFF, blue & 0xFF);
    return *this;
}

CXGroupBox& CXGroupBox::SetMargins(int x, int y, bool redraw)
{
    m_marginX = x;
    m_marginY = y;
    redrawIf(redraw);
    return *this;
}

CXGroupBox& CXGroupBox::SetIconSpacing(int pixels, bool redraw)
{
    m_iconSpacing = pixels;
    redrawIf(redraw);
    return *this;
}

CXGroupBox& CXGroupBox::SetCaptionBold(bool bold, bool redraw)
{
    m_font.setWeight(bold ? QFont::Bold : QFont::Normal);
    m_textWidth = 0;
    redrawIf(redraw);
    return *this;
}

// Adding 36, half of 72, rounds to the nearest pixel: 8 points at 96 dpi is 804 / 72 = 11. The
// maximum keeps the size at 1 or more, as Qt rejects a pixel size of 0.
CXGroupBox& CXGroupBox::SetCaptionFont(const QString& face, int pointSize, bool redraw)
{
    // Height in pixels = point size at the display's vertical resolution.
    const int pixels = std::max(1, (pointSize * logicalDpiY() + 36) / 72);
    if (!face.isEmpty()) {
        m_font = QFont(face.left(31));
        m_font.setPixelSize(pixels);
    } else {
        m_font.setPixelSize(pixels);
    }
    m_textWidth = 0;
    redrawIf(redraw);
    return *this;
}

CXGroupBox& CXGroupBox::SetCaptionFontFrom(const QFont* from, bool redraw)
{
    // With null the parent's font comes first, and the box's own is used only when there is no
    // parent, as in PreSubclassWindow.
    m_font = from ? *from : (parentWidget() ? parentWidget()->font() : font());
    m_textWidth = 0;
    redrawIf(redraw);
    return *this;
}

QString CXGroupBox::GetCaptionFontFace() const { return m_font.family(); }

int CXGroupBox::GetCaptionFontSize() const
{
    // Reverses SetCaptionFont with rounding: 11 pixels at 96 dpi is 840 / 96 = 8 points. Qt
    // reports a pixel size of -1 for a font set in points, which leads to the line below.
    if (m_font.pixelSize() > 0)
        return (m_font.pixelSize() * 72 + logicalDpiY() / 2) / std::max(1, logicalDpiY());
    return m_font.pointSize() > 0 ? m_font.pointSize() : 8;
}

bool CXGroupBox::GetCaptionLogFont(QFont& font) const
{
    font = m_font;
    return true;
}

CXGroupBox& CXGroupBox::SetIcon(const QPixmap& icon, int size, bool redraw)
{
    // The grey copy belongs to the previous icon; if kept, a disabled box would go on showing that
    // one.
    m_greyIcon = QPixmap();
    m_icon = icon;
    // Size 0 stops the layout from reserving room for an icon that does not exist.
    m_iconSize = icon.isNull() ? 0 : size;
    redrawIf(redraw);
    return *this;
}

CXGroupBox& CXGroupBox::SetIconResource(const QString& resource, int size, bool redraw)
{
    const QPixmap icon = QIcon(resource).pixmap(size, size);
    if (icon.isNull())
        AppLog("SetIconResource", "Icon not found: " + resource);
    return SetIcon(icon, size, redraw);
}

CXGroupBox& CXGroupBox::SetIconFromImageList(const QList<QPixmap>* list, int index, bool redraw)
{
    // A bad index leaves the present icon in place rather than removing it.
    if (!list || index < 0 || index >= list->size())
        return *this;
    const QPixmap& icon = list->at(index);
    return SetIcon(icon, icon.height(), redraw);
}

BOOL CXGroupBox::EnableGroup(bool enable, bool withChildren)
{
    // Read before the change. isEnabled is also false when an ancestor is disabled, so TRUE does
    // not prove that this box itself was switched off.
    const BOOL wasDisabled = isEnabled() ? FALSE : TRUE;
    setEnabled(enable);
    if (withChildren && parentWidget()) {
        const QRect box = geometry();
        bool changed = false;
        for (QObject* o : parentWidget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // A top-level child has its geometry in screen coordinates, which cannot be compared
            // with the box's.
            if (!w || w == this || w->isWindow())
                continue;
            const QRect r = w->geometry();
            // Shared edges count as inside, while a control reaching one pixel beyond the box is
            // left alone.
            if (r.left() >= box.left() && r.top() >= box.top() && r.right() <= box.right() &&
                r.bottom() <= box.bottom()) {
                w->setEnabled(enable);
                changed = true;
            }
        }
        if (changed)
            parentWidget()->update();
    }
    return wasDisabled;
}

void CXGroupBox::measureCaption()
{
    // An empty caption keeps width 0, so it passes this test every time and returns early below.
    if (m_textWidth != 0)
        return;
    const QString text = GetWindowText();
    if (text.isEmpty()) {
        m_textHeight = 0;
        return;
    }
    const QFontMetrics fm(m_font, this);
    m_textWidth = fm.horizontalAdvance(text);
    m_textHeight = fm.height();
}

int CXGroupBox::HeaderHeight()
{
    measureCaption();
    // Icon 16 and text 13 give 17; with neither, the header is still 1 pixel high.
    return std::max(m_iconSize, m_textHeight) + 1;
}

QRect CXGroupBox::CaptionRect()
{
    measureCaption();
    const QString text = GetWindowText();
    int t = m_textWidth + m_iconSize;
    if (!text.isEmpty() && m_iconSize > 0)
        t += m_iconSpacing;
    const int rWidth = width();
    int w, left;
    if (m_boxStyle == FrameStyle) {
        // The 6 extra pixels are 3 on each side, matching the indent in paintEvent. Text 50, icon
        // 16 and spacing 8 make 74, so w is 80; in a box 200 wide with margin 8, left is 8, 60 or
        // 112 for left, centre and right.
        w = t + 6;
        if (m_captionAlignment == AlignCenter)
            left = (rWidth - w) / 2;
        else if (m_captionAlignment == AlignRight)
            left = rWidth - w - m_marginX;
        else
            left = m_marginX;
    } else {
        // Header style ignores the horizontal margin. Left-aligned, the 3 pixels separate the
        // caption from the line; right-aligned, they become the indent and the caption ends flush
        // with the box.
        w = t + 3;
        if (m_captionAlignment == AlignCenter) {
            w = t + 6;
            left = (rWidth - w) / 2;
        } else if (m_captionAlignment == AlignRight) {
            left = rWidth - w;
        } else {
            left = 0;
        }
    }
    return QRect(left, m_marginY, w, HeaderHeight());
}

QColor CXGroupBox::shadowColor() const { return palette().color(QPalette::Dark); }

QImage CXGroupBox::GreyIcon(const QImage& icon)
{
    // This format is not premultiplied, so the averages below use true colour values even for
    // half-transparent pixels. Pure red becomes 85.
    QImage out = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            if (qAlpha(p) == 0 && (p & 0xFFFFFF) == 0)
                continue;
            int avg = (qRed(p) + qGreen(p) + qBlue(p)) / 3;
            // Only pure white reaches 255, as any lower channel already brings the truncated
            // average to 254.
            if (avg == 255)
                avg = 254;
            line[x] = qRgba(avg, avg, avg, qAlpha(p));
        }
    }
    return out;
}

void CXGroupBox::paintEvent(QPaintEvent*)
{
    if (g_painting || width() <= 0 || height() <= 0)
        return;
    // Every path from here must reach the reset at the end, or no group box would paint again.
    g_painting = true;

    const QRect r = rect();
    // Called before anything is placed because it also refreshes m_textWidth, which the text and
    // icon positions below read directly.
    const int headerHeight = HeaderHeight();
    // A header of 17 puts the frame's top at 8, behind the middle of the caption, and a 16-pixel
    // icon at 0.
    m_halfHeader = headerHeight / 2;
    const QRect f = r.adjusted(0, m_halfHeader, 0, 0);
    const int iconTop = f.top() - m_iconSize / 2;
    const bool disabled = !isEnabled();

    QImage bitmap(r.size(), QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(m_backColor);
    QPainter p(&bitmap);

    if (m_boxStyle == FrameStyle) {
        // The group's inside shows the dialog's own background.
        if (QWidget* parent = parentWidget()) {
            // In the parent's coordinates, as render expects; the header strip is left out and
            // keeps the back colour.
            const QRect below = geometry().adjusted(0, headerHeight, 0, 0);
            if (below.isValid()) {
                // A paint device takes one active painter at a time, and render opens its own on
                // the bitmap. Beginning again resets pen, brush and font, so they are set only
                // afterwards.
                p.end();
                parent->render(&bitmap, QPoint(0, headerHeight), QRegion(below), QWidget::DrawWindowBackground);
                p.begin(&bitmap);
            }
        }
        if (m_lastFrame.isValid()) {
            // A pen 5 wide, centred 2 pixels in, covers the outermost five pixels of the last
            // painted frame with the back colour. The first paint has no such frame and skips
            // this.
            p.setPen(QPen(m_backColor, 5));
            p.setBrush(Qt::NoBrush);
            p.drawRect(m_lastFrame.adjusted(2, 2, -3, -3));
        }
        m_lastFrame = f;
    }

    // A disabled box uses the shadow colour even when the page has chosen a frame colour.
    const QColor lineColour = disabled ? shadowColor() : (m_frameColor.isValid() ? m_frameColor : shadowColor());
    const QColor highlight = palette().color(QPalette::Light);
    if (m_boxStyle != FrameStyle) {
        p.setPen(QPen(lineColour, 0));
        if (f.width() > 0)
            p.drawLine(f.left(), f.top(), f.right(), f.top());
        if (m_etched) {
            p.setPen(QPen(highlight, 0));
            p.drawLine(f.left(), f.top() + 1, f.right(), f.top() + 1);
        }
    } else if (m_etched) {
        // One pixel smaller, so that the highlight shifted by one still fits. The highlight goes
        // first because the main line must win where the two cross.
        const QRect reduced = f.adjusted(0, 0, -1, -1);
        frameRect(p, reduced.translated(1, 1), highlight);
        frameRect(p, reduced, lineColour);
    } else {
        frameRect(p, f, lineColour);
    }

    const QRect c = CaptionRect();
    // Done after the frame, so that it cuts the gap in the line where the caption stands.
    p.fillRect(c, m_backColor);

    const QString text = GetWindowText();
    const int indent = (m_boxStyle == FrameStyle || m_captionAlignment != AlignLeft) ? 3 : 0;
    int textX, iconX;
    // With left 8, icon 16, spacing 8 and text 50 in frame style, the icon starts at 11 and the
    // text at 35, ending at 85, which leaves 3 pixels of the 80 wide caption.
    if (m_iconAlignment != IconAfterText) {
        iconX = c.left() + indent;
        textX = iconX + m_iconSize + (m_iconSize > 0 ? m_iconSpacing : 0);
    } else {
        textX = c.left() + indent;
        iconX = textX + m_textWidth + (text.isEmpty() ? 0 : m_iconSpacing);
    }
    if (!text.isEmpty()) {
        const QRect textRect(textX, r.top(), m_textWidth, headerHeight);
        p.fillRect(textRect, m_backColor);
        p.setFont(m_font);
        p.setPen(disabled && m_greyWhenDisabled ? palette().color(QPalette::Disabled, QPalette::WindowText)
                                                : m_captionColor);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    if (m_iconSize > 0 && !m_icon.isNull()) {
        // Made at the first disabled paint and reused until SetIcon clears it.
        if (disabled && m_greyWhenDisabled && m_greyIcon.isNull())
            m_greyIcon = QPixmap::fromImage(GreyIcon(m_icon.toImage()));
        const QPixmap& icon = (disabled && m_greyWhenDisabled) ? m_greyIcon : m_icon;
        p.drawPixmap(QRect(iconX, iconTop, m_iconSize, m_iconSize), icon);
    }
    p.end();

    QPainter screen(this);
    screen.drawImage(0, 0, bitmap);
    g_painting = false;
}
