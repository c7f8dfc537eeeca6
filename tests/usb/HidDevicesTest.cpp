// The USB HID handsets and headsets: the hook reports of every model, the
// probes in their order with the models and the audio device they choose, the
// headset library's headset taking the place of the HID headsets, reader
// threads that post, end on a failed (unplugged) device and are woken and
// joined at shutdown, and the whole road through the real main window.
#include "UsbLog.h"

#include "common/ProgramFolderFixture.h"
#include "common/PumpUntil.h"
#include "console/CTarnixDlg.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/ConfigTables.h"
#include "platform/CWindow.h"
#include "platform/MessageBox.h"
#include "platform/TerminationRequest.h"
#include "platform/WindowMessages.h"
#include "platform/headset/HeadsetDeviceSource.h"
#include "platform/headset/JabraHeadset.h"
#include "platform/hid/HidDevice.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"
#include "sipengine/UsbDevices.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// What the test sees of one fake device: reports to hand out, a failure to
// report, and whether the device was closed.
struct FakeDeviceState {
    // Guards every field below. The test changes and reads them from its own thread while a reader
    // thread is inside FakeDevice.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Bytes> reports;     // input reports, handed out once each
    // Twenty bytes make index 19 the last one, the byte that setFeatureByte19() changes and the
    // polled handset's hook is decoded from.
    Bytes feature = Bytes(20, 0);  // feature report 0, as it stands
    // Once set it stays set; each later read fails.
    bool unplugged = false;
    // Counts blocking reads and feature reads alike, including those that time out or fail. Tests
    // wait on it to know that a reader has made progress.
    int reads = 0;
    bool closed = false;

    void push(Bytes report)
    {
        std::lock_guard<std::mutex> g(lock);
        reports.push_back(std::move(report));
        changed.notify_all();
    }
    void setFeatureByte19(unsigned char value)
    {
        std::lock_guard<std::mutex> g(lock);
        feature[19] = value;
    }
    void unplug()
    {
        std::lock_guard<std::mutex> g(lock);
        unplugged = true;
        changed.notify_all();
    }
    int readCount()
    {
        std::lock_guard<std::mutex> g(lock);
        return reads;
    }
    bool isClosed()
    {
        std::lock_guard<std::mutex> g(lock);
        return closed;
    }
};

// The state is shared rather than owned, so the test can still ask isClosed() and readCount()
// after a reader has destroyed its device.
class FakeDevice final : public HidDevice {
public:
    explicit FakeDevice(std::shared_ptr<FakeDeviceState> state) : m_state(std::move(state)) {}
    ~FakeDevice() override
    {
        std::lock_guard<std::mutex> g(m_state->lock);
        // Destruction is the only sign of closing, so a reader that ends but keeps its device
        // would leave this false.
        m_state->closed = true;
    }
    // Waits for a report like a blocking read of a device that says nothing.
    int read(unsigned char* buffer, std::size_t size, int timeoutMs) override
    {
        std::unique_lock<std::mutex> g(m_state->lock);
        ++m_state->reads;
        // A report queued before the call is handed out without waiting, and unplug() ends the
        // wait early. Otherwise the call lasts timeoutMs, as on a silent device.
        m_state->changed.wait_for(g, std::chrono::milliseconds(timeoutMs),
                                  [this] { return m_state->unplugged || !m_state->reports.empty(); });
        // Tested before the queue, so an unplugged device fails even when reports are still
        // waiting. The results are -1 for failure, 0 for a timeout and a byte count for a report.
        if (m_state->unplugged)
            return -1;
        if (m_state->reports.empty())
            return 0;
        const Bytes report = m_state->reports.front();
        m_state->reports.pop_front();
        // A report longer than the caller's buffer is cut to fit; the rest is dropped, since the
        // report has already left the queue.
        const std::size_t n = std::min(size, report.size());
        std::copy_n(report.begin(), n, buffer);
        return int(n);
    }
    int getFeatureReport(unsigned char* buffer, std::size_t size) override
    {
        std::lock_guard<std::mutex> g(m_state->lock);
        ++m_state->reads;
        m_state->changed.notify_all();
        // The first byte of the buffer carries the wanted report number on entry, so the caller
        // has to set it to 0 beforehand; any other number fails like an unplugged device.
        if (m_state->unplugged || buffer[0] != 0)
            return -1;
        const std::size_t n = std::min(size, m_state->feature.size());
        std::copy_n(m_state->feature.begin(), n, buffer);
        return int(n);
    }

private:
    std::shared_ptr<FakeDeviceState> m_state;
};

