// The device buttons of the main window.
#include "console/CTarnixDlg.h"

#include "sipengine/AudioDevices.h"

void CTarnixDlg::OnDeviceButton(int deviceType) { applyAudioDevice(deviceType); }
