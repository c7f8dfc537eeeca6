#include "platform/sipsdk/linphone/SdkInstance.h"

#include "platform/audio/SoundServer.h"
#include "platform/sipsdk/linphone/SoundDeviceNames.h"

#include <belle-sip/belle-sip.h>
#include <linphone/core.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

#include <QString>

#include "platform/PlatformLog.h"
#include "platform/audio/WaveFile.h"
#include "platform/sipsdk/linphone/SdkMappings.h"

// The received request or response a call's remote parameters were built from
// (the media engine keeps the whole message as the call's received headers).
extern "C" const void* linphone_call_params_get_custom_headers(const LinphoneCallParams* params);

namespace fs = std::filesystem;

namespace {

thread_local std::string failureText;

std::mutex factoryMutex;  // the factory's folders and the log service are shared by every core

std::atomic<int> nextSessionId{1};

// Incoming calls the media engine still offers when every line is busy.
constexpr int callsBeyondLines = 16;

// The stack drops an ended call's audio stream a moment before it releases
// the call: mutes, players and recordings must leave such a call alone.
bool callEnded(LinphoneCall* call)
{
    const LinphoneCallState state = linphone_call_get_state(call);
    return state == LinphoneCallStateEnd || state == LinphoneCallStateError || state == LinphoneCallStateReleased;
}

// The SRTP library's crypto back-end loads and unloads its token libraries
// a dozen times while a core is made. Held loaded once, those loads only
// count references; the libraries stay for the rest of the run.
void keepCryptoTokenLoaded()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* library : {"libsoftokn3.so", "libfreeblpriv3.so"})
            dlopen(library, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    });
}

// Starts the SRTP library through the media engine's own counted start,
// never matched by a stop: the library's start runs the self-test of every
// cipher, and the media engine otherwise repeats it whenever a core is made
// while no other one is alive. Looked up at run time among the libraries
// below this one (the program may have loaded them apart from its own), as
// the media engine's headers do not declare it; without it the first core
// starts the library.
void holdSrtpStarted()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using Start = int (*)();
        if (auto start = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "ms_srtp_init")))
            start();
    });
}

// A core's configuration before the settings of its instance.
LinphoneConfig* newCoreConfig(LinphoneFactory* factory)
{
    LinphoneConfig* config = linphone_factory_create_config(factory, nullptr);
    // The console keeps its own call history and stores no messages or
    // contacts in the engine: the engine's databases stay closed, which
    // spares their creation and upgrade at every start of a core.
    linphone_config_set_string(config, "storage", "uri", "null");
    linphone_config_set_string(config, "storage", "call_logs_db_uri", "null");
    linphone_config_set_string(config, "misc", "friends_db_uri", "null");
    linphone_config_set_int(config, "misc", "store_friends", 0);
    return config;
}

std::string text(const char* s)
{
    return s ? std::string(s) : std::string();
}

// "sip:user@host" of an address, or "" when there is none.
std::string userAtHost(const LinphoneAddress* address)
{
    if (!address)
        return {};
    const std::string user = text(linphone_address_get_username(address));
    const std::string host = text(linphone_address_get_domain(address));
    if (host.empty())
        return user.empty() ? std::string() : "sip:" + user;
    return user.empty() ? "sip:" + host : "sip:" + user + "@" + host;
}

void copyOut(const std::string& value, char* out, int size)
{
    if (!out || size <= 0)
        return;
    const size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
}

LinphoneLogLevel logLevelFor(int level)
{
    switch (level) {
    case PORTSIP_LOG_ERROR: return LinphoneLogLevelError;
    case PORTSIP_LOG_WARNING: return LinphoneLogLevelWarning;
    case PORTSIP_LOG_INFO: return LinphoneLogLevelMessage;
    case PORTSIP_LOG_DEBUG: return LinphoneLogLevelDebug;
    default: return LinphoneLogLevelFatal;
    }
}

} // namespace

namespace {
// The instance whose SDK thread this is (null on every other thread).
thread_local const SdkInstance* instanceOfThisThread = nullptr;
} // namespace

// The core's callbacks: find the instance and hand over.
struct SdkCallbacks {
    // The callback object being run is the core's current one; its user data is the instance.
    static SdkInstance* of(LinphoneCore* core)
    {
        LinphoneCoreCbs* cbs = linphone_core_get_current_callbacks(core);
        return cbs ? static_cast<SdkInstance*>(linphone_core_cbs_get_user_data(cbs)) : nullptr;
    }
    static void callState(LinphoneCore* core, LinphoneCall* call, LinphoneCallState state, const char*)
    {
        if (SdkInstance* self = of(core)) {
            self->handleCallState(call, state);
            // A call's change is handed over at once, not at the end of the
            // engine's pass (which answers the INVITE with its 180 first).
            if (instanceOfThisThread == self)
                self->deliverPending();
        }
    }
    static void transferState(LinphoneCore* core, LinphoneCall* call, LinphoneCallState state)
    {
        if (SdkInstance* self = of(core))
            self->handleTransferState(call, state);
    }
    static void registration(LinphoneCore* core, LinphoneAccount* account, LinphoneRegistrationState state,
                             const char*)
    {
        SdkInstance* self = of(core);
        if (self && account == self->account_)
            self->handleRegistration(state);
    }
    static void dtmf(LinphoneCore* core, LinphoneCall* call, int key)
    {
        SdkInstance* self = of(core);
        if (!self)
            return;
        SdkInstance::Session* s = self->sessionOf(call, false);
        SipEventParameters& e = self->post(PortSIP::SIP_RECV_DTMFTONE, s);
        e.dtmfTone = SdkMappings::dtmfCharToCode(static_cast<char>(key));
        self->fillParty(e, call);
    }
    static void info(LinphoneCore* core, LinphoneCall* call, const LinphoneInfoMessage* message)
    {
        SdkInstance* self = of(core);
        if (!self)
            return;
        SipEventParameters& e = self->post(PortSIP::SIP_RECV_INFO, self->sessionOf(call, false));
        self->fillParty(e, call);
        if (const LinphoneContent* content = message ? linphone_info_message_get_content(message) : nullptr) {
            e.messageText = text(linphone_content_get_utf8_text(content));
            e.contentType = text(linphone_content_get_type(content)) + "/" + text(linphone_content_get_subtype(content));
        }
    }
    static void message(LinphoneCore* core, LinphoneChatRoom*, LinphoneChatMessage* message)
    {
        SdkInstance* self = of(core);
        if (!self || !message)
            return;
        SipEventParameters& e = self->post(PortSIP::SIP_RECV_MESSAGE, nullptr);
        const LinphoneAddress* from = linphone_chat_message_get_from_address(message);
        e.caller = userAtHost(from);
        e.callerDisplayName = from ? text(linphone_address_get_display_name(from)) : std::string();
        e.messageText = text(linphone_chat_message_get_utf8_text(message));
        e.contentType = text(linphone_chat_message_get_content_type(message));
    }
    static void playerEof(LinphonePlayer* player)
    {
        // May run on a media thread: only note it; the SDK thread restarts the loop.
        LinphonePlayerCbs* cbs = linphone_player_get_current_callbacks(player);
        if (auto* self = cbs ? static_cast<SdkInstance*>(linphone_player_cbs_get_user_data(cbs)) : nullptr) {
            self->playerEof_.store(true);
            self->wake();
        }
    }
};

std::mutex& SdkInstance::stackMutex()
{
    static std::mutex m;
    return m;
}

SdkInstance::SdkInstance(int handle, PortSIP::AbstractCallbackDispatcher* callback,
                         std::chrono::milliseconds idlePeriod)
    : handle_(handle), callback_(callback), idlePeriod_(idlePeriod),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

