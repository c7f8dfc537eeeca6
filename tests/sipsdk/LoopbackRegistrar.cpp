/*
 * Answers SIP registrations over UDP on the loopback address and records what arrives. The
 * constructor opens the socket and starts one thread in run(), which hands each datagram to
 * handle(). There it is counted as a keep-alive, stored as another request, or treated as a
 * REGISTER, the only kind that gets a reply. Tests read the records from their own thread, so the
 * maps are shared under `mutex_`, while the flags and the keep-alive counter are atomic.
 */
#include "LoopbackRegistrar.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "platform/sipsdk/linphone/SipMessageText.h"

LoopbackRegistrar::LoopbackRegistrar()
{
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    // The port stays zero, so the system picks a free one and getsockname reads it back. If a step
    // fails, `port_` remains 0.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
    // Started last, because the thread reads `fd_` and `port_` without a lock.
    thread_ = std::thread([this] { run(); });
}

LoopbackRegistrar::~LoopbackRegistrar()
{
    // The thread must have ended before the socket is closed, or it could poll a descriptor number
    // that has been reused.
    stop_ = true;
    thread_.join();
    if (fd_ >= 0)
        close(fd_);
}

int LoopbackRegistrar::unregisters(const std::string& user)
{
    std::lock_guard lock(mutex_);
    auto it = unregisters_.find(user);
    return it == unregisters_.end() ? 0 : static_cast<int>(it->second.size());
}

std::string LoopbackRegistrar::request(const std::string& method, int n)
{
    std::lock_guard lock(mutex_);
    auto it = requests_.find(method);
    return it == requests_.end() || n >= static_cast<int>(it->second.size()) ? std::string() : it->second[n];
}

void LoopbackRegistrar::run()
{
    std::vector<char> buffer(65536);
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 20 ms timeout bounds how long the destructor waits for `stop_` to be noticed.
        if (poll(&p, 1, 20) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n > 0)
            handle(std::string(buffer.data(), static_cast<size_t>(n)), &from, fromLength);
    }
}

void LoopbackRegistrar::handle(const std::string& message, const void* from, unsigned fromLength)
{
    if (message.find_first_not_of("\r\n") == std::string::npos) {
        ++keepAlives_;
        return;
    }
    auto header = [&](const char* name) { return SipMessageText::headerValue(message, name).value_or(""); };
    if (message.rfind("REGISTER ", 0) != 0) {
        const size_t space = message.find(' ');
        std::lock_guard lock(mutex_);
        // Responses are dropped. insert() succeeds only for a new pair of method and Call-ID, so a
        // repeated INVITE is stored once.
        if (space != std::string::npos && message.rfind("SIP/", 0) != 0
            && callIds_.insert(message.substr(0, space) + header("Call-ID")).second)
            requests_[message.substr(0, space)].push_back(message);
        return;
    }
    {
        // The inner scope releases the lock before the un-REGISTER branch takes the same
        // non-recursive mutex.
        std::lock_guard lock(mutex_);
        if (callIds_.insert("REGISTER" + header("Call-ID")).second)
            requests_["REGISTER"].push_back(message);
    }
    const std::string contact = header("Contact");
    const bool unregister = header("Expires") == "0" || contact.find("expires=0") != std::string::npos;
    const std::string to = header("To");
    const size_t user = to.find("sip:");
    const size_t at = to.find('@', user);
    const std::string name = user == std::string::npos || at == std::string::npos ? to : to.substr(user + 4, at - user - 4);
    if (unregister) {
        std::lock_guard lock(mutex_);
        // Recorded before the early return, so ignored requests count too; a retransmission has
        // the same Call-ID and CSeq and adds nothing.
        unregisters_[name].insert(header("Call-ID") + "/" + header("CSeq"));
        if (ignoreUnregisters_)
            return;
    }
    std::ostringstream reply;
    reply << "SIP/2.0 200 OK\r\nVia: " << header("Via") << "\r\nFrom: " << header("From") << "\r\nTo: " << to
          << ";tag=reg" << port_ << "\r\nCall-ID: " << header("Call-ID") << "\r\nCSeq: " << header("CSeq") << "\r\n";
    if (!unregister)
        reply << "Contact: " << contact << ";expires=300\r\n";
    reply << "Content-Length: 0\r\n\r\n";
    const std::string text = reply.str();
    sendto(fd_, text.data(), text.size(), 0, static_cast<const sockaddr*>(from), fromLength);
}
