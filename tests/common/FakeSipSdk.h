// A recording SDK backend for engine tests: installs itself for its lifetime,
// records every call with its arguments as texts, answers with scripted
// results, and lets a test hand events to an instance's callback object.
#pragma once

#include "platform/sipsdk/SipEventParameters.h"
#include "platform/sipsdk/SipSdkBackend.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class FakeSipSdk : public SipSdkBackend {
public:
    struct Call {
        std::string name;              // the call without "PortSIP_", e.g. "setUser"
        std::vector<std::string> args; // every argument as text (bools "1"/"0")
    };

    FakeSipSdk();  // installs itself as the SDK backend
    ~FakeSipSdk() override; // restores the real backend; frees unreleased events

    // ---- Script ----
    // The result of every later call of that name (default 0; initialize
    // returns a fresh handle unless scripted, call() a fresh session id).
    void setResult(const std::string& name, int result) { results_[name] = result; }
    void clearResult(const std::string& name) { results_.erase(name); }
    // Error code that initialize reports through its out argument.
    int initializeErrorCode = 0;
    // Addresses of the network interfaces the SDK reports.
    std::vector<std::string> nicAddresses;

    // ---- Record ----
    std::vector<Call> calls;
    void clearCalls() { calls.clear(); }
    int count(const std::string& name) const;
    // The calls of that name in order.
    std::vector<Call> callsOf(const std::string& name) const;
    // The arguments of the last call of that name (empty when none).
    std::vector<std::string> lastArgs(const std::string& name) const;
    // The names of all recorded calls, in order.
    std::vector<std::string> names() const;

    // ---- Events ----
    // The callback object of a handle (null when none).
    PortSIP::AbstractCallbackDispatcher* callbackOf(int handle) const;
    // A new parameter object, tracked until released.
    SipEventParameters* makeEvent(int type, int session = -1, const std::string& caller = std::string(),
                                  const std::string& displayName = std::string());
    // Hands the event to the instance's callback object (as the SDK thread does).
    void deliver(int handle, SipEventParameters* event);
    // Events made and not yet released through delCallbackParameters.
    int liveEvents() const { return static_cast<int>(live_.size()); }
    int releasedEvents = 0;
    int doubleReleases = 0;

    // ---- SipSdkBackend ----
    int initialize(PortSIP::AbstractCallbackDispatcher* callback, int transport, int logLevel, const char* logFilePath, int maxLines, const char* agent, int audioDeviceLayer, int videoDeviceLayer, int* errorCode) override;
    int unInitialize(int handle) override;
    int getNICNums(int handle) override;
    int getLocalIpAddress(int handle, int index, char* ip, int ipSize) override;
    int setKeepAliveTime(int handle, int keepAliveSeconds) override;
    int setUser(int handle, const char* userName, const char* displayName, const char* authName, const char* password, const char* localIp, int localSipPort, const char* userDomain, const char* sipServer, int sipServerPort, const char* stunServer, int stunServerPort, const char* outboundServer, int outboundServerPort) override;
    int setSrtpPolicy(int handle, int srtpPolicy) override;
    int setRtpPortRange(int handle, int minAudioPort, int maxAudioPort, int minVideoPort, int maxVideoPort) override;
    int setRtcpPortRange(int handle, int minAudioPort, int maxAudioPort, int minVideoPort, int maxVideoPort) override;
    int clearAudioCodec(int handle) override;
    int addAudioCodec(int handle, int payloadType) override;
    int enableCallbackSendingSignaling(int handle, bool enable) override;
    int enableCallbackReceivedSignaling(int handle, bool enable) override;
    int registerServer(int handle, int expires, int retryTimes) override;
    int unRegisterServer(int handle) override;
    int addExtensionHeader(int handle, const char* headerName, const char* headerValue) override;
    int clearAddExtensionHeaders(int handle) override;
    int delCallbackParameters(PortSIP::CallbackParameters* parameters) override;
    int getExtensionHeaderValue(int handle, const char* sipMessage, const char* headerName, char* headerValue, int headerValueLength) override;
    int rejectCall(int handle, int sessionId, int code) override;
    int forwardCall(int handle, int sessionId, const char* forwardTo) override;
    int call(int handle, const char* callee, bool sendSdp, bool videoCall) override;
    int answerCall(int handle, int sessionId, bool videoCall) override;
    int hangUp(int handle, int sessionId) override;
    int hold(int handle, int sessionId) override;
    int unHold(int handle, int sessionId) override;
    int muteSession(int handle, int sessionId, bool muteIncomingAudio, bool muteOutgoingAudio, bool muteIncomingVideo, bool muteOutgoingVideo) override;
    int playAudioFileToRemote(int handle, int sessionId, const char* fileName, int fileSamplesPerSec, bool loop) override;
    int stopPlayAudioFileToRemote(int handle, int sessionId) override;
    int sendDtmf(int handle, int sessionId, int dtmfMethod, int code, int dtmfDuration, bool playDtmfTone) override;
    int refer(int handle, int sessionId, const char* referTo) override;
    int attendedRefer(int handle, int sessionId, int replaceSessionId, const char* referTo) override;
    int enableCallForward(int handle, bool forBusyOnly, const char* forwardTo) override;
    int disableCallForward(int handle) override;
    int startRecord(int handle, int sessionId, const char* recordFilePath, const char* recordFileName, bool appendTimestamp, int audioFileFormat, int audioRecordMode, int videoFileCodecType, int videoRecordMode) override;
    int getNumOfRecordingDevices(int handle) override;
    int getNumOfPlayoutDevices(int handle) override;
    int getRecordingDeviceName(int handle, int index, char* nameUTF8, int nameUTF8Length) override;
    int getPlayoutDeviceName(int handle, int index, char* nameUTF8, int nameUTF8Length) override;
    int setAudioDeviceId(int handle, int recordingDeviceId, int playoutDeviceId) override;
    int enableAEC(int handle, int ecMode) override;
    int enableAGC(int handle, int agcMode) override;
    int enableANS(int handle, int nsMode) override;
    int enableVAD(int handle, bool state) override;
    int setMicVolume(int handle, int volume) override;
    int setSpeakerVolume(int handle, int volume) override;
    int muteMicrophone(int handle, bool mute) override;
    int muteSpeaker(int handle, bool mute) override;

private:
    int record(const std::string& name, std::vector<std::string> args, int fallback = 0);

    std::map<std::string, int> results_;
    std::map<int, PortSIP::AbstractCallbackDispatcher*> callbacks_;
    std::set<PortSIP::CallbackParameters*> live_;
    int nextHandle_ = 1;
    int nextSession_ = 1;
};
