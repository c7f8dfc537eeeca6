// The USB-phone kit's three libraries and their entry points, bound the way
// the console expects: each library counts as bound when all its required
// entry points are present. Loading order, logging and starting are the
// engine's; this binding only finds and binds.
//
// The kit's entry points carry decorated names ("_StartThread@0"); a build of
// the kit for this system exports them under the plain name ("StartThread"),
// which the binding accepts as well (see EusbModule::entry).
//
// The kit's threads post their messages the way the console's own threads do:
// the program exports PostMessageW (below) with C linkage, and a kit library
// built for this system calls it by that name; the loader binds it to the
// program's symbol when the library is loaded.
#pragma once

#include "platform/WinTypes.h"
#include "platform/usbkit/EusbModule.h"

// Posts a numbered message to a window of the console, from any thread;
// non-zero when it was queued. The program's own PostMessage, exported for
// the kit's libraries.
extern "C" __attribute__((visibility("default"))) BOOL PostMessageW(HWND window, UINT message, WPARAM wParam,
                                                                  LPARAM lParam);

// Hook switch library ("EUSBi2cHook.dll").
struct EusbHookLibrary {
    EusbModule module{"EUSBi2cHook.dll"};
    int (*StartThread)() = nullptr;                                     // _StartThread@0 (required)
    int (*StopThread)() = nullptr;                                      // _StopThread@0
    int (*StopAndExitThread)() = nullptr;                               // _StopAndExitThread@0 (required)
    int (*DeviceConnected)() = nullptr;                                 // _DeviceConnected@0 (required)
    const char* (*GetDevicePath)(int index) = nullptr;                  // _GetDevicePath@4
    int (*GetHookState)() = nullptr;                                    // _GetHookState@0 (required)
    int (*RegisterHookMessage)(HWND, DWORD threadId, UINT message) = nullptr;  // _RegisterHookMessage@12 (required)
    int (*UnregisterHookMessage)(HWND, DWORD threadId) = nullptr;       // _UnregisterHookMessage@8 (required)
    // Binds every entry point; true when all required ones are present.
    bool bind();
};

// Key and tone event library ("EusbEvent.dll").
struct EusbEventLibrary {
    EusbModule module{"EusbEvent.dll"};
    int (*StartThread)() = nullptr;                                     // _StartThread@0
    int (*StopThread)() = nullptr;                                      // _StopThread@0
    int (*RegisterEventMessage)(HWND, DWORD threadId, UINT message) = nullptr;  // _RegisterEventMessage@12
    int (*UnregisterEventMessage)(HWND, DWORD threadId) = nullptr;      // _UnregisterEventMessage@8
    bool bind();  // all four are required
};

// Ringer, dial tone and level library ("EUSBControl.dll").
struct EusbControlLibrary {
    EusbModule module{"EUSBControl.dll"};
    int (*StartThread)() = nullptr;                                     // _StartThread@0
    int (*StopThread)() = nullptr;                                      // _StopThread@0
    int (*RingControl)(int, int, int, int, int, int, int) = nullptr;    // _RingControl@28
    int (*PlayDialtone)(int on) = nullptr;                              // _PlayDialtone@4
    int (*DisableEchoCanceler)(int disable) = nullptr;                  // _DisableEchoCanceler@4
    int (*SetMicrophone)(int level) = nullptr;                          // _SetMicrophone@4
    int (*SetSpeaker)(int level) = nullptr;                             // _SetSpeaker@4
    bool bind();  // all seven are required
};

// The whole kit as the engine loads it: the three libraries, which of them
// bound completely, and whether the kit was started.
struct EusbKit {
    EusbHookLibrary hook;
    EusbEventLibrary event;
    EusbControlLibrary control;
    bool hookBound = false;
    bool eventBound = false;
    bool controlBound = false;
    bool started = false;
};
