/*
 * A background thread scans for headsets, compares the listed paths with those of the scan before
 * and reports the differences through callbacks. A headset that has a hook switch and can be
 * opened gets a reader thread, which decodes its input reports and calls the input callback from
 * there. Lamp calls run on the caller's thread: they find the device by id, change one field of
 * its remembered output report and send the whole report. The shared state sits in one Library
 * under its mutex; callbacks and joins of threads happen outside that mutex, so a callback may
 * itself set lamps.
 */
#include "platform/headset/JabraHeadset.h"

#include "platform/headset/HeadsetDeviceSource.h"
#include "platform/hid/HidReportDescriptor.h"
#include "platform/hid/HidrawDevices.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Also about the longest time a headset can come or go unnoticed between scans, unless
// RescanHeadsets cuts the wait short.
constexpr auto scanInterval = std::chrono::seconds(2);
constexpr std::size_t maxReport = 256;

// Telephony devices of the hidraw layer: those with a hook switch.
class HidrawHeadsetSource : public HeadsetDeviceSource {
public:
    std::vector<HeadsetDevice> scan() override
    {
        std::vector<HeadsetDevice> found;
        for (HidrawNode& node : Hidraw::Scan()) {
            if (!ParseTelephonyDescriptor(node.descriptor.data(), node.descriptor.size()).hasHookSwitch())
                continue;
            found.push_back({node.node, node.name, std::move(node.descriptor)});
        }
        return found;
    }
};

// One attached headset: its controls, its open node and the thread reading it.
struct Device {
    unsigned short id = 0;
    HidTelephonyLayout layout;
    int fd = -1;
    // An eventfd that ends the reader. The reader polls without a timeout, so a silent headset
    // would otherwise block the join.
    int wake = -1;
    std::thread reader;
    std::mutex lock; // the output reports as last written
    // By report id. Lamps can share a report, and a report is sent whole, so the bits of the
    // others must be kept.
    std::map<std::uint8_t, std::vector<std::uint8_t>> outputReports;

    // The order matters: wake the reader, wait for it, then close. A descriptor closed while the
    // reader still polls could have its number taken by another open. The eventfd stays readable
    // once written, so a reader busy with a report still sees the wake at its next poll.
    ~Device()
    {
        if (wake >= 0) {
            const std::uint64_t one = 1;
            (void)!::write(wake, &one, sizeof one);
        }
        if (reader.joinable())
            reader.join();
        if (fd >= 0)
            ::close(fd);
        if (wake >= 0)
            ::close(wake);
    }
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
    std::map<unsigned short, std::shared_ptr<Device>> devices;
    unsigned short nextId = 0;
    // The callbacks are set before the thread starts and stay fixed while it runs, so the thread
    // may call them without holding the mutex.
    Jabra_FirstScanDoneFunc firstScanDone = nullptr;
    Jabra_DeviceAttachedFunc attached = nullptr;
    Jabra_DeviceRemovedFunc removed = nullptr;
    Jabra_InputFunc input = nullptr;
};

Library& library()
{
    static Library lib;
    return lib;
}

HidrawHeadsetSource& hidrawSource()
{
    static HidrawHeadsetSource source;
    return source;
}

// What one input report says, as input events (code, value), from the
// controls' values before it.
class InputDecoder {
public:
    explicit InputDecoder(const HidTelephonyLayout& layout) : m_layout(layout), m_last(layout.inputs.size(), 0) {}

    std::vector<std::pair<int, unsigned char>> decode(const std::uint8_t* report, std::size_t length)
    {
        std::vector<std::pair<int, unsigned char>> events;
        for (std::size_t i = 0; i < m_layout.inputs.size(); ++i) {
            const HidField& f = m_layout.inputs[i];
            const std::int64_t value = HidFieldValue(f, report, length, m_layout.numberedReports);
            if (value < 0)
                continue; // another report
            const std::int64_t before = m_last[i];
            m_last[i] = value;
            if (f.array) {
                // A key that appears in the array was pressed.
                const std::int64_t index = value - f.logicalMin;
                // With usageMin 0xB0 and logicalMin 0, a value of 3 is usage 0xB3, which press
                // reports as key 3, event code 8. The same value in the next report is a key still
                // held and gives nothing; 0 counts as an empty slot.
                if (value != before && value != 0 && index >= 0 && index <= f.usageMax - f.usageMin)
                    press(std::uint16_t(f.usageMin + index), events);
                continue;
            }
            const bool pressed = before == 0 && value != 0;
            if (f.usage == HidUsage::kHookSwitch) {
                // An absolute switch says its position; a relative one toggles it.
                const bool offHook = f.relative ? (pressed ? !m_offHook : m_offHook) : value != 0;
                if (offHook != m_offHook || (!f.relative && value != before)) {
                    m_offHook = offHook;
                    events.emplace_back(JABRA_EVENT_HOOK, offHook ? 1 : 0);
                }
            } else if (f.usage == HidUsage::kPhoneMute) {
                if (pressed) {
                    // Mute is read as a button: each press flips the state kept here, which starts
                    // as not muted and does not follow Jabra_SetMute.
                    m_muted = !m_muted;
                    events.emplace_back(JABRA_EVENT_MUTE, m_muted ? 1 : 0);
                }
            } else if (pressed) {
                press(f.usage, events);
            }
        }
        return events;
    }

private:
    static void press(std::uint16_t usage, std::vector<std::pair<int, unsigned char>>& events)
    {
        if (usage == HidUsage::kFlash)
            events.emplace_back(JABRA_EVENT_FLASH, 1);
        else if (usage == HidUsage::kRedial)
            events.emplace_back(JABRA_EVENT_REDIAL, 1);
        else if (usage >= HidUsage::kKey0 && usage <= HidUsage::kKey0 + 9)
            events.emplace_back(JABRA_EVENT_KEY_0 + (usage - HidUsage::kKey0), 1);
        else if (usage == HidUsage::kKeyStar)
            events.emplace_back(JABRA_EVENT_KEY_STAR, 1);
        else if (usage == HidUsage::kKeyPound)
            events.emplace_back(JABRA_EVENT_KEY_POUND, 1);
    }

