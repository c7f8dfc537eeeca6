/*
 * Turns the handle-based C-style SIP calls into calls on SdkInstance objects. A call looks its
 * instance up by handle under mutex_, then works on a shared pointer with the mutex released, so a
 * slow call does not block the others and an instance cannot vanish in the middle of one. Results
 * pass through guarded, which stops exceptions, and often through logged or loggedOnce, which
 * report negative results. initialize must come first, and an instance leaves the map in
 * unInitialize before it is stopped. Outcomes that depend on the other side, such as a
 * registration, arrive later as events.
 */
#include "platform/sipsdk/linphone/LinphoneSdk.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#include <netinet/in.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include "platform/PlatformLog.h"
#include "platform/sipsdk/linphone/SdkInstance.h"
#include "platform/sipsdk/linphone/SipMessageText.h"

namespace {

// Logs a failed call with the instance's reason; passes the result through.
int logged(const char* call, int result)
{
    // Only negative results are errors: call() returns a session id, so 7 passes through unlogged.
    // The reason is kept per thread, so it must be read on the thread that made the call.
    if (result < 0)
        PlatformLog(call, QString::fromUtf8(SdkInstance::lastFailure().c_str()) + QStringLiteral(" (error %1)").arg(result));
    return result;
}

// Null becomes an empty string, because std::string cannot be built from a null pointer.
std::string text(const char* s)
{
    return s ? std::string(s) : std::string();
}

// The IPv4 addresses of the interfaces that are up, in the system's order.
std::vector<std::string> interfaceAddresses()
{
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET)
            continue;
        char buffer[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, buffer, sizeof buffer))
            addresses.emplace_back(buffer);
    }
    freeifaddrs(list);
    return addresses;
}

// The local address the system sends from towards a host, "" when unknown.
std::string routedAddress(const std::string& host, int port)
{
    // The host may be a name, so this can wait for the resolver. Only the first IPv4 answer is
    // used.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return {};
    // Copied by value, because freeaddrinfo releases the memory the result points into.
    sockaddr_in to = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);
    // Port 0 or less means none was given, and the standard SIP port 5060 is used.
    to.sin_port = htons(static_cast<uint16_t>(port > 0 ? port : 5060));
    std::string address;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return {};
    sockaddr_in local{};
    socklen_t length = sizeof local;
    char buffer[INET_ADDRSTRLEN] = {};
    // Connecting a datagram socket sends nothing: the system only picks the route and fixes the
    // local address, which getsockname then reads. If one of the three steps fails, the address
    // stays empty.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0
        && inet_ntop(AF_INET, &local.sin_addr, buffer, sizeof buffer))
        address = buffer;
    close(fd);
    return address;
}

// Whether a socket can be bound to the IPv4 address: an address of this machine.
bool bindable(const std::string& address)
{
    // The port stays 0, so the system picks a free one and a SIP port already in use cannot make a
    // good address fail. Only numeric IPv4 text passes inet_pton; a host name gives false.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1)
        return false;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    const bool ok = bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    close(fd);
    return ok;
}

// True the first time a key is given in this run: for what the media engine
// cannot do at all, one log line says so.
bool firstTime(const std::string& key)
{
    // Both statics are shared by all instances and last until the program ends, so a key told for
    // one instance stays silent for the next. The mutex is needed because calls may come from
    // several threads.
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard lock(mutex);
    return told.insert(key).second;
}

// Logs the first failure of a call in this run only.
int loggedOnce(const char* call, int result)
{
    // The sign is tested first, so a success does not use up the key: results 0, -1, -1 log only
    // the second call.
    return result < 0 && firstTime(call) ? logged(call, result) : result;
}

// The size must be at least 1, which callers check first: with 0, size - 1 would turn into a huge
// size_t. Longer text is cut to fit: "abcdef" into 4 bytes gives "abc" and the terminator.
void copyOut(const std::string& value, char* out, int size)
{
    const size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
}