// Devices by vendor and product id; every open is recorded in order.
class FakeSource final : public HidDeviceSource {
public:
    // Changes the map without taking m_lock, so devices must be added before the probes start. The
    // returned state is the test's handle for feeding the device.
    std::shared_ptr<FakeDeviceState> add(unsigned short vendor, unsigned short product)
    {
        auto state = std::make_shared<FakeDeviceState>();
        m_devices[key(vendor, product)] = state;
        return state;
    }
    std::unique_ptr<HidDevice> open(const HidDeviceMatch& match) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Recorded before the lookup, so probes that find nothing are listed too and the list
        // shows the full probing order. Ids are padded to four lower-case hex digits: 0x299D and
        // 0x0003 become "299d:0003".
        m_opened.push_back(QStringLiteral("%1:%2").arg(match.vendorId, 4, 16, QLatin1Char('0')).arg(match.productId, 4, 16, QLatin1Char('0')));
        auto it = m_devices.find(key(match.vendorId, match.productId));
        if (it == m_devices.end())
            return nullptr;
        // Each open makes a new device over the same state, so read counts carry on when a test
        // stops the readers and starts them again.
        return std::make_unique<FakeDevice>(it->second);
    }
    QStringList opened()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_opened;
    }

private:
    // The vendor id fills the upper 16 bits and the product id the lower: 0x08BB and 0x2904 give
    // 0x08BB2904. Widening to unsigned first keeps the shift clear of the sign bit.
    static unsigned key(unsigned short vendor, unsigned short product) { return unsigned(vendor) << 16 | product; }
    std::mutex m_lock;
    std::map<unsigned, std::shared_ptr<FakeDeviceState>> m_devices;
    QStringList m_opened;
};

// Headsets the headset library finds, as the test lists them.
class ListedHeadsets final : public HeadsetDeviceSource {
public:
    explicit ListedHeadsets(std::vector<HeadsetDevice> devices) : m_devices(std::move(devices)) {}
    std::vector<HeadsetDevice> scan() override
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_devices;
    }
    void set(std::vector<HeadsetDevice> devices)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_devices = std::move(devices);
    }

private:
    std::mutex m_lock;
    std::vector<HeadsetDevice> m_devices;
};

// The USB layer works on process-wide variables, so the fixture saves them, puts a fake source and
// a window of its own in place, and restores the old values afterwards. Tests switch on only the
// profiles they need.
class HidDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedProfiles = std::to_array(audioProfiles);
        savedWindow = mainWindowHandle;
        savedPolling = AppSettings.USBDevicePollingTime;
        savedAudioType = audioDeviceType;
        // Hook states arrive as window messages, so this vector grows only while the queue is
        // pumped; a test has to use hookStatesReach() or PumpUntil() before comparing it.
        window.OnMessage(WM_HOOK_STATE, [this](WPARAM w, LPARAM) {
            hookStates.push_back(int(w));
            return LRESULT(0);
        });
        mainWindowHandle = window.GetSafeHwnd();
        SetHidDeviceSource(&source);
        profiles(false, false);
        // A value of -1 for both variables lets a test tell "left untouched" from 0, which stands
        // for the handset, and 1, which stands for the headset.
        hookDevice = -1;
        audioDeviceType = -1;
    }
    void TearDown() override
    {
        // Must come first: the readers have to end while the window they post to and the fake
        // source still exist.
        StopUsbDevices();
        SetHidDeviceSource(nullptr);
        SetHeadsetDeviceSource(nullptr);
        std::copy(savedProfiles.begin(), savedProfiles.end(), audioProfiles);
        mainWindowHandle = savedWindow;
        AppSettings.USBDevicePollingTime = savedPolling;
        audioDeviceType = savedAudioType;
        for (SIPLine& l : sipLines)
            l.reset();
        hookDevice = -1;
        jabraOffHook = 0;
    }
    // Both profiles are enabled in every case; only HandleHook differs. After profiles(false,
    // true) the handset has 0 and the headset 1, so only headset rows are probed.
    static void profiles(bool handset, bool headset)
    {
        for (int type : {AUDIO_HANDSET, AUDIO_HEADSET}) {
            const bool on = type == AUDIO_HANDSET ? handset : headset;
            audioProfiles[type].Enabled = 1;
            audioProfiles[type].HandleHook = on ? 1 : 0;
        }
    }
    // Runs the window's queue until n hook states have arrived.
    bool hookStatesReach(std::size_t n)
    {
        // Passes with n or more messages, so tests compare the whole vector afterwards to catch a
        // surplus one.
        return PumpUntil([&] { return hookStates.size() >= n; }, 5000);
    }

    FakeSource source;
    CWindow window;
    std::vector<int> hookStates; // wParam of each WM_HOOK_STATE
    std::array<AudioProfile, AudioProfileCount> savedProfiles;
    HWND savedWindow = nullptr;
    int savedPolling = 0;
    int savedAudioType = 0;
};

} // namespace

