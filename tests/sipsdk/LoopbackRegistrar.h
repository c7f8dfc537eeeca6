// A registrar for tests on a free UDP port of 127.0.0.1: answers every
// REGISTER with 200 OK (or leaves un-REGISTERs unanswered when told to),
// counts the distinct un-REGISTER requests of each user and the keep-alive
// datagrams it receives, and keeps every other request as received (calls
// sent to its address are never answered). Stopped by its destructor.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class LoopbackRegistrar {
public:
    LoopbackRegistrar();
    ~LoopbackRegistrar();
    LoopbackRegistrar(const LoopbackRegistrar&) = delete;
    LoopbackRegistrar& operator=(const LoopbackRegistrar&) = delete;

    int port() const { return port_; }
    // Leaves un-REGISTERs without an answer from now on.
    void ignoreUnregisters(bool ignore) { ignoreUnregisters_ = ignore; }
    // Distinct un-REGISTER requests (by Call-ID and CSeq) of a user.
    int unregisters(const std::string& user);
    int keepAlives() const { return keepAlives_; }
    // The n-th request of that method received (whole datagram), "" when none.
    std::string request(const std::string& method, int n = 0);

private:
    void run();
    void handle(const std::string& message, const void* from, unsigned fromLength);

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ignoreUnregisters_{false};
    std::atomic<int> keepAlives_{0};
    std::mutex mutex_;
    std::map<std::string, std::set<std::string>> unregisters_;
    std::map<std::string, std::vector<std::string>> requests_;  // by method, first datagram of each Call-ID
    std::set<std::string> callIds_;
    std::thread thread_;
};
