// The built console started on a real X server (a private Xvfb): at start-up
// it switches Num Lock on, so that the numeric pad dials, and Scroll Lock as
// the keyboard setting says, whatever the locks were before.
#include "common/ConsoleProcess.h"
#include "common/XvfbServer.h"
#include "platform/KeyboardLocks.h"

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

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

} // namespace

TEST(ConsoleProcessKeyboardLocks, StartUpSetsNumLockAndScrollLockAsTheSettingSays)
{
    for (const bool autoEnable : {true, false}) {
        SCOPED_TRACE(autoEnable ? "AutoEnableKeyboard 1" : "AutoEnableKeyboard 0");
        XvfbServer server;
        if (!server.isRunning())
            GTEST_SKIP() << "no X server for the lock keys: " << server.why().toStdString();
        Display* display = XOpenDisplay(server.display().toLocal8Bit().constData());
        ASSERT_NE(display, nullptr);
        // Both locks start the other way round from what the console must set.
        ASSERT_TRUE(SetKeyboardLock(display, LockKey::NumLock, false));
        ASSERT_TRUE(SetKeyboardLock(display, LockKey::ScrollLock, !autoEnable));

        ConsoleProcess console;
        ASSERT_TRUE(console.isValid());
        console.setSetting(QStringLiteral("AutoEnableKeyboard"), autoEnable ? QStringLiteral("1") : QStringLiteral("0"));
        console.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        console.setEnvironment(QStringLiteral("DISPLAY"), server.display());
        ASSERT_TRUE(console.start());

        const bool set = console.waitUntil(
            [&] {
                return indicatorLit(display, "Num Lock") && indicatorLit(display, "Scroll Lock") == autoEnable;
            },
            20000);
        EXPECT_TRUE(set) << "Num Lock " << indicatorLit(display, "Num Lock") << ", Scroll Lock "
                         << indicatorLit(display, "Scroll Lock") << "\n"
                         << console.output().toStdString();
        EXPECT_TRUE(console.terminate(10000)) << console.output().toStdString();
        XCloseDisplay(display);
    }
}