SdkInstance::~SdkInstance()
{
    stop();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void SdkInstance::wake()
{
    if (wakeFd_ < 0)
        return;
    const uint64_t one = 1;
    // A full counter (never in practice) still leaves the descriptor readable.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

SdkInstance::OperationLock::OperationLock(SdkInstance& sdk) : sdk_(sdk), lock_(sdk.mutex_)
{
    sdk_.ensureStarted();
}

SdkInstance::OperationLock::~OperationLock()
{
    lock_.unlock();
    sdk_.wake();
}

namespace {
// How long a release waits for the registrar's answer to the un-REGISTER
// and for the calls to end before it lets the core go.
constexpr auto unregisterGrace = std::chrono::milliseconds(1000);
// How long the media engine may take to reach "off" once nothing is pending.
constexpr auto shutdownGrace = std::chrono::milliseconds(500);
constexpr auto drainPause = std::chrono::milliseconds(5);
} // namespace

void SdkInstance::prepareSharedState()
{
    // No core is made or released meanwhile: they start and stop the same library.
    std::lock_guard lock(stackMutex());
    keepCryptoTokenLoaded();
    std::lock_guard factoryLock(factoryMutex);
    LinphoneFactory* factory = linphone_factory_get();
    holdSrtpStarted();

    // A core made and let go at once loads what the first core of a process
    // loads for all later ones: the grammars and XML schemas of the SIP stack,
    // the sound system's configuration and the media engine's code. Silent:
    // it has no sound device to find, and the instances set their own log level.
    std::error_code ec;
    std::string folder = (fs::temp_directory_path(ec) / "quorvel-sipsdk-XXXXXX").string();
    if (ec || !mkdtemp(folder.data()))
        return;
    folder += "/";
    LinphoneLoggingService* logging = linphone_logging_service_get();
    const unsigned int levels = linphone_logging_service_get_log_level_mask(logging);
    linphone_logging_service_set_log_level_mask(logging, LinphoneLogLevelFatal);
    linphone_factory_set_data_dir(factory, folder.c_str());
    linphone_factory_set_config_dir(factory, folder.c_str());
    linphone_factory_set_msplugins_dir(factory, folder.c_str());
    LinphoneConfig* config = newCoreConfig(factory);
    if (LinphoneCore* core = linphone_factory_create_core_with_config_3(factory, config, nullptr)) {
        // Stopped before it is let go: a core released while not off stops
        // itself, pausing 50 ms between its iterations.
        linphone_core_stop_async(core);
        const auto offBy = std::chrono::steady_clock::now() + shutdownGrace;
        while (linphone_core_get_global_state(core) != LinphoneGlobalOff && std::chrono::steady_clock::now() < offBy) {
            linphone_core_iterate(core);
            if (linphone_core_get_global_state(core) != LinphoneGlobalOff)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        linphone_core_unref(core);
    }
    linphone_config_unref(config);
    linphone_logging_service_set_log_level_mask(logging, levels);
    fs::remove_all(folder, ec);
}

const std::string& SdkInstance::lastFailure()
{
    return failureText;
}

int SdkInstance::fail(int code, std::string why)
{
    failureText = std::move(why);
    return code;
}

int SdkInstance::start(int transport, int logLevel, const std::string& logFolder, int maxLines,
                       const std::string& agent, bool fileAudio)
{
    std::lock_guard lock(mutex_);
    if (config_)
        return fail(PORTSIP_ERR_WRONG_STATE, "instance already started");
    transport_ = transport;
    maxLines_ = maxLines;
    fileAudio_ = fileAudio;

    // The core's own data folder, removed again when the instance is released.
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "quorvel-sipsdk-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data()))
        return fail(PORTSIP_ERR_FILE, "cannot create the data folder of the instance");
    dataDir_ = pattern + "/";

    agent_ = agent;
    {
        std::lock_guard factoryLock(factoryMutex);
        LinphoneLoggingService* logging = linphone_logging_service_get();
        linphone_logging_service_set_log_level(logging, logLevelFor(logLevel));
        if (logLevel > 0 && !logFolder.empty() && fs::is_directory(logFolder, ec))
            linphone_logging_service_set_log_file(logging, logFolder.c_str(), "sipsdk.log", 10 * 1024 * 1024);
    }
    // The core itself is made with the first operation that needs it (see
    // ensureStarted): settings the media engine reads only when it is made (the
    // keep-alive interval) go into its configuration until then.
    config_ = newCoreConfig(linphone_factory_get());
    stopping_ = false;
    return 0;
}

bool SdkInstance::createCore()
{
    keepCryptoTokenLoaded();
    LinphoneFactory* factory = linphone_factory_get();
    LinphoneCoreCbs* cbs = linphone_factory_create_core_cbs(factory);
    linphone_core_cbs_set_user_data(cbs, this);
    linphone_core_cbs_set_call_state_changed(cbs, SdkCallbacks::callState);
    linphone_core_cbs_set_transfer_state_changed(cbs, SdkCallbacks::transferState);
    linphone_core_cbs_set_account_registration_state_changed(cbs, SdkCallbacks::registration);
    linphone_core_cbs_set_dtmf_received(cbs, SdkCallbacks::dtmf);
    linphone_core_cbs_set_info_received(cbs, SdkCallbacks::info);
    linphone_core_cbs_set_message_received(cbs, SdkCallbacks::message);
    coreCbs_ = cbs;
    {
        std::lock_guard factoryLock(factoryMutex);
        linphone_factory_set_data_dir(factory, dataDir_.c_str());
        linphone_factory_set_config_dir(factory, dataDir_.c_str());
        // No media plugins: the only one shipped draws video with another Qt major version.
        linphone_factory_set_msplugins_dir(factory, dataDir_.c_str());
        core_ = linphone_factory_create_core_with_config_3(factory, static_cast<LinphoneConfig*>(config_), nullptr);
    }
    if (!core_) {
        linphone_core_cbs_unref(cbs);
        coreCbs_ = nullptr;
        return false;
    }
    linphone_core_add_callbacks(core_, cbs);

    LinphonePlayerCbs* playerCbs = linphone_factory_create_player_cbs(factory);
    linphone_player_cbs_set_user_data(playerCbs, this);
    linphone_player_cbs_set_eof_reached(playerCbs, SdkCallbacks::playerEof);
    playerCbs_ = playerCbs;

    // The console plays its own tones: the engine's ring, ring-back and call tones stay off.
    linphone_core_set_ring(core_, nullptr);
    linphone_core_set_ringback(core_, nullptr);
    linphone_core_set_remote_ringback_tone(core_, nullptr);
    linphone_core_set_call_error_tone(core_, LinphoneReasonBusy, nullptr);
    linphone_config_set_int(linphone_core_get_config(core_), "sound", "tone_indications", 0);
    linphone_core_set_ring_during_incoming_early_media(core_, FALSE);
    // Every call keeps its media: the console holds calls itself, the engine must not
    // pause a call on its own when another one starts.
    linphone_core_set_media_resource_mode(core_, LinphoneSharedMediaResources);
    linphone_core_enable_ipv6(core_, FALSE);
    // Calls carry audio only: no camera, no display, and no video offered or accepted,
    // so the media engine never looks for a video device.
    linphone_core_enable_video_capture(core_, FALSE);
    linphone_core_enable_video_display(core_, FALSE);
    LinphoneVideoActivationPolicy* video = linphone_factory_create_video_activation_policy(factory);
    linphone_video_activation_policy_set_automatically_initiate(video, FALSE);
    linphone_video_activation_policy_set_automatically_accept(video, FALSE);
    linphone_core_set_video_activation_policy(core_, video);
    linphone_video_activation_policy_unref(video);
    linphone_core_set_inc_timeout(core_, 3600);
    // Media ports are picked free per call unless a range is set.
    linphone_core_set_audio_port(core_, -1);
    linphone_core_set_video_port(core_, -1);
    // The lines limit the calls placed here; incoming calls beyond them must still
    // reach the console, which turns them away itself and records them. The
    // engine's own limit (which refuses calls unseen) stays well above the lines.
    if (maxLines_ > 0)
        linphone_core_set_max_calls(core_, maxLines_ + callsBeyondLines);
    // A caller already on a line (or two callers with the same withheld identity)
    // may call again: the console decides about the second call too.
    linphone_config_set_int(linphone_core_get_config(core_), "sip", "reject_duplicated_calls", 0);
    if (!agent_.empty())
        linphone_core_set_user_agent(core_, agent_.c_str(), nullptr);
    if (fileAudio_) {
        linphone_core_set_use_files(core_, TRUE);
        linphone_core_set_play_file(core_, nullptr);
        linphone_core_set_record_file(core_, nullptr);
    }
    // No SIP port until the account is set.
    LinphoneTransports* none = linphone_factory_create_transports(factory);
    linphone_transports_set_udp_port(none, LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_tcp_port(none, LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_tls_port(none, LC_SIP_TRANSPORT_DISABLED);
    linphone_core_set_transports(core_, none);
    linphone_transports_unref(none);

    return true;
}

SdkInstance::OperationLock SdkInstance::lockStarted()
{
    return OperationLock(*this);
}

bool SdkInstance::ensureStarted()
{
    if (started_ || !config_ || stopping_)
        return started_;
    if (!core_ && !createCore())
        return false;
    if (linphone_core_start(core_) != 0)
        return false;
    linphone_core_iterate(core_);  // reaches the "on" state, ready for calls
    started_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

bool SdkInstance::unregisterStarted()
{
    if (!account_)
        return false;
    const LinphoneAccountParams* current = linphone_account_get_params(account_);
    if (!linphone_account_params_get_register_enabled(current))
        return false;
    LinphoneAccountParams* params = linphone_account_params_clone(current);
    linphone_account_params_set_register_enabled(params, FALSE);
    linphone_account_set_params(account_, params);
    linphone_account_params_unref(params);
    unregisterStartedAt_ = std::chrono::steady_clock::now();
    return true;
}

bool SdkInstance::drainStep(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline)
{
    // One iteration under the lock; the other instances run in between.
    {
        std::lock_guard lock(mutex_);
        try {
            linphone_core_iterate(core_);
            if (done())
                return true;
        } catch (...) {
            return true;  // a core that fails while it stops is let go
        }
    }
    if (std::chrono::steady_clock::now() >= deadline)
        return true;
    std::this_thread::sleep_for(drainPause);
    return false;
}

void SdkInstance::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    if (thread_.joinable())
        thread_.join();

    bool off = true;
    if (core_ && started_) {
        // Calls end and the account unregisters (once: an un-REGISTER already
        // under way is not repeated) while the other instances keep running.
        std::chrono::steady_clock::time_point deadline;
        {
            std::lock_guard lock(mutex_);
            for (auto& [id, s] : sessions_)
                s.endedLocally = true;
            linphone_core_terminate_all_calls(core_);
            unregisterStarted();
            const auto since = unregisterStartedAt_ != std::chrono::steady_clock::time_point{}
                                   ? unregisterStartedAt_
                                   : std::chrono::steady_clock::now();
            deadline = std::max(since + unregisterGrace, std::chrono::steady_clock::now() + drainPause * 4);
        }
        while (!drainStep(
            [this] {
                const LinphoneRegistrationState state =
                    account_ ? linphone_account_get_state(account_) : LinphoneRegistrationNone;
                return linphone_core_get_calls_nb(core_) == 0 && state != LinphoneRegistrationProgress
                       && state != LinphoneRegistrationOk;
            },
            deadline)) {
        }
        {
            // With the network marked unreachable the media engine's own stop neither
            // unregisters a second time nor waits for that un-REGISTER.
            std::lock_guard lock(mutex_);
            linphone_core_set_network_reachable(core_, FALSE);
            linphone_core_stop_async(core_);
        }
        const auto offBy = std::chrono::steady_clock::now() + shutdownGrace;
        while (!drainStep([this] { return linphone_core_get_global_state(core_) == LinphoneGlobalOff; }, offBy)) {
        }
        std::lock_guard lock(mutex_);
        off = linphone_core_get_global_state(core_) == LinphoneGlobalOff;
    }

    std::lock_guard lock(mutex_);
    if (core_) {
        if (!off)
            linphone_core_stop(core_);
        for (auto& [id, s] : sessions_) {
            if (!s.recordLink.empty()) {
                std::error_code ec;
                fs::remove(s.recordLink, ec);
            }
            linphone_call_unref(s.call);
        }
        sessions_.clear();
        {
            std::lock_guard live(liveMutex_);
            liveSessions_.clear();
        }
        if (account_)
            linphone_account_unref(account_);
        account_ = nullptr;
        linphone_core_unref(core_);
        core_ = nullptr;
    }
    started_ = false;
    if (config_)
        linphone_config_unref(static_cast<LinphoneConfig*>(config_));
    config_ = nullptr;
    if (coreCbs_)
        linphone_core_cbs_unref(static_cast<LinphoneCoreCbs*>(coreCbs_));
    if (playerCbs_)
        linphone_player_cbs_unref(static_cast<LinphonePlayerCbs*>(playerCbs_));
    coreCbs_ = playerCbs_ = nullptr;
    pending_.clear();
    removeDataDir();
}

void SdkInstance::removeDataDir()
{
    if (dataDir_.empty())
        return;
    std::error_code ec;
    fs::remove_all(dataDir_, ec);
    dataDir_.clear();
}

void SdkInstance::run()
{
    // Iterations right after work come at this pace: the stack finishes some
    // steps (a deferred callback, a resolved address) one iteration later.
    constexpr auto afterWorkPeriod = std::chrono::milliseconds(1);
    constexpr int afterWorkIterations = 3;
    int quickIterations = 0;
    instanceOfThisThread = this;
    for (;;) {
        std::vector<std::unique_ptr<SipEventParameters>> ready;
        std::vector<std::string> logs;
        {
            std::unique_lock lock(mutex_);
            if (stopping_)
                return;
            try {
                linphone_core_iterate(core_);
                if (playerEof_.exchange(false))
                    restartLoopingPlayers();
                checkRegistrationTimeout();
                runDeferredHolds();
                findSipSockets();
            } catch (const std::exception& e) {
                // What the media engine throws while it handles the network stays here.
                logLater_.push_back(std::string("the media engine failed: ") + e.what());
            } catch (...) {
                logLater_.push_back("the media engine failed");
            }
            ready.swap(pending_);
            logs.swap(logLater_);
        }
        for (const auto& line : logs)
            PlatformLog("SipSdk", QString::fromStdString(line));
        for (auto& event : ready)
            callback_->onSDKEvent(event.release());
        const bool quick = quickIterations > 0;
        if (quick)
            --quickIterations;
        if (waitForWork(quick ? std::min(afterWorkPeriod, idlePeriod_) : idlePeriod_))
            quickIterations = afterWorkIterations;
    }
}

bool SdkInstance::waitForWork(std::chrono::milliseconds period)
{
    // A socket that stays readable however often the stack iterates (one it
    // no longer reads) would keep the thread spinning: after this many wakes
    // by sockets in a row they are left out until they are looked up again.
    constexpr int mostBusyWakes = 64;
    std::array<pollfd, 8> fds{};
    nfds_t count = 0;
    fds[count++] = {wakeFd_, POLLIN, 0};
    if (busyWakes_ < mostBusyWakes)
        for (int fd : sipSockets_)
            if (count < fds.size())
                fds[count++] = {fd, POLLIN, 0};
    const int ready = ::poll(fds.data(), count, static_cast<int>(period.count()));
    if (ready <= 0) {
        busyWakes_ = 0;
        return false;
    }
    if (fds[0].revents & POLLIN) {
        uint64_t counter = 0;
        [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &counter, sizeof counter);
        busyWakes_ = 0;
    } else {
        ++busyWakes_;
    }
    return true;
}

void SdkInstance::findSipSockets()
{
    // Looked up again when the port changed, and every few seconds, so that
    // a socket the stack replaced is followed.
    constexpr auto lookAgainAfter = std::chrono::seconds(5);
    const auto now = std::chrono::steady_clock::now();
    if (!socketsStale_ && now - socketsFoundAt_ < lookAgainAfter)
        return;
    socketsStale_ = false;
    socketsFoundAt_ = now;
    busyWakes_ = 0;
    sipSockets_.clear();
    LinphoneTransports* used = linphone_core_get_transports_used(core_);
    const int udp = linphone_transports_get_udp_port(used);
    const int tcp = std::max(linphone_transports_get_tcp_port(used), linphone_transports_get_tls_port(used));
    linphone_transports_unref(used);
    if (udp <= 0 && tcp <= 0)
        return;
    // The stack's sockets are descriptors of this process bound to the port:
    // datagrams for UDP, the listening socket for TCP and TLS (connections
    // it opened itself are served at the idle period).
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == dirfd(dir) || fd == wakeFd_)
            continue;
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        int type = 0;
        socklen_t typeLength = sizeof type;
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&address), &length) != 0
            || getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0)
            continue;
        int port = 0;
        if (address.ss_family == AF_INET)
            port = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
        else if (address.ss_family == AF_INET6)
            port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
        else
            continue;
        const bool ours = port > 0 && ((type == SOCK_DGRAM && port == udp) || (type == SOCK_STREAM && port == tcp));
        if (ours && sipSockets_.size() < 7)
            sipSockets_.push_back(static_cast<int>(fd));
    }
    closedir(dir);
}

