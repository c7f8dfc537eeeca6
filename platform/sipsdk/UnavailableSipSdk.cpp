/*
 * Answers the SDK's calls when the engine's library could not be loaded and no other backend is
 * installed, so callers get error results instead of a null backend. initialize logs the reason
 * and gives no handle, and the calls that take a handle then return PORTSIP_ERR_INVALID_HANDLE
 * without looking at their arguments. delCallbackParameters still does its work, since freeing an
 * event object needs no engine. SipSdkModule::load() tries only once, so this backend stays in use
 * for the rest of the run unless another is installed.
 */
#include "platform/sipsdk/UnavailableSipSdk.h"

#include "platform/PlatformLog.h"
#include "platform/sipsdk/SipSdkModule.h"

// Built at the first request, which C++ makes safe against several threads asking at once. The
// object has no per-call state to share, and the reference stays valid until static objects are
// destroyed at exit.
UnavailableSipSdk& UnavailableSipSdk::instance()
{
    static UnavailableSipSdk sdk;
    return sdk;
}

// None of the arguments but errorCode is used: the callback is not kept, so no event will ever
// reach it from here.
int UnavailableSipSdk::initialize(PortSIP::AbstractCallbackDispatcher* callback, int transport, int logLevel, const char* logFilePath, int maxLines, const char* agent, int audioDeviceLayer, int videoDeviceLayer, int* errorCode)
{
    // load() logs its failure once; this line is written at each attempt to make an instance, so
    // the log shows which attempts failed and why. error() takes the module's lock, which load()
    // has released by the time it returns.
    PlatformLog(QStringLiteral("PortSIP_initialize"), QStringLiteral("no SIP engine: %1").arg(SipSdkModule::error()));
    // The caller may pass null when it does not want the reason.
    if (errorCode)
        *errorCode = PORTSIP_ERR_NOT_INITIALIZED;
    // 0 takes the place of a handle; the error code above is what tells the caller why.
    return 0;
}

// No instance was ever made here, so there is nothing to release and any handle is invalid, 0
// included.
int UnavailableSipSdk::unInitialize(int handle)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

// Returns the error code and not a count of 0, so a caller can tell a missing engine from a
// machine without network interfaces.
int UnavailableSipSdk::getNICNums(int handle)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

// ip is not written, not even with a terminating zero, so its content after this call is whatever
// the caller put there.
int UnavailableSipSdk::getLocalIpAddress(int handle, int index, char* ip, int ipSize)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::setKeepAliveTime(int handle, int keepAliveSeconds)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

// The strings are neither read nor kept, so null pointers do no harm and the password goes
// nowhere.
int UnavailableSipSdk::setUser(int handle, const char* userName, const char* displayName, const char* authName, const char* password, const char* localIp, int localSipPort, const char* userDomain, const char* sipServer, int sipServerPort, const char* stunServer, int stunServerPort, const char* outboundServer, int outboundServerPort)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::setSrtpPolicy(int handle, int srtpPolicy)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::setRtpPortRange(int handle, int minAudioPort, int maxAudioPort, int minVideoPort, int maxVideoPort)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::setRtcpPortRange(int handle, int minAudioPort, int maxAudioPort, int minVideoPort, int maxVideoPort)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::clearAudioCodec(int handle)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::addAudioCodec(int handle, int payloadType)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::enableCallbackSendingSignaling(int handle, bool enable)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::enableCallbackReceivedSignaling(int handle, bool enable)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::registerServer(int handle, int expires, int retryTimes)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::unRegisterServer(int handle)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::addExtensionHeader(int handle, const char* headerName, const char* headerValue)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::clearAddExtensionHeaders(int handle)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

// The one call besides initialize that differs: the event object belongs to the SDK side once
// handed over, and an error here would leave it allocated. It must come from new and not be
// deleted again by the caller; null is harmless, as delete ignores it.
int UnavailableSipSdk::delCallbackParameters(PortSIP::CallbackParameters* parameters)
{
    delete parameters;
    return 0;
}

// Fails even though the message text is at hand, and leaves headerValue unwritten.
int UnavailableSipSdk::getExtensionHeaderValue(int handle, const char* sipMessage, const char* headerName, char* headerValue, int headerValueLength)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::rejectCall(int handle, int sessionId, int code)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::forwardCall(int handle, int sessionId, const char* forwardTo)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

// No session is created, so the result must not be kept as a session id.
int UnavailableSipSdk::call(int handle, const char* callee, bool sendSdp, bool videoCall)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::answerCall(int handle, int sessionId, bool videoCall)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::hangUp(int handle, int sessionId)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::hold(int handle, int sessionId)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::unHold(int handle, int sessionId)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::muteSession(int handle, int sessionId, bool muteIncomingAudio, bool muteOutgoingAudio, bool muteIncomingVideo, bool muteOutgoingVideo)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::playAudioFileToRemote(int handle, int sessionId, const char* fileName, int fileSamplesPerSec, bool loop)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::stopPlayAudioFileToRemote(int handle, int sessionId)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::sendDtmf(int handle, int sessionId, int dtmfMethod, int code, int dtmfDuration, bool playDtmfTone)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::refer(int handle, int sessionId, const char* referTo)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::attendedRefer(int handle, int sessionId, int replaceSessionId, const char* referTo)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::enableCallForward(int handle, bool forBusyOnly, const char* forwardTo)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::disableCallForward(int handle)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

// Fails before touching the paths: no folder or file is created.
int UnavailableSipSdk::startRecord(int handle, int sessionId, const char* recordFilePath, const char* recordFileName, bool appendTimestamp, int audioFileFormat, int audioRecordMode, int videoFileCodecType, int videoRecordMode)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

// As with getNICNums, the result is an error code and not an empty device list.
int UnavailableSipSdk::getNumOfRecordingDevices(int handle)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::getNumOfPlayoutDevices(int handle)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

// nameUTF8 stays as the caller left it, so a name may be read only after a successful result.
int UnavailableSipSdk::getRecordingDeviceName(int handle, int index, char* nameUTF8, int nameUTF8Length)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::getPlayoutDeviceName(int handle, int index, char* nameUTF8, int nameUTF8Length)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::setAudioDeviceId(int handle, int recordingDeviceId, int playoutDeviceId)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::enableAEC(int handle, int ecMode)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::enableAGC(int handle, int agcMode)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::enableANS(int handle, int nsMode)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::enableVAD(int handle, bool state)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

// The volume is not remembered, so nothing set here carries over to a backend installed later.
int UnavailableSipSdk::setMicVolume(int handle, int volume)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::setSpeakerVolume(int handle, int volume)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::muteMicrophone(int handle, bool mute)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}

int UnavailableSipSdk::muteSpeaker(int handle, bool mute)
{
    return PORTSIP_ERR_INVALID_HANDLE;
}
