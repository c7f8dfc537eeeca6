/*
 * Runs a Kamailio process for tests. start() checks the credentials, writes a configuration into a
 * new temporary folder, launches the binary and probes it over UDP until something comes back;
 * startPresence() takes the same path with a flag that selects the larger configuration and its
 * database tables. The configuration writers and the probe read port_ and dir_, so start() sets
 * these first. The server's stderr gathers in log_ whenever output() is called, and
 * waitForOutput() and the start error are built on that.
 */
#include "KamailioRunner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <sstream>

namespace {

// Names and passwords are pasted between double quotes into the configuration script, where a
// quote or a dollar sign would change its meaning. An empty word is refused too, because the
// script uses an empty password to mark an unknown user.
bool safeWord(const std::string& s)
{
    if (s.empty())
        return false;
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    for (char c : s)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-'))
            return false;
    return true;
}

// A UDP port of 127.0.0.1 that nobody holds right now.
int freeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    // Binding to port 0 lets the kernel choose a port, and getsockname reads the choice back. If
    // either call fails, 0 is returned as "no port".
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    // Closing gives the port up again, so another process can take it before the server binds it;
    // start() makes up to five attempts when it picks the port itself.
    close(fd);
    return port;
}

// The folder of Kamailio's modules on this machine's architecture.
std::string moduleFolder()
{
    QStringList candidates{"/usr/lib/kamailio/modules", "/usr/lib64/kamailio/modules"};
    // Prepending puts the architecture folders ahead of the two general ones, so they are tried
    // first.
    for (const QString& triplet : QDir("/usr/lib").entryList({"*-linux-gnu*"}, QDir::Dirs))
        candidates.prepend("/usr/lib/" + triplet + "/kamailio/modules");
    // A folder counts only if it holds tm.so, a module that both configurations load.
    for (const QString& folder : candidates)
        if (QFile::exists(folder + "/tm.so"))
            return folder.toStdString() + "/";
    return "/usr/lib/x86_64-linux-gnu/kamailio/modules/";
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares QProcess
// and QTemporaryDir, and unique_ptr needs the complete types to delete them.
KamailioRunner::KamailioRunner() = default;

KamailioRunner::~KamailioRunner()
{
    stop();
}

std::string KamailioRunner::address() const
{
    return host() + ":" + std::to_string(port_);
}

bool KamailioRunner::running() const
{
    // process_ is null before the first start and after stop(), so both cases read as not running.
    return process_ && process_->state() == QProcess::Running;
}

std::string KamailioRunner::output() const
{
    // Reading takes the bytes out of QProcess, so log_ holds the only full copy; it is mutable to
    // let this const method append. The call does not wait, it takes what has arrived so far.
    if (process_)
        log_ += process_->readAllStandardError().toStdString();
    return log_;
}

bool KamailioRunner::waitForOutput(const std::string& text, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The search covers the whole log since the start, so a line written before this call
    // satisfies it at once. To wait for a second identical line, a caller has to tell the two
    // apart itself.
    while (output().find(text) == std::string::npos) {
        if (!running() || std::chrono::steady_clock::now() >= deadline)
            return false;
        // This wait also lets QProcess collect output and notice an exit without an event loop.
        // The 50 ms slices keep the checks for exit and time-out frequent.
        process_->waitForReadyRead(50);
    }
    return true;
}

std::string KamailioRunner::configuration(const std::map<std::string, std::string>& users) const
{
    std::ostringstream c;
    c << "#!KAMAILIO\n"
         "debug=1\nlog_stderror=yes\nchildren=1\ndisable_tcp=yes\nauto_aliases=no\n"
      << "listen=udp:127.0.0.1:" << port_ << "\n"
      << "alias=127.0.0.1:" << port_ << "\n"
      << "mpath=\"" << moduleFolder() << "\"\n"
         "loadmodule \"kex.so\"\nloadmodule \"corex.so\"\nloadmodule \"tm.so\"\nloadmodule \"tmx.so\"\n"
         "loadmodule \"sl.so\"\nloadmodule \"rr.so\"\nloadmodule \"pv.so\"\nloadmodule \"maxfwd.so\"\n"
         "loadmodule \"usrloc.so\"\nloadmodule \"registrar.so\"\nloadmodule \"textops.so\"\n"
         "loadmodule \"siputils.so\"\nloadmodule \"auth.so\"\nloadmodule \"xlog.so\"\n"
         "modparam(\"registrar\", \"gruu_enabled\", 0)\n"
         "modparam(\"usrloc\", \"db_mode\", 0)\n";
    // The lower bound goes down to 1 along with the cap, so short periods are possible. With
    // setMaxExpires(5), a REGISTER asking for 3600 seconds is granted 5.
    if (maxExpires_ > 0)
        c << "modparam(\"registrar\", \"min_expires\", 1)\n"
          << "modparam(\"registrar\", \"max_expires\", " << maxExpires_ << ")\n";
    // The order of the steps matters: CANCEL and retransmissions are settled first, then requests
    // inside a dialog (those with a To tag) follow their recorded route or get 404. Only new
    // requests reach record_route, REGISTER handling and the location lookup.
    c << "request_route {\n"
         "  if (!mf_process_maxfwd_header(\"10\")) { sl_send_reply(\"483\", \"Too Many Hops\"); exit; }\n"
         "  if (is_method(\"CANCEL\")) { if (t_check_trans()) t_relay(); exit; }\n"
         "  if (!is_method(\"ACK\")) { if (t_precheck_trans()) { t_check_trans(); exit; } t_check_trans(); }\n"
         "  if (has_totag()) {\n"
         "    if (loose_route()) { route(RELAY); }\n"
         "    if (is_method(\"ACK\")) { if (t_check_trans()) t_relay(); exit; }\n"
         "    sl_send_reply(\"404\", \"Not here\"); exit;\n"
         "  }\n"
         "  remove_hf(\"Route\");\n"
         "  if (is_method(\"INVITE|SUBSCRIBE|REFER\")) record_route();\n"
         "  if (is_method(\"REGISTER\")) {\n";
    if (!users.empty()) {
        // A $var keeps its value in the worker process from one message to the next, so it is
        // emptied first; otherwise an unknown user would meet the password of an earlier request.
        c << "    $var(pw) = \"\";\n";
        // One line per user: alice with password pw1 gives if ($au == "alice") $var(pw) = "pw1". A
        // name not in the map leaves the variable empty, which leads straight to the challenge.
        for (const auto& [name, password] : users)
            c << "    if ($au == \"" << name << "\") $var(pw) = \"" << password << "\";\n";
        c << "    if ($var(pw) == \"\" || !pv_www_authenticate(\"$fd\", \"$var(pw)\", \"0\")) {\n"
             "      www_challenge(\"$fd\", \"0\"); exit;\n"
             "    }\n"
             "    consume_credentials();\n";
    }
    // The logged number is the Expires header of the request, not the period granted, so a cap
    // from setMaxExpires() does not show in it. Requests other than REGISTER go on to lookup(),
    // which replaces the target with the registered contact before relaying.
    c << "    if (!save(\"location\")) { sl_reply_error(); exit; }\n"
         "    xlog(\"L_NOTICE\", \"registered $tU expires $hdr(Expires)\\n\");\n"
         "    exit;\n"
         "  }\n"
         "  if ($rU == $null) { sl_send_reply(\"484\", \"Address Incomplete\"); exit; }\n"
         "  if (!lookup(\"location\")) { sl_send_reply(\"404\", \"Not Found\"); exit; }\n"
         "  route(RELAY);\n"
         "}\n"
         "route[RELAY] { if (!t_relay()) sl_reply_error(); exit; }\n";
    return c.str();
}

bool KamailioRunner::startPresence(const std::map<std::string, std::string>& digestUsers, int port)
{
    // The flag tells start() which variant to run and is cleared afterwards, so a later plain
    // start() on another port does not inherit it.
    presence_ = true;
    const bool started = start(digestUsers, port);
    presence_ = false;
    return started;
}

bool KamailioRunner::writePresenceTables() const
{
    // Fresh tables for every run: db_text rewrites them at shutdown.
    QDir folder(dir_->path());
    folder.mkpath(QStringLiteral("db"));
    const QString source = QStringLiteral("/usr/share/kamailio/dbtext/kamailio/");
    for (const char* table : {"version", "presentity", "active_watchers", "pua", "watchers", "xcap"}) {
        const QString target = folder.filePath(QStringLiteral("db/") + table);
        // QFile::copy refuses to overwrite, and a further attempt within one start() finds the
        // tables of the previous attempt in the same folder.
        QFile::remove(target);
        if (!QFile::copy(source + table, target))
            return false;
        // The copy takes over the permissions of the installed file; the server must be able to
        // write its own copy.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}

std::string KamailioRunner::presenceConfiguration(const std::map<std::string, std::string>& users) const
{
    // db_text treats a folder as the database and each file in it as a table, so this points at
    // the files writePresenceTables() copied.
    const std::string db = "text://" + dir_->filePath("db").toStdString();
    // The server is its own outbound proxy for pua: the PUBLISH requests it makes about tracked
    // calls come back to request_route and end in route(PRESENCE).
    const std::string self = "sip:127.0.0.1:" + std::to_string(port_);
    std::ostringstream c;
    c << "#!KAMAILIO\n"
         "debug=1\nlog_stderror=yes\nchildren=1\ndisable_tcp=yes\nauto_aliases=no\n"
      << "listen=udp:127.0.0.1:" << port_ << "\n"
      << "alias=127.0.0.1:" << port_ << "\n"
      << "mpath=\"" << moduleFolder() << "\"\n"
         "loadmodule \"kex.so\"\nloadmodule \"corex.so\"\nloadmodule \"tm.so\"\nloadmodule \"tmx.so\"\n"
         "loadmodule \"sl.so\"\nloadmodule \"rr.so\"\nloadmodule \"pv.so\"\nloadmodule \"maxfwd.so\"\n"
         "loadmodule \"usrloc.so\"\nloadmodule \"registrar.so\"\nloadmodule \"textops.so\"\n"
         "loadmodule \"siputils.so\"\nloadmodule \"auth.so\"\nloadmodule \"xlog.so\"\n"
         "loadmodule \"db_text.so\"\nloadmodule \"dialog.so\"\nloadmodule \"presence.so\"\n"
         "loadmodule \"presence_dialoginfo.so\"\nloadmodule \"pua.so\"\nloadmodule \"pua_dialoginfo.so\"\n"
         "modparam(\"registrar\", \"gruu_enabled\", 0)\n"
         "modparam(\"usrloc\", \"db_mode\", 0)\n"
      << "modparam(\"presence\", \"db_url\", \"" << db << "\")\n"
      << "modparam(\"presence\", \"subs_db_mode\", 0)\n"
      << "modparam(\"presence\", \"clean_period\", 5)\n"
      << "modparam(\"presence\", \"server_address\", \"" << self << "\")\n"
      << "modparam(\"presence_dialoginfo\", \"force_dummy_dialog\", 1)\n"
      << "modparam(\"pua\", \"db_url\", \"" << db << "\")\n"
      << "modparam(\"pua\", \"db_mode\", 0)\n"
      << "modparam(\"pua\", \"outbound_proxy\", \"" << self << "\")\n";
    if (maxExpires_ > 0)
        c << "modparam(\"registrar\", \"min_expires\", 1)\n"
          << "modparam(\"registrar\", \"max_expires\", " << maxExpires_ << ")\n";
    // Differs from configuration() in three places: a SUBSCRIBE within a dialog and addressed to
    // this server is handled here instead of getting 404, new PUBLISH and SUBSCRIBE requests
    // branch off before record_route, and dlg_manage() starts tracking each new INVITE that gets
    // this far.
    c << "request_route {\n"
         "  if (!mf_process_maxfwd_header(\"10\")) { sl_send_reply(\"483\", \"Too Many Hops\"); exit; }\n"
         "  if (is_method(\"CANCEL\")) { if (t_check_trans()) t_relay(); exit; }\n"
         "  if (!is_method(\"ACK\")) { if (t_precheck_trans()) { t_check_trans(); exit; } t_check_trans(); }\n"
         "  if (has_totag()) {\n"
         "    if (loose_route()) { route(RELAY); }\n"
         "    if (is_method(\"SUBSCRIBE\") && uri==myself) { route(PRESENCE); }\n"
         "    if (is_method(\"ACK\")) { if (t_check_trans()) t_relay(); exit; }\n"
         "    sl_send_reply(\"404\", \"Not here\"); exit;\n"
         "  }\n"
         "  remove_hf(\"Route\");\n"
         "  if (is_method(\"PUBLISH|SUBSCRIBE\")) { route(PRESENCE); }\n"
         "  if (is_method(\"INVITE|REFER\")) record_route();\n"
         "  if (is_method(\"INVITE\")) dlg_manage();\n"
         "  if (is_method(\"REGISTER\")) {\n";
    // Writes the password lookup into the script; it is needed twice, for REGISTER and for
    // SUBSCRIBE.
    const auto passwordOf = [&c, &users] {
        c << "    $var(pw) = \"\";\n";
        for (const auto& [name, password] : users)
            c << "    if ($au == \"" << name << "\") $var(pw) = \"" << password << "\";\n";
    };
    if (!users.empty()) {
        passwordOf();
        c << "    if ($var(pw) == \"\" || !pv_www_authenticate(\"$fd\", \"$var(pw)\", \"0\")) {\n"
             "      www_challenge(\"$fd\", \"0\"); exit;\n"
             "    }\n"
             "    consume_credentials();\n";
    }
    c << "    if (!save(\"location\")) { sl_reply_error(); exit; }\n"
         "    xlog(\"L_NOTICE\", \"registered $tU expires $hdr(Expires)\\n\");\n"
         "    exit;\n"
         "  }\n"
         "  if ($rU == $null) { sl_send_reply(\"484\", \"Address Incomplete\"); exit; }\n"
         "  if (!lookup(\"location\")) { sl_send_reply(\"404\", \"Not Found\"); exit; }\n"
         "  route(RELAY);\n"
         "}\n"
         "route[RELAY] { if (!t_relay()) sl_reply_error(); exit; }\n"
         "route[PRESENCE] {\n"
         "  if (is_method(\"SUBSCRIBE\")) {\n";
    // Only SUBSCRIBE is challenged here. PUBLISH passes without credentials, which the server's
    // own requests through pua depend on.
    if (!users.empty()) {
        passwordOf();
        c << "    if ($var(pw) == \"\" || !pv_proxy_authenticate(\"$fd\", \"$var(pw)\", \"0\")) {\n"
             "      proxy_challenge(\"$fd\", \"1\"); exit;\n"
             "    }\n"
             "    consume_credentials();\n";
    }
    // The transaction has to exist before the presence handlers run, as they reply through it, and
    // is released after them. The reply route logs how watchers answered, for example "notify
    // <call id> answered 200".
    c << "    xlog(\"L_NOTICE\", \"subscribe $rU from $fU expires $hdr(Expires)\\n\");\n"
         "  }\n"
         "  if (!t_newtran()) { sl_reply_error(); exit; }\n"
         "  if (is_method(\"PUBLISH\")) handle_publish(); else handle_subscribe();\n"
         "  t_release();\n"
         "  exit;\n"
         "}\n"
         "reply_route {\n"
         "  if (is_method(\"NOTIFY\")) xlog(\"L_NOTICE\", \"notify $ci answered $rs\\n\");\n"
         "}\n";
    return c.str();
}

bool KamailioRunner::start(const std::map<std::string, std::string>& digestUsers, int port)
{
    // Worked out before port_ is overwritten below. After startPresence({}, 5070), start({}, 5070)
    // runs the presence variant again, while start({}, 5080) or start() runs the plain one.
    const bool presence = presence_ || (port > 0 && port == port_ && presenceRun_);
    // The old instance ends before anything is checked, so it is gone even when this start fails;
    // a restart on the same port needs the port free.
    stop();
    for (const auto& [name, password] : digestUsers) {
        if (!safeWord(name) || !safeWord(password)) {
            error_ = "user names and passwords must be letters, digits and ._-";
            return false;
        }
    }
    // With a list of folders given, findExecutable looks only there and not in PATH, which often
    // lacks the sbin folders for ordinary users.
    const QString binary = QStandardPaths::findExecutable("kamailio", {"/usr/sbin", "/usr/local/sbin", "/sbin"});
    if (binary.isEmpty()) {
        error_ = "kamailio is not installed";
        return false;
    }
    // Replacing the object also deletes the previous run's folder with its configuration and
    // tables.
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid()) {
        error_ = "no temporary folder";
        return false;
    }
    // Cleared here and not in stop(), so a test can still read the log of a stopped server.
    log_.clear();
    // A port the caller chose gets one attempt, since no other would do; otherwise each attempt
    // asks for a new free port.
    for (int attempt = 0; attempt < (port > 0 ? 1 : 5); ++attempt) {
        port_ = port > 0 ? port : freeUdpPort();
        if (port_ == 0)
            continue;
        const QString cfg = dir_->filePath("kamailio.cfg");
        QFile file(cfg);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error_ = "cannot write the configuration";
            return false;
        }
        if (presence && !writePresenceTables()) {
            error_ = "cannot write the presence tables";
            return false;
        }
        file.write(QByteArray::fromStdString(presence ? presenceConfiguration(digestUsers) : configuration(digestUsers)));
        // Closing flushes the text to disk before the server reads it.
        file.close();

        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::SeparateChannels);
        process_->setWorkingDirectory(dir_->path());
        // -DD keeps the main process in the foreground, so QProcess can watch and end it. The run
        // folder, working folder and pid file all lie in dir_, which keeps parallel instances
        // apart.
        process_->start(binary, {"-f", cfg, "-DD", "-E", "-Y", dir_->path(), "-P", dir_->filePath("kamailio.pid"),
                                 "-w", dir_->path(), "-m", "32", "-M", "8"});
        // Makes waitForReadyRead() in waitForOutput() react to stderr, where the log goes.
        process_->setReadChannel(QProcess::StandardError);
        if (!process_->waitForStarted(5000)) {
            error_ = "kamailio did not start";
            process_.reset();
            return false;
        }
        // A started process may still fail on its configuration or port, so only a reply to the
        // probe counts as success, and presenceRun_ changes only then.
        if (answersOptions(5000)) {
            presenceRun_ = presence;
            return true;
        }
        // log_ is not cleared between attempts, so this text also carries the output of earlier
        // ones.
        error_ = "kamailio did not answer on port " + std::to_string(port_) + ": " + output();
        stop();
    }
    return false;
}

