// Where the headset library finds its devices: the HID telephony devices of
// the hidraw layer (those whose report descriptor has a hook switch) by
// default; tests put their own source in its place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HeadsetDevice {
    std::string path;         // unique while the device is attached; its hidraw node
    std::string productName;
    // Its report descriptor: the library reads its controls and drives its
    // lamps through the node. A device listed without one is followed for
    // its coming and going only.
    std::vector<std::uint8_t> descriptor;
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
