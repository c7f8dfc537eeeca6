/*
 * Keeps an atomic pointer to the installed host and puts a do-nothing host in place of nullptr, so
 * presenceAgentHost() can dereference it without a check.
 */
#include "presence/PresenceAgentHost.h"

#include <atomic>

namespace {

class NullPresenceAgentHost final : public PresenceAgentHost {
public:
    void armTimer(PresenceTimer, int, int) override {}
    void enableMainWindow(bool) override {}
};

NullPresenceAgentHost g_nullHost;
std::atomic<PresenceAgentHost*> g_host{&g_nullHost};

} // namespace

PresenceAgentHost& presenceAgentHost()
{
    return *g_host.load();
}

void SetPresenceAgentHost(PresenceAgentHost* host)
{
    g_host.store(host ? host : &g_nullHost);
}
