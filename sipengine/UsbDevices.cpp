#include "sipengine/UsbDevices.h"

// No USB handset, headset or phone is driven yet: none is found.
bool SelectEutecticsAudioDevice() { return false; }
void LoadEusbModules() {}
bool StartUsbHidDevices() { return false; }
void StopUsbDevices() {}
