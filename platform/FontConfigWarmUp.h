// FontConfigWarmUp: reads the system's font configuration (its configuration
// files and font caches, some 15 ms) on a thread of its own while the program
// makes its application object and opens its databases, so the first font
// the window resolves finds it read. The configuration is the one process-wide
// configuration every later font lookup uses; reading it twice at once (the
// window being quicker) is safe and only costs the time.
#pragma once

#include <thread>

class FontConfigWarmUp {
public:
    // Starts reading at once.
    FontConfigWarmUp();
    // Waits for the reading to end (long over when the program ends).
    ~FontConfigWarmUp();

    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

private:
    std::thread thread_;
};
