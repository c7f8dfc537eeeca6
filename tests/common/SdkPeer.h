// One SDK instance in a test: registers a user with the test's Kamailio and
// collects every event its callback receives, so a test can wait for one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sipsdk/PortSIP.h"
#include "platform/sipsdk/SipEventParameters.h"

class SdkPeer : public PortSIP::AbstractCallbackDispatcher {
public:
    SdkPeer();
    ~SdkPeer() override;

    // Instance with file audio and the account user@127.0.0.1 at the server;
    // a keep-alive interval of 0 or more is given before the account.
    bool setUp(const std::string& user, const std::string& password, int serverPort,
               const std::string& displayName = std::string(), int maxLines = 8, int keepAliveSeconds = -1);
    // The instance was released by the test itself.
    void forget() { handle_ = 0; }
    // Registers and waits for the outcome: the event type (1 or 2), 0 on time-out.
    int registerAndWait(int expires = 300, int retries = 0);

    int handle() const { return handle_; }
    std::string uriOf(const std::string& user) const;

    void onSDKEvent(PortSIP::CallbackParameters* parameters) override;

    // The first event of that type (and session, when >= 0) not yet taken;
    // waits up to the time-out. Taken events are not returned again.
    std::optional<SipEventParameters> waitFor(int type, int session = -1,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Every event received so far (types in arrival order).
    std::vector<int> typesSoFar(int session = -1);

private:
    struct Entry {
        SipEventParameters event;
        bool taken = false;
    };
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Entry> events_;
    int handle_ = 0;
    int serverPort_ = 0;
};

// A short mono 16-bit WAV file with a tone, for playing into calls.
std::string WriteToneWav(const std::string& path, int sampleRate = 8000, int milliseconds = 400);