void SdkInstance::setRegistrationTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(mutex_);
    registerTimeout_ = timeout;
}

int SdkInstance::speakerMutedOf(int sessionId)
{
    if (!holdsSession(sessionId))
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    auto lock = lockStarted();
    Session* s = session(sessionId);
    if (!s)
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    return linphone_call_get_speaker_muted(s->call) ? 1 : 0;
}

SdkInstance::CallsHeld SdkInstance::callsHeld()
{
    auto lock = lockStarted();
    CallsHeld held;
    held.sessions = static_cast<int>(sessions_.size());
    if (core_)
        held.endedCalls = static_cast<int>(bctbx_list_size(linphone_core_get_call_logs(core_)));
    return held;
}

int SdkInstance::sipPort()
{
    auto lock = lockStarted();
    if (!core_)
        return 0;
    LinphoneTransports* used = linphone_core_get_transports_used(core_);
    int port = 0;
    switch (transport_) {
    case TRANSPORT_TCP: port = linphone_transports_get_tcp_port(used); break;
    case TRANSPORT_TLS: port = linphone_transports_get_tls_port(used); break;
    default: port = linphone_transports_get_udp_port(used); break;
    }
    linphone_transports_unref(used);
    return port > 0 ? port : 0;
}

// --- sessions and events ---------------------------------------------------

SdkInstance::Session* SdkInstance::session(int id)
{
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : &it->second;
}

SdkInstance::Session* SdkInstance::sessionOf(LinphoneCall* call, bool create)
{
    if (!call)
        return nullptr;
    for (auto& [id, s] : sessions_)
        if (s.call == call)
            return &s;
    if (!create)
        return nullptr;
    Session s;
    s.id = nextSessionId.fetch_add(1);
    s.call = linphone_call_ref(call);
    s.outgoing = linphone_call_get_dir(call) == LinphoneCallOutgoing;
    {
        std::lock_guard live(liveMutex_);
        liveSessions_.insert(s.id);
    }
    return &sessions_.emplace(s.id, std::move(s)).first->second;
}

bool SdkInstance::holdsSession(int id) const
{
    std::lock_guard live(liveMutex_);
    return liveSessions_.contains(id);
}

void SdkInstance::deliverPending()
{
    std::vector<std::unique_ptr<SipEventParameters>> ready;
    ready.swap(pending_);
    for (auto& event : ready)
        callback_->onSDKEvent(event.release());
}

SipEventParameters& SdkInstance::post(int type, const Session* s)
{
    auto event = std::make_unique<SipEventParameters>();
    event->eventType = type;
    event->sessionId = s ? s->id : -1;
    pending_.push_back(std::move(event));
    return *pending_.back();
}

void SdkInstance::fillParty(SipEventParameters& e, LinphoneCall* call)
{
    if (!call)
        return;
    const LinphoneAddress* remote = linphone_call_get_remote_address(call);
    e.caller = userAtHost(remote);
    e.callerDisplayName = remote ? text(linphone_address_get_display_name(remote)) : std::string();
    e.callee = userAtHost(linphone_call_get_to_address(call));
}

namespace {
// The text of the last SIP message a call received (its INVITE at first);
// empty when the stack does not hold it.
std::string receivedMessageText(LinphoneCall* call)
{
    const LinphoneCallParams* remote = call ? linphone_call_get_remote_params(call) : nullptr;
    const void* received = remote ? linphone_call_params_get_custom_headers(remote) : nullptr;
    if (!received || !BELLE_SIP_OBJECT_IS_INSTANCE_OF(received, belle_sip_message_t))
        return {};
    char* raw = belle_sip_object_to_string(const_cast<void*>(received));
    if (!raw)
        return {};
    std::string message(raw);
    belle_sip_free(raw);
    return message;
}
} // namespace

