// Telephony headsets on the hidraw path: their controls read from report
// descriptors of the shapes such devices have, their input reports turned
// into the headset library's events and its lamps driven through their
// output reports (a sysfs tree and a socket pair in place of the device),
// the real main window answering a ringing call with the headset's hook
// switch, and a virtual headset through /dev/uhid where the machine has it.
#include "TelephonyHeadsetFixture.h"
#include "UsbLog.h"

#include "common/KamailioRunner.h"
#include "common/ProgramFolderFixture.h"
#include "common/PumpUntil.h"
#include "common/SdkPeer.h"
#include "console/CTarnixDlg.h"
#include "sipengine/TimerIds.h"
#include "foundation/ConfigTables.h"
#include "platform/MessageBox.h"
#include "platform/headset/HeadsetDeviceSource.h"
#include "platform/headset/JabraHeadset.h"
#include "platform/hid/HidReportDescriptor.h"
#include "foundation/SIPAccount.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/UsbDevices.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/uhid.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>

using testfx::kHeadsetDescriptor;
using testfx::TelephonyHeadsetFixture;

namespace {

// One variable field of a report, reduced to what the expected lists spell out. The bit offset
// counts within its own report: in numbered report 2 the hook switch is at bit 0 and redial at bit
// 1.
struct Control {
    std::uint16_t page, usage;
    std::uint8_t reportId;
    std::uint32_t bit;
    bool relative;
};

// Keeps the parser's order, so comparing the result with an expected list also checks the order of
// the fields. Array fields are left out because they stand for a range of usages rather than one;
// the test counts them separately.
std::vector<Control> ControlsOf(const std::vector<HidField>& fields)
{
    std::vector<Control> list;
    for (const HidField& f : fields)
        if (!f.array)
            list.push_back({f.page, f.usage, f.reportId, f.bitOffset, f.relative});
    return list;
}

bool operator==(const Control& a, const Control& b)
{
    return a.page == b.page && a.usage == b.usage && a.reportId == b.reportId && a.bit == b.bit
        && a.relative == b.relative;
}

// GoogleTest calls this when a comparison fails. Page, usage and report id are in hexadecimal, the
// bit in decimal: the plain headset's phone mute reads "b/2f id 0 bit 1 rel".
void PrintTo(const Control& c, std::ostream* os)
{
    *os << std::hex << c.page << "/" << c.usage << " id " << int(c.reportId) << " bit " << std::dec << c.bit
        << (c.relative ? " rel" : "");
}

} // namespace

