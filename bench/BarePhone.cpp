// The baseline of the benchmarks: a bare liblinphone user agent with nothing
// of the console around it. It registers one user at a SIP server on
// 127.0.0.1, then follows the commands on its standard input and reports what
// happens on its standard output, one line each, stamped with CLOCK_MONOTONIC
// nanoseconds (the clock the console's QV_BENCH_TRACE marks use):
//
//   bare_phone SERVERPORT USER
//   commands:  call USER | hangup | quit        (end of input: quit)
//   reports:   <ns> registered | <ns> calling | <ns> incoming | <ns> ended | <ns> failed
//
// "calling" is written just before the INVITE is handed to the stack,
// "incoming" when the stack reports an incoming call. The core is set up and
// driven as the console's SDK thread drives its cores: the engine's own
// databases closed, its tones off, audio only, and the stack iterated when its SIP socket or the input
// has work, at the latest every 10 ms, and three times more at 1 ms after
// work; so the two are compared at equal settings.
#include "MonotonicNs.h"

#include <linphone/core.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void report(const char* what)
{
    std::printf("%lld %s\n", MonotonicNs(), what);
    std::fflush(stdout);
}

void onRegistration(LinphoneCore*, LinphoneAccount*, LinphoneRegistrationState state, const char*)
{
    if (state == LinphoneRegistrationOk)
        report("registered");
    else if (state == LinphoneRegistrationFailed)
        report("failed");
}

void onCallState(LinphoneCore*, LinphoneCall*, LinphoneCallState state, const char*)
{
    if (state == LinphoneCallIncomingReceived)
        report("incoming");
    else if (state == LinphoneCallReleased)
        report("ended");
}

// One command line from standard input; false at the end of input or on "quit".
bool command(LinphoneCore* core, int serverPort, const std::string& line)
{
    if (line == "quit")
        return false;
    if (line == "hangup") {
        linphone_core_terminate_all_calls(core);
    } else if (line.rfind("call ", 0) == 0) {
        const std::string uri = "sip:" + line.substr(5) + "@127.0.0.1:" + std::to_string(serverPort);
        LinphoneAddress* to = linphone_factory_create_address(linphone_factory_get(), uri.c_str());
        if (!to) {
            report("failed");
            return true;
        }
        LinphoneCallParams* params = linphone_core_create_call_params(core, nullptr);
        report("calling");
        if (!linphone_core_invite_address_with_params(core, to, params))
            report("failed");
        linphone_call_params_unref(params);
        linphone_address_unref(to);
    }
    return true;
}

