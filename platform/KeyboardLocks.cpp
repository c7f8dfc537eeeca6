/*
 * Switches a keyboard lock through the X keyboard extension and reads it back to learn whether the
 * server did so. The keymap decides the way: a lock bound to a modifier is read and set as a
 * locked modifier, any other through its named indicator. The same mask steers reading and
 * writing, so both look at the same thing.
 */
#include "platform/KeyboardLocks.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

// After Qt: Xlib defines names (Bool, Status, None) that Qt's headers use.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

struct LockNames {
    KeySym keysym;
    const char* indicator;
};

LockNames namesOf(LockKey key)
{
    if (key == LockKey::NumLock)
        return {XK_Num_Lock, "Num Lock"};
    return {XK_Scroll_Lock, "Scroll Lock"};
}

// The lock is kept as a locked modifier when the keymap binds one to its key
// (Num Lock does), else only as its indicator (Scroll Lock, usually).
bool readLock(Display* display, const LockNames& names, unsigned int mask, bool& on)
{
    if (mask != 0) {
        XkbStateRec state;
        if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
            return false;
        on = (state.locked_mods & mask) != 0;
        return true;
    }
    const Atom name = XInternAtom(display, names.indicator, False);
    int index = 0;
    Bool lit = False;
    // Fails when the keymap has no indicator of this name, which leaves the lock's state unknown.
    if (!XkbGetNamedIndicator(display, name, &index, &lit, nullptr, nullptr))
        return false;
    on = lit != False;
    return true;
}

Display* applicationDisplay()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    // Null when Qt runs on another platform than X11; SetKeyboardLock then returns false.
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

} // namespace

bool SetKeyboardLock(Display* display, LockKey key, bool on)
{
    if (!display)
        return false;
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    // The versions go in as those of the headers and come back as the server's.
    if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor))
        return false;
    const LockNames names = namesOf(key);
    // Zero when no modifier is bound to the key. With Num Lock on Mod2, as is common, it is 0x10.
    const unsigned int mask = XkbKeysymToModifiers(display, names.keysym);
    bool current = false;
    if (!readLock(display, names, mask, current))
        return false;
    if (current == on)
        return true;
    if (mask != 0) {
        // Only the bits in the mask change, so other locks such as Caps Lock keep their state.
        XkbLockModifiers(display, XkbUseCoreKbd, mask, on ? mask : 0);
    } else {
        const Atom name = XInternAtom(display, names.indicator, False);
        // The first flag asks for a change of state; the later False keeps the server from
        // creating an indicator it lacks.
        XkbSetNamedIndicator(display, name, True, on ? True : False, False, nullptr);
    }
    // Sends the buffered request and waits until the server has processed it, before the state is
    // read again.
    XSync(display, False);
    return readLock(display, names, mask, current) && current == on;
}

bool SetNumLock(bool on) { return SetKeyboardLock(applicationDisplay(), LockKey::NumLock, on); }

bool SetScrollLock(bool on) { return SetKeyboardLock(applicationDisplay(), LockKey::ScrollLock, on); }
