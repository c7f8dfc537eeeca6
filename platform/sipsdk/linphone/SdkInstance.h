// One SDK instance: a linphone core with its own SIP port and data folder,
// driven by its own SDK thread. Every operation locks the instance, so calls
// from other threads are serialised with the thread's iterations; events are
// collected under the lock and handed to the callback object on the SDK thread
// once the lock is released. The thread sleeps until there is work: a datagram
// or connection on the instance's SIP socket, an operation from another thread,
// the end of a media player, or at the latest the idle period, which paces the
// stack's own timers. Right after work it iterates a few times more at a
// short pace, for the steps the stack defers to its next iteration. The core starts with the first operation that
// needs it, so settings read only at its start (the keep-alive interval) can
// be given first.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sipsdk/PortSIP.h"
#include "platform/sipsdk/SipEventParameters.h"

struct _LinphoneCore;
struct _LinphoneCall;
struct _LinphoneAccount;
struct _LinphonePlayer;

class SdkInstance {
public:
    // The longest sleep of the SDK thread when nothing wakes it.
    static constexpr std::chrono::milliseconds kIdlePeriod{10};

    SdkInstance(int handle, PortSIP::AbstractCallbackDispatcher* callback,
                std::chrono::milliseconds idlePeriod = kIdlePeriod);
    ~SdkInstance();
    SdkInstance(const SdkInstance&) = delete;
    SdkInstance& operator=(const SdkInstance&) = delete;

    // Text of the last failure of an operation on this thread (for the log).
    static const std::string& lastFailure();
    // Makes ready what every core of the process shares and its first
    // creation pays for: the crypto token libraries, the factory, the SRTP
    // library (started once and kept up), and what a first core loads (one
    // core is made and released in a folder of its own). Any thread; waits
    // while a core is being made or released.
    static void prepareSharedState();

    // Prepares the core's configuration and its data folder. 0 or an error code.
    int start(int transport, int logLevel, const std::string& logFolder, int maxLines, const std::string& agent,
              bool fileAudio);
    // Ends every call, unregisters (once), stops the thread and releases the core
    // and its data folder (idempotent). Bounded: about a second when the registrar
    // does not answer; the process-wide lock is held only for single iterations.
    void stop();
    // Whether the caller runs on this instance's SDK thread (inside its callback).
    bool onSdkThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    // How long a REGISTER may stay unanswered before it counts as failed.
    void setRegistrationTimeout(std::chrono::milliseconds timeout);
    // The SIP port the instance listens on (0 before it has one).
    int sipPort();
    // Whether the call's received audio is silenced here: 1 yes, 0 no, or an error code.
    int speakerMutedOf(int sessionId);
    // What the instance still holds of calls: its sessions and the ended
    // calls the media engine remembers.
    struct CallsHeld {
        int sessions = 0;
        int endedCalls = 0;
    };
    CallsHeld callsHeld();

    int setKeepAliveTime(int seconds);
    int setUser(const char* userName, const char* displayName, const char* authName, const char* password,
                const char* localIp, int localSipPort, const char* userDomain, const char* sipServer,
                int sipServerPort, const char* stunServer, int stunServerPort, const char* outboundServer,
                int outboundServerPort);
    int setSrtpPolicy(int policy);
    int setRtpPortRange(int minAudio, int maxAudio, int minVideo, int maxVideo);
    int setRtcpPortRange(int minAudio, int maxAudio, int minVideo, int maxVideo);
    int clearAudioCodec();
    int addAudioCodec(int payload);
    int enableCallbackSendingSignaling(bool enable);
    int enableCallbackReceivedSignaling(bool enable);
    int registerServer(int expires, int retryTimes);
    int unRegisterServer();
    int addExtensionHeader(const char* name, const char* value);
    int clearAddExtensionHeaders();

