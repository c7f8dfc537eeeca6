/*
 * Picks the backend on each request: an installed one first, then the engine library's, then
 * UnavailableSipSdk.
 */
#include "platform/sipsdk/SipSdkBackend.h"

#include <atomic>

#include "platform/sipsdk/SipSdkModule.h"
#include "platform/sipsdk/SipSdkModuleEntry.h"
#include "platform/sipsdk/UnavailableSipSdk.h"

namespace {
std::atomic<SipSdkBackend*> installedBackend{nullptr};
}

void SetSipSdkBackend(SipSdkBackend* backend)
{
    installedBackend.store(backend);
}

SipSdkBackend& SipSdkBackendInUse()
{
    // Read once, so the pointer tested is also the one returned.
    if (SipSdkBackend* backend = installedBackend.load())
        return *backend;
    const SipSdkModuleEntry* module = SipSdkModule::load();
    return module ? *module->backend() : UnavailableSipSdk::instance();
}
