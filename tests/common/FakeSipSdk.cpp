/*
 * Stands in for the SIP SDK by recording each call by name with its arguments as text, and
 * returning a result the test can script. Most methods only pass through record() and keep no call
 * or device state. The exceptions hand out handles and session numbers, serve addresses from
 * nicAddresses, read headers from a message and track the ownership of events. Nothing is raised
 * by itself: a test builds an event with makeEvent() and passes it to deliver(), which reaches the
 * callback stored by initialize(). The receiver gives the event back through
 * delCallbackParameters().
 */
#include "FakeSipSdk.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// A null pointer is recorded as "<null>", so a test can tell it from an empty string.
std::string str(const char* text) { return text != nullptr ? std::string(text) : std::string("<null>"); }
std::string num(long long value) { return std::to_string(value); }
std::string flag(bool value) { return value ? "1" : "0"; }

void copyOut(const std::string& text, char* out, int size)
{
    if (out == nullptr || size <= 0)
        return;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

std::string lower(std::string text)
{
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // above 127 can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Strips "\r" as well, so header lines ending in CRLF can be split at "\n" alone. Text of nothing
// but blanks gives an empty string.
std::string trim(const std::string& text)
{
    const auto b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    const auto e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

} // namespace

FakeSipSdk::FakeSipSdk() { SetSipSdkBackend(this); }

FakeSipSdk::~FakeSipSdk()
{
    // The backend is taken out first, then the events that were never given back are freed.
    SetSipSdkBackend(nullptr);
    for (PortSIP::CallbackParameters* p : live_)
        delete p;
}

// The call is stored before its result is looked up, so calls scripted to fail are recorded as
// well. An entry in results_ applies to every call of that name and replaces the fallback,
// including the computed ones such as a new handle or session number.
int FakeSipSdk::record(const std::string& name, std::vector<std::string> args, int fallback)
{
    calls.push_back(Call{name, std::move(args)});
    const auto it = results_.find(name);
    return it != results_.end() ? it->second : fallback;
}

int FakeSipSdk::count(const std::string& name) const
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.name == name; }));
}

std::vector<FakeSipSdk::Call> FakeSipSdk::callsOf(const std::string& name) const
{
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.name == name)
            out.push_back(c);
    return out;
}

// Searches from the newest call backwards. An empty list means either no such call or one recorded
// without arguments, as delCallbackParameters is; use count() to tell them apart.
std::vector<std::string> FakeSipSdk::lastArgs(const std::string& name) const
{
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->name == name)
            return it->args;
    return {};
}

std::vector<std::string> FakeSipSdk::names() const
{
    std::vector<std::string> out;
    for (const Call& c : calls)
        out.push_back(c.name);
    return out;
}

PortSIP::AbstractCallbackDispatcher* FakeSipSdk::callbackOf(int handle) const
{
    const auto it = callbacks_.find(handle);
    return it != callbacks_.end() ? it->second : nullptr;
}

// The event is owned through live_ until delCallbackParameters() releases it or the destructor
// frees it, so a test must not delete it.
SipEventParameters* FakeSipSdk::makeEvent(int type, int session, const std::string& caller,
                                          const std::string& displayName)
{
    auto* p = new SipEventParameters;
    p->eventType = type;
    p->sessionId = session;
    p->caller = caller;
    p->callerDisplayName = displayName;
    live_.insert(p);
    return p;
}

// Calls the callback directly, on the caller's thread, before returning. With an unknown or
// uninitialised handle nothing happens, and the event stays in live_.
void FakeSipSdk::deliver(int handle, SipEventParameters* event)
{
    if (PortSIP::AbstractCallbackDispatcher* cb = callbackOf(handle))
        cb->onSDKEvent(event);
}

// The callback pointer is not among the recorded arguments; callbackOf() finds it by the returned
// handle.
int FakeSipSdk::initialize(PortSIP::AbstractCallbackDispatcher* callback, int transport, int logLevel,
                           const char* logFilePath, int maxLines, const char* agent, int audioDeviceLayer,
                           int videoDeviceLayer, int* errorCode)
{
    const int handle = nextHandle_;
    const int result = record("initialize",
                              {num(transport), num(logLevel), str(logFilePath), num(maxLines), str(agent),
                               num(audioDeviceLayer), num(videoDeviceLayer)},
                              handle);
    if (errorCode != nullptr)
        *errorCode = initializeErrorCode;
    // The callback is stored only when both the error code and the result mean success. With
    // initializeErrorCode set, the positive handle is still returned, but no event can be
    // delivered to it and the next call offers the same number. A scripted result of 7 stores the
    // callback under 7, while nextHandle_ goes up by one.
    if (initializeErrorCode == 0 && result > 0) {
        ++nextHandle_;
        callbacks_[result] = callback;
    }
    return result;
}