bool KamailioRunner::answersOptions(int timeoutMs) const
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof local;
    // The probe socket gets its port before the first send, because the Via header must name the
    // port that replies go to.
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    const int myPort = ntohs(local.sin_port);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool answered = false;
    // Each round has its own branch, Call-ID and CSeq, so the server sees a new request and not a
    // retransmission.
    for (int n = 1; !answered && std::chrono::steady_clock::now() < deadline && running(); ++n) {
        std::ostringstream m;
        m << "OPTIONS sip:127.0.0.1:" << port_ << " SIP/2.0\r\n"
          << "Via: SIP/2.0/UDP 127.0.0.1:" << myPort << ";branch=z9hG4bK-probe" << n << "\r\n"
          << "Max-Forwards: 70\r\nFrom: <sip:probe@127.0.0.1>;tag=probe\r\nTo: <sip:127.0.0.1>\r\n"
          << "Call-ID: probe-" << n << "@127.0.0.1\r\nCSeq: " << n << " OPTIONS\r\nContent-Length: 0\r\n\r\n";
        const std::string text = m.str();
        sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p{fd, POLLIN, 0};
        // The wait also paces the probes: 50 ms each makes about 100 in 5000 ms.
        if (poll(&p, 1, 50) > 0) {
            char buffer[2048];
            // Whatever datagram arrives counts, whatever its status. The probe's URI has no user
            // part, so both configurations answer it with 484, which is enough to show that the
            // routing script runs.
            answered = recv(fd, buffer, sizeof buffer, 0) > 0;
        }
    }
    close(fd);
    return answered;
}

int KamailioRunner::freePort()
{
    return freeUdpPort();
}

void KamailioRunner::stop()
{
    if (process_) {
        // terminate() allows an orderly shutdown, in which db_text writes its tables; kill()
        // follows only after 5 seconds without an exit.
        if (process_->state() != QProcess::NotRunning) {
            process_->terminate();
            if (!process_->waitForFinished(5000)) {
                process_->kill();
                process_->waitForFinished(2000);
            }
        }
        // Must come before the reset, which discards output not yet read. port_, dir_ and
        // presenceRun_ stay, so a restart on the same port can keep the variant.
        output(); // keeps the last lines
        process_.reset();
    }
}