// Runs the decoder alone, without threads or devices. The tag is checked even when a report
// changes nothing, because it depends on the model and not on the bytes.
TEST(HookReports, EachModelReadsItsOwnBytes)
{
    using C = HookChange;
    struct Case {
        int model;
        Bytes report;
        HookChange change;
        const char* tag;
        const char* errorTag;
    };
    Bytes feature(32, 0);
    Bytes featureOn = feature;
    // Bit 0x20 of byte 19 means on hook for model 8; when it is clear the handset is lifted.
    featureOn[19] = 0x20;
    Bytes featureOtherBits = feature;
    // 0xDF is every bit except 0x20. The expected result is still off hook, which shows that the
    // other bits of the byte are ignored.
    featureOtherBits[19] = 0xDF;
    // Model 1 looks at the first byte (0 is off hook), model 9 at the second (1 is off hook,
    // anything else on hook). Models 4, 5 and 14 need a leading byte first, 0x08 or 0x01, and
    // model 7 needs 0x02. Reports too short for their model give None: the 19-byte one ends at
    // index 18, just before the byte model 8 needs. Models 15 and 0 decode nothing and have no
    // tag.
    const Case cases[] = {
        {1, {0x00, 0x55}, C::OffHook, "USB Handset", ""},
        {1, {0x01}, C::OnHook, "USB Handset", ""},
        {1, {0xFF, 0x00}, C::OnHook, "USB Handset", ""},
        {1, {}, C::None, "USB Handset", ""},
        {9, {0x03, 0x01}, C::OffHook, "USB Handset", ""},
        {9, {0x03, 0x00}, C::OnHook, "USB Handset", ""},
        {9, {0x03, 0x02}, C::OnHook, "USB Handset", ""},
        {9, {0x01}, C::None, "USB Handset", ""},
        {8, feature, C::OffHook, "USB Handset", ""},
        {8, featureOn, C::OnHook, "USB Handset", ""},
        {8, featureOtherBits, C::OffHook, "USB Handset", ""},
        {8, Bytes(19, 0), C::None, "USB Handset", ""},
        {4, {0x08, 0x02, 0x00}, C::OffHook, "C310 USB Handset", ""},
        {4, {0x08, 0x00}, C::OnHook, "C310 USB Handset", ""},
        {5, {0x08, 0x02}, C::OffHook, "C310 USB Handset", ""},
        {5, {0x08, 0x01}, C::None, "C310 USB Handset", ""},
        {5, {0x02, 0x02}, C::None, "C310 USB Handset", ""},
        {14, {0x01, 0x01}, C::OffHook, "C310 USB Handset", ""},
        {14, {0x01, 0x00}, C::OnHook, "C310 USB Handset", ""},
        {14, {0x08, 0x02}, C::None, "C310 USB Handset", ""},
        {7, {0x02, 0x04}, C::OffHook, "SENNHEISER USB Handset", ""},
        {7, {0x02, 0x00}, C::OnHook, "SENNHEISER USB Handset", ""},
        {7, {0x04, 0x02}, C::None, "SENNHEISER USB Handset", "ERROR!SENNHEISER 4-2 reverse byte"},
        {7, {0x00, 0x02}, C::None, "SENNHEISER USB Handset", "ERROR!SENNHEISER 0-2 reverse byte"},
        {7, {0x02}, C::None, "SENNHEISER USB Handset", ""},
        {15, {0x00, 0x01}, C::None, "", ""},
        {0, {0x00}, C::None, "", ""},
    };
    for (const Case& c : cases) {
        // For the empty report the size is 0 and data() may be null, so the decoder has to check
        // the length before it touches a byte.
        const HookReport r = DecodeHookReport(c.model, c.report.data(), c.report.size());
        SCOPED_TRACE(testing::Message() << "model " << c.model << " report " << testing::PrintToString(c.report));
        EXPECT_EQ(r.change, c.change);
        EXPECT_EQ(r.tag, QString::fromLatin1(c.tag));
        EXPECT_EQ(r.errorTag, QString::fromLatin1(c.errorTag));
    }
    // The swapped pair changes no hook state, yet the error text still names the state that the
    // bytes would mean in the right order.
    const Bytes reversed{0x04, 0x02};
    EXPECT_EQ(DecodeHookReport(7, reversed.data(), 2).errorText, QStringLiteral("Off hook"));
}