    int rejectCall(int sessionId, int code);
    int forwardCall(int sessionId, const char* forwardTo);
    int call(const char* callee, bool sendSdp, bool videoCall);
    int answerCall(int sessionId, bool videoCall);
    int hangUp(int sessionId);
    int hold(int sessionId);
    int unHold(int sessionId);
    int muteSession(int sessionId, bool muteIncomingAudio, bool muteOutgoingAudio);
    int playAudioFileToRemote(int sessionId, const char* fileName, bool loop);
    int stopPlayAudioFileToRemote(int sessionId);
    int sendDtmf(int sessionId, int method, int code, int duration, bool playTone);
    int refer(int sessionId, const char* referTo);
    int attendedRefer(int sessionId, int replaceSessionId);
    int enableCallForward(bool busyOnly, const char* forwardTo);
    int disableCallForward();
    int startRecord(int sessionId, const std::string& path, int audioFileFormat, int audioRecordMode);

    int getNumOfRecordingDevices();
    int getNumOfPlayoutDevices();
    int getRecordingDeviceName(int index, char* name, int nameLength);
    int getPlayoutDeviceName(int index, char* name, int nameLength);
    int setAudioDeviceId(int recordingDeviceId, int playoutDeviceId);
    int enableAEC(int mode);
    int enableAGC(int mode);
    int enableANS(int mode);
    int enableVAD(bool state);
    int setMicVolume(int volume);
    int setSpeakerVolume(int volume);
    int muteMicrophone(bool mute);
    int muteSpeaker(bool mute);

private:
    struct Session {
        int id = -1;
        _LinphoneCall* call = nullptr;
        bool outgoing = false;
        bool endedLocally = false;   // hung up, rejected or forwarded here: no end event
        bool connected = false;
        bool remoteHeld = false;
        bool incomingMuted = false;  // the session's own mute of the received audio
        bool outgoingMuted = false;  // the session's own mute of the sent audio
        bool transferAccepted = false;
        bool loopPlay = false;
        bool playerHooked = false;
        bool playerOpen = false;
        std::string recordLink;      // where the media engine writes the recording
        std::string lastSignaling;
        // A re-INVITE cannot start while an INFO of the same dialog is pending:
        // hold and take-back right after an INFO key wait until it has had time to finish.
        std::chrono::steady_clock::time_point infoSentAt{};
        int deferredHold = -1;  // 1 hold, 0 take back, -1 nothing waiting
    };

    friend struct SdkCallbacks;  // the core's callbacks (run under the instance lock)
    friend struct SdkEngineLockProbe;  // tests: hold the engine lock as a long iteration does

    void run();
    // Hands the events made so far to the callback object, in order. SDK
    // thread, under the lock (the callback object never waits).
    void deliverPending();
    // Wakes the SDK thread (any thread; harmless when it is awake).
    void wake();
    // Sleeps until a SIP socket is readable, wake() was called or the period
    // ran out; true when woken by work. SDK thread only, without the lock.
    bool waitForWork(std::chrono::milliseconds period);
    // Looks up the sockets the stack listens on for this instance's SIP port.
    // SDK thread, under the lock.
    void findSipSockets();
    // The lock of an operation from outside: on release the SDK thread is
    // woken, so what the operation set in motion goes out at once.
    class OperationLock {
    public:
        explicit OperationLock(SdkInstance& sdk);
        ~OperationLock();
        OperationLock(const OperationLock&) = delete;
        OperationLock& operator=(const OperationLock&) = delete;

    private:
        SdkInstance& sdk_;
        std::unique_lock<std::mutex> lock_;
    };
    // Makes and starts the core and the SDK thread unless done; under the lock.
    bool ensureStarted();
    bool createCore();
    OperationLock lockStarted();
    // Turns registration off, which sends the un-REGISTER; false when it was off.
    bool unregisterStarted();
    // One iteration of a stopping core under the lock: true when done or late.
    bool drainStep(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);
    void removeDataDir();
    void handleCallState(_LinphoneCall* call, int state);
    void handleTransferState(_LinphoneCall* call, int state);
    void handleRegistration(int state);
    void checkRegistrationTimeout();
    void restartLoopingPlayers();
    void runDeferredHolds();
    int holdOrResume(Session& s, bool hold);
    // Puts a new account with the same settings in place of the current one.
    int replaceAccount();
    void reportRegistrationFailure(int code, const std::string& reason);

