#include "platform/sipsdk/SdkWarmUp.h"

#include <QCoreApplication>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/sipsdk/SipSdkModule.h"
#include "platform/sipsdk/SipSdkModuleEntry.h"

namespace {

struct Preparation {
    std::mutex mutex;
    std::condition_variable ended;
    bool begun = false;
    bool done = false;
    bool firstRecorded = false;
    SdkWarmUp::FirstUse first;
    std::thread thread;

    // A program that ends before any instance was made (a cancelled login,
    // no account) waits here for the rest of the preparation, if any.
    ~Preparation()
    {
        if (thread.joinable())
            thread.join();
    }
};

Preparation& preparation()
{
    static Preparation p;
    return p;
}

// Waits for a preparation under way to end and joins its thread.
void finishPreparation()
{
    Preparation& p = preparation();
    std::thread finished;
    {
        std::unique_lock lock(p.mutex);
        p.ended.wait(lock, [&p] { return !p.begun || p.done; });
        finished = std::move(p.thread);
    }
    if (finished.joinable())
        finished.join();
}

} // namespace

void SdkWarmUp::begin()
{
    Preparation& p = preparation();
    std::lock_guard lock(p.mutex);
    if (p.begun)
        return;
    p.begun = true;
    p.thread = std::thread([&p] {
        // Loading the engine's library is most of it: liblinphone and the
        // libraries below it, bound here instead of before main().
        if (const SipSdkModuleEntry* module = SipSdkModule::load())
            module->prepareSharedState();
        {
            std::lock_guard doneLock(p.mutex);
            p.done = true;
        }
        p.ended.notify_all();
    });
    // The media libraries make some of their own static objects on the
    // preparation's thread; the exit of the process destroys those first, so
    // a preparation still running then would use them destroyed. The
    // application object, which ends before the process exits, waits for it.
    if (QCoreApplication::instance())
        qAddPostRoutine(finishPreparation);
}

SdkWarmUp::Found SdkWarmUp::await()
{
    Preparation& p = preparation();
    std::thread finished;
    Found found = Found::NotBegun;
    {
        std::unique_lock lock(p.mutex);
        if (!p.begun)
            return Found::NotBegun;
        found = p.done ? Found::Ready : Found::Waited;
        const auto from = std::chrono::steady_clock::now();
        p.ended.wait(lock, [&p] { return p.done; });
        if (!p.firstRecorded) {
            p.firstRecorded = true;
            p.first = {found, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - from)};
        }
        finished = std::move(p.thread);
    }
    if (finished.joinable())
        finished.join();
    return found;
}

SdkWarmUp::FirstUse SdkWarmUp::firstUse()
{
    Preparation& p = preparation();
    std::lock_guard lock(p.mutex);
    return p.first;
}