namespace {
// The period the registrar granted in its last acceptance: the "expires" of
// the answer's Contact or its Expires header, when shorter than the one asked for.
int grantedExpires(LinphoneAccount* account, int asked)
{
    int granted = asked;
    const auto take = [&granted](const char* value, const char* key) {
        if (!value)
            return;
        std::string text(value);
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = key ? text.find(key) : 0;
        if (at == std::string::npos)
            return;
        const size_t from = at + (key ? std::strlen(key) : 0);
        int seconds = 0;
        size_t i = from;
        for (; i < text.size() && i < from + 9 && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            seconds = seconds * 10 + (text[i] - '0');
        if (i > from && seconds > 0 && seconds < granted)
            granted = seconds;
    };
    if (account) {
        take(linphone_account_get_custom_header(account, "Contact"), "expires=");
        take(linphone_account_get_custom_header(account, "Expires"), nullptr);
    }
    return granted > 0 ? granted : asked;
}
} // namespace

void SdkInstance::postSignaling(Session& s)
{
    if (!signalingEvents_)
        return;
    std::string message = receivedMessageText(s.call);
    if (message.empty() || message == s.lastSignaling)
        return;
    s.lastSignaling = message;
    SipEventParameters& e = post(PortSIP::SIP_RECEIVED_SIGNALING, &s);
    fillParty(e, s.call);
    e.signaling = std::move(message);
}

void SdkInstance::handleCallState(LinphoneCall* call, int state)
{
    // Without its database the media engine keeps a record of every ended
    // call in memory for as long as the core lives. The console keeps its
    // own history: the records go as each call is released.
    if (state == LinphoneCallStateReleased && linphone_core_get_call_logs(core_))
        linphone_core_clear_call_logs(core_);
    Session* s = sessionOf(call, state != LinphoneCallStateReleased);
    if (!s)
        return;
    auto event = [&](int type) -> SipEventParameters& {
        SipEventParameters& e = post(type, s);
        fillParty(e, call);
        return e;
    };
    switch (state) {
    case LinphoneCallStateIncomingReceived:
        if (!forwardTo_.empty() && (!forwardBusyOnly_ || linphone_core_get_calls_nb(core_) > 1)) {
            s->endedLocally = true;
            event(PortSIP::SIP_INVITE_BEGINING_FORWARD).referTo = forwardTo_;
            if (linphone_call_redirect(call, forwardTo_.c_str()) != 0)
                linphone_call_decline(call, LinphoneReasonMovedPermanently);
            return;
        }
        // The INVITE travels with the event, so the engine can check who sent it.
        event(PortSIP::SIP_INVITE_INCOMING).signaling = receivedMessageText(call);
        break;
    case LinphoneCallStateOutgoingProgress:
        event(PortSIP::SIP_INVITE_TRYING);
        break;
    case LinphoneCallStateOutgoingRinging:
        event(PortSIP::SIP_INVITE_RINGING).statusCode = 180;
        break;
    case LinphoneCallStateOutgoingEarlyMedia: {
        SipEventParameters& e = event(PortSIP::SIP_INVITE_SESSION_PROGRESS);
        e.statusCode = 183;
        e.existsEarlyMedia = true;
        const LinphoneCallParams* remote = linphone_call_get_remote_params(call);
        e.existsAudio = remote && linphone_call_params_audio_enabled(remote);
        break;
    }
    case LinphoneCallStateConnected:
        s->connected = true;
        if (s->outgoing)
            event(PortSIP::SIP_INVITE_ANSWERED).statusCode = 200;
        event(PortSIP::SIP_INVITE_CONNECTED);
        break;
    case LinphoneCallStateStreamsRunning:
        applyMutes(*s);
        if (s->remoteHeld) {
            s->remoteHeld = false;
            event(PortSIP::SIP_REMOTE_UNHOLD);
        }
        break;
    case LinphoneCallStatePausedByRemote:
        if (!s->remoteHeld) {
            s->remoteHeld = true;
            event(PortSIP::SIP_REMOTE_HOLD);
        }
        break;
    case LinphoneCallStateUpdatedByRemote:
        event(PortSIP::SIP_INVITE_UPDATED);
        break;
    case LinphoneCallStateReferred:
        event(PortSIP::SIP_RECEIVED_REFER).referTo = text(linphone_call_get_refer_to(call));
        break;
    case LinphoneCallStateError:
    case LinphoneCallStateEnd:
        if (!s->endedLocally) {
            const bool failed = state == LinphoneCallStateError && !s->connected;
            SipEventParameters& e = event(failed ? PortSIP::SIP_INVITE_FAILURE : PortSIP::SIP_INVITE_CLOSED);
            if (const LinphoneErrorInfo* info = linphone_call_get_error_info(call)) {
                e.statusCode = linphone_error_info_get_protocol_code(info);
                e.statusText = text(linphone_error_info_get_phrase(info));
                // No final answer at all (time-out, network error): the
                // stack's own reason stands for the SIP status it means.
                const LinphoneReason reason = linphone_error_info_get_reason(info);
                if (e.statusCode == 0 && reason != LinphoneReasonNone) {
                    e.statusCode = linphone_reason_to_error_code(reason);
                    if (e.statusText.empty())
                        e.statusText = text(linphone_reason_to_string(reason));
                }
            }
            s->endedLocally = true;  // one end event per call
        }
        return;
    case LinphoneCallStateReleased: {
        if (!s->recordLink.empty()) {
            std::error_code ec;
            fs::remove(s->recordLink, ec);
        }
        linphone_call_unref(s->call);
        {
            std::lock_guard live(liveMutex_);
            liveSessions_.erase(s->id);
        }
        sessions_.erase(s->id);
        return;
    }
    default:
        break;
    }
    postSignaling(*s);
}

void SdkInstance::handleTransferState(LinphoneCall* call, int state)
{
    Session* s = sessionOf(call, false);
    if (!s)
        return;
    auto event = [&](int type) -> SipEventParameters& {
        SipEventParameters& e = post(type, s);
        fillParty(e, call);
        e.referTo = text(linphone_call_get_refer_to(call));
        return e;
    };
    switch (state) {
    case LinphoneCallStateOutgoingProgress:
        if (!s->transferAccepted) {
            s->transferAccepted = true;
            event(PortSIP::SIP_REFER_ACCEPTED);
        }
        event(PortSIP::SIP_TRANSFER_TRYING);
        break;
    case LinphoneCallStateOutgoingRinging:
        event(PortSIP::SIP_TRANSFER_RINGING);
        break;
    case LinphoneCallStateConnected:
        event(PortSIP::SIP_ACTV_TRANSFER_SUCCESS);
        break;
    case LinphoneCallStateError:
        if (!s->transferAccepted)
            event(PortSIP::SIP_REFER_REJECTED);
        event(PortSIP::SIP_ACTV_TRANSFER_FAILURE);
        s->transferAccepted = false;
        break;
    default:
        break;
    }
}

void SdkInstance::handleRegistration(int state)
{
    if (!registering_)
        return;
    if (state == LinphoneRegistrationOk) {
        registerDeadline_ = {};
        // The retries belong to the first REGISTER: once registered, a refresh
        // that fails is reported at once.
        retriesLeft_ = 0;
        registeredUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(grantedExpires(account_, expires_));
        if (!registered_) {
            registered_ = true;
            SipEventParameters& e = post(PortSIP::SIP_REGISTER_SUCCESS, nullptr);
            e.statusCode = 200;
            e.caller = identity_;
        }
    } else if (state == LinphoneRegistrationFailed) {
        const LinphoneErrorInfo* info = linphone_account_get_error_info(account_);
        const int code = info ? linphone_error_info_get_protocol_code(info) : 0;
        const std::string reason = info ? text(linphone_error_info_get_phrase(info)) : std::string();
        if (retriesLeft_ > 0 && code != 401 && code != 403 && code != 407) {
            --retriesLeft_;
            linphone_account_refresh_register(account_);
            return;
        }
        reportRegistrationFailure(code, reason);
    }
}

void SdkInstance::reportRegistrationFailure(int code, const std::string& reason)
{
    registerDeadline_ = {};
    registeredUntil_ = {};
    registered_ = false;
    registering_ = false;
    // Stop the engine's own retries: the console decides when to register again.
    LinphoneAccountParams* params = linphone_account_params_clone(linphone_account_get_params(account_));
    linphone_account_params_set_register_enabled(params, FALSE);
    linphone_account_set_params(account_, params);
    linphone_account_params_unref(params);
    SipEventParameters& e = post(PortSIP::SIP_REGISTER_FAILURE, nullptr);
    e.statusCode = code;
    e.statusText = reason;
    e.caller = identity_;
}

void SdkInstance::checkRegistrationTimeout()
{
    const auto now = std::chrono::steady_clock::now();
    if (registering_ && registerDeadline_ != std::chrono::steady_clock::time_point{} && now >= registerDeadline_) {
        reportRegistrationFailure(408, "Request Timeout");
        return;
    }
    // A registration whose refresh the registrar never accepted has run out.
    if (registering_ && registered_ && registeredUntil_ != std::chrono::steady_clock::time_point{}
        && now >= registeredUntil_)
        reportRegistrationFailure(408, "Registration expired");
}

void SdkInstance::restartLoopingPlayers()
{
    // Some file came to its end: loops start again, single plays are closed.
    for (auto& [id, s] : sessions_) {
        if (!s.playerOpen || callEnded(s.call))
            continue;
        LinphonePlayer* player = linphone_call_get_player(s.call);
        if (!player || linphone_player_get_state(player) == LinphonePlayerPlaying)
            continue;
        if (s.loopPlay) {
            linphone_player_seek(player, 0);
            linphone_player_start(player);
        } else {
            linphone_player_close(player);
            s.playerOpen = false;
        }
    }
}

// --- account ---------------------------------------------------------------

int SdkInstance::setKeepAliveTime(int seconds)
{
    std::lock_guard lock(mutex_);
    if (seconds < 0 || seconds > 24 * 3600)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "keep-alive interval out of range");
    // The media engine reads the interval when the core is made and never again.
    if (core_ || !config_)
        return fail(PORTSIP_ERR_WRONG_STATE, "the keep-alive interval must be set before the user");
    linphone_config_set_int(static_cast<LinphoneConfig*>(config_), "sip", "keepalive_period", seconds * 1000);
    return 0;
}

