// USB handsets, headsets and the USB-phone kit.
#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

class HidDeviceSource;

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

// The handset model in use (0 none; 1, 8 or 9) and the headset model (0
// none; 15 a headset of the headset library; else 4, 5, 7 or 14). Written by
// the start-up, the headset library's callbacks and the readers.
extern std::atomic<int> handsetModel;
extern std::atomic<int> headsetModel;
// The headset of the headset library (-1 none), and whether it has the
// online indicator.
extern std::atomic<std::int16_t> jabraDeviceId;
extern std::atomic<bool> jabraOnlineSupported;

// Looks for the known USB handset (when the handset profile is enabled and
// follows its hook switch) and headset (the same for the headset profile:
// the headset library first, then the HID headsets), starts one reader thread
// per opened device, and makes the device found the audio device type (the
// headset over the handset). Always true: none found is no failure.
bool StartUsbHidDevices();
// Ends every device reader (wake, join, close) and the headset library;
// harmless when none started.
void StopUsbDevices();
// The readers still running (the handset's and the headset's).
int RunningHidReaders();
// Where the readers' devices come from; nullptr restores the USB HID layer.
// For tests.
void SetHidDeviceSource(HidDeviceSource* source);

// What one report of a device says of its hook switch.
enum class HookChange { None, OffHook, OnHook };
struct HookReport {
    HookChange change = HookChange::None;
    // The log tag of the model's hook messages.
    QString tag;
    // A report that is only logged (tag and text), never posted.
    QString errorTag;
    QString errorText;
};
// Decodes an input report (or, for model 8, feature report 0) of a handset
// or headset model; reports too short for the model say nothing.
HookReport DecodeHookReport(int model, const unsigned char* report, std::size_t length);

// The headset library's callbacks (on the library's thread): a headset
// attached or removed, and an input event, posted to the main window as
// WM_JABRA_EVENT.
void onJabraDeviceAttached(unsigned short deviceId);
void onJabraDeviceRemoved(unsigned short deviceId);
void onJabraInput(unsigned short deviceId, int eventCode, unsigned char value);
// Sets the headset's off-hook and online indicators from the lines: on while
// some line has a call under way, off otherwise.
void syncJabraCallState();