int FakeSipSdk::unInitialize(int handle)
{
    // Removed whatever result is scripted, so deliver() no longer reaches this handle even after a
    // reported failure.
    callbacks_.erase(handle);
    return record("unInitialize", {num(handle)});
}

// Follows the size of nicAddresses unless a result is scripted, so the test's address list drives
// the caller's loop over getLocalIpAddress().
int FakeSipSdk::getNICNums(int handle)
{
    return record("getNICNums", {num(handle)}, static_cast<int>(nicAddresses.size()));
}

int FakeSipSdk::getLocalIpAddress(int handle, int index, char* ip, int ipSize)
{
    const int result = record("getLocalIpAddress", {num(handle), num(index), num(ipSize)});
    // Valid indexes run from 0 to size - 1: with two addresses, index 2 leaves an empty string and
    // returns PORTSIP_ERR_INVALID_ARGUMENT. A scripted error is returned as it is, also with an
    // empty string.
    if (result == 0 && index >= 0 && index < static_cast<int>(nicAddresses.size())) {
        copyOut(nicAddresses[index], ip, ipSize);
        return 0;
    }
    copyOut("", ip, ipSize);
    return result == 0 ? PORTSIP_ERR_INVALID_ARGUMENT : result;
}

int FakeSipSdk::setKeepAliveTime(int handle, int keepAliveSeconds)
{
    return record("setKeepAliveTime", {num(handle), num(keepAliveSeconds)});
}

int FakeSipSdk::setUser(int handle, const char* userName, const char* displayName, const char* authName,
                        const char* password, const char* localIp, int localSipPort, const char* userDomain,
                        const char* sipServer, int sipServerPort, const char* stunServer, int stunServerPort,
                        const char* outboundServer, int outboundServerPort)
{
    // Tests read these by position, so keep the order: args[0] is the handle, args[1] the user
    // name, args[4] the password and args[8] the SIP server.
    return record("setUser", {num(handle), str(userName), str(displayName), str(authName), str(password),
                              str(localIp), num(localSipPort), str(userDomain), str(sipServer), num(sipServerPort),
                              str(stunServer), num(stunServerPort), str(outboundServer), num(outboundServerPort)});
}

int FakeSipSdk::setSrtpPolicy(int handle, int srtpPolicy)
{
    return record("setSrtpPolicy", {num(handle), num(srtpPolicy)});
}

int FakeSipSdk::setRtpPortRange(int handle, int minAudioPort, int maxAudioPort, int minVideoPort, int maxVideoPort)
{
    return record("setRtpPortRange", {num(handle), num(minAudioPort), num(maxAudioPort), num(minVideoPort), num(maxVideoPort)});
}

int FakeSipSdk::setRtcpPortRange(int handle, int minAudioPort, int maxAudioPort, int minVideoPort, int maxVideoPort)
{
    return record("setRtcpPortRange", {num(handle), num(minAudioPort), num(maxAudioPort), num(minVideoPort), num(maxVideoPort)});
}

int FakeSipSdk::clearAudioCodec(int handle) { return record("clearAudioCodec", {num(handle)}); }

int FakeSipSdk::addAudioCodec(int handle, int payloadType)
{
    return record("addAudioCodec", {num(handle), num(payloadType)});
}

int FakeSipSdk::enableCallbackSendingSignaling(int handle, bool enable)
{
    return record("enableCallbackSendingSignaling", {num(handle), flag(enable)});
}

int FakeSipSdk::enableCallbackReceivedSignaling(int handle, bool enable)
{
    return record("enableCallbackReceivedSignaling", {num(handle), flag(enable)});
}

int FakeSipSdk::registerServer(int handle, int expires, int retryTimes)
{
    // No registration event follows; the test has to deliver the outcome itself.
    return record("registerServer", {num(handle), num(expires), num(retryTimes)});
}

int FakeSipSdk::unRegisterServer(int handle) { return record("unRegisterServer", {num(handle)}); }

int FakeSipSdk::addExtensionHeader(int handle, const char* headerName, const char* headerValue)
{
    return record("addExtensionHeader", {num(handle), str(headerName), str(headerValue)});
}

int FakeSipSdk::clearAddExtensionHeaders(int handle) { return record("clearAddExtensionHeaders", {num(handle)}); }