int SdkInstance::setUser(const char* userName, const char* displayName, const char* authName, const char* password,
                         const char* localIp, int localSipPort, const char* userDomain, const char* sipServer,
                         int sipServerPort, const char* stunServer, int stunServerPort, const char* outboundServer,
                         int outboundServerPort)
{
    auto lock = lockStarted();
    if (!started_)
        return fail(PORTSIP_ERR_FAILED, "the media engine did not start");
    const std::string user = text(userName);
    const std::string server = text(sipServer);
    if (user.empty() || server.empty())
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "user name and SIP server are required");
    if (localSipPort < 0 || localSipPort > 65535 || sipServerPort < 0 || sipServerPort > 65535
        || outboundServerPort < 0 || outboundServerPort > 65535 || stunServerPort < 0 || stunServerPort > 65535)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "port out of range");
    const std::string domain = text(userDomain).empty() ? server : text(userDomain);

    // Every part goes through the address parser, so no text can add parameters or headers.
    LinphoneFactory* factory = linphone_factory_get();
    LinphoneAddress* identity = linphone_factory_create_address(factory, ("sip:" + domain).c_str());
    LinphoneAddress* serverAddress = linphone_factory_create_address(factory, ("sip:" + server).c_str());
    if (!identity || !serverAddress || !text(linphone_address_get_username(serverAddress)).empty()) {
        if (identity)
            linphone_address_unref(identity);
        if (serverAddress)
            linphone_address_unref(serverAddress);
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "malformed SIP server or domain");
    }
    linphone_address_set_username(identity, user.c_str());
    if (displayName && *displayName)
        linphone_address_set_display_name(identity, displayName);
    if (sipServerPort > 0)
        linphone_address_set_port(serverAddress, sipServerPort);
    linphone_address_set_transport(serverAddress, transport_ == TRANSPORT_TCP   ? LinphoneTransportTcp
                                                  : transport_ == TRANSPORT_TLS ? LinphoneTransportTls
                                                                                : LinphoneTransportUdp);
    char* identityText = linphone_address_as_string(identity);
    char* serverText = linphone_address_as_string(serverAddress);
    identity_ = userAtHost(identity);
    displayName_ = text(displayName);
    const std::string identityFull = text(identityText);
    serverUri_ = text(serverText);
    bctbx_free(identityText);
    bctbx_free(serverText);
    linphone_address_unref(identity);
    linphone_address_unref(serverAddress);

    proxyUri_.clear();
    if (outboundServer && *outboundServer) {
        LinphoneAddress* proxy = linphone_factory_create_address(factory, (std::string("sip:") + outboundServer).c_str());
        if (!proxy)
            return fail(PORTSIP_ERR_INVALID_ARGUMENT, "malformed outbound proxy");
        if (outboundServerPort > 0)
            linphone_address_set_port(proxy, outboundServerPort);
        char* proxyText = linphone_address_as_string(proxy);
        proxyUri_ = text(proxyText) + ";lr";
        bctbx_free(proxyText);
        linphone_address_unref(proxy);
    }

    // The SIP port of the instance.
    LinphoneTransports* transports = linphone_factory_create_transports(factory);
    const int port = localSipPort > 0 ? localSipPort : LC_SIP_TRANSPORT_RANDOM;
    linphone_transports_set_udp_port(transports, transport_ == TRANSPORT_UDP ? port : LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_tcp_port(transports, transport_ == TRANSPORT_TCP ? port : LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_tls_port(transports, transport_ == TRANSPORT_TLS ? port : LC_SIP_TRANSPORT_DISABLED);
    const int bound = linphone_core_set_transports(core_, transports);
    linphone_transports_unref(transports);
    socketsStale_ = true;
    if (bound != 0)
        return fail(PORTSIP_ERR_FAILED, "cannot listen on the local SIP port " + std::to_string(localSipPort));
    (void)localIp;  // the contact address follows the route to the server

    // Credentials for digest authentication, matched to any realm of the server.
    linphone_core_clear_all_auth_info(core_);
    if (password && *password) {
        const std::string login = authName && *authName ? authName : user;
        LinphoneAuthInfo* auth =
            linphone_factory_create_auth_info(factory, user.c_str(), login.c_str(), password, nullptr, nullptr, nullptr);
        linphone_core_add_auth_info(core_, auth);
        linphone_auth_info_unref(auth);
    }

    // STUN.
    LinphoneNatPolicy* nat = linphone_core_create_nat_policy(core_);
    if (stunServer && *stunServer) {
        std::string stun = stunServer;
        if (stunServerPort > 0)
            stun += ":" + std::to_string(stunServerPort);
        linphone_nat_policy_set_stun_server(nat, stun.c_str());
        linphone_nat_policy_enable_stun(nat, TRUE);
    }
    linphone_core_set_nat_policy(core_, nat);
    linphone_nat_policy_unref(nat);

    // The primary contact carries the display name of the account.
    linphone_core_set_primary_contact(core_, identityFull.c_str());
    userSet_ = true;
    return 0;
}

int SdkInstance::registerServer(int expires, int retryTimes)
{
    auto lock = lockStarted();
    if (!userSet_)
        return fail(PORTSIP_ERR_USER_NOT_SET, "register before the user was set");
    if (expires <= 0)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "registration expiry must be positive");
    LinphoneFactory* factory = linphone_factory_get();
    LinphoneAccountParams* params = account_ ? linphone_account_params_clone(linphone_account_get_params(account_))
                                             : linphone_core_create_account_params(core_);
    if (account_) {
        // An account whose last registration was refused keeps its refused
        // request, and refreshing it fails at once without waiting for the
        // registrar: such an account is replaced by a fresh one.
        const LinphoneRegistrationState state = linphone_account_get_state(account_);
        if (state != LinphoneRegistrationOk && state != LinphoneRegistrationProgress) {
            linphone_core_remove_account(core_, account_);
            linphone_account_unref(account_);
            account_ = nullptr;
        }
    }
    LinphoneAddress* identity = linphone_factory_create_address(factory, identity_.c_str());
    if (identity && !displayName_.empty())
        linphone_address_set_display_name(identity, displayName_.c_str());
    const bool ok = identity && linphone_account_params_set_identity_address(params, identity) == 0
                    && linphone_account_params_set_server_addr(params, serverUri_.c_str()) == 0;
    if (identity)
        linphone_address_unref(identity);
    if (!ok) {
        linphone_account_params_unref(params);
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "the account's addresses are not valid");
    }
    if (!proxyUri_.empty()) {
        LinphoneAddress* route = linphone_factory_create_address(factory, proxyUri_.c_str());
        bctbx_list_t* routes = route ? bctbx_list_append(nullptr, route) : nullptr;
        linphone_account_params_set_routes_addresses(params, routes);
        bctbx_list_free_with_data(routes, reinterpret_cast<bctbx_list_free_func>(linphone_address_unref));
    }
    linphone_account_params_set_expires(params, expires);
    linphone_account_params_set_register_enabled(params, TRUE);
    linphone_account_params_set_publish_enabled(params, FALSE);
    registering_ = true;
    registered_ = false;
    registeredUntil_ = {};
    expires_ = expires;
    unregisterStartedAt_ = {};
    retriesLeft_ = std::max(0, retryTimes);
    registerDeadline_ = std::chrono::steady_clock::now() + registerTimeout_;
    if (account_) {
        linphone_account_set_params(account_, params);
        linphone_account_refresh_register(account_);
    } else {
        account_ = linphone_core_create_account(core_, params);
        if (!account_ || linphone_core_add_account(core_, account_) != 0) {
            linphone_account_params_unref(params);
            registering_ = false;
            return fail(PORTSIP_ERR_FAILED, "the media engine refused the account");
        }
        linphone_core_set_default_account(core_, account_);
        for (const auto& [name, value] : extensionHeaders_)
            linphone_account_set_custom_header(account_, name.c_str(), value.c_str());
    }
    linphone_account_params_unref(params);
    return 0;
}

int SdkInstance::unRegisterServer()
{
    auto lock = lockStarted();
    registering_ = false;
    registered_ = false;
    registerDeadline_ = {};
    registeredUntil_ = {};
    // Once only: an un-REGISTER already sent is not sent again.
    unregisterStarted();
    return 0;
}

int SdkInstance::setSrtpPolicy(int policy)
{
    auto lock = lockStarted();
    if (policy != SRTP_POLICY_NONE && policy != SRTP_POLICY_FORCE && policy != SRTP_POLICY_PREFER)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "unknown SRTP policy " + std::to_string(policy));
    if (linphone_core_set_media_encryption(core_, policy == SRTP_POLICY_NONE ? LinphoneMediaEncryptionNone
                                                                              : LinphoneMediaEncryptionSRTP) != 0)
        return fail(PORTSIP_ERR_FAILED, "SRTP is not available");
    linphone_core_set_media_encryption_mandatory(core_, policy == SRTP_POLICY_FORCE);
    return 0;
}