// Runs a call into the media engine: an exception it throws ends in a log line
// and an error, never in the caller.
template <typename Call>
int guarded(const char* call, Call&& run)
{
    try {
        return run();
    } catch (const std::exception& e) {
        PlatformLog(call, QStringLiteral("the media engine failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        PlatformLog(call, "the media engine failed");
    }
    // Reached only after a caught exception; a normal result, negative or not, has already been
    // returned unchanged.
    return PORTSIP_ERR_FAILED;
}

} // namespace

// Must stand at the start of a method with a parameter named handle. It declares sdk in the
// method's own scope, where the later lines use it, and returns from the method when the handle is
// unknown. Wrapping it in a block would end the life of sdk too early.
#define WITH_INSTANCE(call)                         \
    auto sdk = find(handle);                        \
    if (!sdk)                                       \
        return noInstance(call, handle);

LinphoneSdk& LinphoneSdk::instance()
{
    // Made on the first call; the language guarantees that threads arriving together get one
    // object.
    static LinphoneSdk sdk;
    return sdk;
}

// Returns a shared pointer by value, so the instance outlives the lock: if another thread releases
// it meanwhile, the object stays until this caller is done.
std::shared_ptr<SdkInstance> LinphoneSdk::find(int handle)
{
    std::lock_guard lock(mutex_);
    auto it = instances_.find(handle);
    return it == instances_.end() ? nullptr : it->second;
}

int LinphoneSdk::noInstance(const char* call, int handle)
{
    PlatformLog(call, QStringLiteral("unknown SDK handle %1").arg(handle));
    return PORTSIP_ERR_INVALID_HANDLE;
}

// Applies to instances made afterwards: initialize copies the value into each new instance, and
// those already running keep theirs.
void LinphoneSdk::setRegistrationTimeout(int milliseconds)
{
    std::lock_guard lock(mutex_);
    registrationTimeoutMs_ = milliseconds;
}

int LinphoneSdk::sipPort(int handle)
{
    auto sdk = find(handle);
    // An error from the instance is negative and is raised to 0, so the caller sees 0 for an
    // unknown handle, a failure and a port not yet open alike.
    return sdk ? std::max(0, guarded("sipPort", [&] { return sdk->sipPort(); })) : 0;
}

int LinphoneSdk::speakerMuted(int handle, int sessionId)
{
    auto sdk = find(handle);
    // Three kinds of answer: 1 for muted, 0 for not muted, negative for an unknown handle or
    // session or a failure.
    return sdk ? guarded("speakerMuted", [&] { return sdk->speakerMutedOf(sessionId); }) : PORTSIP_ERR_INVALID_HANDLE;
}

std::pair<int, int> LinphoneSdk::callsHeld(int handle)
{
    auto sdk = find(handle);
    if (!sdk)
        return {-1, -1};
    SdkInstance::CallsHeld held;
    // guarded passes on an int only, so the counts leave through the captured variable and the 0
    // is a filler.
    guarded("callsHeld", [&] {
        held = sdk->callsHeld();
        return 0;
    });
    return {held.sessions, held.endedCalls};
}

int LinphoneSdk::initialize(PortSIP::AbstractCallbackDispatcher* callback, int transport, int logLevel,
                            const char* logFilePath, int maxLines, const char* agent, int audioDeviceLayer,
                            int videoDeviceLayer, int* errorCode)
{
    // Failure exit: the code goes to errorCode if the caller gave one, and the returned 0 stands
    // for no handle.
    auto result = [&](int code) {
        if (errorCode)
            *errorCode = code;
        return 0;
    };
    if (!callback) {
        PlatformLog("PortSIP_initialize", "no callback object");
        return result(PORTSIP_ERR_INVALID_ARGUMENT);
    }
    // Unknown values must stop here: SdkInstance::sipPort treats everything but TCP and TLS as
    // UDP.
    if (transport != TRANSPORT_UDP && transport != TRANSPORT_TCP && transport != TRANSPORT_TLS) {
        PlatformLog("PortSIP_initialize", QStringLiteral("unknown transport %1").arg(transport));
        return result(PORTSIP_ERR_INVALID_ARGUMENT);
    }
    int handle = 0;
    int timeout = 0;
    {
        std::lock_guard lock(mutex_);
        // The number is taken before the start, so a failed start uses it up. Taking it under the
        // lock keeps two simultaneous calls from getting the same one.
        handle = nextHandle_++;
        timeout = registrationTimeoutMs_;
    }
    auto sdk = std::make_shared<SdkInstance>(handle, callback);
    sdk->setRegistrationTimeout(std::chrono::milliseconds(timeout));
    // This only prepares the data folder, logging and configuration. The engine's core is made by
    // the first later operation that needs it, so a 0 here does not yet prove that the engine
    // starts.
    const int started = logged("PortSIP_initialize", guarded("PortSIP_initialize", [&] {
                                   return sdk->start(transport, logLevel, text(logFilePath), maxLines, text(agent),
                                                     audioDeviceLayer == AUDIO_DEVICE_LAYER_FILES);
                               }));
    if (started != 0)
        return result(started);
    // Only a started instance enters the map. After a failed start the shared pointer is the last
    // owner, and the object goes when this method returns.
    std::lock_guard lock(mutex_);
    instances_[handle] = sdk;
    if (errorCode)
        *errorCode = 0;
    return handle;
}

int LinphoneSdk::unInitialize(int handle)
{
    std::shared_ptr<SdkInstance> sdk;
    bool fromOwnCallback = false;
    {
        // The lookup and the removal share one lock, so of two threads releasing the same handle
        // only one gets the instance; the other is told the handle is unknown.
        std::lock_guard lock(mutex_);
        auto it = instances_.find(handle);
        if (it != instances_.end()) {
            // An instance cannot end itself from inside its own event callback.
            fromOwnCallback = it->second->onSdkThread();
            if (!fromOwnCallback) {
                sdk = it->second;
                instances_.erase(it);
            }
        }
    }
    if (fromOwnCallback) {
        PlatformLog("PortSIP_unInitialize", "an instance cannot be released from its own event callback");
        return PORTSIP_ERR_WRONG_STATE;
    }
    if (!sdk)
        return noInstance("PortSIP_unInitialize", handle);
    // Runs without mutex_: stop() joins the SDK thread, and an event callback on that thread may
    // be calling back in here. Holding the mutex would leave each waiting for the other.
    return guarded("PortSIP_unInitialize", [&] {
        sdk->stop();
        return 0;
    });
}

int LinphoneSdk::getNICNums(int handle)
{
    WITH_INSTANCE("PortSIP_getNICNums");
    // Counts IPv4 addresses, not cards: an interface with two addresses counts twice, and loopback
    // is not left out.
    return static_cast<int>(interfaceAddresses().size());
}

int LinphoneSdk::getLocalIpAddress(int handle, int index, char* ip, int ipSize)
{
    WITH_INSTANCE("PortSIP_getLocalIpAddress");
    const auto addresses = interfaceAddresses();
    // The list is read afresh, so an index valid at the time of getNICNums can be out of range
    // now. With 3 addresses, 0 to 2 pass. The size check also meets what copyOut needs.
    if (index < 0 || index >= static_cast<int>(addresses.size()) || !ip || ipSize <= 0) {
        PlatformLog("PortSIP_getLocalIpAddress", QStringLiteral("no interface %1").arg(index));
        return PORTSIP_ERR_INVALID_ARGUMENT;
    }
    copyOut(addresses[index], ip, ipSize);
    return 0;
}

// Must come after initialize and before the first call that starts the core, such as setUser: the
// instance refuses it once the core exists.
int LinphoneSdk::setKeepAliveTime(int handle, int keepAliveSeconds)
{
    WITH_INSTANCE("PortSIP_setKeepAliveTime");
    return loggedOnce("PortSIP_setKeepAliveTime",
                  guarded("PortSIP_setKeepAliveTime", [&] { return sdk->setKeepAliveTime(keepAliveSeconds); }));
}

// Only the local address is examined here. The instance checks names, ports and servers itself and
// takes the contact address from the route, so localIp never changes what is announced.
int LinphoneSdk::setUser(int handle, const char* userName, const char* displayName, const char* authName,
                         const char* password, const char* localIp, int localSipPort, const char* userDomain,
                         const char* sipServer, int sipServerPort, const char* stunServer, int stunServerPort,
                         const char* outboundServer, int outboundServerPort)
{
    WITH_INSTANCE("PortSIP_setUser");
    // The SIP socket listens on every address and the media engine announces the
    // address on the route to the server: the local address must be this machine's,
    // and one off that route cannot be announced.
    const std::string local = text(localIp);
    // Empty text and the wildcard address name no particular interface, so there is nothing to
    // compare.
    if (!local.empty() && local != "0.0.0.0") {
        if (!bindable(local)) {
            PlatformLog("PortSIP_setUser", QStringLiteral("%1 is not an address of this machine").arg(QString::fromStdString(local)));
            return PORTSIP_ERR_INVALID_ARGUMENT;
        }
        // Host and port are chosen by the same test, so the proxy's port is never paired with the
        // server's name. With a proxy set, the route to the proxy is the one that counts.
        const std::string routed = routedAddress(text(outboundServer).empty() ? text(sipServer) : text(outboundServer),
                                                 text(outboundServer).empty() ? sipServerPort : outboundServerPort);
        // A mismatch is only logged and the setup goes on. firstTime stands last so that its key
        // is used up only by a real mismatch, not by an unknown or matching route.
        if (!routed.empty() && routed != local && firstTime("PortSIP_setUser localIp"))
            PlatformLog("PortSIP_setUser", QStringLiteral("the address on the route to the server (%1) is announced, not %2")
                                          .arg(QString::fromStdString(routed), QString::fromStdString(local)));
    }
    return logged("PortSIP_setUser",
                  guarded("PortSIP_setUser", [&] {
                      return sdk->setUser(userName, displayName, authName, password, localIp, localSipPort, userDomain,
                                          sipServer, sipServerPort, stunServer, stunServerPort, outboundServer,
                                          outboundServerPort);
                  }));
}

int LinphoneSdk::setSrtpPolicy(int handle, int srtpPolicy)
{
    WITH_INSTANCE("PortSIP_setSrtpPolicy");
    return logged("PortSIP_setSrtpPolicy",
                  guarded("PortSIP_setSrtpPolicy", [&] { return sdk->setSrtpPolicy(srtpPolicy); }));
}

// Set this before the RTCP range, which is checked against the values stored here.
int LinphoneSdk::setRtpPortRange(int handle, int minAudioPort, int maxAudioPort, int minVideoPort, int maxVideoPort)
{
    WITH_INSTANCE("PortSIP_setRtpPortRange");
    return logged("PortSIP_setRtpPortRange",
                  guarded("PortSIP_setRtpPortRange", [&] { return sdk->setRtpPortRange(minAudioPort, maxAudioPort, minVideoPort, maxVideoPort); }));
}

// Succeeds only if each bound is one above its RTP bound: audio 10000 to 10100 needs 10001 to
// 10101 here, and video likewise. Before an RTP range is set, it fails.
int LinphoneSdk::setRtcpPortRange(int handle, int minAudioPort, int maxAudioPort, int minVideoPort, int maxVideoPort)
{
    WITH_INSTANCE("PortSIP_setRtcpPortRange");
    return loggedOnce("PortSIP_setRtcpPortRange",
                  guarded("PortSIP_setRtcpPortRange", [&] { return sdk->setRtcpPortRange(minAudioPort, maxAudioPort, minVideoPort, maxVideoPort); }));
}

// Start of a codec selection: it empties the list and turns telephone events off; addAudioCodec
// then builds the list anew.
int LinphoneSdk::clearAudioCodec(int handle)
{
    WITH_INSTANCE("PortSIP_clearAudioCodec");
    return logged("PortSIP_clearAudioCodec",
                  guarded("PortSIP_clearAudioCodec", [&] { return sdk->clearAudioCodec(); }));
}

// The order of the calls is the order of preference. A payload given twice keeps its first place,
// and the telephone-event payload only switches the DTMF method without joining the list.
int LinphoneSdk::addAudioCodec(int handle, int payloadType)
{
    WITH_INSTANCE("PortSIP_addAudioCodec");
    return logged("PortSIP_addAudioCodec",
                  guarded("PortSIP_addAudioCodec", [&] { return sdk->addAudioCodec(payloadType); }));
}

// Only false succeeds, because the engine does not report sent messages; true fails each time but
// is logged once per run.
int LinphoneSdk::enableCallbackSendingSignaling(int handle, bool enable)
{
    WITH_INSTANCE("PortSIP_enableCallbackSendingSignaling");
    return loggedOnce("PortSIP_enableCallbackSendingSignaling",
                  guarded("PortSIP_enableCallbackSendingSignaling", [&] { return sdk->enableCallbackSendingSignaling(enable); }));
}

int LinphoneSdk::enableCallbackReceivedSignaling(int handle, bool enable)
{
    WITH_INSTANCE("PortSIP_enableCallbackReceivedSignaling");
    return logged("PortSIP_enableCallbackReceivedSignaling",
                  guarded("PortSIP_enableCallbackReceivedSignaling", [&] { return sdk->enableCallbackReceivedSignaling(enable); }));
}

// Needs setUser first. A 0 means the request is under way; whether the registrar accepts comes
// later as a success or failure event.
int LinphoneSdk::registerServer(int handle, int expires, int retryTimes)
{
    WITH_INSTANCE("PortSIP_registerServer");
    return logged("PortSIP_registerServer",
                  guarded("PortSIP_registerServer", [&] { return sdk->registerServer(expires, retryTimes); }));
}

// Returns 0 even when there is no account or an un-REGISTER is already on its way, so it can be
// repeated.
int LinphoneSdk::unRegisterServer(int handle)
{
    WITH_INSTANCE("PortSIP_unRegisterServer");
    return logged("PortSIP_unRegisterServer",
                  guarded("PortSIP_unRegisterServer", [&] { return sdk->unRegisterServer(); }));
}

int LinphoneSdk::addExtensionHeader(int handle, const char* headerName, const char* headerValue)
{
    WITH_INSTANCE("PortSIP_addExtensionHeader");
    return logged("PortSIP_addExtensionHeader",
                  guarded("PortSIP_addExtensionHeader", [&] { return sdk->addExtensionHeader(headerName, headerValue); }));
}

// With an account and a non-empty list this replaces the account, which causes a new un-REGISTER
// and REGISTER, because an account cannot drop a header.
int LinphoneSdk::clearAddExtensionHeaders(int handle)
{
    WITH_INSTANCE("PortSIP_clearAddExtensionHeaders");
    return logged("PortSIP_clearAddExtensionHeaders",
                  guarded("PortSIP_clearAddExtensionHeaders", [&] { return sdk->clearAddExtensionHeaders(); }));
}

// Events are handed to the callback as released pointers, so the receiver owns each one and must
// give it back here exactly once. No handle is needed, so this also works after the instance has
// ended; null does nothing.
int LinphoneSdk::delCallbackParameters(PortSIP::CallbackParameters* parameters)
{
    delete parameters;
    return 0;
}

// Works on the given text alone; the handle is checked but the instance is not consulted.
int LinphoneSdk::getExtensionHeaderValue(int handle, const char* sipMessage, const char* headerName,
                                         char* headerValue, int headerValueLength)
{
    WITH_INSTANCE("PortSIP_getExtensionHeaderValue");
    if (!sipMessage || !headerName || !headerValue || headerValueLength <= 0) {
        PlatformLog("PortSIP_getExtensionHeaderValue", "missing message, header name or buffer");
        return PORTSIP_ERR_INVALID_ARGUMENT;
    }
    const auto value = SipMessageText::headerValue(sipMessage, headerName);
    if (!value) {
        // Leaves an empty string, so a caller that ignores the result does not read old buffer
        // contents.
        headerValue[0] = '\0';
        return PORTSIP_ERR_NOT_FOUND;  // an absent header is an ordinary answer: not logged
    }
    copyOut(*value, headerValue, headerValueLength);
    return 0;
}

// Takes codes 400 to 699, and only while the call is ringing. The instance marks the call as ended
// locally, so no closing event follows.
int LinphoneSdk::rejectCall(int handle, int sessionId, int code)
{
    WITH_INSTANCE("PortSIP_rejectCall");
    return logged("PortSIP_rejectCall",
                  guarded("PortSIP_rejectCall", [&] { return sdk->rejectCall(sessionId, code); }));
}

int LinphoneSdk::forwardCall(int handle, int sessionId, const char* forwardTo)
{
    WITH_INSTANCE("PortSIP_forwardCall");
    return logged("PortSIP_forwardCall",
                  guarded("PortSIP_forwardCall", [&] { return sdk->forwardCall(sessionId, forwardTo); }));
}

// Returns the new session id, which is positive. The instance refuses video calls and, when a line
// limit is set, a call beyond it.
int LinphoneSdk::call(int handle, const char* callee, bool sendSdp, bool videoCall)
{
    WITH_INSTANCE("PortSIP_call");
    return logged("PortSIP_call", guarded("PortSIP_call", [&] { return sdk->call(callee, sendSdp, videoCall); }));
}

// The instance does not use videoCall: the call is answered with audio only.
int LinphoneSdk::answerCall(int handle, int sessionId, bool videoCall)
{
    WITH_INSTANCE("PortSIP_answerCall");
    return logged("PortSIP_answerCall",
                  guarded("PortSIP_answerCall", [&] { return sdk->answerCall(sessionId, videoCall); }));
}

// No closing event follows a local hang-up, so the caller must do its own clean-up on a 0.
int LinphoneSdk::hangUp(int handle, int sessionId)
{
    WITH_INSTANCE("PortSIP_hangUp");
    return logged("PortSIP_hangUp", guarded("PortSIP_hangUp", [&] { return sdk->hangUp(sessionId); }));
}

// A 0 may mean the hold is only queued: while another change is under way, or within 300 ms of a
// key sent by INFO, it waits for the SDK thread. A later failure then goes to the log, not to the
// caller.
int LinphoneSdk::hold(int handle, int sessionId)
{
    WITH_INSTANCE("PortSIP_hold");
    return logged("PortSIP_hold", guarded("PortSIP_hold", [&] { return sdk->hold(sessionId); }));
}

// Queued like hold, in the same single slot: a resume that follows a waiting hold replaces it.
int LinphoneSdk::unHold(int handle, int sessionId)
{
    WITH_INSTANCE("PortSIP_unHold");
    return logged("PortSIP_unHold", guarded("PortSIP_unHold", [&] { return sdk->unHold(sessionId); }));
}

// Both audio flags are set by each call: (true, false) and then (false, true) leaves only the
// outgoing side muted. The incoming side also stays silent while muteSpeaker is on.
int LinphoneSdk::muteSession(int handle, int sessionId, bool muteIncomingAudio, bool muteOutgoingAudio,
                             bool muteIncomingVideo, bool muteOutgoingVideo)
{
    WITH_INSTANCE("PortSIP_muteSession");
    (void)muteIncomingVideo;
    (void)muteOutgoingVideo;  // calls carry no video
    return logged("PortSIP_muteSession",
                  guarded("PortSIP_muteSession", [&] { return sdk->muteSession(sessionId, muteIncomingAudio, muteOutgoingAudio); }));
}

// A file already playing on the session is closed first, so the new one replaces it.
int LinphoneSdk::playAudioFileToRemote(int handle, int sessionId, const char* fileName, int fileSamplesPerSec,
                                       bool loop)
{
    WITH_INSTANCE("PortSIP_playAudioFileToRemote");
    (void)fileSamplesPerSec;  // the player reads the rate from the file itself
    return logged("PortSIP_playAudioFileToRemote",
                  guarded("PortSIP_playAudioFileToRemote", [&] { return sdk->playAudioFileToRemote(sessionId, fileName, loop); }));
}

int LinphoneSdk::stopPlayAudioFileToRemote(int handle, int sessionId)
{
    WITH_INSTANCE("PortSIP_stopPlayAudioFileToRemote");
    return logged("PortSIP_stopPlayAudioFileToRemote",
                  guarded("PortSIP_stopPlayAudioFileToRemote", [&] { return sdk->stopPlayAudioFileToRemote(sessionId); }));
}

// The duration affects only the tone played locally, where 0 or less becomes 160; it does not
// reach the key sent to the other side.
int LinphoneSdk::sendDtmf(int handle, int sessionId, int dtmfMethod, int code, int dtmfDuration, bool playDtmfTone)
{
    WITH_INSTANCE("PortSIP_sendDtmf");
    return logged("PortSIP_sendDtmf",
                  guarded("PortSIP_sendDtmf", [&] { return sdk->sendDtmf(sessionId, dtmfMethod, code, dtmfDuration, playDtmfTone); }));
}

// A 0 means the transfer request was started; its progress and outcome come as events.
int LinphoneSdk::refer(int handle, int sessionId, const char* referTo)
{
    WITH_INSTANCE("PortSIP_refer");
    return logged("PortSIP_refer", guarded("PortSIP_refer", [&] { return sdk->refer(sessionId, referTo); }));
}

int LinphoneSdk::attendedRefer(int handle, int sessionId, int replaceSessionId, const char* referTo)
{
    WITH_INSTANCE("PortSIP_attendedRefer");
    (void)referTo;  // the refer-to address is the replacing call's own remote party
    return logged("PortSIP_attendedRefer",
                  guarded("PortSIP_attendedRefer", [&] { return sdk->attendedRefer(sessionId, replaceSessionId); }));
}

// With forBusyOnly, an incoming call is forwarded only if another call exists besides it. The
// setting lasts until disableCallForward.
int LinphoneSdk::enableCallForward(int handle, bool forBusyOnly, const char* forwardTo)
{
    WITH_INSTANCE("PortSIP_enableCallForward");
    return logged("PortSIP_enableCallForward",
                  guarded("PortSIP_enableCallForward", [&] { return sdk->enableCallForward(forBusyOnly, forwardTo); }));
}

int LinphoneSdk::disableCallForward(int handle)
{
    WITH_INSTANCE("PortSIP_disableCallForward");
    return logged("PortSIP_disableCallForward",
                  guarded("PortSIP_disableCallForward", [&] { return sdk->disableCallForward(); }));
}

int LinphoneSdk::startRecord(int handle, int sessionId, const char* recordFilePath, const char* recordFileName,
                             bool appendTimestamp, int audioFileFormat, int audioRecordMode, int videoFileCodecType,
                             int videoRecordMode)
{
    WITH_INSTANCE("PortSIP_startRecord");
    (void)videoFileCodecType;
    (void)videoRecordMode;  // calls carry no video
    std::string name = text(recordFileName);
    // The name is joined to the folder below, so a separator or a dot name could lead the file out
    // of that folder. Both slash forms are refused.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos
        || name == "." || name == "..") {
        PlatformLog("PortSIP_startRecord", "the recording's base name must be a plain file name");
        return PORTSIP_ERR_INVALID_ARGUMENT;
    }
    std::string folder = text(recordFilePath);
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    // Without the slash "rec" and "call" would join as "reccall.wav". An empty folder stays empty,
    // so that the path is taken from the working directory and not from the root.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    if (appendTimestamp) {
        char stamp[32] = {};
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        // The _r form fills the local variable; plain localtime shares one buffer between threads.
        localtime_r(&now, &local);
        // The stamp takes 16 characters with a four-digit year, well within the buffer: "call"
        // becomes "call_", eight date digits, a hyphen and six time digits. Names thus sort by
        // time, but two in the same second are equal.
        std::strftime(stamp, sizeof stamp, "_%Y%m%d-%H%M%S", &local);
        name += stamp;
    }
    // The instance accepts WAVE format only and requires the folder to exist.
    return logged("PortSIP_startRecord",
                  guarded("PortSIP_startRecord", [&] { return sdk->startRecord(sessionId, folder + name + ".wav", audioFileFormat, audioRecordMode); }));
}

