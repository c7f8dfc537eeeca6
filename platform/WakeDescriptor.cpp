/*
 * Pairs an atomic flag with an eventfd, whose counter keeps the descriptor readable from the first
 * wake until it is read.
 */
#include "platform/WakeDescriptor.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

WakeDescriptor::WakeDescriptor() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeDescriptor::~WakeDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void WakeDescriptor::wake()
{
    m_woken = true;
    if (m_fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_fd, &one, sizeof one);
    }
}

void WakeDescriptor::rearm()
{
    m_woken = false;
    std::uint64_t value;
    // One read sets the counter back to zero, however many wakes it had added up.
    if (m_fd >= 0)
        [[maybe_unused]] const ssize_t n = ::read(m_fd, &value, sizeof value);
}
