// USB handsets, headsets and the USB phone.
#pragma once

// True when the USB phone's audio device is present and chosen.
bool SelectEutecticsAudioDevice();
// Loads the USB phone's libraries from the program folder.
void LoadEusbModules();
// Starts the readers of the USB handsets and headsets; true when one runs.
bool StartUsbHidDevices();
// Ends every device reader (wake, join, close); harmless when none started.
void StopUsbDevices();