TEST(TelephonyDescriptor, TheTelephonyControlsAndLampsAreFound)
{
    // A headset that numbers its reports, with a volume control outside the
    // telephony collection, a keypad array and a ringer in the telephony page.
    const std::vector<std::uint8_t> numbered = {
        0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01,             // consumer control, report 1
        0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x02,
        0x09, 0xE9, 0x09, 0xEA, 0x81, 0x02, 0x95, 0x06, 0x81, 0x03, 0xC0,
        0x05, 0x0B, 0x09, 0x05, 0xA1, 0x01, 0x85, 0x02,             // telephony headset, report 2
        0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x01,
        0x09, 0x20, 0x81, 0x06,                                     // hook switch, relative
        0x09, 0x24, 0x81, 0x06,                                     // redial
        0x95, 0x06, 0x81, 0x03,
        0x19, 0xB0, 0x29, 0xBB, 0x15, 0x01, 0x25, 0x0C, 0x75, 0x04, 0x95, 0x01, 0x81, 0x00, // keypad array
        0x95, 0x01, 0x75, 0x04, 0x81, 0x03,
        0x85, 0x03, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x01, // output report 3
        0x05, 0x08, 0x09, 0x2A, 0x91, 0x22,                         // on-line lamp
        0x05, 0x0B, 0x09, 0x9E, 0x91, 0x22,                         // ringer
        0x95, 0x06, 0x91, 0x03, 0xC0};
    // A mouse: no telephony at all.
    const std::vector<std::uint8_t> mouse = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29,
                                             0x03, 0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02,
                                             0x95, 0x05, 0x81, 0x03, 0xC0};
    // The short case ends after 41 of the 55 bytes, one byte before the end of the ring lamp's
    // output item. The items before the ring lamp take 38 bytes, so the off-hook lamp is complete
    // and must be kept, while the ring lamp, whose usage is there but whose output item lacks its
    // flags, must not appear.
    const struct {
        const char* what;
        std::vector<std::uint8_t> descriptor;
        std::vector<Control> inputs, outputs;
        bool numbered, hook;
        int keypadArrays;
    } cases[] = {
        {"plain headset", kHeadsetDescriptor,
         {{0x0B, 0x20, 0, 0, false}, {0x0B, 0x2F, 0, 1, true}, {0x0B, 0x21, 0, 2, true}},
         {{0x08, 0x17, 0, 0, false}, {0x08, 0x18, 0, 1, false}, {0x08, 0x09, 0, 2, false}, {0x08, 0x20, 0, 3, false}},
         false, true, 0},
        {"numbered reports, consumer controls left out", numbered,
         {{0x0B, 0x20, 2, 0, true}, {0x0B, 0x24, 2, 1, true}},
         {{0x08, 0x2A, 3, 0, false}, {0x0B, 0x9E, 3, 1, false}}, true, true, 1},
        {"a mouse", mouse, {}, {}, false, false, 0},
        {"cut short inside the lamps", std::vector<std::uint8_t>(kHeadsetDescriptor.begin(), kHeadsetDescriptor.begin() + 41),
         {{0x0B, 0x20, 0, 0, false}, {0x0B, 0x2F, 0, 1, true}, {0x0B, 0x21, 0, 2, true}},
         {{0x08, 0x17, 0, 0, false}}, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HidTelephonyLayout layout = ParseTelephonyDescriptor(c.descriptor.data(), c.descriptor.size());
        EXPECT_EQ(ControlsOf(layout.inputs), c.inputs);
        EXPECT_EQ(ControlsOf(layout.outputs), c.outputs);
        EXPECT_EQ(layout.numberedReports, c.numbered);
        EXPECT_EQ(layout.hasHookSwitch(), c.hook);
        int arrays = 0;
        // The keypad array counts only at its exact place: hook switch and redial take bits 0 and
        // 1, the padding six more, so the array begins at bit 8. The conditional binds more
        // loosely than &&, so the whole chain decides between 1 and 0.
        for (const HidField& f : layout.inputs)
            arrays += f.array && f.usageMin == 0xB0 && f.usageMax == 0xBB && f.bitOffset == 8 ? 1 : 0;
        EXPECT_EQ(arrays, c.keypadArrays);
    }
}

namespace {

// What the headset library reported.
struct LibraryEvents {
    std::mutex lock;
    std::condition_variable changed;
    // The object lives as long as the process and nothing empties it between tests, so a test that
    // may run after another has to clear the lists it waits on.
    std::vector<int> attached, removed;
    std::vector<std::pair<int, int>> inputs; // (code, value)

    // Waits up to five seconds and returns the predicate's last result. The predicate runs with
    // the lock held, so it may read the lists directly and must not lock again, since the mutex is
    // not recursive.
    template <typename Pred>
    bool waitUntil(Pred pred)
    {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::seconds(5), pred);
    }
} library;

// The callbacks handed to Jabra_Initialize. They are plain functions without a context argument,
// so the events go to a global; each one changes its list under the lock and then wakes waitUntil.
void Attached(unsigned short id)
{
    std::lock_guard<std::mutex> g(library.lock);
    library.attached.push_back(id);
    library.changed.notify_all();
}
void Removed(unsigned short id)
{
    std::lock_guard<std::mutex> g(library.lock);
    library.removed.push_back(id);
    library.changed.notify_all();
}
void Input(unsigned short, int code, unsigned char value)
{
    std::lock_guard<std::mutex> g(library.lock);
    library.inputs.emplace_back(code, value);
    library.changed.notify_all();
}