TEST_F(HidDevices, WithoutDevicesTheUsbLayerFindsNoneQuietly)
{
    SetHidDeviceSource(nullptr); // the USB HID layer of this machine
    profiles(true, true);
    UsbLog log;
    EXPECT_FALSE(StartUsbHidDevices());
    EXPECT_EQ(handsetModel.load(), 0);
    EXPECT_EQ(headsetModel.load(), 0);
    EXPECT_EQ(RunningHidReaders(), 0);
    EXPECT_EQ(audioDeviceType, -1) << "the audio device stays as it was";
    EXPECT_EQ(hookDevice.load(), -1);
    StopUsbDevices();
    // Read after StopUsbDevices(), so a line written while stopping would fail the test as well.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(HidDevices, ProbesRunInOrderAndTheHeadsetIsPreferred)
{
    struct Case {
        const char* what;
        bool handset, headset;                 // profiles following their hook
        std::vector<std::pair<int, int>> present;
        int handsetModel, headsetModel, audioType, hookDevice;
        QStringList opened;
    };
    // Each probe list ends at the first row that opens. In the first case 06e6:f210 is attached
    // but not tried, because 299d:0003 opened before it. In the third the handset opens as model
    // 1, the headset rows are still tried, and 1395:740a then sets audio type and hook device to
    // 1. The last case finds nothing and so shows the whole order, handset rows before headset
    // rows.
    const Case cases[] = {
        {"the first handset row that opens", true, false, {{0x299D, 0x0003}, {0x06E6, 0xF210}}, 9, 0, 0, 0,
         {"08bb:2904", "299d:0003"}},
        {"the polled handset", true, false, {{0x06E6, 0xF210}}, 8, 0, 0, 0,
         {"08bb:2904", "299d:0003", "06e6:f210"}},
        {"handset and headset: the headset", true, true, {{0x08BB, 0x2904}, {0x1395, 0x740A}}, 1, 7, 1, 1,
         {"08bb:2904", "047f:c022", "047f:c002", "047f:c01f", "047f:c024", "047f:010b", "1395:740a"}},
        {"the first headset row", false, true, {{0x047F, 0xC01F}, {0x047F, 0x010B}}, 0, 5, 1, 1,
         {"047f:c022", "047f:c002", "047f:c01f"}},
        {"profiles without hook handling probe nothing", false, false, {{0x08BB, 0x2904}, {0x047F, 0xC022}}, 0, 0,
         -1, -1, {}},
        {"nothing attached", true, true, {}, 0, 0, -1, -1,
         {"08bb:2904", "299d:0003", "06e6:f210", "047f:c022", "047f:c002", "047f:c01f", "047f:c024", "047f:010b",
          "1395:740a"}},
    };
    SetHeadsetDeviceSource(nullptr); // the headset library finds none here
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh source for each case starts with an empty list of opens. The readers are stopped
        // at the end of the loop body, before this object goes.
        FakeSource devices;
        for (const auto& [vendor, product] : c.present)
            devices.add(static_cast<unsigned short>(vendor), static_cast<unsigned short>(product));
        SetHidDeviceSource(&devices);
        profiles(c.handset, c.headset);
        // Reset for each case, or the two cases expecting an untouched -1 would see the value left
        // by the one before.
        hookDevice = -1;
        audioDeviceType = -1;
        EXPECT_EQ(StartUsbHidDevices(), c.handsetModel != 0 || c.headsetModel != 0);
        EXPECT_EQ(handsetModel.load(), c.handsetModel);
        EXPECT_EQ(headsetModel.load(), c.headsetModel);
        EXPECT_EQ(audioDeviceType, c.audioType);
        EXPECT_EQ(hookDevice.load(), c.hookDevice);
        EXPECT_EQ(devices.opened(), c.opened);
        // Each comparison adds 0 or 1, one reader per opened device: models 1 and 7 together
        // expect two.
        EXPECT_EQ(RunningHidReaders(), (c.handsetModel != 0) + (c.headsetModel != 0));
        StopUsbDevices();
        EXPECT_EQ(RunningHidReaders(), 0);
    }
}

