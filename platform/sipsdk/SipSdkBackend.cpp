#include "platform/sipsdk/SipSdkBackend.h"

#include <atomic>

#include "platform/sipsdk/LinphoneSdk.h"

namespace {
std::atomic<SipSdkBackend*> installedBackend{nullptr};
}

void SetSipSdkBackend(SipSdkBackend* backend)
{
    installedBackend.store(backend);
}

SipSdkBackend& SipSdkBackendInUse()
{
    SipSdkBackend* backend = installedBackend.load();
    return backend ? *backend : LinphoneSdk::instance();
}
