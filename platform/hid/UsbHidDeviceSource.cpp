/*
 * Opens USB HID devices through hidapi and reads input and feature reports from them. The source
 * picks a device by ids alone or by ids and usage, and wraps the hidapi handle in an object that
 * owns it until destruction.
 */
#include "platform/hid/HidDevice.h"

#include <hidapi/hidapi.h>

#include <mutex>

namespace {

class UsbHidDevice final : public HidDevice {
public:
    explicit UsbHidDevice(hid_device* device) : m_device(device) {}
    ~UsbHidDevice() override { hid_close(m_device); }
    // Two copies would close the same handle twice.
    UsbHidDevice(const UsbHidDevice&) = delete;
    UsbHidDevice& operator=(const UsbHidDevice&) = delete;

    int read(unsigned char* buffer, std::size_t size, int timeoutMs) override
    {
        // hidapi returns the number of bytes read, 0 when the timeout passes without a report, and
        // -1 on error; a negative timeout blocks.
        return hid_read_timeout(m_device, buffer, size, timeoutMs);
    }
    int getFeatureReport(unsigned char* buffer, std::size_t size) override
    {
        // The caller puts the report id in buffer[0] beforehand, and the returned length counts
        // that byte.
        return hid_get_feature_report(m_device, buffer, size);
    }

private:
    hid_device* m_device;
};

class UsbSource final : public HidDeviceSource {
public:
    std::unique_ptr<HidDevice> open(const HidDeviceMatch& match) override
    {
        static std::once_flag once;
        std::call_once(once, [] { hid_init(); });
        hid_device* device = nullptr;
        if (!match.byUsage) {
            device = hid_open(match.vendorId, match.productId, nullptr);
        } else {
            hid_device_info* list = hid_enumerate(match.vendorId, match.productId);
            for (hid_device_info* d = list; d; d = d->next) {
                // One device can appear several times in the list, once per interface or usage, so
                // the ids alone may not single out the wanted one.
                if (d->path && d->usage_page == match.usagePage && d->usage == match.usage) {
                    device = hid_open_path(d->path);
                    break;
                }
            }
            // Freed only after the open, because d->path points into this list.
            hid_free_enumeration(list);
        }
        if (!device)
            return nullptr;
        return std::make_unique<UsbHidDevice>(device);
    }
};

} // namespace

HidDeviceSource& UsbHidDeviceSource()
{
    static UsbSource source;
    return source;
}
