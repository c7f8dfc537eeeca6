// The telephony controls of a USB HID device, read from its report
// descriptor: where the hook switch, mute, flash, redial and dial keys sit in
// its input reports, and where the off-hook, ring, mute, hold and on-line
// lamps sit in its output reports. Only controls inside an application
// collection of the telephony page count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace HidUsage {
constexpr std::uint16_t kTelephonyPage = 0x0B;
constexpr std::uint16_t kLedPage = 0x08;
constexpr std::uint16_t kButtonPage = 0x09;
// Telephony page.
constexpr std::uint16_t kHookSwitch = 0x20;
constexpr std::uint16_t kFlash = 0x21;
constexpr std::uint16_t kRedial = 0x24;
constexpr std::uint16_t kPhoneMute = 0x2F;
constexpr std::uint16_t kKey0 = 0xB0; // keys 0..9 are 0xB0..0xB9
constexpr std::uint16_t kKeyStar = 0xBA;
constexpr std::uint16_t kKeyPound = 0xBB;
constexpr std::uint16_t kRinger = 0x9E;
// LED page.
constexpr std::uint16_t kLedMute = 0x09;
constexpr std::uint16_t kLedOffHook = 0x17;
constexpr std::uint16_t kLedRing = 0x18;
constexpr std::uint16_t kLedHold = 0x20;
constexpr std::uint16_t kLedOnLine = 0x2A;
} // namespace HidUsage

// One control of a report: a variable field of its own, or an array field
// whose value picks a usage from usageMin.. (index value - logicalMin).
struct HidField {
    std::uint16_t page = 0;
    std::uint16_t usage = 0;      // variable fields
    std::uint8_t reportId = 0;    // 0: the device numbers no reports
    std::uint32_t bitOffset = 0;  // after the report id byte
    std::uint32_t bitSize = 0;
    bool array = false;
    bool relative = false;
    std::int32_t logicalMin = 0;
    std::uint16_t usageMin = 0;   // array fields
    std::uint16_t usageMax = 0;
};

struct HidTelephonyLayout {
    std::vector<HidField> inputs;  // telephony-page controls of input reports
    std::vector<HidField> outputs; // lamps (LED page, and the telephony ringer) of output reports
    // Bytes of each output report, the id byte not counted, by report id.
    std::vector<std::pair<std::uint8_t, std::uint32_t>> outputSizes;
    bool numberedReports = false;
    // Whether the device is a telephony device at all (a hook switch input).
    bool hasHookSwitch() const;
    const HidField* output(std::uint16_t page, std::uint16_t usage) const;
    std::uint32_t outputBytes(std::uint8_t reportId) const;
};

// Reads a report descriptor; a malformed one yields what was read before the
// fault (a device without telephony controls yields none).
HidTelephonyLayout ParseTelephonyDescriptor(const std::uint8_t* descriptor, std::size_t length);

// The value of a field in a report as read from the device (with the id byte
// first when the device numbers its reports); -1 when the report is too short.
std::int64_t HidFieldValue(const HidField& field, const std::uint8_t* report, std::size_t length, bool numbered);
// Writes a value into an output report buffer (id byte first, always).
void HidSetFieldValue(const HidField& field, std::vector<std::uint8_t>& report, std::uint32_t value);
