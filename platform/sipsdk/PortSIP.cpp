// The SDK's free functions: each forwards to the backend in use.
#include "platform/sipsdk/PortSIP.h"
#include "platform/sipsdk/SdkWarmUp.h"
#include "platform/sipsdk/SipSdkBackend.h"

// The only function here that does something before forwarding: it waits for the start-up
// preparation, so the calling thread can block at this point. The wait has to stay ahead of the
// backend call. The others do not wait, as they work on a handle this one has returned.
int PortSIP_initialize(PortSIP::AbstractCallbackDispatcher* callback, int transport, int logLevel, const char* logFilePath, int maxLines, const char* agent, int audioDeviceLayer, int videoDeviceLayer, int* errorCode)
{
    // What the preparation begun at start-up does must not run twice or
    // alongside a core being made.
    SdkWarmUp::await();
    // The backend is asked for anew on each call and not cached here, and its result goes back
    // unchanged: a handle above 0 or a negative error code.
    return SipSdkBackendInUse().initialize(callback, transport, logLevel, logFilePath, maxLines, agent, audioDeviceLayer, videoDeviceLayer, errorCode);
}

// The handle goes through unchecked, here and in the functions below; judging whether it is known
// is left to the backend.
int PortSIP_unInitialize(int handle)
{
    return SipSdkBackendInUse().unInitialize(handle);
}

int PortSIP_getNICNums(int handle)
{
    return SipSdkBackendInUse().getNICNums(handle);
}

// ip and ipSize belong together: the size has to be that of the caller's buffer, since nothing
// here checks either of them.
int PortSIP_getLocalIpAddress(int handle, int index, char* ip, int ipSize)
{
    return SipSdkBackendInUse().getLocalIpAddress(handle, index, ip, ipSize);
}

int PortSIP_setKeepAliveTime(int handle, int keepAliveSeconds)
{
    return SipSdkBackendInUse().setKeepAliveTime(handle, keepAliveSeconds);
}

// Fourteen arguments with many neighbours of the same type, so two swapped ones still compile. The
// order is user texts, local address and port, domain, then a host and port pair each for the SIP,
// STUN and outbound servers.
int PortSIP_setUser(int handle, const char* userName, const char* displayName, const char* authName, const char* password, const char* localIp, int localSipPort, const char* userDomain, const char* sipServer, int sipServerPort, const char* stunServer, int stunServerPort, const char* outboundServer, int outboundServerPort)
{
    return SipSdkBackendInUse().setUser(handle, userName, displayName, authName, password, localIp, localSipPort, userDomain, sipServer, sipServerPort, stunServer, stunServerPort, outboundServer, outboundServerPort);
}

int PortSIP_setSrtpPolicy(int handle, int srtpPolicy)
{
    return SipSdkBackendInUse().setSrtpPolicy(handle, srtpPolicy);
}

// Both audio bounds come before both video bounds, each as minimum then maximum. The bounds are
// not compared here, so a reversed range reaches the backend as it is.
int PortSIP_setRtpPortRange(int handle, int minAudioPort, int maxAudioPort, int minVideoPort, int maxVideoPort)
{
    return SipSdkBackendInUse().setRtpPortRange(handle, minAudioPort, maxAudioPort, minVideoPort, maxVideoPort);
}

// Takes its bounds in the same order as PortSIP_setRtpPortRange; neither function derives its
// ports from the other's.
int PortSIP_setRtcpPortRange(int handle, int minAudioPort, int maxAudioPort, int minVideoPort, int maxVideoPort)
{
    return SipSdkBackendInUse().setRtcpPortRange(handle, minAudioPort, maxAudioPort, minVideoPort, maxVideoPort);
}

int PortSIP_clearAudioCodec(int handle)
{
    return SipSdkBackendInUse().clearAudioCodec(handle);
}

// Adds a single payload type per call, so a list of codecs takes one call for each, with
// PortSIP_clearAudioCodec as the separate call for emptying it.
int PortSIP_addAudioCodec(int handle, int payloadType)
{
    return SipSdkBackendInUse().addAudioCodec(handle, payloadType);
}

int PortSIP_enableCallbackSendingSignaling(int handle, bool enable)
{
    return SipSdkBackendInUse().enableCallbackSendingSignaling(handle, enable);
}