using Bytes = std::vector<std::uint8_t>;

} // namespace

TEST(TelephonyHeadset, ReportsBecomeEventsAndLampsBecomeOutputReports)
{
    TelephonyHeadsetFixture headset;
    ASSERT_TRUE(headset.plug());
    ASSERT_EQ(Jabra_Initialize(nullptr, Attached, Removed, nullptr, Input, 0), JABRA_OK);
    ASSERT_TRUE(library.waitUntil([] { return library.attached.size() == 1; }));
    const auto id = static_cast<unsigned short>(library.attached[0]);
    ASSERT_GE(headset.device(), 0) << "the library opened the node";

    // Lift, mute twice (press and release), flash, put down.
    for (const Bytes& report : {Bytes{0x01}, Bytes{0x03}, Bytes{0x01}, Bytes{0x03}, Bytes{0x01}, Bytes{0x05},
                                Bytes{0x01}, Bytes{0x00}})
        ASSERT_TRUE(headset.sendInput(report));
    // Eight reports make five events. The hook switch is absolute, so 0x01 gives hook 1 and the
    // final 0x00 gives hook 0. Mute and flash are relative buttons of which only the press counts:
    // the two presses in 0x03 turn mute on and then off, and going back to 0x01 reports nothing.
    ASSERT_TRUE(library.waitUntil([] { return library.inputs.size() >= 5; }));
    EXPECT_EQ(library.inputs, (std::vector<std::pair<int, int>>{{JABRA_EVENT_HOOK, 1},
                                                                  {JABRA_EVENT_MUTE, 1},
                                                                  {JABRA_EVENT_MUTE, 0},
                                                                  {JABRA_EVENT_FLASH, 1},
                                                                  {JABRA_EVENT_HOOK, 0}}));

    // Each lamp sets its bit and keeps the others; a lamp the device lacks fails.
    EXPECT_EQ(Jabra_SetRinger(id, 1), JABRA_OK);
    // The first byte is the report number hidraw expects, 0 for a device without report ids; the
    // second holds the lamps. The ring lamp is output bit 1, hence 0x02; off-hook adds bit 0 for
    // 0x03, ring off leaves 0x01, and mute on bit 2 makes 0x05.
    EXPECT_EQ(headset.nextOutput(), (Bytes{0x00, 0x02}));
    EXPECT_EQ(Jabra_SetOffHook(id, 1), JABRA_OK);
    EXPECT_EQ(headset.nextOutput(), (Bytes{0x00, 0x03}));
    EXPECT_EQ(Jabra_SetRinger(id, 0), JABRA_OK);
    EXPECT_EQ(headset.nextOutput(), (Bytes{0x00, 0x01}));
    EXPECT_EQ(Jabra_SetMute(id, 1), JABRA_OK);
    EXPECT_EQ(headset.nextOutput(), (Bytes{0x00, 0x05}));
    EXPECT_EQ(Jabra_SetOnline(id, 1), JABRA_ERR_NOT_SUPPORTED) << "no on-line lamp: it would take the maker's commands";
    EXPECT_FALSE(Jabra_IsOnlineSupported(id));

    // Unplugged: reported gone, its node closed.
    headset.unplug();
    RescanHeadsets();
    ASSERT_TRUE(library.waitUntil([] { return library.removed.size() == 1; }));
    // The socket hands over queued packets before it reports the end, so this also shows that the
    // refused on-line lamp wrote nothing.
    EXPECT_EQ(headset.nextOutput(), (Bytes{0xFF}));
    EXPECT_EQ(Jabra_SetOffHook(id, 0), JABRA_ERR_NO_DEVICE);
    Jabra_Uninitialize();
}

