// The hook switches of the USB handsets and headsets and the headset's own
// buttons: the messages their reader threads and library post to the main
// window turn into call actions here, on the user-interface thread.
#include "console/CTarnixDlg.h"

#include "foundation/AppLog.h"
#include "platform/WindowMessages.h"
#include "platform/headset/JabraHeadset.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/TimerIds.h"
#include "sipengine/UsbDevices.h"

#include <memory>

namespace {
// The device button of the device type whose hook switch spoke, when it is one.
bool isDeviceType(int device) { return device >= 0 && device <= 2; }
} // namespace

LRESULT CTarnixDlg::OnHookState(WPARAM wParam, LPARAM lParam)
{
    SetTimer(IDT_HOOK_FOLLOWUP, 200);
    if (wParam == 1) {
        const int ringing = sipEngine.findRingingLine();
        const int device = hookDevice.load();
        if (sipEngine.findConnectedLine() == -1 && ringing >= 0 && isDeviceType(device)) {
            // Lifting the handset answers the ringing call: a number typed
            // in the dial edit is not dialled first.
            OnDeviceButton(device, false);
            OnLineClick(ringing); // answers it
        } else {
            ExecuteKeyCommand(QStringLiteral("Enter"));
        }
    } else {
        int line = sipEngine.findConnectedLine();
        if (line < 0)
            line = sipEngine.findOutgoingLine();
        if (line >= 0)
            sipEngine.hangupCall(line);
    }
    return DefWindowProc(WM_HOOK_STATE, wParam, lParam);
}

LRESULT CTarnixDlg::OnHookToggle(WPARAM wParam, LPARAM lParam)
{
    const int device = hookDevice.load();
    if (device >= 0) {
        if (const int ringing = sipEngine.findRingingLine(); ringing >= 0) {
            if (isDeviceType(device))
                OnDeviceButton(device, false);
            OnLineClick(ringing);
        } else if (const int connected = sipEngine.findConnectedLine(); connected >= 0) {
            sipEngine.hangupCall(connected);
        } else if (const int outgoing = sipEngine.findOutgoingLine(); outgoing >= 0) {
            sipEngine.hangupCall(outgoing);
        } else if (const int held = sipEngine.findHeldLine(); held >= 0) {
            OnLineClick(held); // takes it back
        } else {
            ExecuteKeyCommand(QStringLiteral("Enter"));
        }
    }
    return DefWindowProc(WM_HOOK_TOGGLE, wParam, lParam);
}

LRESULT CTarnixDlg::OnJabraEvent(WPARAM, LPARAM lParam)
{
    // The record is this window's from the post on.
    const std::unique_ptr<JabraEventRecord> record(reinterpret_cast<JabraEventRecord*>(lParam));
    if (!record) {
        AppLog(QStringLiteral("OnJabraEvent"), QStringLiteral("event without a record"));
        return 0;
    }
    const unsigned short id = record->deviceId;
    const unsigned char value = record->value;
    switch (record->event) {
    case JABRA_EVENT_HOOK:
        jabraOffHook = value;
        Jabra_SetOffHook(id, value);
        if (value == 1) {
            PostMessage(WM_HOOK_STATE, 1, 0);
            AppLog(QStringLiteral("USB Handset"), QStringLiteral("press hook button"));
        } else {
            PostMessage(WM_HOOK_STATE, 0, 0);
            AppLog(QStringLiteral("USB Handset"), QStringLiteral("release hook button"));
        }
        break;
    case JABRA_EVENT_MUTE:
        // The headset's mute button mutes the call too, so the Mic button
        // shows what the caller hears.
        jabraMuted = value;
        Jabra_SetMute(id, value);
        sipEngine.muteMicrophone(value != 0);
        break;
    case JABRA_EVENT_FLASH:
        if (jabraHoldToggle.load()) {
            jabraHoldToggle = 0;
            jabraOffHook = 1;
            Jabra_SetOffHook(id, 1);
            Jabra_SetHold(id, 0);
        } else {
            jabraHoldToggle = 1;
            jabraOffHook = 0;
            Jabra_SetHold(id, 1);
            Jabra_SetOffHook(id, 0);
        }
        break;
    case JABRA_EVENT_ONLINE:
        jabraOnline = value;
        Jabra_SetOnline(id, value);
        break;
    default:
        // Redial, the keys and unknown codes do nothing.
        break;
    }
    return 0;
}