    Session* session(int id);
    // Whether the instance holds a session of this id, without the engine
    // lock: an operation on a session that never was or has been released
    // is refused at once instead of waiting for the engine's iteration. A
    // held session is still looked up under the engine lock, which has the
    // last word (it may be released meanwhile). Ids are never used again.
    bool holdsSession(int id) const;
    Session* sessionOf(_LinphoneCall* call, bool create);
    int fail(int code, std::string text);
    SipEventParameters& post(int type, const Session* s);
    void fillParty(SipEventParameters& e, _LinphoneCall* call);
    void postSignaling(Session& s);
    // Puts the session's and the operator's mutes on its call's audio stream.
    void applyMutes(const Session& s);
    void applyCodecs();
    void* newCallParams(_LinphoneCall* call, const Session* s);
    std::vector<std::string> soundDevices(bool capture);

    const int handle_;
    PortSIP::AbstractCallbackDispatcher* const callback_;

    // One lock for every instance: the SIP stack's parsers are shared by all
    // cores of the process, so no two cores may run at the same time.
    static std::mutex& stackMutex();
    std::mutex& mutex_ = stackMutex();
    const std::chrono::milliseconds idlePeriod_;
    int wakeFd_ = -1;               // eventfd that wake() signals
    std::thread thread_;
    bool socketsStale_ = true;      // the SIP port changed: look the sockets up again
    std::vector<int> sipSockets_;   // SDK thread only
    std::chrono::steady_clock::time_point socketsFoundAt_{};
    int busyWakes_ = 0;             // wakes by a socket in a row (a socket nobody reads)
    bool stopping_ = false;
    bool started_ = false;
    std::atomic<bool> playerEof_{false};

    _LinphoneCore* core_ = nullptr;
    void* config_ = nullptr;  // the core's configuration, filled before the core is made
    std::string agent_;
    void* coreCbs_ = nullptr;
    void* playerCbs_ = nullptr;
    std::string dataDir_;
    int transport_ = TRANSPORT_UDP;
    int maxLines_ = 0;
    bool fileAudio_ = false;

    // Account.
    bool userSet_ = false;
    std::string identity_;       // sip:user@domain
    std::string displayName_;
    std::string serverUri_;      // sip:server:port;transport=...
    std::string proxyUri_;
    _LinphoneAccount* account_ = nullptr;
    bool registering_ = false;
    bool registered_ = false;
    int retriesLeft_ = 0;
    std::chrono::steady_clock::time_point registerDeadline_{};
    std::chrono::milliseconds registerTimeout_{15000};
    int expires_ = 0;  // the registration period asked for, in seconds
    // When the registrar's last acceptance runs out; a refresh must be
    // accepted before then or the registration counts as lost.
    std::chrono::steady_clock::time_point registeredUntil_{};
    std::chrono::steady_clock::time_point unregisterStartedAt_{};
    std::array<int, 4> rtpPorts_{};  // audio minimum, maximum, video minimum, maximum

    std::vector<int> codecs_;
    bool telephoneEvent_ = true;
    bool comfortNoise_ = false;
    bool codecsChosen_ = false;  // the codec list was set: it alone is offered
    bool signalingEvents_ = false;
    std::vector<std::pair<std::string, std::string>> extensionHeaders_;
    std::string forwardTo_;
    bool forwardBusyOnly_ = false;
    bool speakerMuted_ = false;

    std::map<int, Session> sessions_;
    // The ids of sessions_, under a lock of their own that is taken last
    // (never held while the engine lock is taken).
    mutable std::mutex liveMutex_;
    std::set<int> liveSessions_;
    std::vector<std::unique_ptr<SipEventParameters>> pending_;
    std::vector<std::string> logLater_;  // failures of deferred work, logged outside the lock
};
