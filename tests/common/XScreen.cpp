/*
 * Looks at an X display through Xlib and clicks on it through the xdotool program. The constructor
 * opens the connection on which the window queries and grab() depend, so isOpen() must be true
 * before they are called. Windows are found as direct children of the root window, and areaOf()
 * gives an area in screen coordinates that can go straight to grab(). The image it returns is then
 * searched by the static functions, which need no connection and work on QImage alone.
 */
#include "common/XScreen.h"

#include <QProcess>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Scales one colour channel to 0..255 by its own mask, so that displays of different depths give
// comparable colours. With the mask 0xF800 the shift is 11 and the largest value 31: a channel
// value of 16 becomes 16 * 255 / 31 = 131, and 31 becomes 255.
int channel(unsigned long pixel, unsigned long mask)
{
    // Without a set bit the loop below would find no end, and the division would be by zero.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255u / (mask >> shift));
}

} // namespace

// A failed connection leaves m_display null, and the error handler is then left alone. Xlib keeps
// one handler for the whole process, so the earlier one is stored for the destructor to put back.
XScreen::XScreen(const QString& display) : m_display(XOpenDisplay(display.toLocal8Bit().constData())), m_name(display)
{
    // A window that goes away between two requests must not end the test
    // program (the default handler exits).
    if (m_display)
        m_previousHandler = reinterpret_cast<void*>(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }));
}

XScreen::~XScreen()
{
    if (m_display) {
        XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previousHandler));
        XCloseDisplay(m_display);
    }
}

void XScreen::movePointerTo(int x, int y)
{
    // With None as the source window the move is unconditional, and x and y count from the root
    // window's corner. XSync() sends the buffered request and waits until the server has handled
    // it.
    XWarpPointer(m_display, None, DefaultRootWindow(m_display), 0, 0, 0, 0, x, y);
    XSync(m_display, False);
}

bool XScreen::click(const QPoint& at)
{
    // One xdotool run does both steps in order, so the click follows the move without a second
    // process start in between.
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

bool XScreen::xdotool(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the child process gets this DISPLAY; the test program's own environment stays as it is.
    env.insert(QStringLiteral("DISPLAY"), m_name);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("xdotool"), arguments);
    // A program that cannot be started, takes longer than 10 seconds, crashes or returns a nonzero
    // code counts as a failure.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QRect XScreen::areaOf(const char* title) const
{
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    QRect found;
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &rootReturn, &parent, &children, &count))
        return found;
    const QRect screen(0, 0, DisplayWidth(m_display, DefaultScreen(m_display)),
                       DisplayHeight(m_display, DefaultScreen(m_display)));
    // The server lists the children from the bottom of the stack to the top, so of several
    // matching windows the lowest one is taken.
    for (unsigned int i = 0; i < count && found.isEmpty(); ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        char* name = nullptr;
        if (XFetchName(m_display, children[i], &name) && name) {
            // Only the start of the title is compared. Clipping keeps the area valid for grab(): a
            // window at x = -10 with width 100 gives 0..89. One wholly outside the screen gives an
            // empty area, and the search goes on.
            if (std::strncmp(name, title, std::strlen(title)) == 0)
                found = QRect(attributes.x, attributes.y, attributes.width, attributes.height).intersected(screen);
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

std::string XScreen::describe() const
{
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::string text;
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &rootReturn, &parent, &children, &count))
        return text;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, children[i], &attributes))
            continue;
        char* name = nullptr;
        // The name starts as null for each window, so an untitled one is listed as "" and nothing
        // is freed for it.
        text += "\"" + std::string(XFetchName(m_display, children[i], &name) && name ? name : "") + "\" " +
                (attributes.map_state == IsViewable ? "viewable " : "hidden ") + std::to_string(attributes.x) + "," +
                std::to_string(attributes.y) + " " + std::to_string(attributes.width) + "x" +
                std::to_string(attributes.height) + "\n";
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return text;
}

QImage XScreen::grab(const QRect& area) const
{
    // Reading the root window includes the visible pixels of the windows above it. The area must
    // lie within the screen, otherwise the server refuses the request and the result is a null
    // image.
    XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), area.x(), area.y(),
                              static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()), AllPlanes,
                              ZPixmap);
    if (!image)
        return {};
    QImage out(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            out.setPixel(x, y, qRgb(channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                                    channel(pixel, image->blue_mask)));
        }
    XDestroyImage(image);
    return out;
}

QPoint XScreen::find(const QImage& screen, const QImage& picture)
{
    // The screen's alpha is dropped, while the picture keeps its own to tell which pixels count.
    const QImage shown = screen.convertToFormat(QImage::Format_RGB32);
    const QImage wanted = picture.convertToFormat(QImage::Format_ARGB32);
    if (wanted.isNull() || shown.width() < wanted.width() || shown.height() < wanted.height())
        return {-1, -1};
    // The opaque pixels only: the transparent ones show the background.
    std::vector<QPoint> opaque;
    for (int y = 0; y < wanted.height(); ++y)
        for (int x = 0; x < wanted.width(); ++x)
            if (qAlpha(wanted.pixel(x, y)) == 255)
                opaque.emplace_back(x, y);
    if (opaque.empty())
        return {-1, -1};
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
               std::abs(qBlue(a) - qBlue(b)) <= 2;
    };
    // The last position still fits: a picture 16 wide on a screen 100 wide is tried up to left =
    // 84. Rows go first, so the topmost match wins, then the leftmost. Each comparison stops at
    // its first differing pixel.
    for (int top = 0; top + wanted.height() <= shown.height(); ++top)
        for (int left = 0; left + wanted.width() <= shown.width(); ++left)
            if (std::all_of(opaque.begin(), opaque.end(), [&](const QPoint& p) {
                    return near(shown.pixel(left + p.x(), top + p.y()), wanted.pixel(p.x(), p.y()));
                }))
                return {left, top};
    return {-1, -1};
}

unsigned int XScreen::stripColour(const QString& picture)
{
    // The picture must be more than 4 pixels wide. The alpha is forced to opaque because
    // findStrips() compares whole pixel values; the 0 for an unreadable picture equals no opaque
    // pixel.
    const QImage image(picture);
    return image.isNull() ? 0 : image.pixel(4, image.height() / 2) | 0xFF000000u;
}

std::vector<QPoint> XScreen::findStrips(const QImage& screen, unsigned int colour, int minimumHeight)
{
    std::vector<QPoint> strips;
    for (int x = 0; x < screen.width(); ++x) {
        for (int y = 0; y < screen.height();) {
            // Measures the run of the colour from y down to, but not including, end: a run over
            // rows 10..29 has end 30, height 20 and middle 20.
            int end = y;
            while (end < screen.height() && screen.pixel(x, end) == colour)
                ++end;
            const int middle = (y + end) / 2;
            // The leftmost pixel column of a strip only.
            if (end - y >= minimumHeight && (x == 0 || screen.pixel(x - 1, middle) != colour))
                strips.emplace_back(x + 1, middle);
            // Continues after the run, or one row down when there was none, so the loop always
            // advances.
            y = end > y ? end : y + 1;
        }
    }
    std::sort(strips.begin(), strips.end(),
              [](const QPoint& a, const QPoint& b) { return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y(); });
    return strips;
}
