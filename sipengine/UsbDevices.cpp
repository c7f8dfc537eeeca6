#include "sipengine/UsbDevices.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/ConfigTables.h"
#include "platform/CWnd.h"
#include "platform/WindowMessages.h"
#include "platform/headset/JabraHeadset.h"
#include "platform/hid/HidDevice.h"
#include "platform/usbkit/EusbKit.h"
#include "platform/usbkit/WaveOutDevices.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPLine.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

std::atomic<int> hookDevice{-1};
std::atomic<int> handsetModel{0};
std::atomic<int> headsetModel{0};
std::atomic<std::int16_t> jabraDeviceId{-1};
std::atomic<bool> jabraOnlineSupported{false};

namespace {

const QString kKitName = QStringLiteral("Eutectics");

std::mutex kitLock;
// Every kit loaded, the last one current. A kit stays loaded once started
// (its threads keep running and may call into it), so none is destroyed
// before the program ends.
std::vector<std::unique_ptr<EusbKit>> kits;
std::function<void(int)> startWait;

void Wait(int ms)
{
    std::function<void(int)> wait;
    {
        std::lock_guard<std::mutex> g(kitLock);
        wait = startWait;
    }
    if (wait)
        wait(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

const QString kTag = QStringLiteral("LoadEusbModules");

// Loads one of the kit's libraries; false (logged) when it is not there.
bool Load(EusbModule& module)
{
    if (module.load())
        return true;
    AppLog(kTag, QStringLiteral("No %1 in the program folder").arg(module.fileName()));
    return false;
}

// The result of binding a library's entry points, logged when one it needs is missing.
bool Bound(bool bound, const EusbModule& module)
{
    if (!bound)
        AppLog(kTag, QStringLiteral("%1 lacks an entry point").arg(module.fileName()));
    return bound;
}

// Steps 1 to 3: load and bind the libraries in order; returns at the first
// library that is missing or lacks a required entry point.
void BindKit(EusbKit& kit)
{
    if (!Load(kit.hook.module))
        return;
    AppLog(QStringLiteral("USB"), QStringLiteral("Load Lib i2c"));
    if (!Bound(kit.hook.bind(), kit.hook.module))
        return;
    AppLog(QStringLiteral("USB"), QStringLiteral("Load Event lib"));
    kit.hookBound = true;
    if (!Load(kit.event.module) || !Bound(kit.event.bind(), kit.event.module))
        return;
    kit.eventBound = true;
    if (!Load(kit.control.module) || !Bound(kit.control.bind(), kit.control.module))
        return;
    kit.controlBound = true;
    AppLog(QStringLiteral("USB"), QStringLiteral("All module loaded"));
}

// Step 4: start the hook library, check for a phone, register the two
// messages and start the control library.
void StartKit(EusbKit& kit)
{
    if (!kit.hookBound || !kit.eventBound)
        return;
    kit.hook.StartThread();
    Wait(200);
    if (kit.hook.DeviceConnected() == 0) {
        AppLog(kTag, QStringLiteral("No USB phone connected"));
        return;
    }
    if (kit.hook.RegisterHookMessage(mainWindowHandle, 0, WM_HOOK_STATE) == 0) {
        AppLog(kTag, QStringLiteral("Hook message not registered"));
        return;
    }
    if (kit.event.RegisterEventMessage(mainWindowHandle, 0, WM_EUSB_EVENT) == 0) {
        AppLog(kTag, QStringLiteral("Event message not registered"));
        return;
    }
    if (kit.controlBound)
        kit.control.StartThread();
    kit.started = true;
}

} // namespace

bool SelectEutecticsAudioDevice()
{
    const AudioProfile& handset = audioProfiles[AUDIO_HANDSET];
    if (!handset.Enabled || !handset.HandleHook)
        return false;
    const bool deviceZeroIsKit = WaveOutDevices::ProductName(0).contains(kKitName);
    for (int type : {AUDIO_HANDSET, AUDIO_HEADSET, AUDIO_HANDSFREE}) {
        const QString& output = audioProfiles[type].OutputName;
        if (output.contains(kKitName) || (output == QLatin1String("Default") && deviceZeroIsKit)) {
            hookDevice = type;
            return true;
        }
    }
    return false;
}

void LoadEusbModules()
{
    auto kit = std::make_unique<EusbKit>();
    BindKit(*kit);
    StartKit(*kit);
    std::lock_guard<std::mutex> g(kitLock);
    kits.push_back(std::move(kit));
}

EusbKitState GetEusbKitState()
{
    std::lock_guard<std::mutex> g(kitLock);
    EusbKitState state;
    if (!kits.empty()) {
        const EusbKit& kit = *kits.back();
        state.hookBound = kit.hookBound;
        state.eventBound = kit.eventBound;
        state.controlBound = kit.controlBound;
        state.started = kit.started;
    }
    return state;
}

void SetEusbStartWait(std::function<void(int ms)> wait)
{
    std::lock_guard<std::mutex> g(kitLock);
    startWait = std::move(wait);
}


// ---- USB HID handsets and headsets, and the headset library ----

namespace {

// One known device: how it is found and the model it is.
struct KnownDevice {
    HidDeviceMatch match;
    int model;
};

// Probed in this order; the first that opens is used.
const KnownDevice kHandsets[] = {
    {{0x08BB, 0x2904, false, 0, 0}, 1},
    {{0x299D, 0x0003, true, 0x000C, 0x0001}, 9},
    {{0x06E6, 0xF210, true, 0x000B, 0x0001}, 8},
};
const KnownDevice kHeadsets[] = {
    {{0x047F, 0xC022, true, 0x000B, 0x0005}, 4},
    {{0x047F, 0xC002, true, 0x000B, 0x0005}, 4},
    {{0x047F, 0xC01F, true, 0x000B, 0x0005}, 5},
    {{0x047F, 0xC024, true, 0x000B, 0x0005}, 5},
    {{0x047F, 0x010B, true, 0x000B, 0x0005}, 14},
    {{0x1395, 0x740A, true, 0x000B, 0x0005}, 7},
};

// The model whose hook switch is read from feature report 0 by polling.
constexpr int kPolledModel = 8;
// The longest a blocking read waits before it looks whether it must end.
constexpr int kReadSliceMs = 200;
// The longest the start-up waits for the headset library's first scan.
constexpr auto kFirstScanWait = std::chrono::milliseconds(1000);

const QString kStartTag = QStringLiteral("StartUsbHidDevices");
const QString kHandsetTag = QStringLiteral("USB Handset");

// One opened device and the thread that reads it.
struct HidReader {
    int type = AUDIO_HANDSET; // the profile it serves
    int model = 0;
    int pollMs = 1000;        // polled models only
    std::unique_ptr<HidDevice> device;
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;    // under lock
    std::atomic<bool> running{false};
};

// The readers of the handset and the headset; touched by the
// user-interface thread only (each thread has its own record).
std::unique_ptr<HidReader> readers[2];
std::atomic<HidDeviceSource*> deviceSource{nullptr};

// The headset library: started by the start-up, its first scan awaited.
std::mutex libraryLock;
std::condition_variable libraryScanned;
bool libraryFirstScanDone = false;
bool libraryStarted = false;

QString ThreadTag(int type)
{
    return type == AUDIO_HANDSET ? kHandsetTag : QStringLiteral("USB Headset");
}

bool Stopping(HidReader& r)
{
    std::lock_guard<std::mutex> g(r.lock);
    return r.stopping;
}

// Tells the main window that the reader's hook switch moved; an off-hook
// report first makes its device the one whose hook spoke.
void PostHook(const HidReader& r, HookChange change, const QString& tag)
{
    const bool offHook = change == HookChange::OffHook;
    if (offHook)
        hookDevice = r.type;
    if (!PostMessage(mainWindowHandle, WM_HOOK_STATE, offHook ? 1 : 0, 0))
        AppLog(tag, QStringLiteral("No main window for the hook state"));
    AppLog(tag, offHook ? QStringLiteral("Off hook") : QStringLiteral("On hook"));
}

// Input reports, read as they come; every matching report is posted.
// False when the device failed.
bool ReadReports(HidReader& r)
{
    const std::size_t size = r.type == AUDIO_HANDSET ? 1024 : 256;
    std::vector<unsigned char> buffer(size);
    while (!Stopping(r)) {
        const int n = r.device->read(buffer.data(), size, kReadSliceMs);
        if (n == 0)
            continue;
        if (n < 0)
            return false;
        AppLog(kHandsetTag, QStringLiteral("data arrival"));
        const HookReport report = DecodeHookReport(r.model, buffer.data(), std::size_t(n));
        if (!report.errorTag.isEmpty())
            AppLog(report.errorTag, report.errorText);
        if (report.change != HookChange::None)
            PostHook(r, report.change, report.tag);
    }
    return true;
}

// Feature report 0, read every pollMs; a state is posted when it differs
// from the last one posted. False when the device failed.
bool PollReports(HidReader& r)
{
    std::vector<unsigned char> buffer(1024);
    HookChange last = HookChange::None;
    for (;;) {
        buffer[0] = 0; // the report id
        const int n = r.device->getFeatureReport(buffer.data(), buffer.size());
        if (n < 0)
            return false;
        const HookReport report = DecodeHookReport(r.model, buffer.data(), std::size_t(n));
        if (report.change != HookChange::None && report.change != last) {
            last = report.change;
            PostHook(r, report.change, report.tag);
        }
        std::unique_lock<std::mutex> g(r.lock);
        if (r.wake.wait_for(g, std::chrono::milliseconds(r.pollMs), [&r] { return r.stopping; }))
            return true;
    }
}

// The reader thread of one device: reads until it is told to end or its
// device fails; a failed device is closed at once and not read again.
void ReaderThread(HidReader* r)
{
    const QString tag = ThreadTag(r->type);
    AppLog(tag, QStringLiteral("Start thread"));
    const bool healthy = r->model == kPolledModel ? PollReports(*r) : ReadReports(*r);
    if (!healthy) {
        AppLog(tag, QStringLiteral("Close thread"));
        r->device.reset();
    }
    r->running = false;
}

void StartReader(int type, int model, std::unique_ptr<HidDevice> device)
{
    auto reader = std::make_unique<HidReader>();
    reader->type = type;
    reader->model = model;
    reader->pollMs = std::max(50, AppSettings.USBDevicePollingTime);
    reader->device = std::move(device);
    reader->running = true;
    reader->thread = std::thread(ReaderThread, reader.get());
    readers[type] = std::move(reader);
}

// Wakes the readers, waits for their threads to end, then closes their devices.
void StopReaders()
{
    for (auto& slot : readers) {
        std::unique_ptr<HidReader> r = std::move(slot);
        if (!r)
            continue;
        {
            std::lock_guard<std::mutex> g(r->lock);
            r->stopping = true;
        }
        r->wake.notify_all();
        if (r->thread.joinable())
            r->thread.join();
        r->device.reset();
    }
}

// The first known device of the list that opens, with its model.
std::unique_ptr<HidDevice> OpenFirst(const KnownDevice* begin, const KnownDevice* end, int* model,
                                     const std::function<bool()>& keepLooking)
{
    HidDeviceSource* source = deviceSource.load();
    HidDeviceSource& devices = source ? *source : UsbHidDeviceSource();
    for (const KnownDevice* d = begin; d != end && keepLooking(); ++d) {
        if (std::unique_ptr<HidDevice> device = devices.open(d->match)) {
            *model = d->model;
            return device;
        }
    }
    return nullptr;
}

void onJabraFirstScanDone()
{
    {
        std::lock_guard<std::mutex> g(libraryLock);
        libraryFirstScanDone = true;
    }
    libraryScanned.notify_all();
}

void onJabraRawInput(unsigned short, const unsigned char*, int) {}

// Starts the headset library and waits (briefly) for its first look at the
// attached headsets, so that a headset it finds is known before the HID
// headsets are probed.
void StartHeadsetLibrary()
{
    {
        std::lock_guard<std::mutex> g(libraryLock);
        libraryFirstScanDone = false;
    }
    if (Jabra_Initialize(onJabraFirstScanDone, onJabraDeviceAttached, onJabraDeviceRemoved, onJabraRawInput,
                         onJabraInput, 0)
        != JABRA_OK) {
        AppLog(kStartTag, QStringLiteral("Headset library not started"));
        return;
    }
    bool scanned;
    {
        std::unique_lock<std::mutex> g(libraryLock);
        libraryStarted = true;
        scanned = libraryScanned.wait_for(g, kFirstScanWait, [] { return libraryFirstScanDone; });
    }
    if (!scanned)
        AppLog(kStartTag, QStringLiteral("Headset library still looking for headsets"));
}

bool Profile(int type)
{
    const AudioProfile& p = audioProfiles[type];
    return p.Enabled && p.HandleHook;
}

bool LineHasCall(int state)
{
    switch (state) {
    case LINE_TRYING:
    case LINE_ALERT_OUT:
    case LINE_HOLD:
    case LINE_CONNECT:
    case LINE_TRANSFERRING:
    case LINE_TRANSFER_FAILED:
    case 11:
        return true;
    default:
        return false;
    }
}

} // namespace

HookReport DecodeHookReport(int model, const unsigned char* report, std::size_t length)
{
    HookReport r;
    const auto pair = [&](unsigned char first, unsigned char offSecond, unsigned char onSecond) {
        if (length < 2 || report[0] != first)
            return;
        if (report[1] == offSecond)
            r.change = HookChange::OffHook;
        else if (report[1] == onSecond)
            r.change = HookChange::OnHook;
    };
    switch (model) {
    case 1:
        r.tag = kHandsetTag;
        if (length >= 1)
            r.change = report[0] == 0 ? HookChange::OffHook : HookChange::OnHook;
        break;
    case 9:
        r.tag = kHandsetTag;
        if (length >= 2)
            r.change = report[1] == 1 ? HookChange::OffHook : HookChange::OnHook;
        break;
    case kPolledModel:
        r.tag = kHandsetTag;
        if (length >= 20)
            r.change = (report[19] & 0x20) == 0 ? HookChange::OffHook : HookChange::OnHook;
        break;
    case 4:
    case 5:
        r.tag = QStringLiteral("C310 USB Handset");
        pair(8, 2, 0);
        break;
    case 14:
        r.tag = QStringLiteral("C310 USB Handset");
        pair(1, 1, 0);
        break;
    case 7:
        r.tag = QStringLiteral("SENNHEISER USB Handset");
        pair(2, 4, 0);
        if (length >= 2 && report[0] == 4 && report[1] == 2) {
            r.errorTag = QStringLiteral("ERROR!SENNHEISER 4-2 reverse byte");
            r.errorText = QStringLiteral("Off hook");
        } else if (length >= 2 && report[0] == 0 && report[1] == 2) {
            r.errorTag = QStringLiteral("ERROR!SENNHEISER 0-2 reverse byte");
            r.errorText = QStringLiteral("On hook");
        }
        break;
    default:
        break;
    }
    return r;
}

bool StartUsbHidDevices()
{
    // A second start (a new main window in the same process) begins anew.
    StopUsbDevices();
    int model = 0;
    handsetModel = 0;
    if (Profile(AUDIO_HANDSET)) {
        if (auto device = OpenFirst(std::begin(kHandsets), std::end(kHandsets), &model, [] { return true; })) {
            handsetModel = model;
            hookDevice = AUDIO_HANDSET;
            StartReader(AUDIO_HANDSET, model, std::move(device));
            audioDeviceType = AUDIO_HANDSET;
        }
    }
    headsetModel = 0;
    if (Profile(AUDIO_HEADSET)) {
        StartHeadsetLibrary();
        // A headset of the library, attached meanwhile, ends the probes.
        if (auto device = OpenFirst(std::begin(kHeadsets), std::end(kHeadsets), &model,
                                    [] { return headsetModel.load() == 0; })) {
            int none = 0;
            if (headsetModel.compare_exchange_strong(none, model)) {
                hookDevice = AUDIO_HEADSET;
                StartReader(AUDIO_HEADSET, model, std::move(device));
            }
        }
        if (headsetModel.load() != 0)
            audioDeviceType = AUDIO_HEADSET;
    }
    // Finding nothing is no failure: the console runs without USB devices.
    return true;
}

void StopUsbDevices()
{
    StopReaders();
    bool library = false;
    {
        std::lock_guard<std::mutex> g(libraryLock);
        library = libraryStarted;
        libraryStarted = false;
    }
    if (library)
        Jabra_Uninitialize();
    handsetModel = 0;
    headsetModel = 0;
    jabraDeviceId = -1;
}

int RunningHidReaders()
{
    int running = 0;
    for (const auto& r : readers)
        running += r && r->running.load() ? 1 : 0;
    return running;
}

void SetHidDeviceSource(HidDeviceSource* source) { deviceSource = source; }

void onJabraDeviceAttached(unsigned short deviceId)
{
    headsetModel = 15;
    hookDevice = AUDIO_HEADSET;
    const auto id = static_cast<std::int16_t>(deviceId);
    jabraDeviceId = id;
    if (id < 0)
        return;
    jabraOnlineSupported = Jabra_IsOnlineSupported(deviceId);
    jabraOffHook = 0;
    jabraMuted = 0;
    jabraHoldToggle = 0;
    jabraOnline = 0;
    Jabra_SetOffHook(deviceId, 0);
    Jabra_SetRinger(deviceId, 0);
    Jabra_SetMute(deviceId, 0);
    Jabra_SetHold(deviceId, 0);
    Jabra_SetOnline(deviceId, 0);
}

void onJabraDeviceRemoved(unsigned short deviceId)
{
    // Another headset going leaves the one in use alone.
    std::int16_t current = static_cast<std::int16_t>(deviceId);
    if (!jabraDeviceId.compare_exchange_strong(current, -1))
        return;
    headsetModel = 0;
    hookDevice = AUDIO_HANDSET;
}

void onJabraInput(unsigned short deviceId, int eventCode, unsigned char value)
{
    auto* record = new JabraEventRecord{deviceId, eventCode, value};
    if (!PostMessage(mainWindowHandle, WM_JABRA_EVENT, 0, reinterpret_cast<LPARAM>(record))) {
        delete record;
        AppLog(QStringLiteral("onJabraInput"), QStringLiteral("No main window for the headset event"));
    }
}

void syncJabraCallState()
{
    bool active = false;
    for (const SIPLine& l : sipLines)
        active = active || LineHasCall(l.state);
    const std::int16_t id = jabraDeviceId.load();
    const auto device = static_cast<unsigned short>(id);
    if (active && !jabraOffHook.load()) {
        jabraOffHook = 1;
        if (id >= 0) {
            Jabra_SetOffHook(device, 1);
            if (jabraOnlineSupported.load())
                Jabra_SetOnline(device, 1);
        }
    } else if (!active && jabraOffHook.load()) {
        jabraOffHook = 0;
        if (id >= 0) {
            Jabra_SetOffHook(device, 0);
            if (jabraOnlineSupported.load())
                Jabra_SetOnline(device, 0);
        }
    }
}