TEST_F(HidDevices, AHeadsetOfTheLibraryEndsTheHidHeadsetProbesAndFollowsTheLines)
{
    ListedHeadsets listed(std::vector<HeadsetDevice>{{"/dev/hidraw9", "Office headset"}});
    SetHeadsetDeviceSource(&listed);
    source.add(0x047F, 0xC022); // a HID headset that is never opened
    profiles(false, true);
    ASSERT_TRUE(StartUsbHidDevices());
    // Model 15 stands for the library's headset. It has no HID reader; its events come through the
    // library's callbacks.
    EXPECT_EQ(headsetModel.load(), 15);
    const std::int16_t id = jabraDeviceId.load();
    EXPECT_GE(id, 0);
    EXPECT_EQ(hookDevice.load(), 1);
    EXPECT_EQ(audioDeviceType, 1);
    // The attached 047f:c022 would have been the first headset row, so an empty list proves that
    // the library was asked before any HID headset was opened.
    EXPECT_TRUE(source.opened().isEmpty()) << source.opened().join(' ').toStdString();
    EXPECT_EQ(RunningHidReaders(), 0);

    // The call state follows the lines: on while a call is under way.
    struct Step {
        int state;
        unsigned char offHook;
    };
    // A ringing line does not count as a call until it connects; holding keeps the call state on,
    // and an outgoing attempt switches it on before any answer. The steps go back to 0 in between,
    // so a value left over from an earlier step cannot pass for a new one.
    for (const Step& s : {Step{LINE_ALERT_IN, 0}, Step{LINE_CONNECT, 1}, Step{LINE_HOLD, 1}, Step{LINE_READY, 0},
                          Step{LINE_TRYING, 1}, Step{LINE_NOTES, 0}}) {
        sipLines[3].state = s.state;
        syncJabraCallState();
        EXPECT_EQ(jabraOffHook.load(), s.offHook) << "line state " << s.state;
    }

    // Another headset's going leaves the one in use; its own going ends it.
    onJabraDeviceRemoved(static_cast<unsigned short>(id + 1));
    // The removal carried id + 1, so a handler that ignored the id would already have cleared the
    // model here.
    EXPECT_EQ(headsetModel.load(), 15);
    listed.set({});
    RescanHeadsets();
    // The removal takes effect while the queue is pumped, so the id is awaited, not read at once;
    // -1 means no headset. The model and hook device are checked only after that.
    EXPECT_TRUE(PumpUntil([] { return jabraDeviceId.load() == -1; }, 5000));
    EXPECT_EQ(headsetModel.load(), 0);
    // Losing the headset moves the hook device from 1 back to 0, the handset, and not to -1.
    EXPECT_EQ(hookDevice.load(), 0);
}

