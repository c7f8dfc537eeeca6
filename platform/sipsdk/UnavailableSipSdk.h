// The backend in use when the SIP engine's library cannot be loaded: no
// instance can be made, and every call fails as it would on an unknown handle.
#pragma once

#include "platform/sipsdk/SipSdkBackend.h"

// Fills the SipSdkBackend interface without an engine behind it, so callers keep one call path
// whether or not a SIP library is present. Apart from instance(), each method overrides one of the
// interface, so a signature changed there stops this class from compiling until it follows. The
// class declares no data members, so no order of calls matters here. Callers learn the outcome
// from the return value and, for initialize, from errorCode.
class UnavailableSipSdk : public SipSdkBackend {
public:
    // Hands out a reference, not an owning pointer: callers must not delete the object.
    static UnavailableSipSdk& instance();

    // The result is a handle here, not a status. LinphoneSdk returns 0 when it makes no instance
    // and puts the reason in errorCode, so callers test the two separately.
    int initialize(PortSIP::AbstractCallbackDispatcher* callback, int transport, int logLevel, const char* logFilePath, int maxLines, const char* agent, int audioDeviceLayer, int videoDeviceLayer, int* errorCode) override;
    int unInitialize(int handle) override;
    int getNICNums(int handle) override;
    // The caller must check the result before reading ip: a failing call need not write the
    // buffer.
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
    // Besides initialize, the one call that takes no handle: it concerns an event object, not an
    // instance.
    int delCallbackParameters(PortSIP::CallbackParameters* parameters) override;
    int getExtensionHeaderValue(int handle, const char* sipMessage, const char* headerName, char* headerValue, int headerValueLength) override;
    int rejectCall(int handle, int sessionId, int code) override;
    int forwardCall(int handle, int sessionId, const char* forwardTo) override;
    // A working backend returns a session id, counted from 1, so callers must test for a negative
    // result, not for a non-zero one.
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
    // A count in a working backend. Errors are negative, so a loop from 0 up to the result makes
    // no pass.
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
};