int PortSIP_enableCallbackReceivedSignaling(int handle, bool enable)
{
    return SipSdkBackendInUse().enableCallbackReceivedSignaling(handle, enable);
}

// expires and retryTimes are both plain integers in this order; swapping them would compile and
// change the meaning.
int PortSIP_registerServer(int handle, int expires, int retryTimes)
{
    return SipSdkBackendInUse().registerServer(handle, expires, retryTimes);
}

int PortSIP_unRegisterServer(int handle)
{
    return SipSdkBackendInUse().unRegisterServer(handle);
}

int PortSIP_addExtensionHeader(int handle, const char* headerName, const char* headerValue)
{
    return SipSdkBackendInUse().addExtensionHeader(handle, headerName, headerValue);
}

int PortSIP_clearAddExtensionHeaders(int handle)
{
    return SipSdkBackendInUse().clearAddExtensionHeaders(handle);
}

// Takes no handle, so the object goes to whichever backend is in use at the time of release. The
// pointer must not be used after this call.
int PortSIP_delCallbackParameters(PortSIP::CallbackParameters* parameters)
{
    return SipSdkBackendInUse().delCallbackParameters(parameters);
}

// headerValueLength is the size of the caller's buffer, not the length of the header's value. A
// result other than 0 leaves no value to rely on.
int PortSIP_getExtensionHeaderValue(int handle, const char* sipMessage, const char* headerName, char* headerValue, int headerValueLength)
{
    return SipSdkBackendInUse().getExtensionHeaderValue(handle, sipMessage, headerName, headerValue, headerValueLength);
}

int PortSIP_rejectCall(int handle, int sessionId, int code)
{
    return SipSdkBackendInUse().rejectCall(handle, sessionId, code);
}

int PortSIP_forwardCall(int handle, int sessionId, const char* forwardTo)
{
    return SipSdkBackendInUse().forwardCall(handle, sessionId, forwardTo);
}

// Success has to be tested with >= 0: session id 0 is a valid call, so a test for "not zero" would
// take it for a failure, and a test for "equals 0" would miss session 1.
int PortSIP_call(int handle, const char* callee, bool sendSdp, bool videoCall)
{
    return SipSdkBackendInUse().call(handle, callee, sendSdp, videoCall);
}

int PortSIP_answerCall(int handle, int sessionId, bool videoCall)
{
    return SipSdkBackendInUse().answerCall(handle, sessionId, videoCall);
}

int PortSIP_hangUp(int handle, int sessionId)
{
    return SipSdkBackendInUse().hangUp(handle, sessionId);
}

int PortSIP_hold(int handle, int sessionId)
{
    return SipSdkBackendInUse().hold(handle, sessionId);
}

int PortSIP_unHold(int handle, int sessionId)
{
    return SipSdkBackendInUse().unHold(handle, sessionId);
}

// Incoming comes before outgoing, for audio and then for video. The flags false, true, false,
// false thus ask for muting the outgoing audio alone.
int PortSIP_muteSession(int handle, int sessionId, bool muteIncomingAudio, bool muteOutgoingAudio, bool muteIncomingVideo, bool muteOutgoingVideo)
{
    return SipSdkBackendInUse().muteSession(handle, sessionId, muteIncomingAudio, muteOutgoingAudio, muteIncomingVideo, muteOutgoingVideo);
}

int PortSIP_playAudioFileToRemote(int handle, int sessionId, const char* fileName, int fileSamplesPerSec, bool loop)
{
    return SipSdkBackendInUse().playAudioFileToRemote(handle, sessionId, fileName, fileSamplesPerSec, loop);
}

int PortSIP_stopPlayAudioFileToRemote(int handle, int sessionId)
{
    return SipSdkBackendInUse().stopPlayAudioFileToRemote(handle, sessionId);
}

// The method stands before the code, and both are integers: method 1 with code 0, when swapped,
// becomes method 0 with code 1 and still compiles.
int PortSIP_sendDtmf(int handle, int sessionId, int dtmfMethod, int code, int dtmfDuration, bool playDtmfTone)
{
    return SipSdkBackendInUse().sendDtmf(handle, sessionId, dtmfMethod, code, dtmfDuration, playDtmfTone);
}