    const HidTelephonyLayout& m_layout;
    std::vector<std::int64_t> m_last;
    bool m_offHook = false;
    bool m_muted = false;
};

// The reader of one headset: its input reports become input events until it
// is woken to end or the device goes.
void readReports(Device* device, Jabra_InputFunc input)
{
    InputDecoder decoder(device->layout);
    std::uint8_t report[maxReport];
    for (;;) {
        pollfd fds[2] = {{device->fd, POLLIN, 0}, {device->wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the report, so that a headset sending without pause cannot hold up the
        // join.
        if (fds[1].revents)
            return;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return; // unplugged: the next scan reports it gone
        const ssize_t n = ::read(device->fd, report, sizeof report);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return;
        for (const auto& [code, value] : decoder.decode(report, std::size_t(n)))
            if (input)
                input(device->id, code, value);
    }
}

// Opens a headset with telephony controls and starts its reader.
std::shared_ptr<Device> openDevice(unsigned short id, const HeadsetDevice& listed, Jabra_InputFunc input)
{
    // A device is returned in every case. One without a hook switch, or whose node cannot be
    // opened, has no reader: it is still reported as attached and removed, but its lamp calls
    // return JABRA_ERR_NOT_SUPPORTED.
    auto device = std::make_shared<Device>();
    device->id = id;
    device->layout = ParseTelephonyDescriptor(listed.descriptor.data(), listed.descriptor.size());
    if (!device->layout.hasHookSwitch())
        return device;
    device->fd = Hidraw::Open(listed.path);
    device->wake = device->fd >= 0 ? ::eventfd(0, EFD_CLOEXEC) : -1;
    if (device->fd >= 0 && device->wake >= 0)
        device->reader = std::thread(readReports, device.get(), input);
    return device;
}

// One scan: callbacks for the differences, made outside the lock.
void scanOnce(Library& lib)
{
    HeadsetDeviceSource* source = nullptr;
    Jabra_InputFunc input = nullptr;
    {
        std::lock_guard lock(lib.mutex);
        source = lib.source ? lib.source : &hidrawSource();
        input = lib.input;
    }
    const std::vector<HeadsetDevice> now = source->scan();
    std::vector<unsigned short> came;
    std::vector<std::shared_ptr<Device>> gone;
    {
        std::lock_guard lock(lib.mutex);
        // Built afresh: a known path carries its id over, a new one takes the next id. If A had id
        // 0 and only B is listed now, B gets 1 and the callbacks are removed(0), then attached(1).
        std::map<std::string, unsigned short> still;
        for (const auto& listed : now) {
            auto it = lib.idsByPath.find(listed.path);
            if (it != lib.idsByPath.end()) {
                still.insert(*it);
            } else {
                const unsigned short id = lib.nextId++;
                still[listed.path] = id;
                lib.devices[id] = openDevice(id, listed, input);
                came.push_back(id);
            }
        }
        for (const auto& [path, id] : lib.idsByPath) {
            if (!still.count(path)) {
                // Keeps the device alive past the erase, so that its destructor does not join the
                // reader under the mutex. That reader may be in an input callback which waits for
                // the same mutex in findDevice.
                gone.push_back(lib.devices[id]);
                lib.devices.erase(id);
            }
        }
        lib.idsByPath.swap(still);
    }
    for (const auto& device : gone) {
        const unsigned short id = device->id;
        if (lib.removed)
            lib.removed(id);
    }
    gone.clear(); // readers ended, nodes closed
    for (unsigned short id : came)
        if (lib.attached)
            lib.attached(id);
}

void run(Library& lib)
{
    // The attached callbacks of this scan come before firstScanDone, which can therefore count on
    // the headsets present at the start.
    scanOnce(lib);
    if (lib.firstScanDone)
        lib.firstScanDone();
    for (;;) {
        {
            std::unique_lock lock(lib.mutex);
            lib.wake.wait_for(lock, scanInterval, [&] { return lib.stopping || lib.rescan; });
            if (lib.stopping)
                return;
            // Cleared before the scan, so that a request made while it runs leads to another
            // round.
            lib.rescan = false;
        }
        scanOnce(lib);
    }
}

// The shared pointer keeps the device and its open node alive for the caller even if a scan drops
// it meanwhile.
std::shared_ptr<Device> findDevice(unsigned short deviceId, int& error)
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    if (!lib.running) {
        error = JABRA_ERR_NOT_INITIALIZED;
        return nullptr;
    }
    auto it = lib.devices.find(deviceId);
    error = it == lib.devices.end() ? JABRA_ERR_NO_DEVICE : JABRA_OK;
    return error == JABRA_OK ? it->second : nullptr;
}

// Sets a lamp: its bit in the output report, then the whole report to the device.
int setIndicator(unsigned short deviceId, int on, std::uint16_t page, std::uint16_t usage)
{
    int error = JABRA_OK;
    const std::shared_ptr<Device> device = findDevice(deviceId, error);
    if (!device)
        return error;
    // Held over the write too, so that lamp changes from several threads reach the device in the
    // order the remembered report took them.
    std::lock_guard lock(device->lock);
    const HidField* lamp = device->layout.output(page, usage);
    if (!lamp && usage == HidUsage::kLedRing)
        lamp = device->layout.output(HidUsage::kTelephonyPage, HidUsage::kRinger);
    if (!lamp || device->fd < 0)
        return JABRA_ERR_NOT_SUPPORTED;
    // Zeros at first use, kept from then on. With report id 2, one byte of lamps, off-hook at bit
    // 0 and mute at bit 1, lighting both in turn sends the bytes 02 01, then 02 03.
    std::vector<std::uint8_t>& report = device->outputReports[lamp->reportId];
    report.resize(1 + device->layout.outputBytes(lamp->reportId), 0);
    report[0] = lamp->reportId; // 0 for a device that numbers no reports
    HidSetFieldValue(*lamp, report, on ? 1 : 0);
    return ::write(device->fd, report.data(), report.size()) == ssize_t(report.size()) ? JABRA_OK : JABRA_ERR_IO;
}

} // namespace

