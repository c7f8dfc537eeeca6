/*
 * Serves one TCP client at a time on a loopback port, from a background thread that lives as long
 * as the object. Bytes from the client gather in a buffer, are cut into blocks at each blank line,
 * parsed into a field map, logged and then answered by the script. The action log is shared with
 * the test's thread, so both sides take the mutex for it.
 */
#include "ScriptedAmiPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>

ScriptedAmiPeer::ScriptedAmiPeer(Script script) : m_script(std::move(script))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_listen, 4);
    // The bind left the port at 0, so the system picked a free one; it has to be read back here
    // for port() to report it.
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { Run(); });
}

ScriptedAmiPeer::~ScriptedAmiPeer()
{
    // The flag goes up before the shutdown so that a woken Run() sees it. The socket is closed
    // only after the join, as Run() uses it until then.
    m_stop = true;
    ::shutdown(m_listen, SHUT_RDWR);
    m_thread.join();
    ::close(m_listen);
}

std::vector<std::string> ScriptedAmiPeer::actions() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_actions;
}

void ScriptedAmiPeer::Run()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            continue;
        auto send = [fd](const std::string& s) { return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) >= 0; };
        send("Asterisk Call Manager/2.10.4\r\n");
        std::string buffer;
        bool open = true;
        while (open && !m_stop) {
            // One read may bring half an action or several, so whole blocks are used up before
            // more is read.
            const std::size_t end = buffer.find("\r\n\r\n");
            if (end == std::string::npos) {
                pollfd q{fd, POLLIN, 0};
                if (::poll(&q, 1, 100) <= 0)
                    continue;
                char chunk[4096];
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                buffer.append(chunk, std::size_t(n));
                continue;
            }
            const std::string block = buffer.substr(0, end);
            buffer.erase(0, end + 4);
            Request request;
            std::string first;
            std::size_t at = 0;
            // The last line has no line end: next becomes the block's size and at moves 2 past it,
            // which ends the loop.
            while (at <= block.size()) {
                std::size_t next = block.find("\r\n", at);
                if (next == std::string::npos)
                    next = block.size();
                const std::string line = block.substr(at, next - at);
                at = next + 2;
                const std::size_t colon = line.find(": ");
                if (colon == std::string::npos)
                    continue;
                std::string key = line.substr(0, colon);
                std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
                request[key] = line.substr(colon + 2);
                if (first.empty() && key != "action" && key != "actionid")
                    first = line.substr(colon + 2);
            }
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // Logged before the script answers, so a client holding a reply finds its action
                // here. "Action: Login", "ActionID: 7", "Username: bob" gives "Login bob".
                m_actions.push_back(request["action"] + (first.empty() ? "" : " " + first));
            }
            // The script runs on this thread with the mutex released, so it may call actions().
            for (std::string chunk : m_script(request)) {
                if (chunk == "<close>") {
                    open = false;
                    break;
                }
                for (std::size_t i; (i = chunk.find("$ID")) != std::string::npos;)
                    chunk.replace(i, 3, request["actionid"]);
                send(chunk);
                // Lets the chunk leave on its own, so that the client sees the
                // reply cut where the script cut it.
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        }
        ::close(fd);
    }
}