int SdkInstance::setRtpPortRange(int minAudio, int maxAudio, int minVideo, int maxVideo)
{
    auto lock = lockStarted();
    if (minAudio <= 0 || maxAudio < minAudio || maxAudio > 65535 || minVideo <= 0 || maxVideo < minVideo
        || maxVideo > 65535)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "invalid RTP port range");
    linphone_core_set_audio_port_range(core_, minAudio, maxAudio);
    linphone_core_set_video_port_range(core_, minVideo, maxVideo);
    rtpPorts_ = {minAudio, maxAudio, minVideo, maxVideo};
    return 0;
}

int SdkInstance::setRtcpPortRange(int minAudio, int maxAudio, int minVideo, int maxVideo)
{
    auto lock = lockStarted();
    if (minAudio <= 0 || maxAudio < minAudio || maxAudio > 65535 || minVideo <= 0 || maxVideo < minVideo
        || maxVideo > 65535)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "invalid RTCP port range");
    // RTCP runs on the port above its RTP port (RFC 3550) and cannot be placed
    // elsewhere: only the range that follows the RTP range is possible.
    const std::array<int, 4> follows = {rtpPorts_[0] + 1, rtpPorts_[1] + 1, rtpPorts_[2] + 1, rtpPorts_[3] + 1};
    if (rtpPorts_[0] == 0 || std::array<int, 4>{minAudio, maxAudio, minVideo, maxVideo} != follows)
        return fail(PORTSIP_ERR_FAILED, "RTCP always uses the port above its RTP port: a range of its own is not available");
    return 0;
}

void SdkInstance::applyCodecs()
{
    bctbx_list_t* all = linphone_core_get_audio_payload_types(core_);
    std::vector<LinphonePayloadType*> chosen;
    for (int payload : codecs_) {
        SdkMappings::AudioCodec codec{};
        SdkMappings::audioCodecForPayload(payload, codec);
        for (bctbx_list_t* it = all; it; it = it->next) {
            auto* pt = static_cast<LinphonePayloadType*>(it->data);
            if (strcasecmp(linphone_payload_type_get_mime_type(pt), codec.mime) == 0
                && linphone_payload_type_get_clock_rate(pt) == codec.clockRate
                && std::find(chosen.begin(), chosen.end(), pt) == chosen.end()) {
                chosen.push_back(pt);
                break;
            }
        }
    }
    bctbx_list_t* ordered = nullptr;
    for (LinphonePayloadType* pt : chosen) {
        linphone_payload_type_enable(pt, TRUE);
        ordered = bctbx_list_append(ordered, pt);
    }
    for (bctbx_list_t* it = all; it; it = it->next) {
        auto* pt = static_cast<LinphonePayloadType*>(it->data);
        if (std::find(chosen.begin(), chosen.end(), pt) == chosen.end()) {
            // Comfort noise goes with voice activity detection.
            const bool comfortNoise = strcasecmp(linphone_payload_type_get_mime_type(pt), "CN") == 0
                                      && linphone_payload_type_get_clock_rate(pt) == 8000;
            linphone_payload_type_enable(pt, comfortNoise && comfortNoise_);
            ordered = bctbx_list_append(ordered, pt);
        }
    }
    linphone_core_set_audio_payload_types(core_, ordered);
    bctbx_list_free(ordered);
    bctbx_list_free_with_data(all, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
    linphone_core_set_use_rfc2833_for_dtmf(core_, telephoneEvent_);
}

int SdkInstance::clearAudioCodec()
{
    auto lock = lockStarted();
    codecs_.clear();
    telephoneEvent_ = false;
    codecsChosen_ = true;
    applyCodecs();
    return 0;
}

int SdkInstance::addAudioCodec(int payload)
{
    auto lock = lockStarted();
    if (payload == SdkMappings::TelephoneEventPayload) {
        telephoneEvent_ = true;
        linphone_core_set_use_rfc2833_for_dtmf(core_, TRUE);
        return 0;
    }
    SdkMappings::AudioCodec codec{};
    if (!SdkMappings::audioCodecForPayload(payload, codec))
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "unknown audio payload " + std::to_string(payload));
    LinphonePayloadType* pt = linphone_core_get_payload_type(core_, codec.mime, codec.clockRate, -1);
    if (!pt)
        return fail(PORTSIP_ERR_NOT_FOUND, std::string("codec not available: ") + codec.mime + "/"
                                                + std::to_string(codec.clockRate));
    linphone_payload_type_unref(pt);
    if (std::find(codecs_.begin(), codecs_.end(), payload) == codecs_.end())
        codecs_.push_back(payload);
    codecsChosen_ = true;
    applyCodecs();
    return 0;
}

int SdkInstance::enableCallbackSendingSignaling(bool enable)
{
    // Sent messages are not reported by the media engine; only "off" is honoured.
    return enable ? fail(PORTSIP_ERR_FAILED, "events for sent messages are not available") : 0;
}

int SdkInstance::enableCallbackReceivedSignaling(bool enable)
{
    auto lock = lockStarted();
    signalingEvents_ = enable;
    return 0;
}

int SdkInstance::addExtensionHeader(const char* name, const char* value)
{
    auto lock = lockStarted();
    const std::string n = text(name);
    const std::string v = text(value);
    const bool badName = n.empty() || n.find_first_of(" \t\r\n:") != std::string::npos;
    if (badName || v.empty() || v.find_first_of("\r\n") != std::string::npos)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "malformed extension header");
    // The same header twice adds nothing: the requests carry it once.
    if (std::find(extensionHeaders_.begin(), extensionHeaders_.end(), std::make_pair(n, v)) != extensionHeaders_.end())
        return 0;
    extensionHeaders_.emplace_back(n, v);
    // Registrations carry the headers too, from the next REGISTER on.
    if (account_)
        linphone_account_set_custom_header(account_, n.c_str(), v.c_str());
    return 0;
}

int SdkInstance::clearAddExtensionHeaders()
{
    auto lock = lockStarted();
    if (extensionHeaders_.empty())
        return 0;
    extensionHeaders_.clear();
    // The calls take the headers from the list; an account keeps every header it
    // was given and cannot drop one, so it is replaced by one without them.
    return account_ ? replaceAccount() : 0;
}

int SdkInstance::replaceAccount()
{
    const LinphoneAccountParams* current = linphone_account_get_params(account_);
    LinphoneAccountParams* params = linphone_account_params_clone(current);
    LinphoneAccount* fresh = linphone_core_create_account(core_, params);
    linphone_account_params_unref(params);
    if (!fresh)
        return fail(PORTSIP_ERR_FAILED, "the media engine refused the account");
    // The old account's un-REGISTER leaves before the new account's REGISTER,
    // which is sent with the next iteration.
    linphone_core_remove_account(core_, account_);
    linphone_account_unref(account_);
    account_ = fresh;
    if (linphone_core_add_account(core_, account_) != 0)
        return fail(PORTSIP_ERR_FAILED, "the media engine refused the account");
    linphone_core_set_default_account(core_, account_);
    for (const auto& [name, value] : extensionHeaders_)
        linphone_account_set_custom_header(account_, name.c_str(), value.c_str());
    return 0;
}

// --- calls -----------------------------------------------------------------

void* SdkInstance::newCallParams(LinphoneCall* call, const Session* s)
{
    LinphoneCallParams* params = linphone_core_create_call_params(core_, call);
    linphone_call_params_enable_video(params, FALSE);
    for (const auto& [name, value] : extensionHeaders_)
        linphone_call_params_add_custom_header(params, name.c_str(), value.c_str());
    if (s)
        linphone_call_params_set_record_file(params, s->recordLink.c_str());
    return params;
}

int SdkInstance::call(const char* callee, bool sendSdp, bool videoCall)
{
    auto lock = lockStarted();
    if (!started_)
        return fail(PORTSIP_ERR_FAILED, "the media engine did not start");
    if (videoCall)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "video calls are not supported");
    if (!callee || !*callee)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "empty callee");
    if (maxLines_ > 0 && linphone_core_get_calls_nb(core_) >= maxLines_)
        return fail(PORTSIP_ERR_TOO_MANY_SESSIONS, "every line is busy");
    LinphoneAddress* address = linphone_core_interpret_url(core_, callee);
    if (!address)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, std::string("malformed callee: ") + callee);
    // The recording link is named after the session the call will get.
    Session placeholder;
    placeholder.recordLink = dataDir_ + "record-" + std::to_string(nextSessionId.load()) + ".wav";
    auto* params = static_cast<LinphoneCallParams*>(newCallParams(nullptr, &placeholder));
    // Without SDP the INVITE carries no offer: the other side offers in its 200 OK
    // and the answer goes with the ACK. The media engine reads the choice again
    // when the 200 OK comes, so it stays in force (the console places all its
    // calls the same way).
    linphone_core_enable_sdp_200_ack(core_, !sendSdp);
    LinphoneCall* call = linphone_core_invite_address_with_params(core_, address, params);
    linphone_call_params_unref(params);
    linphone_address_unref(address);
    Session* s = sessionOf(call, true);
    if (!s)
        return fail(PORTSIP_ERR_FAILED, std::string("the call could not be placed: ") + callee);
    s->recordLink = placeholder.recordLink;
    return s->id;
}