// A scan under way goes on with the source it took at its start, so the old source must live until
// that scan ends.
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
        // Set under the mutex, so that the thread cannot miss it between checking the flag and
        // going to sleep.
        lib.rescan = true;
    }
    lib.wake.notify_all();
}

int Jabra_Initialize(Jabra_FirstScanDoneFunc firstScanDone, Jabra_DeviceAttachedFunc attached,
                     Jabra_DeviceRemovedFunc removed, Jabra_RawInputFunc rawInput, Jabra_InputFunc input,
                     int instance)
{
    (void)rawInput; // reports are decoded here; none is passed on raw
    (void)instance;
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    if (lib.running)
        return JABRA_ERR_ALREADY_INITIALIZED;
    lib.firstScanDone = firstScanDone;
    lib.attached = attached;
    lib.removed = removed;
    lib.input = input;
    lib.stopping = false;
    lib.rescan = false;
    lib.running = true;
    lib.thread = std::thread([&lib] { run(lib); });
    return JABRA_OK;
}

void Jabra_Uninitialize()
{
    // Not to be called from a callback: this joins the library's thread and the readers, and a
    // thread cannot join itself.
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
    // Headsets still attached get no removed callback. They are swapped out so that their readers
    // are joined without the mutex.
    std::map<unsigned short, std::shared_ptr<Device>> devices;
    {
        std::lock_guard lock(lib.mutex);
        lib.running = false;
        lib.idsByPath.clear();
        devices.swap(lib.devices);
    }
    devices.clear(); // readers ended, nodes closed
}

// Also false for an unknown id, while the library is not running, and for a headset whose node is
// not open.
bool Jabra_IsOnlineSupported(unsigned short deviceId)
{
    int error = JABRA_OK;
    const std::shared_ptr<Device> device = findDevice(deviceId, error);
    return device && device->fd >= 0 && device->layout.output(HidUsage::kLedPage, HidUsage::kLedOnLine);
}

int Jabra_SetOffHook(unsigned short deviceId, int on)
{
    return setIndicator(deviceId, on, HidUsage::kLedPage, HidUsage::kLedOffHook);
}

int Jabra_SetRinger(unsigned short deviceId, int on)
{
    return setIndicator(deviceId, on, HidUsage::kLedPage, HidUsage::kLedRing);
}

int Jabra_SetMute(unsigned short deviceId, int on)
{
    return setIndicator(deviceId, on, HidUsage::kLedPage, HidUsage::kLedMute);
}

int Jabra_SetHold(unsigned short deviceId, int on)
{
    return setIndicator(deviceId, on, HidUsage::kLedPage, HidUsage::kLedHold);
}

int Jabra_SetOnline(unsigned short deviceId, int on)
{
    return setIndicator(deviceId, on, HidUsage::kLedPage, HidUsage::kLedOnLine);
}
