// The engine lock that every SDK thread holds for its pass and every
// operation takes, reached by the tests (the instance's friend).
#pragma once

#include "platform/sipsdk/linphone/SdkInstance.h"

#include <mutex>

struct SdkEngineLockProbe {
    static std::mutex& engineLock() { return SdkInstance::stackMutex(); }
};
