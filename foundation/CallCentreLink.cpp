/*
 * Keeps one process-wide pointer to the link in use, starting at a null object, so callers can use
 * the returned reference without a null check; the atomic pointer lets threads swap and read it.
 */
#include "foundation/CallCentreLink.h"

#include <atomic>

namespace {

// The link while none has started: not connected, sends nothing.
class NullCallCentreLink final : public CallCentreLink {
public:
    bool connected() override { return false; }
    void sendAcdStatus() override {}
    void sendCallReleased(int) override {}
    void sendKeepAlive() override {}
};

NullCallCentreLink nullLink;
std::atomic<CallCentreLink*> currentLink{&nullLink};
} // namespace

CallCentreLink& callCentreLink() { return *currentLink.load(); }

void SetCallCentreLink(CallCentreLink* link) { currentLink = link != nullptr ? link : &nullLink; }