int PortSIP_refer(int handle, int sessionId, const char* referTo)
{
    return SipSdkBackendInUse().refer(handle, sessionId, referTo);
}

// The two session ids are not interchangeable: the first names the call on which the transfer is
// asked for, the second the call to be replaced.
int PortSIP_attendedRefer(int handle, int sessionId, int replaceSessionId, const char* referTo)
{
    return SipSdkBackendInUse().attendedRefer(handle, sessionId, replaceSessionId, referTo);
}

int PortSIP_enableCallForward(int handle, bool forBusyOnly, const char* forwardTo)
{
    return SipSdkBackendInUse().enableCallForward(handle, forBusyOnly, forwardTo);
}

int PortSIP_disableCallForward(int handle)
{
    return SipSdkBackendInUse().disableCallForward(handle);
}

// Path, name and time stamp option are handed on separately; the file name is not put together
// here.
int PortSIP_startRecord(int handle, int sessionId, const char* recordFilePath, const char* recordFileName, bool appendTimestamp, int audioFileFormat, int audioRecordMode, int videoFileCodecType, int videoRecordMode)
{
    return SipSdkBackendInUse().startRecord(handle, sessionId, recordFilePath, recordFileName, appendTimestamp, audioFileFormat, audioRecordMode, videoFileCodecType, videoRecordMode);
}

// The result may be a negative error code, so it needs a check before it serves as a loop bound or
// a size.
int PortSIP_getNumOfRecordingDevices(int handle)
{
    return SipSdkBackendInUse().getNumOfRecordingDevices(handle);
}

int PortSIP_getNumOfPlayoutDevices(int handle)
{
    return SipSdkBackendInUse().getNumOfPlayoutDevices(handle);
}

// nameUTF8Length is the size of the buffer in bytes, not in characters; a UTF-8 character can take
// up to four.
int PortSIP_getRecordingDeviceName(int handle, int index, char* nameUTF8, int nameUTF8Length)
{
    return SipSdkBackendInUse().getRecordingDeviceName(handle, index, nameUTF8, nameUTF8Length);
}

int PortSIP_getPlayoutDeviceName(int handle, int index, char* nameUTF8, int nameUTF8Length)
{
    return SipSdkBackendInUse().getPlayoutDeviceName(handle, index, nameUTF8, nameUTF8Length);
}

// Recording device first, playout device second. Both are set in one call, so changing one means
// passing the other again.
int PortSIP_setAudioDeviceId(int handle, int recordingDeviceId, int playoutDeviceId)
{
    return SipSdkBackendInUse().setAudioDeviceId(handle, recordingDeviceId, playoutDeviceId);
}

// The mode is an integer that is passed on as it is, as in the AGC and ANS calls below;
// PortSIP_enableVAD takes a plain on or off instead.
int PortSIP_enableAEC(int handle, int ecMode)
{
    return SipSdkBackendInUse().enableAEC(handle, ecMode);
}

int PortSIP_enableAGC(int handle, int agcMode)
{
    return SipSdkBackendInUse().enableAGC(handle, agcMode);
}

int PortSIP_enableANS(int handle, int nsMode)
{
    return SipSdkBackendInUse().enableANS(handle, nsMode);
}

int PortSIP_enableVAD(int handle, bool state)
{
    return SipSdkBackendInUse().enableVAD(handle, state);
}

// The value is not clamped to 0 to 255 here, so a caller scaling from percent has to do it: 50
// percent is about 128.
int PortSIP_setMicVolume(int handle, int volume)
{
    return SipSdkBackendInUse().setMicVolume(handle, volume);
}

int PortSIP_setSpeakerVolume(int handle, int volume)
{
    return SipSdkBackendInUse().setSpeakerVolume(handle, volume);
}

int PortSIP_muteMicrophone(int handle, bool mute)
{
    return SipSdkBackendInUse().muteMicrophone(handle, mute);
}

// Muting is a call of its own and does not go through PortSIP_setSpeakerVolume, so no volume is
// saved or restored here.
int PortSIP_muteSpeaker(int handle, bool mute)
{
    return SipSdkBackendInUse().muteSpeaker(handle, mute);
}
