// A telephony headset on the hidraw path without the hardware: a sysfs tree
// of the test's own lists it (report descriptor and ids), and its node opens
// as one end of a packet socket pair, whose other end the test holds as the
// device: it writes input reports there and reads the output reports the
// library sends.
#pragma once

#include "platform/hid/HidrawDevices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace testfx {

// A headset as such devices describe themselves: hook switch (absolute),
// phone mute and flash (relative buttons) in input report bits 0-2; the
// off-hook, ring, mute and hold lamps in output report bits 0-3; no report
// ids.
inline const std::vector<std::uint8_t> kHeadsetDescriptor = {
    0x05, 0x0B, 0x09, 0x05, 0xA1, 0x01,             // telephony, headset, application collection
    0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x01, // logical 0..1, 1 bit each
    0x09, 0x20, 0x81, 0x02,                         // hook switch: input, variable, absolute
    0x09, 0x2F, 0x81, 0x06,                         // phone mute: input, variable, relative
    0x09, 0x21, 0x81, 0x06,                         // flash: input, variable, relative
    0x95, 0x05, 0x81, 0x03,                         // padding to a byte
    0x05, 0x08, 0x95, 0x01,                         // LED page
    0x09, 0x17, 0x91, 0x22,                         // off-hook lamp
    0x09, 0x18, 0x91, 0x22,                         // ring lamp
    0x09, 0x09, 0x91, 0x22,                         // mute lamp
    0x09, 0x20, 0x91, 0x22,                         // hold lamp
    0x95, 0x04, 0x91, 0x03,                         // padding
    0xC0};

class TelephonyHeadsetFixture {
public:
    TelephonyHeadsetFixture()
    {
        Hidraw::SetSystem(m_sys.path().toStdString(), [this](const std::string& node) {
            std::lock_guard<std::mutex> g(m_lock);
            int pair[2];
            if (node != "/dev/hidraw3" || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
                return -1;
            if (m_device >= 0)
                ::close(m_device);
            m_device = pair[1];
            return pair[0];
        });
    }
    ~TelephonyHeadsetFixture()
    {
        Hidraw::SetSystem({}, {});
        if (m_device >= 0)
            ::close(m_device);
    }

    // Lists the headset as hidraw3 (vendor 0x0B0E, product 0x0348).
    bool plug(const std::vector<std::uint8_t>& descriptor = kHeadsetDescriptor)
    {
        const QDir dir(m_sys.path());
        if (!dir.mkpath(QStringLiteral("hidraw3/device")))
            return false;
        QFile d(dir.filePath(QStringLiteral("hidraw3/device/report_descriptor")));
        QFile u(dir.filePath(QStringLiteral("hidraw3/device/uevent")));
        if (!d.open(QIODevice::WriteOnly) || !u.open(QIODevice::WriteOnly))
            return false;
        d.write(reinterpret_cast<const char*>(descriptor.data()), qint64(descriptor.size()));
        u.write("DRIVER=hid-generic\nHID_ID=0003:00000B0E:00000348\nHID_NAME=Desk Headset\n");
        return true;
    }
    void unplug() { QDir(QDir(m_sys.path()).filePath(QStringLiteral("hidraw3"))).removeRecursively(); }

    // The device's end of the node; -1 until the library opened it.
    int device() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_device;
    }
    bool sendInput(std::vector<std::uint8_t> report) const
    {
        const int fd = device();
        return fd >= 0 && ::send(fd, report.data(), report.size(), 0) == ssize_t(report.size());
    }
    // The next output report the library wrote (empty when none came within ms;
    // {0xFF} when the library closed the node).
    std::vector<std::uint8_t> nextOutput(int ms = 5000) const
    {
        pollfd p{device(), POLLIN, 0};
        if (p.fd < 0 || ::poll(&p, 1, ms) <= 0)
            return {};
        std::uint8_t buffer[64];
        const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, 0);
        if (n == 0)
            return {0xFF};
        return n < 0 ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(buffer, buffer + n);
    }

private:
    QTemporaryDir m_sys;
    mutable std::mutex m_lock;
    int m_device = -1;
};

} // namespace testfx