// No logged() around this one: the instance returns a plain count, and the only failure, an
// exception, has been logged by guarded.
int LinphoneSdk::getNumOfRecordingDevices(int handle)
{
    WITH_INSTANCE("PortSIP_getNumOfRecordingDevices");
    return guarded("PortSIP_getNumOfRecordingDevices", [&] { return sdk->getNumOfRecordingDevices(); });
}

int LinphoneSdk::getNumOfPlayoutDevices(int handle)
{
    WITH_INSTANCE("PortSIP_getNumOfPlayoutDevices");
    return guarded("PortSIP_getNumOfPlayoutDevices", [&] { return sdk->getNumOfPlayoutDevices(); });
}

int LinphoneSdk::getRecordingDeviceName(int handle, int index, char* nameUTF8, int nameUTF8Length)
{
    WITH_INSTANCE("PortSIP_getRecordingDeviceName");
    return logged("PortSIP_getRecordingDeviceName",
                  guarded("PortSIP_getRecordingDeviceName", [&] { return sdk->getRecordingDeviceName(index, nameUTF8, nameUTF8Length); }));
}

int LinphoneSdk::getPlayoutDeviceName(int handle, int index, char* nameUTF8, int nameUTF8Length)
{
    WITH_INSTANCE("PortSIP_getPlayoutDeviceName");
    return logged("PortSIP_getPlayoutDeviceName",
                  guarded("PortSIP_getPlayoutDeviceName", [&] { return sdk->getPlayoutDeviceName(index, nameUTF8, nameUTF8Length); }));
}