int FakeSipSdk::delCallbackParameters(PortSIP::CallbackParameters* parameters)
{
    // Added directly and not through record(), so a result scripted for this name has no effect.
    calls.push_back(Call{"delCallbackParameters", {}});
    if (parameters == nullptr)
        return PORTSIP_ERR_INVALID_ARGUMENT;
    // The pointer is only looked up, never dereferenced, so an event already released or not made
    // by makeEvent() is counted in doubleReleases instead of being freed. A null pointer changes
    // neither counter.
    if (live_.erase(parameters) == 0) {
        ++doubleReleases;
        return PORTSIP_ERR_INVALID_ARGUMENT;
    }
    ++releasedEvents;
    delete parameters;
    return 0;
}

int FakeSipSdk::getExtensionHeaderValue(int handle, const char* sipMessage, const char* headerName,
                                        char* headerValue, int headerValueLength)
{
    const int scripted = record("getExtensionHeaderValue", {num(handle), str(headerName)});
    // Emptied before any return, so the caller finds an empty string after each failure. The
    // message itself is not recorded, only the handle and the header name.
    copyOut("", headerValue, headerValueLength);
    if (scripted != 0)
        return scripted;
    if (sipMessage == nullptr || headerName == nullptr)
        return PORTSIP_ERR_INVALID_ARGUMENT;
    // The first header line "Name: value" of that name (case ignored).
    const std::string wanted = lower(headerName);
    const std::string message(sipMessage);
    size_t pos = 0;
    while (pos < message.size()) {
        size_t end = message.find('\n', pos);
        // A last line without a newline ends at the end of the message; pos then passes the size
        // and the loop stops.
        if (end == std::string::npos)
            end = message.size();
        const std::string line = message.substr(pos, end - pos);
        // Only the first colon splits the line, so "X-Id: a:b" gives the value "a:b". In a request
        // line the text before the colon is something like "INVITE sip", which matches no header
        // name.
        const size_t colon = line.find(':');
        if (colon != std::string::npos && lower(trim(line.substr(0, colon))) == wanted) {
            copyOut(trim(line.substr(colon + 1)), headerValue, headerValueLength);
            return 0;
        }
        // A blank line ends the search, so text in the body is not taken for a header. One at the
        // very start of the message is skipped instead.
        if (trim(line).empty() && pos > 0)
            break; // end of the headers
        pos = end + 1;
    }
    return PORTSIP_ERR_NOT_FOUND;
}

int FakeSipSdk::rejectCall(int handle, int sessionId, int code)
{
    return record("rejectCall", {num(handle), num(sessionId), num(code)});
}

int FakeSipSdk::forwardCall(int handle, int sessionId, const char* forwardTo)
{
    return record("forwardCall", {num(handle), num(sessionId), str(forwardTo)});
}

int FakeSipSdk::call(int handle, const char* callee, bool sendSdp, bool videoCall)
{
    const int session = nextSession_;
    const int result = record("call", {num(handle), str(callee), flag(sendSdp), flag(videoCall)}, session);
    // The number is used up only when it was handed out. If nextSession_ is 5 and an error is
    // scripted, the next successful call still gets 5.
    if (result == session)
        ++nextSession_;
    return result;
}

int FakeSipSdk::answerCall(int handle, int sessionId, bool videoCall)
{
    return record("answerCall", {num(handle), num(sessionId), flag(videoCall)});
}

// No session table is kept: these accept any session number, also one that call() never returned
// or that has been hung up.
int FakeSipSdk::hangUp(int handle, int sessionId) { return record("hangUp", {num(handle), num(sessionId)}); }
int FakeSipSdk::hold(int handle, int sessionId) { return record("hold", {num(handle), num(sessionId)}); }
int FakeSipSdk::unHold(int handle, int sessionId) { return record("unHold", {num(handle), num(sessionId)}); }

int FakeSipSdk::muteSession(int handle, int sessionId, bool muteIncomingAudio, bool muteOutgoingAudio,
                            bool muteIncomingVideo, bool muteOutgoingVideo)
{
    // Incoming comes before outgoing, audio before video: muting only the outgoing audio is
    // recorded as "0", "1", "0", "0" after the two ids.
    return record("muteSession", {num(handle), num(sessionId), flag(muteIncomingAudio), flag(muteOutgoingAudio),
                                  flag(muteIncomingVideo), flag(muteOutgoingVideo)});
}

int FakeSipSdk::playAudioFileToRemote(int handle, int sessionId, const char* fileName, int fileSamplesPerSec, bool loop)
{
    return record("playAudioFileToRemote", {num(handle), num(sessionId), str(fileName), num(fileSamplesPerSec), flag(loop)});
}

