/*
 * Turns Qt mouse and paint events into the pressed, hover and click behaviour that the image
 * buttons share. Mouse handlers only change flags and ask for a repaint; paintEvent then lets the
 * derived class plan its looks, asks the parent to update the button, and has the chosen look
 * drawn. The background is captured once and reused by the derived classes as the base of their
 * looks.
 */
#include "controls/COwnerDrawButton.h"

#include "controls/OwnerDraw.h"

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

COwnerDrawButton::COwnerDrawButton(QWidget* parent, int ctrlId) : CWindow(parent, ctrlId)
{
    // Without tracking, Qt sends move events only while a mouse button is held, and mouseMoveEvent
    // could not start a hover.
    setMouseTracking(true);
}

void COwnerDrawButton::SetBackColor(int red, int green, int blue)
{
    m_backColorOn = true;
    // Only the low byte counts: 300 becomes 44.
    m_backRed = red & 0xFF;
    m_backGreen = green & 0xFF;
    m_backBlue = blue & 0xFF;
}

void COwnerDrawButton::SetTooltip(const QString& text, bool activate)
{
    if (text.isEmpty())
        return;
    m_tooltipText = text;
    // An automatic delay of 2 seconds: shown for ten times that.
    setToolTipDuration(20000);
    setToolTip(activate ? text : QString());
}

// The stored text is left alone, so the next hover brings the tooltip back.
void COwnerDrawButton::DestroyTooltip() { setToolTip(QString()); }

const QImage& COwnerDrawButton::Background()
{
    // Without a size nothing is stored, so a later call can still make the background.
    if (!m_background.isNull() || width() <= 0 || height() <= 0)
        return m_background;
    QImage bg(size(), QImage::Format_ARGB32_Premultiplied);
    if (m_backColorOn) {
        bg.fill(QColor(m_backRed, m_backGreen, m_backBlue));
    } else {
        // A new QImage has undefined pixels, and the parent may not paint all of them. Rendering
        // the parent's children as well would paint this button again from inside its own paint.
        bg.fill(Qt::transparent);
        // The parent's own painting under the button, without its children.
        if (QWidget* parent = parentWidget())
            parent->render(&bg, QPoint(0, 0), QRegion(geometry()), QWidget::DrawWindowBackground);
    }
    m_background = bg;
    return m_background;
}

void COwnerDrawButton::DrawText(QPainter* dc, const QString& text, int x, int y, const QString& face, int size,
                                int red, int green, int blue)
{
    if (text.isEmpty())
        return;
    QFont font(face);
    // A size of 85 gives 8.5 points; zero or less keeps the font's default size.
    if (size > 0)
        font.setPointSizeF(size / 10.0);
    dc->save();
    dc->setFont(font);
    dc->setPen(QColor(red & 0xFF, green & 0xFF, blue & 0xFF));
    const QFontMetrics fm(font, dc->device());
    // Qt places text by its baseline, so the ascent is added to make y the top edge.
    dc->drawText(QPoint(x, y + fm.ascent()), text);
    dc->restore();
}

void COwnerDrawButton::PaintBackgroundOnly(QPainter* dc)
{
    const QImage& bg = Background();
    if (!bg.isNull())
        dc->drawImage(0, 0, bg);
}

void COwnerDrawButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    CtlColor(&p);
    // Read once before the message, so the parent and DrawItem get the same value even if the
    // handler changes the button.
    const bool selected = IsSelected();
    if (CWnd* owner = GetParentWnd()) {
        // The item and the painter it points to end with this paint, so a handler must not keep
        // either pointer.
        DRAWITEMSTRUCT item;
        item.CtlID = static_cast<UINT>(GetDlgCtrlID());
        item.itemState = selected ? ODS_SELECTED : 0;
        item.hwndItem = GetSafeHwnd();
        item.hDC = &p;
        item.rcItem = rect();
        owner->SendMessage(WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    }
    DrawItem(&p, selected);
}

void COwnerDrawButton::press()
{
    m_pressed = true;
    m_mouseInside = true;
    update();
}

void COwnerDrawButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        press();
}

void COwnerDrawButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A quick second click presses the button again.
    if (e->button() == Qt::LeftButton)
        press();
}

void COwnerDrawButton::mouseMoveEvent(QMouseEvent* e)
{
    // Starts the hover when a move arrives without an enter event. During a held press Qt also
    // reports moves outside the button, which the rectangle test ignores.
    if (!m_tracking) {
        m_tracking = true;
        if (!m_hover && rect().contains(e->position().toPoint()))
            OnMouseHover();
    }
    if (m_pressed) {
        const bool inside = rect().contains(e->position().toPoint());
        // Repaints only when the mouse crosses the edge, not at each move.
        if (inside != m_mouseInside) {
            m_mouseInside = inside;
            update();
        }
    }
}

void COwnerDrawButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_pressed)
        return;
    const bool click = rect().contains(e->position().toPoint());
    // The press is cleared before the parent is told, so its handler sees a released button.
    // Notifying last also means no member is touched after the handler returns.
    m_pressed = false;
    m_mouseInside = false;
    update();
    if (click)
        NotifyParent(BN_CLICKED);
}

void COwnerDrawButton::enterEvent(QEnterEvent*)
{
    m_tracking = true;
    OnMouseHover();
}

void COwnerDrawButton::leaveEvent(QEvent*) { OnMouseLeave(); }

void COwnerDrawButton::OnMouseHover()
{
    m_hover = true;
    update();
    // The tooltip is made again from the stored text at every hover.
    const QString text = m_tooltipText;
    // With no stored text SetTooltip returns at once, and the tooltip stays cleared.
    DestroyTooltip();
    SetTooltip(text, true);
}

void COwnerDrawButton::OnMouseLeave()
{
    // Lets the next move start a hover again. A held press is not ended here, so returning to the
    // button shows it pressed again.
    m_tracking = false;
    m_hover = false;
    update();
}
