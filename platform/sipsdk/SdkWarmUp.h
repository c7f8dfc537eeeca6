// What making the first SDK instance of the process costs whatever the
// settings, done ahead on a thread of its own while the console waits for its
// start-up step: loading the SIP engine's library (SipSdkModule) with
// liblinphone and the libraries below it; the media engine's factory with the libraries it loads; the
// SRTP library, whose start runs the self-test of every cipher (the media
// engine starts it with each core and stops it with the last one; started
// here, it stays up for the rest of the run); and one core made and let go,
// which loads what every later core finds loaded. Making an instance waits
// for a preparation still under way (PortSIP_initialize), so no core is made
// while it runs.
#pragma once

#include <chrono>

class SdkWarmUp {
public:
    // Starts the preparation on its own thread; once per process, later
    // calls do nothing. Any thread.
    static void begin();

    // How an instance found the preparation.
    enum class Found { NotBegun, Ready, Waited };
    // Waits until a preparation under way has ended (at once when it ended
    // or never began) and says how it was found. The first call after the
    // preparation began is remembered (firstUse). Never with an SDK lock held.
    static Found await();

    struct FirstUse {
        Found found = Found::NotBegun;
        std::chrono::milliseconds waited{0};
    };
    // How the first instance made after the preparation began found it, and
    // how long it waited; NotBegun until then.
    static FirstUse firstUse();
};
