// One SIP phone of the soak run: an SDK instance registered at the soak's
// Kamailio, run by its own thread. A caller keeps calling the console and
// hangs up after a while (or gives up ringing); a colleague (an extension the
// console's lamps watch) answers what rings on it, calls other colleagues now
// and then, and rejects a call while it is busy. Both follow a transfer the
// console makes (the SDK places the new call by itself).
#pragma once

#include "platform/sipsdk/PortSIP.h"
#include "platform/sipsdk/SipEventParameters.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

// What every phone reports to the run.
struct SoakTally {
    std::atomic<int> ringingAtConsole{0};   // calls to the console that ring now
    std::atomic<int> talkingWithConsole{0}; // calls to the console that are answered and not transferred
    std::atomic<int> callsToConsole{0};     // placed
    std::atomic<int> reachedConsole{0};     // rang or answered at the console
    std::atomic<int> answeredByConsole{0};
    std::atomic<int> referred{0};           // transfers the console made of a caller
    std::atomic<int> colleagueCalls{0};     // calls between colleagues placed
    std::atomic<int> colleagueAnswered{0};  // calls a colleague answered (from anyone)
};

class SoakPhone : public PortSIP::AbstractCallbackDispatcher {
public:
    enum class Role { Caller, Colleague };
    using Clock = std::chrono::steady_clock;

    SoakPhone(Role role, std::string ext, int serverPort, std::string consoleExt, std::vector<std::string> colleagues,
              SoakTally& tally, unsigned seed);
    ~SoakPhone() override;
    SoakPhone(const SoakPhone&) = delete;
    SoakPhone& operator=(const SoakPhone&) = delete;

    // Creates the instance and registers; false (with the reason) on failure.
    bool setUp(std::string& error);
    void start();
    // No new calls; every call is ended (ringing ones cancelled).
    void windDown()
    {
        windDown_ = true;
        wake_.notify_all();
    }
    void stop();
    bool idle() const { return active_ == 0; }
    const std::string& ext() const { return ext_; }
    // Calls of this caller that rang or were answered at the console.
    int reachedConsole() const { return reached_; }

    void onSDKEvent(PortSIP::CallbackParameters* parameters) override;

private:
    enum class State { Calling, Ringing, Talking };
    struct Session {
        State state = State::Calling;
        bool incoming = false;
        bool toConsole = false;
        bool countedRinging = false;  // in tally.ringingAtConsole
        bool countedTalking = false;  // in tally.talkingWithConsole
        bool reached = false;
        Clock::time_point deadline;   // give up ringing / answer / hang up
    };

    void run();
    void handle(const SipEventParameters& e);
    void act(Clock::time_point now);
    void forget(int id);
    void hangUp(int id);
    int millis(int low, int high);
    Session* adopt(int id, bool incoming);

    Role role_;
    std::string ext_;
    int serverPort_;
    std::string consoleExt_;
    std::vector<std::string> colleagues_;
    SoakTally& tally_;
    std::mt19937 random_;
    int handle_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<SipEventParameters> events_;
    std::map<int, Session> sessions_;
    std::set<int> finished_;
    Clock::time_point nextCall_;
    std::atomic<bool> stop_{false}, windDown_{false};
    std::atomic<int> active_{0};
    std::atomic<int> reached_{0};
    // Answers to REGISTER during setUp().
    std::atomic<int> registration_{0};
};