// The account, the audio profiles and the headset are in place before the window is created,
// because its start-up step is expected to register the account and find the headset.
TEST(TelephonyHeadsetMainWindow, TheHeadsetsHookSwitchAnswersTheRingingCallAndItsLampsFollow)
{
    ProgramFolderFixture folder;
    ASSERT_TRUE(folder.isValid());
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start()) << kamailio.error();
    TelephonyHeadsetFixture headset;
    ASSERT_TRUE(headset.plug());
    SetMessageBoxHook([](const QString&, const QString&, UINT) { return IDOK; });
    shutdownStarted = false;
    windowPlaced = false;

    ProgramFolderFixture::Account console;
    console.name = QStringLiteral("Console");
    console.ext = console.login = QStringLiteral("200");
    console.serverSipPort = kamailio.port();
    // The accounts that came with the folder go first, so that the console's own is
    // sipAccounts[0], the one waited for below.
    ASSERT_TRUE(folder.exec(QStringLiteral("Config.sqlite"), QStringLiteral("DELETE FROM Account")));
    ASSERT_TRUE(folder.addAccount(console));
    // The headset follows its hook switch; the handset does not.
    ASSERT_TRUE(folder.exec(QStringLiteral("Config.sqlite"),
                            QStringLiteral("UPDATE Audio SET HandleHook = 0 WHERE Type = 0;"
                                           "UPDATE Audio SET HandleHook = 1, Enabled = 1 WHERE Type = 1;")));

    CTarnixDlg dlg;
    dlg.Create();
    dlg.OnTimer(IDT_STARTUP);
    ASSERT_TRUE(PumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << kamailio.output();
    EXPECT_EQ(headsetModel.load(), 15) << "the headset library found the headset";
    EXPECT_EQ(audioDeviceType, AUDIO_HEADSET);
    // Its lamps were put out when it attached.
    while (!headset.nextOutput(200).empty()) {
    }

    SdkPeer caller;
    ASSERT_TRUE(caller.setUp("300", "", kamailio.port()));
    ASSERT_EQ(caller.registerAndWait(), PortSIP::SIP_REGISTER_SUCCESS) << kamailio.output();
    const int session =
        PortSIP_call(caller.handle(), ("sip:200@127.0.0.1:" + std::to_string(kamailio.port())).c_str(), true, false);
    ASSERT_GT(session, 0);
    ASSERT_TRUE(PumpUntil([] { return sipEngine.findRingingLine() >= 0; })) << kamailio.output();
    // Taken while the call still rings: the check for LINE_CONNECT needs the index of this same
    // line after it has stopped ringing.
    const int line = sipEngine.findRingingLine();
    EXPECT_EQ(headset.nextOutput(), (Bytes{0x00, 0x02})) << "the ring lamp lights";

    ASSERT_TRUE(headset.sendInput({0x01})); // lifted
    ASSERT_TRUE(PumpUntil([line] { return sipLines[line].state == LINE_CONNECT; })) << kamailio.output();
    EXPECT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_ANSWERED)) << kamailio.output();
    // The ring lamp goes out and the off-hook lamp lights.
    Bytes lamps;
    // Two lamps change, so a state in between may arrive first, such as 0x00 or 0x03. The loop
    // keeps the latest report and ends at 0x01. The wait is only 20 ms so that the window's events
    // are not held up, and an empty result leaves the last report in place.
    PumpUntil([&] {
        const Bytes next = headset.nextOutput(20);
        if (!next.empty())
            lamps = next;
        return lamps == Bytes{0x00, 0x01};
    });
    EXPECT_EQ(lamps, (Bytes{0x00, 0x01}));

    ASSERT_TRUE(headset.sendInput({0x00})); // put down
    EXPECT_TRUE(PumpUntil([] { return sipEngine.findConnectedLine() < 0; }));
    EXPECT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_CLOSED)) << kamailio.output();

    dlg.OnClose();
    StopUsbDevices();
    SetMessageBoxHook({});
    shutdownStarted = false; // the next window of this process starts afresh
}

