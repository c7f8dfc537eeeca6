// A Kamailio registrar and proxy for tests: started on a free UDP port of
// 127.0.0.1 with its own configuration and run folder in a temporary folder,
// optionally asking REGISTER requests for digest credentials, and stopped by
// the destructor.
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
    // Names and passwords are letters, digits and ._- only.
    bool start(const std::map<std::string, std::string>& digestUsers = {});
    void stop();

    bool running() const;
    int port() const { return port_; }
    std::string host() const { return "127.0.0.1"; }
    // "127.0.0.1:port"
    std::string address() const;
    // What the server wrote to its log (for failure messages).
    std::string output() const;
    // Why start() failed.
    const std::string& error() const { return error_; }

private:
    std::string configuration(const std::map<std::string, std::string>& users) const;
    bool answersOptions(int timeoutMs) const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
    std::string error_;
};
