// The SIP SDK of the console: instances (one per account), registration, calls,
// media, transfers, recording and audio devices.
//
// Conventions of every call:
//  - text in and out is 8-bit text in the ANSI code page (UTF-8);
//  - a result of 0 is success, a negative result is an error code (below);
//  - an instance is named by the int handle PortSIP_initialize returns (> 0);
//  - a call is named by its session id (an int of 0 or more, owned by the SDK);
//  - a call on an unknown handle or session returns an error and changes nothing.
//
// Threads: every call may be made from the user-interface thread; each instance
// runs its own SDK thread, on which the callback object receives every event.
#pragma once

namespace PortSIP {

// Event types carried by the callback parameters.
enum SIP_EVENT {
    SIP_UNKNOWN = 0,
    SIP_REGISTER_SUCCESS = 1,
    SIP_REGISTER_FAILURE = 2,
    SIP_INVITE_INCOMING = 3,
    SIP_INVITE_TRYING = 4,
    SIP_INVITE_SESSION_PROGRESS = 5,
    SIP_INVITE_RINGING = 6,
    SIP_INVITE_ANSWERED = 7,
    SIP_INVITE_FAILURE = 8,
    SIP_INVITE_UPDATED = 9,
    SIP_INVITE_CONNECTED = 10,
    SIP_INVITE_BEGINING_FORWARD = 11,
    SIP_INVITE_CLOSED = 12,
    SIP_REMOTE_HOLD = 13,
    SIP_REMOTE_UNHOLD = 14,
    SIP_RECEIVED_REFER = 15,
    SIP_REFER_ACCEPTED = 16,
    SIP_REFER_REJECTED = 17,
    SIP_TRANSFER_TRYING = 18,
    SIP_TRANSFER_RINGING = 19,
    SIP_ACTV_TRANSFER_SUCCESS = 20,
    SIP_ACTV_TRANSFER_FAILURE = 21,
    SIP_RECEIVED_SIGNALING = 22,
    SIP_SENDING_SIGNALING = 23,
    SIP_WAITING_VOICEMESSAGE = 24,
    SIP_WAITING_FAXMESSAGE = 25,
    SIP_RECV_DTMFTONE = 26,
    SIP_RECV_MESSAGE = 27,
    SIP_PRESENCE_ONLINE = 34,
    SIP_RECV_OPTIONS = 36,
    SIP_RECV_INFO = 37,
};

// The parameters of one event. Made by the SDK, handed to the callback object,
// and released by whoever ends up holding it with PortSIP_delCallbackParameters.
// Texts are never null (empty when the event does not carry them) and stay valid
// until the object is released.
class CallbackParameters {
public:
    virtual ~CallbackParameters() = default;

    virtual int getEventType() const = 0;   // SIP_EVENT
    virtual int getSessionId() const = 0;   // -1 when the event names no call

    // The remote party: display name (UTF-8) and SIP address ("sip:user@host").
    virtual const char* getCallerDisplayName() const = 0;
    virtual const char* getCaller() const = 0;
    // The local party of the call (the called address of an incoming call).
    virtual const char* getCallee() const = 0;

    // Early media of a ringing or progress event: the remote side answered
    // with a session description, and that description carries audio.
    virtual bool getExistsEarlyMedia() const = 0;
    virtual bool getExistsAudio() const = 0;

    // The raw text of a received SIP message (received-signalling events).
    virtual const char* getSignaling() const = 0;
    // Status code and reason of a failure or progress event (0 / "" when none).
    virtual int getStatusCode() const = 0;
    virtual const char* getStatusText() const = 0;
    // The refer-to address of refer and transfer events.
    virtual const char* getReferTo() const = 0;
    // The key of a DTMF event: 0-9, 10 for '*', 11 for '#', 12-15 for A-D.
    virtual int getDtmfTone() const = 0;
    // The body of a MESSAGE or INFO request and its content type.
    virtual const char* getMessageText() const = 0;
    virtual const char* getContentType() const = 0;
};

// The callback object of an instance: its one operation is called on the SDK's
// own thread for every event, possibly while the instance holds its lock, so
// it must not wait for another thread. It owns the parameters it receives.
class AbstractCallbackDispatcher {
public:
    virtual ~AbstractCallbackDispatcher() = default;
    virtual void onSDKEvent(CallbackParameters* parameters) = 0;
};

} // namespace PortSIP

// Transports, SRTP policies, log levels, DTMF methods, record options.
enum { TRANSPORT_UDP = 0, TRANSPORT_TLS = 1, TRANSPORT_TCP = 2 };
enum { SRTP_POLICY_NONE = 0, SRTP_POLICY_FORCE = 1, SRTP_POLICY_PREFER = 2 };
enum { PORTSIP_LOG_NONE = -1, PORTSIP_LOG_ERROR = 1, PORTSIP_LOG_WARNING = 2, PORTSIP_LOG_INFO = 3, PORTSIP_LOG_DEBUG = 4 };
enum { DTMF_RFC2833 = 0, DTMF_INFO = 1 };
enum { FILEFORMAT_WAVE = 1 };
enum { RECORD_NONE = 0, RECORD_RECV = 1, RECORD_SEND = 2, RECORD_BOTH = 3 };
// Audio layer of PortSIP_initialize: the system's sound devices, or files in
// place of a sound card (a silent source and a discarding sink).
enum { AUDIO_DEVICE_LAYER_SYSTEM = 0, AUDIO_DEVICE_LAYER_FILES = 1 };

