/*
 * Answers the SIP SDK's operations without doing any SIP work. Apart from instance, find and
 * delCallbackParameters, each operation ignores its arguments and returns
 * PORTSIP_ERR_NOT_INITIALIZED, which is -5. No state is kept between calls, so their order makes
 * no difference. Callers see failure through the result alone, since output parameters are left
 * unwritten.
 */
#include "platform/sipsdk/LinphoneSdk.h"

LinphoneSdk& LinphoneSdk::instance()
{
    // Created on the first call, with thread-safe initialisation, and shared by all callers.
    static LinphoneSdk sdk;
    return sdk;
}

// The result is an empty pointer for any handle, so a caller has to test it before use.
std::shared_ptr<SdkInstance> LinphoneSdk::find(int) { return nullptr; }

// Valid handles are greater than 0, so -5 cannot be taken for one. *errorCode is not written and
// the callback is not kept, so no event reaches it from here.
int LinphoneSdk::initialize(PortSIP::AbstractCallbackDispatcher* callback, int transport, int logLevel, const char* logFilePath, int maxLines, const char* agent, int audioDeviceLayer, int videoDeviceLayer, int* errorCode) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::unInitialize(int handle) { return PORTSIP_ERR_NOT_INITIALIZED; }
// A negative number in place of a count: a loop from 0 up to it runs zero times, but a size
// computed from it would be wrong.
int LinphoneSdk::getNICNums(int handle) { return PORTSIP_ERR_NOT_INITIALIZED; }
// The ip buffer is not even terminated, so it may be read only after a result of 0.
int LinphoneSdk::getLocalIpAddress(int handle, int index, char* ip, int ipSize) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::setKeepAliveTime(int handle, int keepAliveSeconds) { return PORTSIP_ERR_NOT_INITIALIZED; }
// None of the texts is copied or kept, the password included, so the caller may release them at
// once.
int LinphoneSdk::setUser(int handle, const char* userName, const char* displayName, const char* authName, const char* password, const char* localIp, int localSipPort, const char* userDomain, const char* sipServer, int sipServerPort, const char* stunServer, int stunServerPort, const char* outboundServer, int outboundServerPort) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::setSrtpPolicy(int handle, int srtpPolicy) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::setRtpPortRange(int handle, int minAudioPort, int maxAudioPort, int minVideoPort, int maxVideoPort) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::setRtcpPortRange(int handle, int minAudioPort, int maxAudioPort, int minVideoPort, int maxVideoPort) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::clearAudioCodec(int handle) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::addAudioCodec(int handle, int payloadType) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::enableCallbackSendingSignaling(int handle, bool enable) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::enableCallbackReceivedSignaling(int handle, bool enable) { return PORTSIP_ERR_NOT_INITIALIZED; }
// No registration event follows; the return value is the whole answer, and code waiting for
// success or failure through the callback would wait in vain.
int LinphoneSdk::registerServer(int handle, int expires, int retryTimes) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::unRegisterServer(int handle) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::addExtensionHeader(int handle, const char* headerName, const char* headerValue) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::clearAddExtensionHeaders(int handle) { return PORTSIP_ERR_NOT_INITIALIZED; }
// The one operation that does its work and returns 0. The object is deleted through its base
// class, which is right because CallbackParameters has a virtual destructor. A null pointer is
// harmless to delete; passing the same object twice is not allowed.
int LinphoneSdk::delCallbackParameters(PortSIP::CallbackParameters* parameters) { delete parameters; return 0; }
// headerValue stays as the caller left it, so its content means nothing after this result.
int LinphoneSdk::getExtensionHeaderValue(int handle, const char* sipMessage, const char* headerName, char* headerValue, int headerValueLength) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::rejectCall(int handle, int sessionId, int code) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::forwardCall(int handle, int sessionId, const char* forwardTo) { return PORTSIP_ERR_NOT_INITIALIZED; }
// Session ids start at 0, so the negative result is not a call that could later be hung up.
int LinphoneSdk::call(int handle, const char* callee, bool sendSdp, bool videoCall) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::answerCall(int handle, int sessionId, bool videoCall) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::hangUp(int handle, int sessionId) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::hold(int handle, int sessionId) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::unHold(int handle, int sessionId) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::muteSession(int handle, int sessionId, bool muteIncomingAudio, bool muteOutgoingAudio, bool muteIncomingVideo, bool muteOutgoingVideo) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::playAudioFileToRemote(int handle, int sessionId, const char* fileName, int fileSamplesPerSec, bool loop) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::stopPlayAudioFileToRemote(int handle, int sessionId) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::sendDtmf(int handle, int sessionId, int dtmfMethod, int code, int dtmfDuration, bool playDtmfTone) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::refer(int handle, int sessionId, const char* referTo) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::attendedRefer(int handle, int sessionId, int replaceSessionId, const char* referTo) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::enableCallForward(int handle, bool forBusyOnly, const char* forwardTo) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::disableCallForward(int handle) { return PORTSIP_ERR_NOT_INITIALIZED; }
// No file is created, so there is nothing to close or remove afterwards.
int LinphoneSdk::startRecord(int handle, int sessionId, const char* recordFilePath, const char* recordFileName, bool appendTimestamp, int audioFileFormat, int audioRecordMode, int videoFileCodecType, int videoRecordMode) { return PORTSIP_ERR_NOT_INITIALIZED; }
// As with getNICNums, the result has to be checked for a negative value before it serves as a
// device count.
int LinphoneSdk::getNumOfRecordingDevices(int handle) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::getNumOfPlayoutDevices(int handle) { return PORTSIP_ERR_NOT_INITIALIZED; }
// The name buffer is left untouched, here and in getPlayoutDeviceName.
int LinphoneSdk::getRecordingDeviceName(int handle, int index, char* nameUTF8, int nameUTF8Length) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::getPlayoutDeviceName(int handle, int index, char* nameUTF8, int nameUTF8Length) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::setAudioDeviceId(int handle, int recordingDeviceId, int playoutDeviceId) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::enableAEC(int handle, int ecMode) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::enableAGC(int handle, int agcMode) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::enableANS(int handle, int nsMode) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::enableVAD(int handle, bool state) { return PORTSIP_ERR_NOT_INITIALIZED; }
// The volume is neither checked nor stored, so a later call cannot depend on it.
int LinphoneSdk::setMicVolume(int handle, int volume) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::setSpeakerVolume(int handle, int volume) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::muteMicrophone(int handle, bool mute) { return PORTSIP_ERR_NOT_INITIALIZED; }
int LinphoneSdk::muteSpeaker(int handle, bool mute) { return PORTSIP_ERR_NOT_INITIALIZED; }
