// What the SIP engine's library hands the program that loads it. The engine
// over liblinphone (platform/sipsdk/linphone) is a library of its own in the
// program folder, so that liblinphone and the libraries below it load on the
// start-up preparation's thread instead of before main(); everything else of
// the SDK (the PortSIP_* functions, the backend seam, the preparation) stays
// in the program.
#pragma once

class SipSdkBackend;

struct SipSdkModuleEntry {
    // kSipSdkModuleVersion of the library's build; a library of another
    // build is refused.
    int version;
    // The backend over liblinphone, one per process.
    SipSdkBackend* (*backend)();
    // What making the first instance of the process costs whatever the
    // settings (see SdkWarmUp).
    void (*prepareSharedState)();
};

// Raised whenever SipSdkModuleEntry or SipSdkBackend changes.
inline constexpr int kSipSdkModuleVersion = 1;
// The library's file in the program folder and the function it exports.
inline constexpr const char* kSipSdkModuleFile = "libQuorvelSip.so";
inline constexpr const char* kSipSdkModuleEntryName = "QuorvelSipModuleEntry";

using SipSdkModuleEntryFunction = const SipSdkModuleEntry* (*)();
