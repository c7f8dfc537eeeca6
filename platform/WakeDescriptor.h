// A descriptor that another thread makes readable to end a poll() wait: a
// waiting thread polls fd() for POLLIN beside its sockets; wake() makes it
// readable and sets the woken flag, and both stay so (every later wait ends
// at once too) until rearm() clears them.
#pragma once

#include <atomic>

class WakeDescriptor {
public:
    WakeDescriptor();
    ~WakeDescriptor();
    WakeDescriptor(const WakeDescriptor&) = delete;
    WakeDescriptor& operator=(const WakeDescriptor&) = delete;

    // The descriptor to poll for POLLIN; -1 when it could not be made.
    int fd() const { return m_fd; }
    // From any thread.
    void wake();
    // Clears the wake for the next waits.
    void rearm();
    bool woken() const { return m_woken.load(); }

private:
    int m_fd = -1;
    std::atomic<bool> m_woken{false};
};
