// One lamp of the BLF panel: an owner-drawn push button with control id
// 3000 + runtime index. The panel draws it (BlfDrawItem); the lamp reports to
// the panel a left or right press (for the gestures and the forced-status
// menu), a click (a release over the lamp after a press on it), and the mouse
// entering and leaving it (the hover highlight). A double click's second press
// reports a double-click notification, which dials nothing.
#pragma once

#include <QWidget>

class cBLFContainer;

class CBlfLamp : public QWidget {
    Q_OBJECT
public:
    CBlfLamp(cBLFContainer* panel, int index);

    int Index() const { return m_index; }
    int ControlId() const;
    // Pressed with the mouse still over it: the selected state of owner drawing.
    bool IsSelected() const { return m_pressed && m_inside; }
    // Ends a press without a click (the panel took the mouse for a gesture).
    void CancelPress();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void press(QMouseEvent* e, bool second);
    cBLFContainer* m_panel;
    int m_index;
    bool m_pressed = false;
    bool m_inside = false;
    bool m_secondPress = false;
};
