// The headset library: through the hidraw layer it finds no headset on a
// machine without one, quietly; headsets that come and go are reported with
// their ids, and only an attached headset with lamps of its own takes
// indicator calls: one listed without its controls says it cannot.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/headset/HeadsetDeviceSource.h"
#include "platform/headset/JabraHeadset.h"

namespace {

// The library's callbacks are plain functions with no context argument, so one shared instance
// collects their reports for the tests here. SetUp empties it, or one test's ids and scan count
// would leak into the next.
struct HeadsetEvents {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> attached, removed; // device ids
    int scans = 0;

    template <typename Pred>
    bool waitUntil(Pred pred)
    {
        // The predicate runs with the mutex held and is tested before the first sleep, so an event
        // that arrived before this call still counts. After five seconds without a match the
        // result is false.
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

// scan() hands out a copy under the mutex, so set() may swap the list while another thread is
// scanning.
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

class Headset : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::lock_guard lock(events.mutex);
        events.attached.clear();
        events.removed.clear();
        events.scans = 0;
    }
    void TearDown() override
    {
        // The first test has already called this itself, so a repeated call must be accepted.
        Jabra_Uninitialize();
        SetHeadsetDeviceSource(nullptr);
    }
};

} // namespace

TEST_F(Headset, WithoutAHeadsetTheHidScanFindsNothingQuietly)
{
    ASSERT_EQ(Jabra_Initialize(onScanDone, onAttached, onRemoved, nullptr, onInput, 0), JABRA_OK);
    // An empty attached list proves something only once a scan has ended, hence the wait before
    // the checks.
    ASSERT_TRUE(events.waitUntil([] { return events.scans == 1; })) << "the first scan of the hidraw layer ends";
    EXPECT_TRUE(events.attached.empty());
    EXPECT_EQ(Jabra_SetOffHook(0, 1), JABRA_ERR_NO_DEVICE) << "no headset takes the call state";
    Jabra_Uninitialize();
    // The error changes from "no device" to "not initialized": a closed library must be told apart
    // from an open one without headsets.
    EXPECT_EQ(Jabra_SetRinger(0, 1), JABRA_ERR_NOT_INITIALIZED);
}

TEST_F(Headset, HeadsetsThatComeAndGoAreReportedWithTheirIds)
{
    ListedHeadsets listed;
    // The empty third member is what leaves this headset without controls.
    listed.set({{"/dev/hidraw7", "Headset A", {}}});
    SetHeadsetDeviceSource(&listed);
    ASSERT_EQ(Jabra_Initialize(onScanDone, onAttached, onRemoved, nullptr, onInput, 0), JABRA_OK);
    ASSERT_TRUE(events.waitUntil([] { return events.attached.size() == 1 && events.scans == 1; }));
    const unsigned short first = static_cast<unsigned short>(events.attached[0]);
    EXPECT_EQ(Jabra_SetOffHook(first, 1), JABRA_ERR_NOT_SUPPORTED) << "no lamp to set: no success claimed";
    EXPECT_EQ(Jabra_SetOnline(first, 1), JABRA_ERR_NOT_SUPPORTED);

    // Headset A leaves and B arrives in the same list, so a single rescan has to report one
    // removal and one arrival.
    listed.set({{"/dev/hidraw8", "Headset B", {}}});
    RescanHeadsets();
    ASSERT_TRUE(events.waitUntil([] { return events.attached.size() == 2 && events.removed.size() == 1; }));
    EXPECT_EQ(events.removed[0], first);
    // B must not inherit A's id, or a caller still holding the old id would set the call state on
    // the wrong headset.
    EXPECT_NE(events.attached[1], first);
    EXPECT_EQ(Jabra_SetOffHook(first, 1), JABRA_ERR_NO_DEVICE) << "the removed headset takes no call";
    EXPECT_EQ(Jabra_SetOffHook(static_cast<unsigned short>(events.attached[1]), 1), JABRA_ERR_NOT_SUPPORTED);
}
