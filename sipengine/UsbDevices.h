// USB handsets, headsets and the USB-phone kit.
#pragma once

#include <atomic>
#include <functional>

// The device type (0 handset, 1 headset) whose hook switch spoke last; -1
// none. Written by the device readers and the kit's selection, read by the
// main window.
extern std::atomic<int> hookDevice;

// Whether the USB-phone kit's sound device is the output of the handset,
// headset or hands-free profile (the handset profile must follow its hook
// switch); sets hookDevice to that profile's type.
bool SelectEutecticsAudioDevice();
// Loads the kit's three libraries from the program folder, binds them and
// starts them so that the hook library posts WM_HOOK_STATE and the event
// library WM_EUSB_EVENT to the main window. Whatever is missing leaves the
// kit off; nothing is shown to the operator.
void LoadEusbModules();

// What the last LoadEusbModules achieved.
struct EusbKitState {
    bool hookBound = false;
    bool eventBound = false;
    bool controlBound = false;
    bool started = false;
};
EusbKitState GetEusbKitState();
// The pause between starting the hook library's thread and asking whether a
// phone is connected (200 ms): a sleep unless replaced. For tests; an empty
// function restores the sleep.
void SetEusbStartWait(std::function<void(int ms)> wait);

// Starts the readers of the USB handsets and headsets; true when one runs.
bool StartUsbHidDevices();
// Ends every device reader (wake, join, close); harmless when none started.
void StopUsbDevices();
