// Loads the SIP engine's library (libQuorvelSip.so, see SipSdkModuleEntry.h)
// once per process. A program that links the library (the tests and tools
// that drive the engine directly) uses it as it is; the console opens it from
// the folder of its executable, normally on the start-up preparation's thread
// (SdkWarmUp), at the latest with its first SDK call.
#pragma once

#include <QString>

struct SipSdkModuleEntry;

class SipSdkModule {
public:
    // The library's entry, loading it on the calling thread unless that was
    // done; a call while another thread loads it waits for that load. nullptr
    // when it cannot be loaded: the reason is logged once and kept (error()).
    // Any thread.
    static const SipSdkModuleEntry* load();

    // Why the library could not be loaded; empty when it was, or was not tried.
    static QString error();
};
