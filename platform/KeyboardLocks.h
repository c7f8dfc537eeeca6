// The lock keys of the keyboard (Num Lock, Scroll Lock) on the X server the
// program shows its windows on. Without an X server (offscreen, Wayland)
// there is no lock the program may switch, and nothing happens.
#pragma once

typedef struct _XDisplay Display;

enum class LockKey {
    NumLock,
    ScrollLock,
};

// Switches a lock key of the display's core keyboard on or off, when it is
// not already so. True when the lock is as wished afterwards.
bool SetKeyboardLock(Display* display, LockKey key, bool on);

// Num Lock and Scroll Lock of the display the application runs on; false
// when there is no X display or the server did not switch the lock.
bool SetNumLock(bool on);
bool SetScrollLock(bool on);