TEST_F(HidDevices, ReadersPostEveryMatchingReportAndEndWhenTheDeviceIsUnplugged)
{
    const auto handset = source.add(0x08BB, 0x2904);
    const auto headset = source.add(0x1395, 0x740A);
    SetHeadsetDeviceSource(nullptr);
    profiles(true, true);
    UsbLog log;
    ASSERT_TRUE(StartUsbHidDevices());
    ASSERT_EQ(RunningHidReaders(), 2);

    // This device is model 1, whose first byte 0 means off hook, posted as wParam 1.
    handset->push({0x00});
    ASSERT_TRUE(hookStatesReach(1));
    EXPECT_EQ(hookDevice.load(), 0);
    handset->push({0x00}); // the same report again is posted again
    handset->push({0x01});
    // The handset's three messages are awaited before the headset gets a report. The two readers
    // are separate threads, and without this wait their messages could arrive in either order.
    ASSERT_TRUE(hookStatesReach(3));
    headset->push({0x04, 0x02}); // reversed bytes: logged, not posted
    headset->push({0x02, 0x04});
    ASSERT_TRUE(hookStatesReach(4));
    // Two reports of 0x00 give 1 and 1, 0x01 gives 0, and the headset's 02 04 gives the last 1.
    // The reversed 04 02 before it adds nothing.
    EXPECT_EQ(hookStates, (std::vector<int>{1, 1, 0, 1}));
    EXPECT_EQ(hookDevice.load(), 1);
    // The readers' log lines are posted like their hook states: wait for them.
    EXPECT_TRUE(PumpUntil([&] { return log.has("ERROR!SENNHEISER 4-2 reverse byte: Off hook"); }, 5000));
    EXPECT_TRUE(PumpUntil([&] { return log.has("SENNHEISER USB Handset: Off hook"); }, 5000));
    // Whole lines are compared, so the headset's line, which ends in the same words, is not
    // counted: two lifted reports, two lines.
    EXPECT_EQ(log.lines().count("USB Handset: Off hook"), 2);
    EXPECT_TRUE(log.has("USB Headset: Start thread"));

    // Unplugged: the reader closes its device and ends; the other reads on.
    handset->unplug();
    // Waiting for the count to drop means the failed reader has finished, so its closed flag and
    // read count below are final.
    ASSERT_TRUE(PumpUntil([] { return RunningHidReaders() == 1; }, 5000));
    EXPECT_TRUE(handset->isClosed());
    EXPECT_TRUE(log.has("USB Handset: Close thread"));
    const int readsAfterFailure = handset->readCount();
    // The report does double duty: it proves that the headset's reader survived, and it gives a
    // faulty handset reader time to show itself by another read.
    headset->push({0x02, 0x00});
    ASSERT_TRUE(hookStatesReach(5));
    EXPECT_EQ(hookStates.back(), 0);
    EXPECT_EQ(handset->readCount(), readsAfterFailure) << "a failed device is not read again";
}

TEST_F(HidDevices, ThePolledHandsetPostsOnlyChangesAndStopsAtOnce)
{
    const auto handset = source.add(0x06E6, 0xF210);
    // A short period lets several readings pass quickly; the waits below count readings, not time.
    AppSettings.USBDevicePollingTime = 50;
    profiles(true, false);
    // With bit 0x20 clear from the start, the first reading must already post off hook, though
    // nothing has changed yet.
    handset->setFeatureByte19(0x00); // lifted from the start
    ASSERT_TRUE(StartUsbHidDevices());
    ASSERT_TRUE(hookStatesReach(1));
    // It stays lifted through several readings: one message.
    ASSERT_TRUE(PumpUntil([&] { return handset->readCount() >= 4; }, 5000));
    EXPECT_EQ(hookStates, std::vector<int>{1});
    handset->setFeatureByte19(0x20);
    ASSERT_TRUE(hookStatesReach(2));
    // Taken as a base after the second message: three further readings with the same byte must
    // leave the list at 1, 0.
    const int reads = handset->readCount();
    ASSERT_TRUE(PumpUntil([&] { return handset->readCount() >= reads + 3; }, 5000));
    EXPECT_EQ(hookStates, (std::vector<int>{1, 0}));
    StopUsbDevices();

    // A long polling period does not hold the shutdown up.
    AppSettings.USBDevicePollingTime = 60000;
    ASSERT_TRUE(StartUsbHidDevices());
    ASSERT_TRUE(PumpUntil([&] { return handset->readCount() > reads + 3; }, 5000));
    QElapsedTimer timer;
    timer.start();
    StopUsbDevices();
    // Far below the 60-second period, so the stop has to wake the reader from its pause rather
    // than wait for the next reading.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_TRUE(handset->isClosed());
    EXPECT_EQ(RunningHidReaders(), 0);
}

