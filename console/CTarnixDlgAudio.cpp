// The device buttons and the mute indicators of the main window.
#include "console/CTarnixDlg.h"

#include "sipengine/AudioDevices.h"

void CTarnixDlg::OnDeviceButton(int deviceType) { applyAudioDevice(deviceType); }

void CTarnixDlg::SetMicMuted(bool muted)
{
    m_micMuted = muted;
    if (QWidget* button = GetDlgItem(IDC_MIC_MUTE))
        button->update();
}