// Both ids are positions in the lists that the name calls above read, from 0 to the count minus 1.
// If either is out of range, neither device is changed.
int LinphoneSdk::setAudioDeviceId(int handle, int recordingDeviceId, int playoutDeviceId)
{
    WITH_INSTANCE("PortSIP_setAudioDeviceId");
    return logged("PortSIP_setAudioDeviceId",
                  guarded("PortSIP_setAudioDeviceId", [&] { return sdk->setAudioDeviceId(recordingDeviceId, playoutDeviceId); }));
}

// Only zero or non-zero matters, as for the gain and noise settings below: zero switches the
// function off, and other modes are all the same.
int LinphoneSdk::enableAEC(int handle, int ecMode)
{
    WITH_INSTANCE("PortSIP_enableAEC");
    return guarded("PortSIP_enableAEC", [&] { return sdk->enableAEC(ecMode); });
}

int LinphoneSdk::enableAGC(int handle, int agcMode)
{
    WITH_INSTANCE("PortSIP_enableAGC");
    return guarded("PortSIP_enableAGC", [&] { return sdk->enableAGC(agcMode); });
}

int LinphoneSdk::enableANS(int handle, int nsMode)
{
    WITH_INSTANCE("PortSIP_enableANS");
    return guarded("PortSIP_enableANS", [&] { return sdk->enableANS(nsMode); });
}