// The stop must cope with a reader waiting in read() and with one that has already ended by
// itself; in both cases the thread is joined and the device closed.
TEST_F(HidDevices, ShutdownWakesJoinsAndClosesReadersOfSilentOrFailedDevices)
{
    for (const bool failFirst : {false, true}) {
        SCOPED_TRACE(failFirst ? "device failed before the shutdown" : "device silent");
        FakeSource devices;
        const auto handset = devices.add(0x299D, 0x0003);
        SetHidDeviceSource(&devices);
        profiles(true, false);
        ASSERT_TRUE(StartUsbHidDevices());
        // At least one read means the thread is running and has reached its device, so the stop is
        // not merely catching a thread that has yet to begin.
        ASSERT_TRUE(PumpUntil([&] { return handset->readCount() >= 1; }, 5000));
        if (failFirst) {
            handset->unplug();
            // The failed reader leaves without any stop call; StopUsbDevices() then only has to
            // clear up after it.
            ASSERT_TRUE(PumpUntil([] { return RunningHidReaders() == 0; }, 5000));
        }
        QElapsedTimer timer;
        timer.start();
        StopUsbDevices();
        EXPECT_LT(timer.elapsed(), 1000);
        EXPECT_EQ(RunningHidReaders(), 0);
        EXPECT_TRUE(handset->isClosed());
        StopUsbDevices(); // a second stop is harmless
    }
}

// The real main window in a private copy of the program folder (whose
// handset follows its hook switch): its start-up starts the handset's
// reader, a lifted handset and the headset library's hook button reach it,
// and its shutdown ends the reader.
namespace {

// Notes the messages on their way in and passes each one on unchanged, so the main window behaves
// as it does in the program.
class ObservedMainWindow : public CTarnixDlg {
public:
    std::vector<WPARAM> hookMessages;
    std::vector<int> headsetEvents;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_HOOK_STATE)
            hookMessages.push_back(wParam);
        // The event number is copied out before the base class handles the message, so the test
        // keeps no pointer to the record.
        if (msg == WM_JABRA_EVENT && lParam)
            headsetEvents.push_back(reinterpret_cast<JabraEventRecord*>(lParam)->event);
        return CTarnixDlg::WindowProc(msg, wParam, lParam);
    }
};

} // namespace

TEST(HidMainWindow, TheHandsetReaderRunsWithTheWindowAndItsHookReachesIt)
{
    ProgramFolderFixture folder;
    ASSERT_TRUE(folder.isValid());
    FakeSource devices;
    const auto handset = devices.add(0x08BB, 0x2904);
    SetHidDeviceSource(&devices);
    // A message box would stop the run to wait for an answer; the hook turns it into a test
    // failure and answers OK.
    SetMessageBoxHook([](const QString& text, const QString&, UINT) {
        ADD_FAILURE() << "message box: " << text.toStdString();
        return IDOK;
    });
    // These values belong to the whole process, so traces of an earlier window could make this one
    // believe that it is already shutting down.
    ResetTerminationRequest();
    shutdownStarted = false;
    hookDevice = -1;
    {
        ObservedMainWindow dlg;
        dlg.Create();
        // Start-up work hangs on this timer, so calling the handler directly starts the handset's
        // reader without waiting for the timer to fire.
        dlg.OnTimer(IDT_STARTUP);
        EXPECT_EQ(handsetModel.load(), 1);
        EXPECT_EQ(RunningHidReaders(), 1);

        handset->push({0x00});
        // The handset's message is awaited before the headset's button is simulated, which fixes
        // the order of the two entries.
        ASSERT_TRUE(PumpUntil([&] { return !dlg.hookMessages.empty(); }, 5000));
        EXPECT_EQ(dlg.hookMessages[0], 1u) << "off hook";
        EXPECT_EQ(hookDevice.load(), 0);

        // The headset library's hook button arrives as a headset event,
        // which the window turns into a hook state of its own.
        onJabraInput(0, JABRA_EVENT_HOOK, 0);
        // The first entry is the handset's 1. The second comes from the window itself, which
        // answers the headset event with a hook state of 0.
        ASSERT_TRUE(PumpUntil([&] { return dlg.hookMessages.size() == 2; }, 5000));
        EXPECT_EQ(dlg.headsetEvents, std::vector<int>{JABRA_EVENT_HOOK});
        EXPECT_EQ(dlg.hookMessages[1], 0u) << "on hook";

        dlg.OnClose();
        // Checked while the window still exists, so it is OnClose() that must have ended the
        // reader, not the window's destructor.
        EXPECT_EQ(RunningHidReaders(), 0);
        EXPECT_TRUE(handset->isClosed());
    }
    // Done after the block, when the window is gone, and before the local source is destroyed on
    // return.
    SetHidDeviceSource(nullptr);
    SetMessageBoxHook({});
    // Later windows of this process start afresh.
    ResetTerminationRequest();
    shutdownStarted = false;
}
