/*
 * Produces call traffic from several SIP phones. setUp registers them, start gives each scenario a
 * thread that repeats one method, and stop ends and joins the threads. setUp must have succeeded
 * before start, because the scenarios use the result of phone() unchecked. No phone is used by two
 * scenarios, and the counters are atomic, so the mutex guards only the stop flag on which all
 * pauses wait.
 */
#include "DemoTraffic.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <chrono>
#include <cstdio>

using namespace std::chrono_literals;

namespace {
// The phones of the demonstration: colleagues on the lamp field and callers from outside.
const std::vector<std::pair<std::string, std::string>> kPhones{
    {"201", "Mara Lindqvist"}, {"202", "Tomas Okafor"}, {"203", "Ines Harrow"},
    {"301", "Northwind Freight"}, {"302", "Bellweather Clinic"}};
} // namespace

// How long the message caller listens before speaking: the shipped greeting
// (about 14 s) and the beep.
constexpr int kGreetingWaitMs = 17000;

DemoTraffic::DemoTraffic(int serverPort, std::string consoleExt, int amDelaySeconds)
    : serverPort_(serverPort), consoleExt_(std::move(consoleExt)), amDelaySeconds_(amDelaySeconds)
{
}

DemoTraffic::~DemoTraffic()
{
    // The threads must be gone before the tone file and the phones are. A second stop() finds no
    // threads and does no harm.
    stop();
    if (!toneFile_.empty())
        QFile::remove(QString::fromStdString(toneFile_));
}

// The pointer stays valid only while phones_ does not grow, which holds once setUp is done. Null
// for an unknown extension.
DemoTraffic::Phone* DemoTraffic::phone(const std::string& ext)
{
    for (Phone& p : phones_)
        if (p.ext == ext)
            return &p;
    return nullptr;
}

bool DemoTraffic::setUp(std::string& error)
{
    // The process id in the name keeps two runs at the same time from sharing a file.
    toneFile_ = WriteToneWav(QDir::temp().filePath(QStringLiteral("democaller-%1.wav").arg(getpid())).toStdString(),
                             8000, 3000);
    for (const auto& [ext, name] : kPhones) {
        Phone p{ext, name, std::make_unique<SdkPeer>()};
        if (!p.peer->setUp(ext, "", serverPort_, name) || p.peer->registerAndWait(300) != PortSIP::SIP_REGISTER_SUCCESS) {
            error = "phone " + ext + " did not register";
            return false;
        }
        phones_.push_back(std::move(p));
    }
    return true;
}

void DemoTraffic::start()
{
    struct Scenario {
        const char* name;
        void (DemoTraffic::*run)(Tally&);
        int delayMs;
    };
    const Scenario scenarios[] = {{"caller rings the console, hangs up", &DemoTraffic::ringConsole, 0},
                                  {"colleague calls colleague", &DemoTraffic::colleagues, 1500},
                                  {"caller left to the answering machine", &DemoTraffic::leaveMessage, 3000}};
    for (const Scenario& s : scenarios) {
        tallies_.push_back(std::make_unique<Tally>());
        // The tally lives on the heap, so this reference survives when tallies_ grows in the next
        // round.
        Tally& t = *tallies_.back();
        t.name = s.name;
        // s is captured by copy because the scenarios array ends with start(), while the thread
        // runs on.
        threads_.emplace_back([this, s, &t] {
            if (pause(s.delayMs))
                while ((this->*s.run)(t), pause(0)) {
                }
        });
    }
}

