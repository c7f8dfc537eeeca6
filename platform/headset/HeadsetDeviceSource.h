// Where the headset library finds its devices: the USB HID telephony devices
// of the headset maker by default; tests put their own source in its place.
#pragma once

#include <string>
#include <vector>

struct HeadsetDevice {
    std::string path;         // unique while the device is attached
    std::string productName;
};

class HeadsetDeviceSource {
public:
    virtual ~HeadsetDeviceSource() = default;
    virtual std::vector<HeadsetDevice> scan() = 0;
};

// The source the library uses from its next scan on; nullptr restores the USB one.
void SetHeadsetDeviceSource(HeadsetDeviceSource* source);
// Asks the library's thread to scan at once (instead of at its next round).
void RescanHeadsets();
