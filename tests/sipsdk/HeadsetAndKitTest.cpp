// The headset library and the USB-phone kit binding: quiet when nothing is
// there, reporting devices that come and go, and binding kit libraries found
// in the program folder only.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/headset/HeadsetDeviceSource.h"
#include "platform/headset/JabraHeadset.h"
#include "platform/usbkit/EusbKit.h"

namespace {

// The callbacks are plain functions without a context argument, so they can only report through
// this one global object. `mutex` guards the lists and the counter, and every callback that
// changes them notifies `changed`.
struct HeadsetEvents {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> attached, removed;  // device ids
    int scans = 0;

    // The predicate runs with `mutex` held, so it may read the fields directly but must not lock
    // again. Gives false when the condition still does not hold after five seconds, which turns a
    // missing callback into a failed test instead of a hang.
    template <typename Pred>
    bool waitUntil(Pred pred)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), pred);
    }
} events;

void onScanDone()
{
    std::lock_guard lock(events.mutex);
    ++events.scans;
    events.changed.notify_all();
}
void onAttached(unsigned short id)
{
    std::lock_guard lock(events.mutex);
    events.attached.push_back(id);
    events.changed.notify_all();
}
void onRemoved(unsigned short id)
{
    std::lock_guard lock(events.mutex);
    events.removed.push_back(id);
    events.changed.notify_all();
}
void onInput(unsigned short, int, unsigned char) {}

// A device source whose list the test sets by hand. The lock lets set() replace the list while a
// scan on another thread copies it.
class ListedHeadsets : public HeadsetDeviceSource {
public:
    std::vector<HeadsetDevice> scan() override
    {
        std::lock_guard lock(mutex);
        return devices;
    }
    void set(std::vector<HeadsetDevice> list)
    {
        std::lock_guard lock(mutex);
        devices = std::move(list);
    }
    std::mutex mutex;
    std::vector<HeadsetDevice> devices;
};

class HeadsetTest : public ::testing::Test {
protected:
    // `events` outlives each test, so counts left by the previous one would satisfy or spoil the
    // waits of the next.
    void SetUp() override
    {
        std::lock_guard lock(events.mutex);
        events.attached.clear();
        events.removed.clear();
        events.scans = 0;
    }
    // Also runs after a failed ASSERT, and after tests that have uninitialized already.
    // TheUsbSourceScansQuietly sets no source of its own and so relies on the reset here.
    void TearDown() override
    {
        Jabra_Uninitialize();
        SetHeadsetDeviceSource(nullptr);
    }
};

TEST_F(HeadsetTest, WithoutHeadsetsNothingIsReportedAndIndicatorsFail)
{
    ListedHeadsets none;
    SetHeadsetDeviceSource(&none);
    // The same kind of call fails for two different reasons: before initialization the library
    // itself is not ready, afterwards the id 0 belongs to no device.
    EXPECT_EQ(Jabra_SetOffHook(0, 1), JABRA_ERR_NOT_INITIALIZED);
    ASSERT_EQ(Jabra_Initialize(nullptr, onAttached, onRemoved, nullptr, onInput, 0), JABRA_OK);
    EXPECT_EQ(Jabra_Initialize(nullptr, onAttached, onRemoved, nullptr, onInput, 0), JABRA_ERR_ALREADY_INITIALIZED);
    RescanHeadsets();
    EXPECT_EQ(Jabra_SetRinger(0, 1), JABRA_ERR_NO_DEVICE);
    EXPECT_FALSE(Jabra_IsOnlineSupported(0));
    Jabra_Uninitialize();
    Jabra_Uninitialize();  // harmless twice
    EXPECT_TRUE(events.attached.empty());
}

TEST_F(HeadsetTest, TheUsbSourceScansQuietly)
{
    ASSERT_EQ(Jabra_Initialize(onScanDone, onAttached, onRemoved, nullptr, onInput, 0), JABRA_OK);
    // Only the end of the first scan is checked, not the list of devices, because the machine
    // running the test may have a real headset plugged in.
    EXPECT_TRUE(events.waitUntil([] { return events.scans == 1; }));
    Jabra_Uninitialize();
}