// stopping_ is never cleared, so threads started after a stop() would end at their first pause.
void DemoTraffic::stop()
{
    {
        // Setting the flag under the mutex keeps a thread that is just about to wait from missing
        // the wake-up. The lock is released before the joins, since waking threads need it.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
}

bool DemoTraffic::pause(int ms)
{
    std::unique_lock lock(mutex_);
    // wait_for returns the flag itself, true when stopping, hence the negation.
    return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

// Polls every 50 ms, because waitFor takes one event type at a time. If several events are
// present, the order of types decides, not the order of arrival. The events are checked at least
// once, even after stop().
int DemoTraffic::awaitAny(SdkPeer& peer, std::initializer_list<int> types, int session, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        for (int type : types)
            if (peer.waitFor(type, session, 0ms))
                return type;
    } while (std::chrono::steady_clock::now() < deadline && pause(50));
    return 0;
}

void DemoTraffic::ringConsole(Tally& t)
{
    SdkPeer& caller = *phone("301")->peer;
    const int session = PortSIP_call(caller.handle(), caller.uriOf(consoleExt_).c_str(), true, false);
    ++t.placed;
    // No call came about; the pause keeps the thread from retrying without a break.
    if (session <= 0) {
        ++t.failed;
        pause(5000);
        return;
    }
    using namespace PortSIP;
    int seen = awaitAny(caller, {SIP_INVITE_RINGING, SIP_INVITE_ANSWERED, SIP_INVITE_FAILURE}, session, 5000);
    if (seen == SIP_INVITE_RINGING) {
        ++t.rang;
        // Unanswered after 7 s leaves seen at 0, which leads to the hang-up below. A call closed
        // while ringing counts as neither answered nor failed.
        seen = awaitAny(caller, {SIP_INVITE_ANSWERED, SIP_INVITE_FAILURE, SIP_INVITE_CLOSED}, session, 7000);
    }
    if (seen == SIP_INVITE_ANSWERED) {
        // The operator took it: talk a little, unless the console ends it first.
        ++t.answered;
        seen = awaitAny(caller, {SIP_INVITE_CLOSED}, session, 10000);
    }
    if (seen == SIP_INVITE_FAILURE)
        ++t.failed;
    // Only a wait that ran out or was stopped gets here with the call still open; after a close or
    // a failure there is nothing to hang up.
    if (seen != SIP_INVITE_CLOSED && seen != SIP_INVITE_FAILURE)
        PortSIP_hangUp(caller.handle(), session);
    pause(4000);
}

void DemoTraffic::colleagues(Tally& t)
{
    SdkPeer& from = *phone("201")->peer;
    SdkPeer& to = *phone("202")->peer;
    const int session = PortSIP_call(from.handle(), from.uriOf("202").c_str(), true, false);
    ++t.placed;
    using namespace PortSIP;
    // The called side has a session number of its own, known only once the event arrives, so -1 is
    // passed here and incoming->sessionId is used from then on.
    const auto incoming = session > 0 ? to.waitFor(SIP_INVITE_INCOMING, -1, 5s) : std::nullopt;
    if (!incoming) {
        ++t.failed;
        if (session > 0)
            PortSIP_hangUp(from.handle(), session);
        pause(5000);
        return;
    }
    ++t.rang;
    // Lets it ring for 2 s, answers, then waits until the calling side has seen the answer. If
    // stop() cuts the ringing short, the call is not answered but still hung up below.
    if (pause(2000) && PortSIP_answerCall(to.handle(), incoming->sessionId, false) == 0
        && awaitAny(from, {SIP_INVITE_CONNECTED, SIP_INVITE_ANSWERED}, session, 5000) != 0) {
        ++t.answered;
        pause(7000);
    }
    PortSIP_hangUp(from.handle(), session);
    // Gives the called phone up to 2 s to see the end of this call before the next round.
    awaitAny(to, {SIP_INVITE_CLOSED}, incoming->sessionId, 2000);
    pause(5000);
}

void DemoTraffic::leaveMessage(Tally& t)
{
    SdkPeer& caller = *phone("302")->peer;
    const int session = PortSIP_call(caller.handle(), caller.uriOf(consoleExt_).c_str(), true, false);
    ++t.placed;
    using namespace PortSIP;
    // A call that could not be placed is treated like a refused one, so both are counted as failed
    // at the end.
    int seen = session > 0 ? awaitAny(caller, {SIP_INVITE_RINGING, SIP_INVITE_ANSWERED, SIP_INVITE_FAILURE},
                                      session, 5000)
                           : SIP_INVITE_FAILURE;
    if (seen == SIP_INVITE_RINGING) {
        ++t.rang;
        // Outlasts the answering delay by 10 s: a delay of 8 gives (8 + 10) * 1000 = 18000 ms.
        seen = awaitAny(caller, {SIP_INVITE_ANSWERED, SIP_INVITE_FAILURE, SIP_INVITE_CLOSED}, session,
                        (amDelaySeconds_ + 10) * 1000);
    }
    if (seen == SIP_INVITE_ANSWERED) {
        // Answered (by the machine, or by the operator): listen through the
        // greeting and the beep, say something, then hang up.
        ++t.answered;
        seen = awaitAny(caller, {SIP_INVITE_CLOSED}, session, kGreetingWaitMs);
        if (seen != SIP_INVITE_CLOSED) {
            PortSIP_playAudioFileToRemote(caller.handle(), session, toneFile_.c_str(), 8000, false);
            // Leaves up to 5 s for the tone to play. If the other side has not closed by then,
            // seen is 0 and the caller hangs up.
            seen = awaitAny(caller, {SIP_INVITE_CLOSED}, session, 5000);
        }
    }
    if (seen == SIP_INVITE_FAILURE)
        ++t.failed;
    if (session > 0 && seen != SIP_INVITE_CLOSED && seen != SIP_INVITE_FAILURE)
        PortSIP_hangUp(caller.handle(), session);
    pause(8000);
}
