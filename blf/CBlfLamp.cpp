/*
 * Turns mouse input on one lamp widget into calls on its panel, which does the drawing, the
 * gestures and the command handling. A left press arms the lamp, moves track whether the mouse is
 * still over it, and the release sends the command. While the panel reports a gesture, moves and
 * the release go to the panel instead and no click results.
 */
#include "blf/CBlfLamp.h"

#include "blf/cBLFContainer.h"
#include "platform/CWnd.h"
#include "platform/WinTypes.h"

#include <QMouseEvent>
#include <QPainter>

CBlfLamp::CBlfLamp(cBLFContainer* panel, int index) : QWidget(panel), m_panel(panel), m_index(index)
{
    SetDlgCtrlID(this, ControlId());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
}

int CBlfLamp::ControlId() const { return BlfLampIdBase + m_index; }

void CBlfLamp::CancelPress()
{
    if (m_pressed) {
        m_pressed = false;
        update();
    }
}

void CBlfLamp::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_panel->BlfDrawItem(p, *this);
}

void CBlfLamp::press(QMouseEvent* e, bool second)
{
    // The state is set before the panel is told, so the panel may call CancelPress from its
    // handler.
    m_pressed = true;
    m_inside = true;
    m_secondPress = second;
    update();
    m_panel->OnLampPressed(BlfPress::Left, this);
}

void CBlfLamp::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        press(e, false);
    else if (e->button() == Qt::RightButton)
        m_panel->OnLampPressed(BlfPress::Right, this);
}

void CBlfLamp::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        press(e, true);
}

void CBlfLamp::mouseMoveEvent(QMouseEvent* e)
{
    if (m_panel->InGesture()) {
        // Positions are converted to panel coordinates, because the event gives them relative to
        // this lamp.
        m_panel->OnMouseMove(e->buttons().testFlag(Qt::LeftButton), mapToParent(e->position().toPoint()),
                             e->globalPosition().toPoint().x());
        return;
    }
    if (!m_pressed)
        return;
    const bool inside = rect().contains(e->position().toPoint());
    if (inside != m_inside) {
        m_inside = inside;
        update();
    }
}

void CBlfLamp::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && m_panel->InGesture()) {
        m_pressed = false;
        m_panel->OnLButtonUp();
        return;
    }
    if (e->button() != Qt::LeftButton || !m_pressed)
        return;
    const bool click = m_inside && isEnabled();
    // The press is cleared before the command goes out, so its handler finds the lamp released.
    m_pressed = false;
    m_inside = false;
    update();
    if (click)
        m_panel->OnCommand(MAKEWPARAM(ControlId(), m_secondPress ? BN_DOUBLECLICKED : BN_CLICKED), 0);
}

void CBlfLamp::enterEvent(QEnterEvent*) { m_panel->SetHoverLamp(ControlId()); }

void CBlfLamp::leaveEvent(QEvent*)
{
    // Clears the highlight only if it is still this lamp's.
    if (m_panel->HoverId() == ControlId())
        m_panel->SetHoverLamp(-1);
}