int FakeSipSdk::stopPlayAudioFileToRemote(int handle, int sessionId)
{
    return record("stopPlayAudioFileToRemote", {num(handle), num(sessionId)});
}

int FakeSipSdk::sendDtmf(int handle, int sessionId, int dtmfMethod, int code, int dtmfDuration, bool playDtmfTone)
{
    // The code is recorded as a decimal number, not as a key character: code 10 becomes "10".
    return record("sendDtmf", {num(handle), num(sessionId), num(dtmfMethod), num(code), num(dtmfDuration), flag(playDtmfTone)});
}

int FakeSipSdk::refer(int handle, int sessionId, const char* referTo)
{
    return record("refer", {num(handle), num(sessionId), str(referTo)});
}

int FakeSipSdk::attendedRefer(int handle, int sessionId, int replaceSessionId, const char* referTo)
{
    // The session being referred comes first, then the one it replaces; swapped numbers in the
    // caller show up in args[1] and args[2].
    return record("attendedRefer", {num(handle), num(sessionId), num(replaceSessionId), str(referTo)});
}

int FakeSipSdk::enableCallForward(int handle, bool forBusyOnly, const char* forwardTo)
{
    return record("enableCallForward", {num(handle), flag(forBusyOnly), str(forwardTo)});
}

int FakeSipSdk::disableCallForward(int handle) { return record("disableCallForward", {num(handle)}); }

int FakeSipSdk::startRecord(int handle, int sessionId, const char* recordFilePath, const char* recordFileName,
                            bool appendTimestamp, int audioFileFormat, int audioRecordMode, int videoFileCodecType,
                            int videoRecordMode)
{
    return record("startRecord", {num(handle), num(sessionId), str(recordFilePath), str(recordFileName),
                                  flag(appendTimestamp), num(audioFileFormat), num(audioRecordMode),
                                  num(videoFileCodecType), num(videoRecordMode)});
}

int FakeSipSdk::getNumOfRecordingDevices(int handle) { return record("getNumOfRecordingDevices", {num(handle)}); }
int FakeSipSdk::getNumOfPlayoutDevices(int handle) { return record("getNumOfPlayoutDevices", {num(handle)}); }

// No name is ever supplied. The call reports PORTSIP_ERR_NOT_FOUND unless scripted, and a scripted
// 0 gives success with an empty name.
int FakeSipSdk::getRecordingDeviceName(int handle, int index, char* nameUTF8, int nameUTF8Length)
{
    copyOut("", nameUTF8, nameUTF8Length);
    return record("getRecordingDeviceName", {num(handle), num(index)}, PORTSIP_ERR_NOT_FOUND);
}

int FakeSipSdk::getPlayoutDeviceName(int handle, int index, char* nameUTF8, int nameUTF8Length)
{
    copyOut("", nameUTF8, nameUTF8Length);
    return record("getPlayoutDeviceName", {num(handle), num(index)}, PORTSIP_ERR_NOT_FOUND);
}

int FakeSipSdk::setAudioDeviceId(int handle, int recordingDeviceId, int playoutDeviceId)
{
    // Recording device first, playout device second, the same order as the parameters.
    return record("setAudioDeviceId", {num(handle), num(recordingDeviceId), num(playoutDeviceId)});
}

int FakeSipSdk::enableAEC(int handle, int ecMode) { return record("enableAEC", {num(handle), num(ecMode)}); }
int FakeSipSdk::enableAGC(int handle, int agcMode) { return record("enableAGC", {num(handle), num(agcMode)}); }
int FakeSipSdk::enableANS(int handle, int nsMode) { return record("enableANS", {num(handle), num(nsMode)}); }
int FakeSipSdk::enableVAD(int handle, bool state) { return record("enableVAD", {num(handle), flag(state)}); }
// Volumes and mute states are only logged: a later call is not affected by them, and a test reads
// the last setting with lastArgs().
int FakeSipSdk::setMicVolume(int handle, int volume) { return record("setMicVolume", {num(handle), num(volume)}); }
int FakeSipSdk::setSpeakerVolume(int handle, int volume) { return record("setSpeakerVolume", {num(handle), num(volume)}); }
int FakeSipSdk::muteMicrophone(int handle, bool mute) { return record("muteMicrophone", {num(handle), flag(mute)}); }
int FakeSipSdk::muteSpeaker(int handle, bool mute) { return record("muteSpeaker", {num(handle), flag(mute)}); }