// Also switches the comfort noise payload, so the codecs offered in later calls change with it.
int LinphoneSdk::enableVAD(int handle, bool state)
{
    WITH_INSTANCE("PortSIP_enableVAD");
    return guarded("PortSIP_enableVAD", [&] { return sdk->enableVAD(state); });
}

// The range is 0 to 255, and other values are refused, not clamped.
int LinphoneSdk::setMicVolume(int handle, int volume)
{
    WITH_INSTANCE("PortSIP_setMicVolume");
    return logged("PortSIP_setMicVolume", guarded("PortSIP_setMicVolume", [&] { return sdk->setMicVolume(volume); }));
}

int LinphoneSdk::setSpeakerVolume(int handle, int volume)
{
    WITH_INSTANCE("PortSIP_setSpeakerVolume");
    return logged("PortSIP_setSpeakerVolume",
                  guarded("PortSIP_setSpeakerVolume", [&] { return sdk->setSpeakerVolume(volume); }));
}

// Acts on the whole engine and leaves the flags of muteSession as they are.
int LinphoneSdk::muteMicrophone(int handle, bool mute)
{
    WITH_INSTANCE("PortSIP_muteMicrophone");
    return guarded("PortSIP_muteMicrophone", [&] { return sdk->muteMicrophone(mute); });
}

// Applied to all sessions at once. After unmuting, a session whose incoming audio was muted by
// muteSession stays silent.
int LinphoneSdk::muteSpeaker(int handle, bool mute)
{
    WITH_INSTANCE("PortSIP_muteSpeaker");
    return guarded("PortSIP_muteSpeaker", [&] { return sdk->muteSpeaker(mute); });
}
