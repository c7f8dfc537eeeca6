// The outside callers of the demonstration: a few SIP phones of their own
// (SDK instances registered at the demo PBX) that keep calling the console
// and each other until told to stop. Each scenario runs in its own thread
// with its own phones; every wait can be cut short by stop().
#pragma once

#include "common/SdkPeer.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DemoTraffic {
public:
    struct Tally {
        std::string name;
        std::atomic<int> placed{0}, rang{0}, answered{0}, failed{0};
    };

    // consoleExt: the console's extension; amDelaySeconds: when its answering machine takes a call.
    DemoTraffic(int serverPort, std::string consoleExt, int amDelaySeconds);
    ~DemoTraffic();

    // Registers every phone; false (with the reason) when one does not register.
    bool setUp(std::string& error);
    void start();
    void stop();
    // One line per scenario: calls placed, rung, answered, failed.
    const std::vector<std::unique_ptr<Tally>>& tallies() const { return tallies_; }

private:
    struct Phone {
        std::string ext, name;
        std::unique_ptr<SdkPeer> peer;
    };
    Phone* phone(const std::string& ext);
    // Sleeps unless stop() comes first; false when stopped.
    bool pause(int ms);
    // Waits for the first of these events of the session; 0 on time-out or stop.
    int awaitAny(SdkPeer& peer, std::initializer_list<int> types, int session, int ms);
    // An outside caller rings the console and gives up after a while.
    void ringConsole(Tally& t);
    // One colleague calls another, who answers; the lamps of both can follow.
    void colleagues(Tally& t);
    // A caller waits long enough for the console's answering machine.
    void leaveMessage(Tally& t);

    int serverPort_;
    std::string consoleExt_;
    int amDelaySeconds_;
    std::string toneFile_;
    std::vector<Phone> phones_;
    std::vector<std::unique_ptr<Tally>> tallies_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};
