// A manager-interface peer on loopback for tests, scripted from real
// transcripts: it greets, reads each action (fields up to the blank line) and
// sends what the script returns for it, chunk by chunk, so replies arrive
// split wherever the script cuts them. A chunk "<close>" closes the
// connection there. "$ID" in a chunk stands for the action's ActionID.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScriptedAmiPeer {
public:
    // Field names of the action in lower case.
    using Request = std::map<std::string, std::string>;
    using Script = std::function<std::vector<std::string>(const Request&)>;

    explicit ScriptedAmiPeer(Script script);
    ~ScriptedAmiPeer();

    int port() const { return m_port; }
    // The actions received, "<action>" or "<action> <first field value>".
    std::vector<std::string> actions() const;

private:
    void Run();

    Script m_script;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::vector<std::string> m_actions;
    std::thread m_thread;
};
