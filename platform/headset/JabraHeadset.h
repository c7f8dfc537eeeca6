// The headset library: reports headsets as they attach and go, turns their
// hook switch, mute, flash, redial and key presses (the standard HID
// telephony controls) into input events, and sets their lamps through their
// output reports. Finding no headset is the normal case: nothing is reported
// and every indicator call on an unknown device fails.
#pragma once

#include <cstdint>

// Callbacks, all called on the library's own thread.
typedef void (*Jabra_FirstScanDoneFunc)();
typedef void (*Jabra_DeviceAttachedFunc)(unsigned short deviceId);
typedef void (*Jabra_DeviceRemovedFunc)(unsigned short deviceId);
typedef void (*Jabra_RawInputFunc)(unsigned short deviceId, const unsigned char* report, int length);
typedef void (*Jabra_InputFunc)(unsigned short deviceId, int eventCode, unsigned char value);

// Input event codes.
enum JabraInputEvent {
    JABRA_EVENT_HOOK = 1,        // value 1 off hook, 0 on hook
    JABRA_EVENT_MUTE = 2,
    JABRA_EVENT_FLASH = 3,
    JABRA_EVENT_REDIAL = 4,
    JABRA_EVENT_KEY_0 = 5,       // keys 0 to 9 are 5 to 14
    JABRA_EVENT_KEY_STAR = 15,
    JABRA_EVENT_KEY_POUND = 16,
    JABRA_EVENT_KEY_CLEAR = 17,
    JABRA_EVENT_ONLINE = 18,
};

// JABRA_ERR_NOT_SUPPORTED: the device has no such lamp among its standard HID
// controls (it would need commands of its maker) or cannot be opened;
// JABRA_ERR_IO: the device refused the report.
enum {
    JABRA_OK = 0,
    JABRA_ERR_NO_DEVICE = -1,
    JABRA_ERR_NOT_INITIALIZED = -2,
    JABRA_ERR_ALREADY_INITIALIZED = -3,
    JABRA_ERR_NOT_SUPPORTED = -4,
    JABRA_ERR_IO = -5,
};

// Starts the library's thread, which looks for headsets now and then; every
// callback may be null. Returns 0, or an error when it already runs.
int Jabra_Initialize(Jabra_FirstScanDoneFunc firstScanDone, Jabra_DeviceAttachedFunc attached,
                     Jabra_DeviceRemovedFunc removed, Jabra_RawInputFunc rawInput, Jabra_InputFunc input,
                     int instance);
// Stops the thread (waits for it); harmless when it never started.
void Jabra_Uninitialize();

bool Jabra_IsOnlineSupported(unsigned short deviceId);
int Jabra_SetOffHook(unsigned short deviceId, int on);
int Jabra_SetRinger(unsigned short deviceId, int on);
int Jabra_SetMute(unsigned short deviceId, int on);
int Jabra_SetHold(unsigned short deviceId, int on);
int Jabra_SetOnline(unsigned short deviceId, int on);
