// The screen of an X server as a client sees it: its top-level windows, the
// pixels they show, where a picture is shown, and real pointer clicks (sent
// through xdotool, as a user's clicks reach the program: by the X server).
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

struct _XDisplay;

class XScreen {
public:
    explicit XScreen(const QString& display);
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool isOpen() const { return m_display != nullptr; }

    void movePointerTo(int x, int y);
    // Moves the pointer there and clicks the left button; false when the
    // click could not be sent.
    bool click(const QPoint& at);

    // The part of the screen the viewable top-level window whose title starts
    // with that text covers; empty when there is no such window.
    QRect areaOf(const char* title) const;
    // Every top-level window: its title, whether it is viewable, its area.
    std::string describe() const;
    // What the screen shows in that area; null when it cannot be read.
    QImage grab(const QRect& area) const;

    // Where the screen image shows the picture: the top-left corner of the
    // first place whose pixels match the picture's opaque pixels (each colour
    // channel within 2); (-1, -1) when it is nowhere.
    static QPoint find(const QImage& screen, const QImage& picture);
    // The theme's lamp pictures differ by the colour of the strip on their
    // left edge: the colour at its middle tells the looks apart on the screen.
    static unsigned int stripColour(const QString& picture);
    // Where the screen shows a lamp strip of that colour: one point in the
    // middle of each strip, in the lamps' order (down each column, column by
    // column).
    static std::vector<QPoint> findStrips(const QImage& screen, unsigned int colour, int minimumHeight);

private:
    bool xdotool(const QStringList& arguments);

    _XDisplay* m_display;
    QString m_name;
    void* m_previousHandler = nullptr; // the error handler before this one
};
