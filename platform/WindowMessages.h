// The console's own window messages. Their numbers are fixed: worker threads,
// device libraries and windows all agree on them.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>

constexpr UINT WM_HOOK_STATE = WM_USER + 42;      // 0x42A: wParam 1 off hook, 0 on hook
constexpr UINT WM_EUSB_EVENT = WM_USER + 52;      // 0x434: USB phone key code, lParam 1
constexpr UINT WM_HOOK_TOGGLE = WM_USER + 62;     // 0x43E
constexpr UINT WM_LOG_ENTRY = WM_USER + 101;      // 0x465: wParam tag, lParam text
constexpr UINT WM_PROGRESS_RANGE = WM_USER + 105; // 0x469: wParam minimum, lParam maximum
constexpr UINT WM_PROGRESS_POS = WM_USER + 106;   // 0x46A: wParam position
constexpr UINT WM_CONTACT_FOCUS = WM_USER + 107;  // 0x46B
constexpr UINT WM_JABRA_EVENT = WM_USER + 108;    // 0x46C: lParam a record owned by the receiver
constexpr UINT WM_SIP_EVENT = WM_USER + 201;      // 0x4C9: wParam event parameters, lParam account index
constexpr UINT WM_REVERSE_LOOKUP = WM_USER + 202; // 0x4CA: wParam a caller-name answer the receiver owns

// The record WM_JABRA_EVENT carries in lParam: made by the sender with new,
// owned and deleted by the receiver.
struct JabraEventRecord {
    std::uint16_t deviceId;
    std::int32_t event;
    std::uint8_t value;
};

// Command id posted by the WAV player when a sound played once has ended.
constexpr UINT ID_WAVE_DONE = 5009;
