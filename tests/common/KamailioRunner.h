// A Kamailio registrar and proxy for tests: started on a free UDP port of
// 127.0.0.1 (or a port the test chose) with its own configuration and run
// folder in a temporary folder, optionally asking REGISTER requests for digest
// credentials, and stopped by the destructor. Every binding it saves is logged
// as "registered <user> expires <seconds>", so a test can wait for it.
#pragma once

#include <map>
#include <memory>
#include <string>

class QProcess;
class QTemporaryDir;

class KamailioRunner {
public:
    KamailioRunner();
    ~KamailioRunner();
    KamailioRunner(const KamailioRunner&) = delete;
    KamailioRunner& operator=(const KamailioRunner&) = delete;

    // Starts the server and waits until it answers (a few seconds at most).
    // users: name -> password; empty means every REGISTER is accepted as is.
    // Names and passwords are letters, digits and ._- only. port 0 picks a
    // free port; another port is used as it is (a restart on the port a
    // client already knows).
    bool start(const std::map<std::string, std::string>& digestUsers = {}, int port = 0);
    // The same server that is also a dialog-state presence server: calls
    // through it are tracked, published to itself and sent as
    // application/dialog-info+xml NOTIFYs to SUBSCRIBE (Event: dialog)
    // watchers. With digestUsers, SUBSCRIBE requests are challenged (407)
    // as well as REGISTER requests. A restart on the same port keeps the
    // variant.
    bool startPresence(const std::map<std::string, std::string>& digestUsers = {}, int port = 0);
    void stop();
    // The longest registration period granted (seconds); 0 keeps the default.
    // Takes effect at the next start.
    void setMaxExpires(int seconds) { maxExpires_ = seconds; }

    bool running() const;
    // A UDP port of 127.0.0.1 that nobody holds right now.
    static int freePort();
    int port() const { return port_; }
    std::string host() const { return "127.0.0.1"; }
    // "127.0.0.1:port"
    std::string address() const;
    // Everything the server wrote to its log since it started.
    std::string output() const;
    // Waits until the log holds the text; false after the time-out.
    bool waitForOutput(const std::string& text, int timeoutMs);
    // Why start() failed.
    const std::string& error() const { return error_; }

private:
    std::string configuration(const std::map<std::string, std::string>& users) const;
    std::string presenceConfiguration(const std::map<std::string, std::string>& users) const;
    bool writePresenceTables() const;
    bool answersOptions(int timeoutMs) const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> process_;
    mutable std::string log_;
    int port_ = 0;
    int maxExpires_ = 0;
    bool presence_ = false;
    bool presenceRun_ = false; // the running (or last) instance is the presence variant
    std::string error_;
};
