// A USB HID device as the handset and headset readers use it, and the source
// that finds and opens the known devices. The USB source works over the USB
// HID layer; tests put their own source in its place.
#pragma once

#include <cstddef>
#include <memory>

class HidDevice {
public:
    // Closes the device.
    virtual ~HidDevice() = default;
    // Reads one input report into buffer, waiting at most timeoutMs: the
    // bytes read, 0 when none came in time, -1 when the device failed (it
    // was unplugged). Called by one thread at a time.
    virtual int read(unsigned char* buffer, std::size_t size, int timeoutMs) = 0;
    // Reads the feature report whose id is in buffer[0]: the bytes read
    // (the id included), or -1 when the device failed.
    virtual int getFeatureReport(unsigned char* buffer, std::size_t size) = 0;
};

// How a known device is found: by its vendor and product ids, either the
// first such device, or the first of their interfaces with the usage page
// and usage.
struct HidDeviceMatch {
    unsigned short vendorId = 0;
    unsigned short productId = 0;
    bool byUsage = false;
    unsigned short usagePage = 0;
    unsigned short usage = 0;
};

class HidDeviceSource {
public:
    virtual ~HidDeviceSource() = default;
    // The device, opened; null when it is absent or cannot be opened.
    virtual std::unique_ptr<HidDevice> open(const HidDeviceMatch& match) = 0;
};

// The devices attached to this computer's USB HID layer.
HidDeviceSource& UsbHidDeviceSource();
