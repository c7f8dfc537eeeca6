#include "sipengine/UsbDevices.h"

#include "foundation/AppLog.h"
#include "foundation/ConfigTables.h"
#include "platform/WindowMessages.h"
#include "platform/usbkit/EusbKit.h"
#include "platform/usbkit/WaveOutDevices.h"
#include "sipengine/EngineHost.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

std::atomic<int> hookDevice{-1};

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

// No USB handset or headset reader is driven yet: none is found.
bool StartUsbHidDevices() { return false; }
void StopUsbDevices() {}