TEST_F(HeadsetTest, HeadsetsThatComeAndGoAreReportedWithTheirIds)
{
    ListedHeadsets listed;
    listed.set({{"/dev/hidraw7", "Headset A"}});
    SetHeadsetDeviceSource(&listed);
    ASSERT_EQ(Jabra_Initialize(onScanDone, onAttached, onRemoved, nullptr, onInput, 0), JABRA_OK);
    // Waits for both the device and the end of the scan, so the rescan below starts from a settled
    // state.
    ASSERT_TRUE(events.waitUntil([] { return events.attached.size() == 1 && events.scans == 1; }));
    const unsigned short first = static_cast<unsigned short>(events.attached[0]);
    EXPECT_EQ(Jabra_SetOffHook(first, 1), JABRA_OK);
    EXPECT_EQ(Jabra_SetMute(first, 0), JABRA_OK);
    EXPECT_EQ(Jabra_SetHold(first, 1), JABRA_OK);
    EXPECT_EQ(Jabra_SetOnline(first, 1), JABRA_OK);

    // Replacing the whole list makes a single rescan report one removal and one arrival, which
    // brings the totals to two attached and one removed. The new headset must get a different id,
    // so that a call still holding the old id fails instead of reaching the wrong device.
    listed.set({{"/dev/hidraw8", "Headset B"}});
    RescanHeadsets();
    ASSERT_TRUE(events.waitUntil([] { return events.attached.size() == 2 && events.removed.size() == 1; }));
    EXPECT_EQ(events.removed[0], first);
    EXPECT_NE(events.attached[1], first);
    EXPECT_EQ(Jabra_SetOffHook(first, 1), JABRA_ERR_NO_DEVICE);
}

class UsbKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without a folder. The program
        // folder is a static setting, which is why TearDown clears it.
        ASSERT_TRUE(folder.isValid());
        EusbModule::setProgramFolder(folder.path());
    }
    void TearDown() override { EusbModule::setProgramFolder(QString()); }

    // Puts a real shared library in the program folder under a kit name.
    bool place(const QString& name)
    {
        // The maths library serves because it is a real loadable library that exports `cos`. Gives
        // false when neither path exists, and also when the name is already taken, since
        // QFile::copy does not overwrite.
        for (const char* candidate : {"/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6"})
            if (QFile::exists(candidate))
                return QFile::copy(candidate, folder.filePath(name));
        return false;
    }
    QTemporaryDir folder;
};

TEST_F(UsbKitTest, AbsentLibrariesLeaveTheKitOffQuietly)
{
    EusbHookLibrary hook;
    EusbEventLibrary event;
    EusbControlLibrary control;
    EXPECT_FALSE(hook.module.load());
    EXPECT_FALSE(event.module.load());
    EXPECT_FALSE(control.module.load());
    // A failed bind must leave the function pointers null, and looking up an entry in a module
    // that is not loaded gives null as well.
    EXPECT_FALSE(hook.bind());
    EXPECT_EQ(hook.StartThread, nullptr);
    EXPECT_EQ(hook.module.entry("_StartThread@0"), nullptr);
}

TEST_F(UsbKitTest, LibrariesAreTakenFromTheProgramFolderAndBoundByName)
{
    ASSERT_TRUE(place("EUSBControl.so"));
    EusbControlLibrary control;
    // "_cos@8" is the decorated form of `cos`: a leading underscore and the argument size after
    // "@". Both have to lead to the same export.
    ASSERT_TRUE(control.module.load());
    // Decorated and plain names both find an export.
    EXPECT_NE(control.module.entry("_cos@8"), nullptr);
    EXPECT_NE(control.module.entry("cos"), nullptr);
    EXPECT_EQ(control.module.entry("_NoSuchEntry@0"), nullptr);
    // Loading and binding are separate steps: the file loads, yet bind() fails because the maths
    // library has none of the functions the kit needs.
    EXPECT_FALSE(control.bind());  // the kit's own entry points are missing

    // A name with a folder in it is never looked up.
    EusbModule escape("../EUSBControl.dll");
    EXPECT_FALSE(escape.load());
    // This file has the "lib" prefix and the one above does not; both forms must be found.
    ASSERT_TRUE(place("libEusbEvent.so"));
    EusbEventLibrary event;
    EXPECT_TRUE(event.module.load());
}

} // namespace
