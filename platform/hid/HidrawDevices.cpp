/*
 * Lists the kernel's HID devices from sysfs and opens their device nodes. Scan walks the class
 * folder and turns each hidraw entry with a readable, non-empty report descriptor into a
 * HidrawNode, whose node path can then be handed to Open. SetSystem swaps the folder Scan reads
 * and the function Open calls; both settings are shared under one mutex, held just long enough to
 * copy or set them.
 */
#include "platform/hid/HidrawDevices.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::mutex systemLock;
std::string sysClassOverride;
Hidraw::Opener openerOverride;

// "HID_ID=0003:00000B0E:0000245E" and "HID_NAME=..." of the device's uevent.
void ReadUevent(const fs::path& file, HidrawNode& node)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("HID_ID=", 0) == 0) {
            unsigned bus = 0, vendor = 0, product = 0;
            // For HID_ID=0003:00000B0E:0000245E parsing starts after the 7-character key and
            // yields vendor 0x0B0E and product 0x245E; with fewer than three numbers the ids stay
            // as they were, 0 for a new node.
            if (std::sscanf(line.c_str() + 7, "%x:%x:%x", &bus, &vendor, &product) == 3) {
                node.vendorId = std::uint16_t(vendor);
                node.productId = std::uint16_t(product);
            }
        } else if (line.rfind("HID_NAME=", 0) == 0) {
            node.name = line.substr(9);
        }
    }
}

} // namespace

namespace Hidraw {

std::vector<HidrawNode> Scan()
{
    std::string folder;
    {
        std::lock_guard<std::mutex> g(systemLock);
        folder = sysClassOverride.empty() ? std::string("/sys/class/hidraw") : sysClassOverride;
    }
    std::vector<HidrawNode> nodes;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("hidraw", 0) != 0)
            continue;
        std::ifstream in(entry.path() / "device" / "report_descriptor", std::ios::binary);
        if (!in)
            continue;
        HidrawNode node;
        node.node = "/dev/" + name;
        node.descriptor.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (node.descriptor.empty())
            continue;
        ReadUevent(entry.path() / "device" / "uevent", node);
        nodes.push_back(std::move(node));
    }
    // The order is that of text, not of numbers: /dev/hidraw10 comes before /dev/hidraw2.
    std::sort(nodes.begin(), nodes.end(), [](const HidrawNode& a, const HidrawNode& b) { return a.node < b.node; });
    return nodes;
}

int Open(const std::string& node)
{
    Opener opener;
    {
        std::lock_guard<std::mutex> g(systemLock);
        // Copied so that the opener runs without the lock and may itself call Scan or SetSystem.
        opener = openerOverride;
    }
    if (opener)
        return opener(node);
    // Only nodes of the hidraw layer are opened.
    if (node.rfind("/dev/hidraw", 0) != 0 || node.find('/', 5) != std::string::npos)
        return -1;
    // The slash search began at index 5, just past "/dev/", so /dev/hidraw3 gets here and
    // /dev/hidraw3/x does not.
    return ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

void SetSystem(const std::string& sysClassFolder, Opener opener)
{
    std::lock_guard<std::mutex> g(systemLock);
    sysClassOverride = sysClassFolder;
    openerOverride = std::move(opener);
}

} // namespace Hidraw
