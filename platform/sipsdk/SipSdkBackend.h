// The seam under the SDK's free functions: every PortSIP_* call forwards to the
// backend in use, one virtual per call with the same arguments and result.
// The real backend drives liblinphone from the SIP engine's library
// (SipSdkModule); without that library every call fails (UnavailableSipSdk).
// Tests of the engine install their own.
#pragma once

#include "platform/sipsdk/PortSIP.h"

// Declares the SDK's calls as virtuals, so that the code making them need not know whether
// liblinphone, UnavailableSipSdk or a test answers. initialize gives the handle that nearly every
// other call takes first; delCallbackParameters is the exception, as it works on an event object
// alone. Results come back as an int, and text is written to buffers the caller supplies. The
// program and the engine's library both compile this class and must agree on the order of its
// virtuals, so a change here needs a higher kSipSdkModuleVersion: a library still at 1 is then
// refused by a program expecting 2.
class SipSdkBackend {
public:
    virtual ~SipSdkBackend() = default;

    // Returns the handle itself, so the reason for a failure travels separately through errorCode.
    // UnavailableSipSdk returns 0 and accepts a null errorCode.
    virtual int initialize(PortSIP::AbstractCallbackDispatcher* callback, int transport, int logLevel, const char* logFilePath, int maxLines, const char* agent, int audioDeviceLayer, int videoDeviceLayer, int* errorCode) = 0;
    virtual int unInitialize(int handle) = 0;
    // An error code can come back in place of a count, so check the result before using it as a
    // loop limit.
    virtual int getNICNums(int handle) = 0;
    // ipSize is the size of the caller's buffer. UnavailableSipSdk leaves ip untouched, so check
    // the result before reading the text.
    virtual int getLocalIpAddress(int handle, int index, char* ip, int ipSize) = 0;
    virtual int setKeepAliveTime(int handle, int keepAliveSeconds) = 0;
    virtual int setUser(int handle, const char* userName, const char* displayName, const char* authName, const char* password, const char* localIp, int localSipPort, const char* userDomain, const char* sipServer, int sipServerPort, const char* stunServer, int stunServerPort, const char* outboundServer, int outboundServerPort) = 0;
    virtual int setSrtpPolicy(int handle, int srtpPolicy) = 0;
    virtual int setRtpPortRange(int handle, int minAudioPort, int maxAudioPort, int minVideoPort, int maxVideoPort) = 0;
    virtual int setRtcpPortRange(int handle, int minAudioPort, int maxAudioPort, int minVideoPort, int maxVideoPort) = 0;
    virtual int clearAudioCodec(int handle) = 0;
    // Takes one payload type, so a list of codecs needs one call for each.
    virtual int addAudioCodec(int handle, int payloadType) = 0;
    virtual int enableCallbackSendingSignaling(int handle, bool enable) = 0;
    virtual int enableCallbackReceivedSignaling(int handle, bool enable) = 0;
    virtual int registerServer(int handle, int expires, int retryTimes) = 0;
    virtual int unRegisterServer(int handle) = 0;
    virtual int addExtensionHeader(int handle, const char* headerName, const char* headerValue) = 0;
    virtual int clearAddExtensionHeaders(int handle) = 0;
    // Takes over the event object: UnavailableSipSdk deletes it, so neither the object nor text
    // pointers obtained from it may be used afterwards.
    virtual int delCallbackParameters(PortSIP::CallbackParameters* parameters) = 0;
    // Works on the message text passed in sipMessage and writes to the caller's buffer, whose size
    // is headerValueLength.
    virtual int getExtensionHeaderValue(int handle, const char* sipMessage, const char* headerName, char* headerValue, int headerValueLength) = 0;
    virtual int rejectCall(int handle, int sessionId, int code) = 0;
    virtual int forwardCall(int handle, int sessionId, const char* forwardTo) = 0;
    virtual int call(int handle, const char* callee, bool sendSdp, bool videoCall) = 0;
    virtual int answerCall(int handle, int sessionId, bool videoCall) = 0;
    virtual int hangUp(int handle, int sessionId) = 0;
    virtual int hold(int handle, int sessionId) = 0;
    virtual int unHold(int handle, int sessionId) = 0;
    // All four directions are passed in every call, so changing one means passing the wanted state
    // of the other three as well.
    virtual int muteSession(int handle, int sessionId, bool muteIncomingAudio, bool muteOutgoingAudio, bool muteIncomingVideo, bool muteOutgoingVideo) = 0;
    virtual int playAudioFileToRemote(int handle, int sessionId, const char* fileName, int fileSamplesPerSec, bool loop) = 0;
    virtual int stopPlayAudioFileToRemote(int handle, int sessionId) = 0;
    virtual int sendDtmf(int handle, int sessionId, int dtmfMethod, int code, int dtmfDuration, bool playDtmfTone) = 0;
    virtual int refer(int handle, int sessionId, const char* referTo) = 0;
    // Names two sessions, unlike refer: sessionId and the one given as replaceSessionId.
    virtual int attendedRefer(int handle, int sessionId, int replaceSessionId, const char* referTo) = 0;
    virtual int enableCallForward(int handle, bool forBusyOnly, const char* forwardTo) = 0;
    virtual int disableCallForward(int handle) = 0;
    virtual int startRecord(int handle, int sessionId, const char* recordFilePath, const char* recordFileName, bool appendTimestamp, int audioFileFormat, int audioRecordMode, int videoFileCodecType, int videoRecordMode) = 0;
    virtual int getNumOfRecordingDevices(int handle) = 0;
    virtual int getNumOfPlayoutDevices(int handle) = 0;
    // The name is UTF-8, so the buffer length counts bytes and not characters.
    virtual int getRecordingDeviceName(int handle, int index, char* nameUTF8, int nameUTF8Length) = 0;
    virtual int getPlayoutDeviceName(int handle, int index, char* nameUTF8, int nameUTF8Length) = 0;
    virtual int setAudioDeviceId(int handle, int recordingDeviceId, int playoutDeviceId) = 0;
    virtual int enableAEC(int handle, int ecMode) = 0;
    virtual int enableAGC(int handle, int agcMode) = 0;
    virtual int enableANS(int handle, int nsMode) = 0;
    virtual int enableVAD(int handle, bool state) = 0;
    virtual int setMicVolume(int handle, int volume) = 0;
    virtual int setSpeakerVolume(int handle, int volume) = 0;
    virtual int muteMicrophone(int handle, bool mute) = 0;
    // A virtual added to this class also needs an override in UnavailableSipSdk; without one that
    // class is abstract and its static instance does not compile.
    virtual int muteSpeaker(int handle, bool mute) = 0;};

// Installs a backend for every later SDK call; nullptr restores the real one.
// The caller keeps ownership and swaps only while no instance is alive.
void SetSipSdkBackend(SipSdkBackend* backend);
// The backend the SDK calls forward to now.
SipSdkBackend& SipSdkBackendInUse();