namespace {

bool WriteUhid(int fd, const uhid_event& event) { return ::write(fd, &event, sizeof event) == ssize_t(sizeof event); }

} // namespace

// No fixture replaces the system here: the kernel makes a hidraw device from the descriptor. A
// missing /dev/uhid, one that cannot be opened and a headset that does not attach all end in a
// skip rather than a failure, since they depend on the machine.
TEST(TelephonyHeadsetUhid, AVirtualHeadsetOfTheKernelIsReadAndDriven)
{
    if (!std::filesystem::exists("/dev/uhid"))
        GTEST_SKIP() << "/dev/uhid does not exist on this machine: the virtual telephony headset was not created "
                        "(the sysfs and socket-pair tests cover the same path)";
    const int uhid = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (uhid < 0)
        GTEST_SKIP() << "/dev/uhid cannot be opened here (" << std::strerror(errno) << "): the virtual headset was not created";
    uhid_event create{};
    create.type = UHID_CREATE2;
    std::strcpy(reinterpret_cast<char*>(create.u.create2.name), "Virtual Desk Headset");
    create.u.create2.rd_size = std::uint16_t(kHeadsetDescriptor.size());
    create.u.create2.bus = BUS_USB;
    create.u.create2.vendor = 0x0B0E;
    create.u.create2.product = 0x0348;
    std::memcpy(create.u.create2.rd_data, kHeadsetDescriptor.data(), kHeadsetDescriptor.size());
    ASSERT_TRUE(WriteUhid(uhid, create));

    {
        // An earlier test may have left an id and events in the global lists; the wait for the
        // attachment would then end at once and inputs.front() would be an old event.
        std::lock_guard<std::mutex> g(library.lock);
        library.attached.clear();
        library.inputs.clear();
    }
    ASSERT_EQ(Jabra_Initialize(nullptr, Attached, Removed, nullptr, Input, 0), JABRA_OK);
    RescanHeadsets();
    const bool attached = library.waitUntil([] { return !library.attached.empty(); });
    if (!attached) {
        Jabra_Uninitialize();
        ::close(uhid);
        GTEST_SKIP() << "the virtual headset's hidraw node cannot be opened here (permissions)";
    }
    const auto id = static_cast<unsigned short>(library.attached.back());
    uhid_event input{};
    input.type = UHID_INPUT2;
    input.u.input2.size = 1;
    input.u.input2.data[0] = 0x01;
    ASSERT_TRUE(WriteUhid(uhid, input));
    EXPECT_TRUE(library.waitUntil([] { return !library.inputs.empty(); }));
    EXPECT_EQ(library.inputs.front(), (std::pair<int, int>{JABRA_EVENT_HOOK, 1}));

    EXPECT_EQ(Jabra_SetRinger(id, 1), JABRA_OK);
    bool lampSeen = false;
    // The kernel also sends events of its own here, such as start and open, so up to 20 are read
    // until the ring lamp shows. Silence for 500 ms ends the search.
    for (int i = 0; i < 20 && !lampSeen; ++i) {
        pollfd p{uhid, POLLIN, 0};
        if (::poll(&p, 1, 500) <= 0)
            break;
        uhid_event out{};
        if (::read(uhid, &out, sizeof out) <= 0)
            break;
        // The lamps are in the last byte, whether or not a report number stands before them: for
        // {0x00, 0x02} that is data[1], and its bit 1 is the ring lamp. The size is checked first,
        // as 0 would put the index before the array.
        lampSeen = out.type == UHID_OUTPUT && out.u.output.size >= 1
            && (out.u.output.data[out.u.output.size - 1] & 0x02) != 0;
    }
    EXPECT_TRUE(lampSeen) << "the ring lamp's output report reached the device";

    Jabra_Uninitialize();
    uhid_event destroy{};
    destroy.type = UHID_DESTROY;
    WriteUhid(uhid, destroy);
    ::close(uhid);
}
