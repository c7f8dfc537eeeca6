// The one function the SIP engine's library exports for the program that
// loads it (platform/sipsdk/SipSdkModule).
#include "platform/sipsdk/SipSdkModuleEntry.h"
#include "platform/sipsdk/linphone/LinphoneSdk.h"
#include "platform/sipsdk/linphone/SdkInstance.h"

namespace {

SipSdkBackend* backend()
{
    return &LinphoneSdk::instance();
}

const SipSdkModuleEntry entry{kSipSdkModuleVersion, &backend, &SdkInstance::prepareSharedState};

} // namespace

extern "C" __attribute__((visibility("default"))) const SipSdkModuleEntry* QuorvelSipModuleEntry()
{
    return &entry;
}