int SdkInstance::answerCall(int sessionId, bool videoCall)
{
    if (!holdsSession(sessionId))
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    auto lock = lockStarted();
    Session* s = session(sessionId);
    if (!s)
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    const LinphoneCallState state = linphone_call_get_state(s->call);
    if (state != LinphoneCallStateIncomingReceived && state != LinphoneCallStateIncomingEarlyMedia)
        return fail(PORTSIP_ERR_WRONG_STATE, "session " + std::to_string(sessionId) + " is not ringing");
    s->recordLink = dataDir_ + "record-" + std::to_string(s->id) + ".wav";
    auto* params = static_cast<LinphoneCallParams*>(newCallParams(s->call, s));
    const int result = linphone_call_accept_with_params(s->call, params);
    linphone_call_params_unref(params);
    return result == 0 ? 0 : fail(PORTSIP_ERR_FAILED, "the call could not be answered");
}

int SdkInstance::hangUp(int sessionId)
{
    if (!holdsSession(sessionId))
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    auto lock = lockStarted();
    Session* s = session(sessionId);
    if (!s)
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    if (callEnded(s->call))
        return fail(PORTSIP_ERR_WRONG_STATE, "session " + std::to_string(sessionId) + " has already ended");
    s->endedLocally = true;
    return linphone_call_terminate(s->call) == 0 ? 0 : fail(PORTSIP_ERR_FAILED, "hang-up refused");
}

int SdkInstance::rejectCall(int sessionId, int code)
{
    if (!holdsSession(sessionId))
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    auto lock = lockStarted();
    Session* s = session(sessionId);
    if (!s)
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    if (code < 400 || code > 699)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "reject code must be 400 to 699");
    const LinphoneCallState state = linphone_call_get_state(s->call);
    if (state != LinphoneCallStateIncomingReceived && state != LinphoneCallStateIncomingEarlyMedia)
        return fail(PORTSIP_ERR_WRONG_STATE, "session " + std::to_string(sessionId) + " is not ringing");
    LinphoneErrorInfo* info = linphone_factory_create_error_info(linphone_factory_get());
    const LinphoneReason reason = code == 486 ? LinphoneReasonBusy
                                  : code == 603 ? LinphoneReasonDeclined
                                  : code == 480 ? LinphoneReasonTemporarilyUnavailable
                                                : LinphoneReasonUnknown;
    linphone_error_info_set(info, "SIP", reason, code, nullptr, nullptr);
    s->endedLocally = true;
    const int result = linphone_call_decline_with_error_info(s->call, info);
    linphone_error_info_unref(info);
    return result == 0 ? 0 : fail(PORTSIP_ERR_FAILED, "reject refused");
}

int SdkInstance::forwardCall(int sessionId, const char* forwardTo)
{
    if (!holdsSession(sessionId))
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    auto lock = lockStarted();
    Session* s = session(sessionId);
    if (!s)
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    LinphoneAddress* target =
        forwardTo && *forwardTo ? linphone_factory_create_address(linphone_factory_get(), forwardTo) : nullptr;
    if (!target)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "malformed forward target");
    linphone_address_unref(target);
    const LinphoneCallState state = linphone_call_get_state(s->call);
    if (state != LinphoneCallStateIncomingReceived && state != LinphoneCallStateIncomingEarlyMedia)
        return fail(PORTSIP_ERR_WRONG_STATE, "session " + std::to_string(sessionId) + " is not ringing");
    s->endedLocally = true;
    return linphone_call_redirect(s->call, forwardTo) == 0 ? 0 : fail(PORTSIP_ERR_FAILED, "forward refused");
}

namespace {
constexpr auto infoSettleTime = std::chrono::milliseconds(300);
}

int SdkInstance::holdOrResume(Session& s, bool hold)
{
    // A change cannot start while another one (or an INFO key) is still under way: it waits.
    const LinphoneCallState state = linphone_call_get_state(s.call);
    const bool busy = state == LinphoneCallStatePausing || state == LinphoneCallStateResuming
                      || state == LinphoneCallStateUpdating || state == LinphoneCallStateUpdatedByRemote
                      || std::chrono::steady_clock::now() - s.infoSentAt < infoSettleTime;
    if (busy) {
        s.deferredHold = hold ? 1 : 0;
        return 0;
    }
    s.deferredHold = -1;
    if (hold && (state == LinphoneCallStatePaused))
        return 0;
    if (!hold && state == LinphoneCallStateStreamsRunning)
        return 0;
    const int result = hold ? linphone_call_pause(s.call) : linphone_call_resume(s.call);
    return result == 0 ? 0 : fail(PORTSIP_ERR_WRONG_STATE, hold ? "hold refused in this state" : "call is not on hold");
}

void SdkInstance::runDeferredHolds()
{
    for (auto& [id, s] : sessions_) {
        if (s.deferredHold >= 0) {
            const bool hold = s.deferredHold == 1;
            if (holdOrResume(s, hold) != 0)
                logLater_.push_back(failureText);
        }
    }
}

int SdkInstance::hold(int sessionId)
{
    if (!holdsSession(sessionId))
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    auto lock = lockStarted();
    Session* s = session(sessionId);
    if (!s)
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    return holdOrResume(*s, true);
}

int SdkInstance::unHold(int sessionId)
{
    if (!holdsSession(sessionId))
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    auto lock = lockStarted();
    Session* s = session(sessionId);
    if (!s)
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    return holdOrResume(*s, false);
}

int SdkInstance::muteSession(int sessionId, bool muteIncomingAudio, bool muteOutgoingAudio)
{
    if (!holdsSession(sessionId))
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    auto lock = lockStarted();
    Session* s = session(sessionId);
    if (!s)
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    // The call's speaker stays silent while the session or the whole speaker is muted.
    s->incomingMuted = muteIncomingAudio;
    s->outgoingMuted = muteOutgoingAudio;
    applyMutes(*s);
    return 0;
}

void SdkInstance::applyMutes(const Session& s)
{
    if (callEnded(s.call))
        return;
    linphone_call_set_speaker_muted(s.call, s.incomingMuted || speakerMuted_);
    linphone_call_set_microphone_muted(s.call, s.outgoingMuted);
}

int SdkInstance::playAudioFileToRemote(int sessionId, const char* fileName, bool loop)
{
    if (!holdsSession(sessionId))
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    auto lock = lockStarted();
    Session* s = session(sessionId);
    if (!s)
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    std::error_code ec;
    if (!fileName || !fs::is_regular_file(fileName, ec))
        return fail(PORTSIP_ERR_FILE, std::string("no such sound file: ") + (fileName ? fileName : ""));
    // The media engine's player divides by what the file's head says: only a
    // file the sound reader accepts reaches it.
    WaveFormat format;
    std::uint32_t dataBytes = 0;
    QString refused;
    if (!WaveFile::check(QString::fromUtf8(fileName), format, dataBytes, refused))
        return fail(PORTSIP_ERR_FILE, std::string("sound file refused: ") + fileName + ": " + refused.toStdString());
    LinphonePlayer* player = callEnded(s->call) ? nullptr : linphone_call_get_player(s->call);
    if (!player)
        return fail(PORTSIP_ERR_WRONG_STATE, "the call has no audio to play into");
    if (!s->playerHooked) {
        linphone_player_add_callbacks(player, static_cast<LinphonePlayerCbs*>(playerCbs_));
        s->playerHooked = true;
    }
    if (s->playerOpen)
        linphone_player_close(player);
    s->playerOpen = false;
    if (linphone_player_open(player, fileName) != 0)
        return fail(PORTSIP_ERR_FILE, std::string("cannot open the sound file: ") + fileName);
    s->playerOpen = true;
    s->loopPlay = loop;
    return linphone_player_start(player) == 0 ? 0 : fail(PORTSIP_ERR_FAILED, "cannot start playing");
}

int SdkInstance::stopPlayAudioFileToRemote(int sessionId)
{
    if (!holdsSession(sessionId))
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    auto lock = lockStarted();
    Session* s = session(sessionId);
    if (!s)
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    s->loopPlay = false;
    LinphonePlayer* player = s->playerOpen && !callEnded(s->call) ? linphone_call_get_player(s->call) : nullptr;
    if (player)
        linphone_player_close(player);
    s->playerOpen = false;
    return 0;
}

int SdkInstance::sendDtmf(int sessionId, int method, int code, int duration, bool playTone)
{
    if (!holdsSession(sessionId))
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    auto lock = lockStarted();
    Session* s = session(sessionId);
    if (!s)
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    const char key = SdkMappings::dtmfCodeToChar(code);
    if (!key || (method != DTMF_RFC2833 && method != DTMF_INFO))
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "invalid DTMF code or method");
    const bool rfc2833 = linphone_core_get_use_rfc2833_for_dtmf(core_);
    const bool info = linphone_core_get_use_info_for_dtmf(core_);
    linphone_core_set_use_rfc2833_for_dtmf(core_, method == DTMF_RFC2833);
    linphone_core_set_use_info_for_dtmf(core_, method == DTMF_INFO);
    const int result = linphone_call_send_dtmf(s->call, key);
    linphone_core_set_use_rfc2833_for_dtmf(core_, rfc2833);
    linphone_core_set_use_info_for_dtmf(core_, info);
    if (result != 0)
        return fail(PORTSIP_ERR_WRONG_STATE, "DTMF refused in this state");
    if (method == DTMF_INFO)
        s->infoSentAt = std::chrono::steady_clock::now();
    if (playTone)
        linphone_core_play_dtmf(core_, key, duration > 0 ? duration : 160);
    return 0;
}

int SdkInstance::refer(int sessionId, const char* referTo)
{
    if (!holdsSession(sessionId))
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    auto lock = lockStarted();
    Session* s = session(sessionId);
    if (!s)
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    LinphoneAddress* target = referTo && *referTo ? linphone_core_interpret_url(core_, referTo) : nullptr;
    if (!target)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "malformed refer-to address");
    char* targetText = linphone_address_as_string(target);
    linphone_address_unref(target);
    s->transferAccepted = false;
    const int result = linphone_call_transfer(s->call, targetText);
    bctbx_free(targetText);
    return result == 0 ? 0 : fail(PORTSIP_ERR_WRONG_STATE, "transfer refused in this state");
}

