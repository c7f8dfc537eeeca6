// COwnerDrawButton: what the image button and the line button share - a push
// button that paints ready-made looks. The first paint plans the looks
// (CtlColor) over a copy of what the parent painted under the button or over
// the back colour, each made when a paint first shows it (ButtonLooks); every
// paint then copies one look and draws texts
// (DrawItem); just before that the parent gets the owner-draw request
// WM_DRAWITEM (controls/OwnerDraw.h) to bring the button up to date. A press shows the pressed look while the mouse stays over the
// button; releasing it there sends BN_CLICKED to the parent. A double click
// counts as a second press. Hovering shows the hover look and the tooltip.
#pragma once

#include "platform/CWindow.h"

#include <QImage>
#include <QString>

class QPainter;

class COwnerDrawButton : public CWindow {
    Q_OBJECT
public:
    explicit COwnerDrawButton(QWidget* parent = nullptr, int ctrlId = 0);

    void EnableEffects(bool enable) { m_effects = enable; }
    // Transparent parts of the pictures show this colour instead of the
    // parent's pixels; set before the first paint.
    void SetBackColor(int red, int green, int blue);
    // Empty text: nothing happens. Otherwise the text is kept and the tooltip
    // shown (activate) or hidden.
    void SetTooltip(const QString& text, bool activate);
    void DestroyTooltip();
    QString TooltipText() const { return m_tooltipText; }

    bool IsHover() const { return m_hover; }
    bool IsRendered() const { return m_rendered; }
    // The selected bit of the owner-draw item state: pressed with the mouse over it.
    bool IsSelected() const { return m_pressed && m_mouseInside; }

protected:
    // Plans the looks that are still missing; dc is the paint's surface.
    virtual void CtlColor(QPainter* dc) = 0;
    // Paints the look the state chooses, then the texts.
    virtual void DrawItem(QPainter* dc, bool selected) = 0;

    // The background look, made once: the parent's pixels under the button,
    // or the back colour. Null when the button has no size.
    const QImage& Background();
    // Draws text with its top-left corner at (x, y) in the given face and
    // size (tenths of a point) and colour (low byte of each component).
    static void DrawText(QPainter* dc, const QString& text, int x, int y, const QString& face, int size, int red,
                         int green, int blue);
    // Where the chosen look does not exist: the background look alone.
    void PaintBackgroundOnly(QPainter* dc);

    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

    virtual void OnMouseHover();
    virtual void OnMouseLeave();

    bool m_rendered = false;
    bool m_hover = false;
    bool m_tracking = false;
    bool m_effects = true;
    bool m_backColorOn = false;
    int m_backRed = 0, m_backGreen = 0, m_backBlue = 0;

private:
    void press();
    QImage m_background;
    QString m_tooltipText;
    bool m_pressed = false;
    bool m_mouseInside = false;
};
