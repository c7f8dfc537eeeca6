// The HID devices of the kernel's hidraw layer: each listed in sysfs
// (/sys/class/hidraw/hidrawN/device) with its ids, its name and its report
// descriptor, and opened through its node (/dev/hidrawN) for reading input
// reports and writing output reports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HidrawNode {
    std::string node; // "/dev/hidrawN"
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string name;
    std::vector<std::uint8_t> descriptor;
};

namespace Hidraw {

// Every hidraw device whose report descriptor can be read, in name order.
std::vector<HidrawNode> Scan();
// Opens a node for reading and writing (non-blocking, closed on exec): a
// file descriptor, or -1.
int Open(const std::string& node);

// Where the devices are listed and how a node is opened; an empty folder
// and an empty function restore the system's. For tests.
using Opener = std::function<int(const std::string& node)>;
void SetSystem(const std::string& sysClassFolder, Opener opener);

} // namespace Hidraw