// Error codes (all negative).
enum {
    PORTSIP_ERR_FAILED = -1,
    PORTSIP_ERR_INVALID_HANDLE = -2,
    PORTSIP_ERR_INVALID_SESSION = -3,
    PORTSIP_ERR_INVALID_ARGUMENT = -4,
    PORTSIP_ERR_NOT_INITIALIZED = -5,
    PORTSIP_ERR_USER_NOT_SET = -6,
    PORTSIP_ERR_NOT_FOUND = -7,
    PORTSIP_ERR_WRONG_STATE = -8,
    PORTSIP_ERR_TOO_MANY_SESSIONS = -9,
    PORTSIP_ERR_FILE = -10,
};

// Instance and account.
int PortSIP_initialize(PortSIP::AbstractCallbackDispatcher* callback, int transport, int logLevel,
                       const char* logFilePath, int maxLines, const char* agent, int audioDeviceLayer,
                       int videoDeviceLayer, int* errorCode);
int PortSIP_unInitialize(int handle);
int PortSIP_getNICNums(int handle);
int PortSIP_getLocalIpAddress(int handle, int index, char* ip, int ipSize);
int PortSIP_setKeepAliveTime(int handle, int keepAliveSeconds);
int PortSIP_setUser(int handle, const char* userName, const char* displayName, const char* authName,
                    const char* password, const char* localIp, int localSipPort, const char* userDomain,
                    const char* sipServer, int sipServerPort, const char* stunServer, int stunServerPort,
                    const char* outboundServer, int outboundServerPort);
int PortSIP_setSrtpPolicy(int handle, int srtpPolicy);
int PortSIP_setRtpPortRange(int handle, int minAudioPort, int maxAudioPort, int minVideoPort, int maxVideoPort);
int PortSIP_setRtcpPortRange(int handle, int minAudioPort, int maxAudioPort, int minVideoPort, int maxVideoPort);
int PortSIP_clearAudioCodec(int handle);
int PortSIP_addAudioCodec(int handle, int payloadType);
int PortSIP_enableCallbackSendingSignaling(int handle, bool enable);
int PortSIP_enableCallbackReceivedSignaling(int handle, bool enable);
int PortSIP_registerServer(int handle, int expires, int retryTimes);
int PortSIP_unRegisterServer(int handle);
int PortSIP_addExtensionHeader(int handle, const char* headerName, const char* headerValue);
int PortSIP_clearAddExtensionHeaders(int handle);

// Events.
int PortSIP_delCallbackParameters(PortSIP::CallbackParameters* parameters);
// 0 when the header is in the message; its value (cut to fit, terminated) in headerValue.
int PortSIP_getExtensionHeaderValue(int handle, const char* sipMessage, const char* headerName, char* headerValue,
                                    int headerValueLength);

// Incoming calls.
int PortSIP_rejectCall(int handle, int sessionId, int code);
int PortSIP_forwardCall(int handle, int sessionId, const char* forwardTo);

// Calls. PortSIP_call returns the new session id, negative on failure.
int PortSIP_call(int handle, const char* callee, bool sendSdp, bool videoCall);
int PortSIP_answerCall(int handle, int sessionId, bool videoCall);
int PortSIP_hangUp(int handle, int sessionId);
int PortSIP_hold(int handle, int sessionId);
int PortSIP_unHold(int handle, int sessionId);
int PortSIP_muteSession(int handle, int sessionId, bool muteIncomingAudio, bool muteOutgoingAudio,
                        bool muteIncomingVideo, bool muteOutgoingVideo);
int PortSIP_playAudioFileToRemote(int handle, int sessionId, const char* fileName, int fileSamplesPerSec, bool loop);
int PortSIP_stopPlayAudioFileToRemote(int handle, int sessionId);
int PortSIP_sendDtmf(int handle, int sessionId, int dtmfMethod, int code, int dtmfDuration, bool playDtmfTone);

// Transfers and forwarding.
int PortSIP_refer(int handle, int sessionId, const char* referTo);
int PortSIP_attendedRefer(int handle, int sessionId, int replaceSessionId, const char* referTo);
int PortSIP_enableCallForward(int handle, bool forBusyOnly, const char* forwardTo);
int PortSIP_disableCallForward(int handle);

// Recording: the file is recordFilePath + recordFileName (+ time stamp) + ".wav",
// closed when the call ends.
int PortSIP_startRecord(int handle, int sessionId, const char* recordFilePath, const char* recordFileName,
                        bool appendTimestamp, int audioFileFormat, int audioRecordMode, int videoFileCodecType,
                        int videoRecordMode);

// Audio devices, processing and volumes (volumes 0 to 255).
int PortSIP_getNumOfRecordingDevices(int handle);
int PortSIP_getNumOfPlayoutDevices(int handle);
int PortSIP_getRecordingDeviceName(int handle, int index, char* nameUTF8, int nameUTF8Length);
int PortSIP_getPlayoutDeviceName(int handle, int index, char* nameUTF8, int nameUTF8Length);
int PortSIP_setAudioDeviceId(int handle, int recordingDeviceId, int playoutDeviceId);
int PortSIP_enableAEC(int handle, int ecMode);
int PortSIP_enableAGC(int handle, int agcMode);
int PortSIP_enableANS(int handle, int nsMode);
int PortSIP_enableVAD(int handle, bool state);
int PortSIP_setMicVolume(int handle, int volume);
int PortSIP_setSpeakerVolume(int handle, int volume);
int PortSIP_muteMicrophone(int handle, bool mute);
int PortSIP_muteSpeaker(int handle, bool mute);