// The descriptors of this process bound to the UDP port: the stack's SIP socket.
std::vector<int> socketsOnPort(int port)
{
    std::vector<int> found;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir || port <= 0) {
        if (dir)
            closedir(dir);
        return found;
    }
    while (dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (fd <= STDERR_FILENO || fd == dirfd(dir))
            continue;
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        int type = 0;
        socklen_t typeLength = sizeof type;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0
            || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_DGRAM)
            continue;
        int bound = 0;
        if (address.ss_family == AF_INET)
            bound = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
        else if (address.ss_family == AF_INET6)
            bound = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
        if (bound == port)
            found.push_back(fd);
    }
    closedir(dir);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bare_phone SERVERPORT USER\n");
        return 2;
    }
    const int serverPort = std::atoi(argv[1]);
    const std::string user = argv[2];
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    std::signal(SIGINT, [](int) { stopRequested = 1; });

    char dataDir[] = "/tmp/bare_phone.XXXXXX";
    if (!mkdtemp(dataDir)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = std::string(dataDir) + "/";
    linphone_logging_service_set_log_level(linphone_logging_service_get(), LinphoneLogLevelFatal);
    LinphoneFactory* factory = linphone_factory_get();
    linphone_factory_set_data_dir(factory, folder.c_str());
    linphone_factory_set_config_dir(factory, folder.c_str());
    LinphoneConfig* config = linphone_factory_create_config(factory, nullptr);
    linphone_config_set_string(config, "storage", "uri", "null");
    linphone_config_set_string(config, "storage", "call_logs_db_uri", "null");
    linphone_config_set_string(config, "misc", "friends_db_uri", "null");
    linphone_config_set_int(config, "misc", "store_friends", 0);
    LinphoneCore* core = linphone_factory_create_core_with_config_3(factory, config, nullptr);
    linphone_config_unref(config);
    if (!core) {
        std::fprintf(stderr, "bare_phone: no core\n");
        return 1;
    }
    LinphoneCoreCbs* cbs = linphone_factory_create_core_cbs(factory);
    linphone_core_cbs_set_account_registration_state_changed(cbs, onRegistration);
    linphone_core_cbs_set_call_state_changed(cbs, onCallState);
    linphone_core_add_callbacks(core, cbs);
    linphone_core_cbs_unref(cbs);
    // The media settings of the console's cores. The engine's tones stay off:
    // its call-ended tone keeps a media ticker running that the next incoming
    // call first waits to stop.
    linphone_core_set_use_files(core, TRUE);
    linphone_core_set_play_file(core, nullptr);
    linphone_core_set_record_file(core, nullptr);
    linphone_core_set_ring(core, nullptr);
    linphone_core_set_ringback(core, nullptr);
    linphone_core_set_remote_ringback_tone(core, nullptr);
    linphone_core_set_call_error_tone(core, LinphoneReasonBusy, nullptr);
    linphone_config_set_int(linphone_core_get_config(core), "sound", "tone_indications", 0);
    linphone_core_set_ring_during_incoming_early_media(core, FALSE);
    linphone_core_set_media_resource_mode(core, LinphoneSharedMediaResources);
    linphone_core_enable_ipv6(core, FALSE);
    linphone_core_enable_video_capture(core, FALSE);
    linphone_core_enable_video_display(core, FALSE);
    LinphoneVideoActivationPolicy* video = linphone_factory_create_video_activation_policy(factory);
    linphone_video_activation_policy_set_automatically_initiate(video, FALSE);
    linphone_video_activation_policy_set_automatically_accept(video, FALSE);
    linphone_core_set_video_activation_policy(core, video);
    linphone_video_activation_policy_unref(video);
    linphone_core_set_inc_timeout(core, 3600);
    linphone_core_set_audio_port(core, -1);
    linphone_core_set_video_port(core, -1);
    linphone_config_set_int(linphone_core_get_config(core), "sip", "reject_duplicated_calls", 0);
    LinphoneTransports* transports = linphone_factory_create_transports(factory);
    linphone_transports_set_udp_port(transports, LC_SIP_TRANSPORT_RANDOM);
    linphone_transports_set_tcp_port(transports, LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_tls_port(transports, LC_SIP_TRANSPORT_DISABLED);
    linphone_core_set_transports(core, transports);
    linphone_transports_unref(transports);
    if (linphone_core_start(core) != 0) {
        std::fprintf(stderr, "bare_phone: the core did not start\n");
        return 1;
    }

    const std::string identity = "sip:" + user + "@127.0.0.1";
    const std::string server = "sip:127.0.0.1:" + std::to_string(serverPort) + ";transport=udp";
    LinphoneAccountParams* params = linphone_core_create_account_params(core);
    LinphoneAddress* address = linphone_factory_create_address(factory, identity.c_str());
    linphone_account_params_set_identity_address(params, address);
    linphone_account_params_set_server_addr(params, server.c_str());
    linphone_account_params_set_register_enabled(params, TRUE);
    linphone_account_params_set_expires(params, 300);
    LinphoneAccount* account = linphone_core_create_account(core, params);
    linphone_core_add_account(core, account);
    linphone_core_set_default_account(core, account);
    linphone_address_unref(address);
    linphone_account_params_unref(params);

    std::string pending;
    bool running = true;
    std::vector<int> sockets;
    int quickIterations = 0;
    while (running && !stopRequested) {
        linphone_core_iterate(core);
        if (sockets.empty()) {
            LinphoneTransports* used = linphone_core_get_transports_used(core);
            sockets = socketsOnPort(linphone_transports_get_udp_port(used));
            linphone_transports_unref(used);
        }
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
        for (int fd : sockets)
            fds.push_back({fd, POLLIN, 0});
        const int ready = poll(fds.data(), fds.size(), quickIterations > 0 ? 1 : 10);
        if (quickIterations > 0)
            --quickIterations;
        if (ready > 0)
            quickIterations = 3;
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                break;
            pending.append(buffer, static_cast<size_t>(n));
            for (size_t end; running && (end = pending.find('\n')) != std::string::npos;) {
                running = command(core, serverPort, pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
    }
    linphone_core_terminate_all_calls(core);
    linphone_account_unref(account);
    linphone_core_stop(core);
    linphone_core_unref(core);
    std::error_code ignored;
    std::filesystem::remove_all(dataDir, ignored);
    return 0;
}