int SdkInstance::attendedRefer(int sessionId, int replaceSessionId)
{
    auto lock = lockStarted();
    Session* s = session(sessionId);
    Session* replace = session(replaceSessionId);
    if (!s || !replace || s == replace)
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(s ? replaceSessionId : sessionId));
    s->transferAccepted = false;
    return linphone_call_transfer_to_another(s->call, replace->call) == 0
               ? 0
               : fail(PORTSIP_ERR_WRONG_STATE, "transfer refused in this state");
}

int SdkInstance::enableCallForward(bool busyOnly, const char* forwardTo)
{
    auto lock = lockStarted();
    LinphoneAddress* target =
        forwardTo && *forwardTo ? linphone_factory_create_address(linphone_factory_get(), forwardTo) : nullptr;
    if (!target)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "malformed forward target");
    char* targetText = linphone_address_as_string_uri_only(target);
    forwardTo_ = text(targetText);
    bctbx_free(targetText);
    linphone_address_unref(target);
    forwardBusyOnly_ = busyOnly;
    return 0;
}

int SdkInstance::disableCallForward()
{
    auto lock = lockStarted();
    forwardTo_.clear();
    return 0;
}

int SdkInstance::startRecord(int sessionId, const std::string& path, int audioFileFormat, int audioRecordMode)
{
    if (!holdsSession(sessionId))
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    auto lock = lockStarted();
    Session* s = session(sessionId);
    if (!s)
        return fail(PORTSIP_ERR_INVALID_SESSION, "unknown session " + std::to_string(sessionId));
    if (audioFileFormat != FILEFORMAT_WAVE || audioRecordMode < RECORD_RECV || audioRecordMode > RECORD_BOTH)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "only WAVE recordings of the call's audio are supported");
    if (s->recordLink.empty() || callEnded(s->call))
        return fail(PORTSIP_ERR_WRONG_STATE, "this call cannot be recorded");
    std::error_code ec;
    const fs::path target = fs::absolute(path, ec);
    if (ec || !fs::is_directory(target.parent_path(), ec))
        return fail(PORTSIP_ERR_FILE, "no folder for the recording: " + path);
    // The media engine writes to the call's own recording path; point it at the wanted file.
    fs::remove(s->recordLink, ec);
    fs::create_symlink(target, s->recordLink, ec);
    if (ec)
        return fail(PORTSIP_ERR_FILE, "cannot prepare the recording: " + ec.message());
    linphone_call_start_recording(s->call);
    return 0;
}

// --- audio devices -----------------------------------------------------------

namespace {

// The media engine's sound-server driver, and the name it gives its call streams there.
const std::string kSoundServerDriver = "PulseAudio";
constexpr char kCallStreamName[] = "phone";

} // namespace

std::vector<std::string> SdkInstance::soundDevices(bool capture)
{
    // Listed by the system's description of each device (as the multimedia
    // layer lists it and the profiles store it), not by the stack's own id.
    std::vector<SoundDeviceNames::Card> cards;
    const LinphoneAudioDeviceCapabilities wanted =
        capture ? LinphoneAudioDeviceCapabilityRecord : LinphoneAudioDeviceCapabilityPlay;
    bctbx_list_t* devices = linphone_core_get_extended_audio_devices(core_);
    for (bctbx_list_t* it = devices; it; it = it->next) {
        auto* device = static_cast<LinphoneAudioDevice*>(it->data);
        if (linphone_audio_device_has_capability(device, wanted))
            cards.push_back({text(linphone_audio_device_get_id(device)), text(linphone_audio_device_get_driver_name(device)),
                             text(linphone_audio_device_get_device_name(device))});
    }
    bctbx_list_free_with_data(devices, reinterpret_cast<bctbx_list_free_func>(linphone_audio_device_unref));
    return SoundDeviceNames::Shown(cards);
}

int SdkInstance::getNumOfRecordingDevices()
{
    auto lock = lockStarted();
    return static_cast<int>(soundDevices(true).size());
}

int SdkInstance::getNumOfPlayoutDevices()
{
    auto lock = lockStarted();
    return static_cast<int>(soundDevices(false).size());
}

int SdkInstance::getRecordingDeviceName(int index, char* name, int nameLength)
{
    auto lock = lockStarted();
    const auto names = soundDevices(true);
    if (index < 0 || index >= static_cast<int>(names.size()) || !name || nameLength <= 0)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "no recording device " + std::to_string(index));
    copyOut(names[index], name, nameLength);
    return 0;
}

int SdkInstance::getPlayoutDeviceName(int index, char* name, int nameLength)
{
    auto lock = lockStarted();
    const auto names = soundDevices(false);
    if (index < 0 || index >= static_cast<int>(names.size()) || !name || nameLength <= 0)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "no playout device " + std::to_string(index));
    copyOut(names[index], name, nameLength);
    return 0;
}

int SdkInstance::setAudioDeviceId(int recordingDeviceId, int playoutDeviceId)
{
    auto lock = lockStarted();
    const auto inputs = soundDevices(true);
    const auto outputs = soundDevices(false);
    if (recordingDeviceId < 0 || recordingDeviceId >= static_cast<int>(inputs.size()) || playoutDeviceId < 0
        || playoutDeviceId >= static_cast<int>(outputs.size()))
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "no such audio device");
    if (fileAudio_)
        return 0;  // calls run on files: the choice has no effect
    // The n-th device of each direction, counted in the order soundDevices lists them.
    int input = 0, output = 0;
    std::string serverSource, serverSink;
    bctbx_list_t* devices = linphone_core_get_extended_audio_devices(core_);
    for (bctbx_list_t* it = devices; it; it = it->next) {
        auto* device = static_cast<LinphoneAudioDevice*>(it->data);
        const bool onServer = text(linphone_audio_device_get_driver_name(device)) == kSoundServerDriver;
        // The next calls take the chosen devices, and so do the calls under way.
        if (linphone_audio_device_has_capability(device, LinphoneAudioDeviceCapabilityRecord)
            && input++ == recordingDeviceId) {
            linphone_core_set_default_input_audio_device(core_, device);
            linphone_core_set_input_audio_device(core_, device);
            if (onServer)
                serverSource = text(linphone_audio_device_get_device_name(device));
        }
        if (linphone_audio_device_has_capability(device, LinphoneAudioDeviceCapabilityPlay)
            && output++ == playoutDeviceId) {
            linphone_core_set_default_output_audio_device(core_, device);
            linphone_core_set_output_audio_device(core_, device);
            if (onServer)
                serverSink = text(linphone_audio_device_get_device_name(device));
        }
    }
    bctbx_list_free_with_data(devices, reinterpret_cast<bctbx_list_free_func>(linphone_audio_device_unref));
    // The media engine keeps a running call's sound streams where they were
    // opened; on the sound server they are moved to the chosen devices.
    if (linphone_core_get_calls_nb(core_) > 0 && (!serverSink.empty() || !serverSource.empty()))
        SoundServer::MoveOwnStreams(QString::fromLatin1(kCallStreamName), QString::fromStdString(serverSink),
                                    QString::fromStdString(serverSource));
    return 0;
}

int SdkInstance::enableAEC(int mode)
{
    auto lock = lockStarted();
    linphone_core_enable_echo_cancellation(core_, mode != 0);
    return 0;
}

int SdkInstance::enableAGC(int mode)
{
    auto lock = lockStarted();
    linphone_core_enable_agc(core_, mode != 0);
    return 0;
}

int SdkInstance::enableANS(int mode)
{
    auto lock = lockStarted();
    // The media engine's noise gate stands in for noise suppression.
    linphone_config_set_int(linphone_core_get_config(core_), "sound", "noisegate", mode != 0 ? 1 : 0);
    return 0;
}

int SdkInstance::enableVAD(bool state)
{
    auto lock = lockStarted();
    // Silence is suppressed and replaced by comfort noise (RFC 3389): the CN payload
    // is offered and, where the other side takes it, sent during pauses.
    linphone_core_enable_generic_comfort_noise(core_, state);
    comfortNoise_ = state;
    if (codecsChosen_) {
        applyCodecs();
    } else if (LinphonePayloadType* cn = linphone_core_get_payload_type(core_, "CN", 8000, -1)) {
        linphone_payload_type_enable(cn, state);
        linphone_payload_type_unref(cn);
    }
    return 0;
}

int SdkInstance::setMicVolume(int volume)
{
    auto lock = lockStarted();
    if (volume < 0 || volume > 255)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "volume must be 0 to 255");
    linphone_core_set_mic_gain_db(core_, SdkMappings::volumeToGainDb(volume));
    return 0;
}

int SdkInstance::setSpeakerVolume(int volume)
{
    auto lock = lockStarted();
    if (volume < 0 || volume > 255)
        return fail(PORTSIP_ERR_INVALID_ARGUMENT, "volume must be 0 to 255");
    linphone_core_set_playback_gain_db(core_, SdkMappings::volumeToGainDb(volume));
    return 0;
}

int SdkInstance::muteMicrophone(bool mute)
{
    auto lock = lockStarted();
    linphone_core_enable_mic(core_, !mute);
    return 0;
}

int SdkInstance::muteSpeaker(bool mute)
{
    auto lock = lockStarted();
    speakerMuted_ = mute;
    // Unmuting the speaker leaves the calls muted by their own session mute (a held call) silent.
    for (auto& [id, s] : sessions_)
        applyMutes(s);
    return 0;
}
