// The keyboard's lock keys on a real X server (a private Xvfb), read back
// through the server's indicators; and nothing at all without an X display.
#include "common/XvfbServer.h"
#include "platform/KeyboardLocks.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

// The state of a named indicator of the core keyboard, as the server shows it.
bool indicatorLit(Display* display, const char* name)
{
    const Atom atom = XInternAtom(display, name, False);
    int index = -1;
    if (!XkbGetNamedIndicator(display, atom, &index, nullptr, nullptr, nullptr) || index < 0)
        return false;
    unsigned int state = 0;
    XkbGetIndicatorState(display, XkbUseCoreKbd, &state);
    return (state & (1u << index)) != 0;
}

class KeyboardLocksOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.isRunning())
            GTEST_SKIP() << "no X server for the lock keys: " << server.why().toStdString();
        display = XOpenDisplay(server.display().toLocal8Bit().constData());
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override
    {
        if (display)
            XCloseDisplay(display);
    }

    XvfbServer server;
    Display* display = nullptr;
};

} // namespace

TEST_F(KeyboardLocksOnX, LocksFollowTheWishAndStayWhenAlreadySo)
{
    ASSERT_FALSE(indicatorLit(display, "Num Lock"));
    ASSERT_FALSE(indicatorLit(display, "Scroll Lock"));
    struct Step {
        LockKey key;
        bool on;
        bool numLit;
        bool scrollLit;
    };
    const Step steps[] = {
        {LockKey::NumLock, true, true, false},
        {LockKey::NumLock, true, true, false}, // already on: stays on
        {LockKey::ScrollLock, true, true, true},
        {LockKey::ScrollLock, true, true, true},
        {LockKey::NumLock, false, false, true},
        {LockKey::ScrollLock, false, false, false},
        {LockKey::ScrollLock, false, false, false},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        EXPECT_TRUE(SetKeyboardLock(display, s.key, s.on));
        EXPECT_EQ(indicatorLit(display, "Num Lock"), s.numLit);
        EXPECT_EQ(indicatorLit(display, "Scroll Lock"), s.scrollLit);
    }
}

TEST(KeyboardLocks, WithoutAnXDisplayNothingHappens)
{
    // The tests run offscreen: no X display behind the application.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "the tests run on an X display";
    EXPECT_FALSE(SetNumLock(true));
    EXPECT_FALSE(SetScrollLock(false));
    EXPECT_FALSE(SetKeyboardLock(nullptr, LockKey::NumLock, true));
}
