/*
 * Wraps one SDK instance and turns its callbacks into a list that tests can wait on. onSDKEvent()
 * appends under mutex_ and wakes the waiters, which scan events_ from the start and mark what they
 * take. Entries are never removed, so an event that came before the wait began is still found.
 * setUp() comes first, because the other calls use its handle and server port.
 */
#include "SdkPeer.h"

#include <cmath>
#include <cstdint>
#include <fstream>

SdkPeer::SdkPeer() = default;

// A handle of 0 means there is nothing to release; forget() sets it so that an instance is not
// released twice.
SdkPeer::~SdkPeer()
{
    if (handle_ > 0) {
        PortSIP_unRegisterServer(handle_);
        PortSIP_unInitialize(handle_);
    }
}

bool SdkPeer::setUp(const std::string& user, const std::string& password, int serverPort,
                    const std::string& displayName, int maxLines, int keepAliveSeconds)
{
    serverPort_ = serverPort;
    int error = -1;
    // With QV_SDK_LOG_DIR set, the SDK writes debug logs to that folder; otherwise logging is off.
    const char* logDir = getenv("QV_SDK_LOG_DIR");
    handle_ = PortSIP_initialize(this, TRANSPORT_UDP, logDir ? PORTSIP_LOG_DEBUG : PORTSIP_LOG_NONE, logDir ? logDir : "", maxLines, "QuorvelTest/1.0",
                                 AUDIO_DEVICE_LAYER_FILES, 0, &error);
    if (handle_ <= 0 || error != 0)
        return false;
    if (keepAliveSeconds >= 0 && PortSIP_setKeepAliveTime(handle_, keepAliveSeconds) != 0)
        return false;
    const int user_ok = PortSIP_setUser(handle_, user.c_str(), displayName.c_str(), user.c_str(), password.c_str(),
                                        "127.0.0.1", 0, "127.0.0.1", "127.0.0.1", serverPort, "", 0, "", 0);
    PortSIP_enableCallbackReceivedSignaling(handle_, true);
    return user_ok == 0;
}

// Returns -1 when the request itself is refused, without waiting. An outcome left untaken from an
// earlier registration would be returned first.
int SdkPeer::registerAndWait(int expires, int retries)
{
    if (PortSIP_registerServer(handle_, expires, retries) != 0)
        return -1;
    std::unique_lock lock(mutex_);
    int outcome = 0;
    arrived_.wait_for(lock, std::chrono::seconds(10), [&] {
        for (auto& e : events_) {
            const int t = e.event.eventType;
            if (!e.taken && (t == PortSIP::SIP_REGISTER_SUCCESS || t == PortSIP::SIP_REGISTER_FAILURE)) {
                e.taken = true;
                outcome = t;
                return true;
            }
        }
        return false;
    });
    return outcome;
}

std::string SdkPeer::uriOf(const std::string& user) const
{
    return "sip:" + user + "@127.0.0.1:" + std::to_string(serverPort_);
}

void SdkPeer::onSDKEvent(PortSIP::CallbackParameters* parameters)
{
    if (!parameters)
        return;
    {
        std::lock_guard lock(mutex_);
        // The event is copied before the parameters are deleted below; the list must not point
        // into them.
        events_.push_back({*static_cast<SipEventParameters*>(parameters), false});
    }
    PortSIP_delCallbackParameters(parameters);
    // Wakes all waiters, since each may want a different type or session.
    arrived_.notify_all();
}

// Takes the oldest match. The predicate runs before the first sleep and with mutex_ held, so
// marking an entry as taken cannot clash with onSDKEvent().
std::optional<SipEventParameters> SdkPeer::waitFor(int type, int session, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    std::optional<SipEventParameters> found;
    arrived_.wait_for(lock, timeout, [&] {
        for (auto& e : events_) {
            if (!e.taken && e.event.eventType == type && (session < 0 || e.event.sessionId == session)) {
                e.taken = true;
                found = e.event;
                return true;
            }
        }
        return false;
    });
    return found;
}

// Lists taken events as well and takes none itself.
std::vector<int> SdkPeer::typesSoFar(int session)
{
    std::lock_guard lock(mutex_);
    std::vector<int> types;
    for (const auto& e : events_)
        if (session < 0 || e.event.sessionId == session)
            types.push_back(e.event.eventType);
    return types;
}

std::string WriteToneWav(const std::string& path, int sampleRate, int milliseconds)
{
    // At 8000 Hz, 400 ms give 3200 samples and so 6400 data bytes.
    const uint32_t samples = static_cast<uint32_t>(sampleRate) * milliseconds / 1000;
    const uint32_t dataBytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    // Numbers go out in the machine's byte order; WAV wants little-endian, so this relies on such
    // a host.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 of header plus the data, 6436 in the
    // example above.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<uint32_t>(sampleRate));
    u32(static_cast<uint32_t>(sampleRate) * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (uint32_t i = 0; i < samples; ++i)
        u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / sampleRate))));
    return path;
}
