#include "platform/headset/JabraHeadset.h"

#include <hidapi/hidapi.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/headset/HeadsetDeviceSource.h"

namespace {

constexpr unsigned short headsetVendorId = 0x0B0E;
constexpr unsigned short telephonyUsagePage = 0x0B;
constexpr auto scanInterval = std::chrono::seconds(2);

// Telephony devices of the headset maker, as the USB HID layer lists them.
class UsbHeadsetSource : public HeadsetDeviceSource {
public:
    std::vector<HeadsetDevice> scan() override
    {
        std::vector<HeadsetDevice> found;
        if (hid_init() != 0)
            return found;
        hid_device_info* list = hid_enumerate(headsetVendorId, 0);
        for (hid_device_info* d = list; d; d = d->next) {
            if (d->usage_page != telephonyUsagePage || !d->path)
                continue;
            HeadsetDevice device;
            device.path = d->path;
            if (d->product_string)
                for (const wchar_t* c = d->product_string; *c; ++c)
                    device.productName += *c < 0x80 ? static_cast<char>(*c) : '?';
            found.push_back(device);
        }
        hid_free_enumeration(list);
        return found;
    }
};

struct Indicators {
    int offHook = 0, ringer = 0, mute = 0, hold = 0, online = 0;
};

struct Library {
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
    bool running = false;
    bool stopping = false;
    bool rescan = false;
    HeadsetDeviceSource* source = nullptr;
    std::map<std::string, unsigned short> idsByPath;
    std::map<unsigned short, Indicators> devices;
    unsigned short nextId = 0;
    Jabra_FirstScanDoneFunc firstScanDone = nullptr;
    Jabra_DeviceAttachedFunc attached = nullptr;
    Jabra_DeviceRemovedFunc removed = nullptr;
};

Library& library()
{
    static Library lib;
    return lib;
}

UsbHeadsetSource& usbSource()
{
    static UsbHeadsetSource source;
    return source;
}

// One scan: callbacks for the differences, made outside the lock.
void scanOnce(Library& lib)
{
    HeadsetDeviceSource* source = nullptr;
    {
        std::lock_guard lock(lib.mutex);
        source = lib.source ? lib.source : &usbSource();
    }
    const std::vector<HeadsetDevice> now = source->scan();
    std::vector<unsigned short> gone, came;
    {
        std::lock_guard lock(lib.mutex);
        std::map<std::string, unsigned short> still;
        for (const auto& device : now) {
            auto it = lib.idsByPath.find(device.path);
            if (it != lib.idsByPath.end()) {
                still.insert(*it);
            } else {
                const unsigned short id = lib.nextId++;
                still[device.path] = id;
                lib.devices[id] = Indicators{};
                came.push_back(id);
            }
        }
        for (const auto& [path, id] : lib.idsByPath) {
            if (!still.count(path)) {
                lib.devices.erase(id);
                gone.push_back(id);
            }
        }
        lib.idsByPath.swap(still);
    }
    for (unsigned short id : gone)
        if (lib.removed)
            lib.removed(id);
    for (unsigned short id : came)
        if (lib.attached)
            lib.attached(id);
}

void run(Library& lib)
{
    scanOnce(lib);
    if (lib.firstScanDone)
        lib.firstScanDone();
    for (;;) {
        {
            std::unique_lock lock(lib.mutex);
            lib.wake.wait_for(lock, scanInterval, [&] { return lib.stopping || lib.rescan; });
            if (lib.stopping)
                return;
            lib.rescan = false;
        }
        scanOnce(lib);
    }
}

int setIndicator(unsigned short deviceId, int on, int Indicators::*field)
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    if (!lib.running)
        return JABRA_ERR_NOT_INITIALIZED;
    auto it = lib.devices.find(deviceId);
    if (it == lib.devices.end())
        return JABRA_ERR_NO_DEVICE;
    it->second.*field = on ? 1 : 0;
    return JABRA_OK;
}

} // namespace

void SetHeadsetDeviceSource(HeadsetDeviceSource* source)
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    lib.source = source;
}

void RescanHeadsets()
{
    Library& lib = library();
    {
        std::lock_guard lock(lib.mutex);
        lib.rescan = true;
    }
    lib.wake.notify_all();
}

int Jabra_Initialize(Jabra_FirstScanDoneFunc firstScanDone, Jabra_DeviceAttachedFunc attached,
                     Jabra_DeviceRemovedFunc removed, Jabra_RawInputFunc rawInput, Jabra_InputFunc input,
                     int instance)
{
    (void)rawInput;
    (void)input;     // headset keys are reported once the device's input reports can be read
    (void)instance;
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    if (lib.running)
        return JABRA_ERR_ALREADY_INITIALIZED;
    lib.firstScanDone = firstScanDone;
    lib.attached = attached;
    lib.removed = removed;
    lib.stopping = false;
    lib.rescan = false;
    lib.running = true;
    lib.thread = std::thread([&lib] { run(lib); });
    return JABRA_OK;
}

void Jabra_Uninitialize()
{
    Library& lib = library();
    {
        std::lock_guard lock(lib.mutex);
        if (!lib.running)
            return;
        lib.stopping = true;
    }
    lib.wake.notify_all();
    if (lib.thread.joinable())
        lib.thread.join();
    std::lock_guard lock(lib.mutex);
    lib.running = false;
    lib.idsByPath.clear();
    lib.devices.clear();
}

bool Jabra_IsOnlineSupported(unsigned short deviceId)
{
    (void)deviceId;
    return false;  // no headset of the USB source has an online indicator the library can drive
}

int Jabra_SetOffHook(unsigned short deviceId, int on)
{
    return setIndicator(deviceId, on, &Indicators::offHook);
}

int Jabra_SetRinger(unsigned short deviceId, int on)
{
    return setIndicator(deviceId, on, &Indicators::ringer);
}

int Jabra_SetMute(unsigned short deviceId, int on)
{
    return setIndicator(deviceId, on, &Indicators::mute);
}

int Jabra_SetHold(unsigned short deviceId, int on)
{
    return setIndicator(deviceId, on, &Indicators::hold);
}

int Jabra_SetOnline(unsigned short deviceId, int on)
{
    return setIndicator(deviceId, on, &Indicators::online);
}
