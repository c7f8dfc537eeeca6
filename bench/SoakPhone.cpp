/*
 * Plays one telephone on the PortSIP SDK against a SIP server on this machine: a caller rings the
 * console, a colleague rings other colleagues, and both answer calls that come in. SDK callbacks
 * only copy events into a queue under the mutex. The phone's own thread takes them out in batches,
 * updates its sessions and then acts on deadlines, so the sessions are worked on without a lock.
 * setUp must have succeeded before start, since both read the same queue. Running totals go to a
 * tally owned by the caller.
 */
#include "SoakPhone.h"

using namespace PortSIP;

// The tally is kept by reference and must outlive the phone. The seed fixes this phone's series of
// random waits.
SoakPhone::SoakPhone(Role role, std::string ext, int serverPort, std::string consoleExt,
                     std::vector<std::string> colleagues, SoakTally& tally, unsigned seed)
    : role_(role), ext_(std::move(ext)), serverPort_(serverPort), consoleExt_(std::move(consoleExt)),
      colleagues_(std::move(colleagues)), tally_(tally), random_(seed)
{
}

// The thread uses the handle, so it is stopped before the SDK instance goes. A handle of 0 or less
// means there is no instance to release.
SoakPhone::~SoakPhone()
{
    stop();
    if (handle_ > 0) {
        PortSIP_unRegisterServer(handle_);
        PortSIP_unInitialize(handle_);
    }
}

bool SoakPhone::setUp(std::string& error)
{
    int code = -1;
    handle_ = PortSIP_initialize(this, TRANSPORT_UDP, PORTSIP_LOG_NONE, "", 8, "QuorvelSoak/1.0",
                                 AUDIO_DEVICE_LAYER_FILES, 0, &code);
    if (handle_ <= 0 || code != 0) {
        error = ext_ + ": no SDK instance";
        return false;
    }
    if (PortSIP_setUser(handle_, ext_.c_str(), ext_.c_str(), ext_.c_str(), "", "127.0.0.1", 0, "127.0.0.1",
                        "127.0.0.1", serverPort_, "", 0, "", 0) != 0
        || PortSIP_registerServer(handle_, 3600, 0) != 0) {
        error = ext_ + ": no account";
        return false;
    }
    // The answer may come before this lock is taken. It is then already in the queue, and the scan
    // finds it before any waiting.
    std::unique_lock lock(mutex_);
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < deadline) {
        // Only the registration's own event is taken out; others stay queued for run().
        for (auto it = events_.begin(); it != events_.end(); ++it) {
            if (it->eventType == SIP_REGISTER_SUCCESS || it->eventType == SIP_REGISTER_FAILURE) {
                // Read before the erase, which invalidates the iterator.
                const bool ok = it->eventType == SIP_REGISTER_SUCCESS;
                events_.erase(it);
                if (!ok)
                    error = ext_ + ": registration refused";
                return ok;
            }
        }
        wake_.wait_until(lock, deadline);
    }
    error = ext_ + ": no answer to the registration";
    return false;
}

// Called by the SDK, so it just stores a copy and wakes the reader. The copy must be made before
// the SDK's object is released.
void SoakPhone::onSDKEvent(CallbackParameters* parameters)
{
    if (!parameters)
        return;
    {
        std::lock_guard lock(mutex_);
        events_.push_back(*static_cast<SipEventParameters*>(parameters));
    }
    PortSIP_delCallbackParameters(parameters);
    wake_.notify_all();
}

void SoakPhone::start()
{
    // A random start within 3 s keeps the phones from all calling at once. It is drawn before the
    // thread exists, because from then on the thread uses the generator.
    nextCall_ = Clock::now() + std::chrono::milliseconds(millis(0, 3000));
    thread_ = std::thread([this] { run(); });
}

// May be called twice, as happens when the destructor follows an explicit stop: the second time
// there is nothing to join.
void SoakPhone::stop()
{
    stop_ = true;
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

int SoakPhone::millis(int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random_);
}

void SoakPhone::run()
{
    while (!stop_) {
        std::deque<SipEventParameters> batch;
        {
            std::unique_lock lock(mutex_);
            // The 50 ms limit lets act() check its deadlines when no event comes, and bounds the
            // delay if stop's wake-up falls just before the wait.
            wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return !events_.empty() || stop_; });
            // Takes the whole queue at once, so the SDK can add events while this batch is handled
            // without the lock.
            batch.swap(events_);
        }
        for (const SipEventParameters& e : batch)
            handle(e);
        act(Clock::now());
        active_ = static_cast<int>(sessions_.size());
    }
    for (auto& [id, s] : sessions_)
        PortSIP_hangUp(handle_, id);
    // forget erases from the map, so it cannot be called inside the loop above.
    while (!sessions_.empty())
        forget(sessions_.begin()->first);
}

// Finds the session or makes one, also for a call this phone did not place itself, such as the one
// the SDK places after a REFER. Returns null for an id that is already finished, so a late event
// cannot bring the call back.
SoakPhone::Session* SoakPhone::adopt(int id, bool incoming)
{
    if (finished_.count(id))
        return nullptr;
    auto [it, added] = sessions_.try_emplace(id);
    if (added) {
        it->second.incoming = incoming;
        it->second.deadline = Clock::now() + std::chrono::seconds(30);
    }
    return &it->second;
}

// Takes back whatever the call still adds to the ringing and talking counts. A second call for the
// same id does nothing, so a closing event after hangUp is harmless.
void SoakPhone::forget(int id)
{
    auto it = sessions_.find(id);
    if (it == sessions_.end())
        return;
    if (it->second.countedRinging)
        --tally_.ringingAtConsole;
    if (it->second.countedTalking)
        --tally_.talkingWithConsole;
    sessions_.erase(it);
    finished_.insert(id);
}

void SoakPhone::hangUp(int id)
{
    PortSIP_hangUp(handle_, id);
    forget(id);
}

void SoakPhone::handle(const SipEventParameters& e)
{
    const int id = e.sessionId;
    switch (e.eventType) {
    case SIP_INVITE_INCOMING: {
        // Busy means a session other than this one, so a repeated event for the same call does not
        // reject it.
        bool busy = false;
        for (const auto& [other, s] : sessions_)
            busy = busy || other != id;
        Session* s = adopt(id, true);
        if (!s)
            break;
        if (busy || windDown_) {
            PortSIP_rejectCall(handle_, id, 486);
            forget(id);
            break;
        }
        s->state = State::Ringing;
        // For a ringing call the deadline is the moment act() picks up.
        s->deadline = Clock::now() + std::chrono::milliseconds(millis(500, 3000));
        break;
    }
    case SIP_INVITE_RINGING:
    case SIP_INVITE_SESSION_PROGRESS:
    case SIP_INVITE_TRYING: {
        Session* s = adopt(id, false);
        if (!s || e.eventType == SIP_INVITE_TRYING)
            break;
        // Ringing and progress may both arrive for one call; the flag lets it count once.
        if (s->toConsole && !s->reached) {
            s->reached = true;
            ++reached_;
            ++tally_.reachedConsole;
        }
        if (s->toConsole && !s->countedRinging && s->state == State::Calling) {
            s->countedRinging = true;
            ++tally_.ringingAtConsole;
        }
        break;
    }
    case SIP_INVITE_ANSWERED:
    case SIP_INVITE_CONNECTED: {
        Session* s = adopt(id, false);
        // Answered and connected both lead here. The first does the counting, the second finds
        // Talking and stops.
        if (!s || s->state == State::Talking)
            break;
        if (s->countedRinging) {
            s->countedRinging = false;
            --tally_.ringingAtConsole;
        }
        if (s->toConsole) {
            // A call answered without a ringing event still counts as having reached the console.
            if (!s->reached) {
                s->reached = true;
                ++reached_;
                ++tally_.reachedConsole;
            }
            ++tally_.answeredByConsole;
            s->countedTalking = true;
            ++tally_.talkingWithConsole;
        } else if (s->incoming && role_ == Role::Colleague) {
            ++tally_.colleagueAnswered;
        }
        s->state = State::Talking;
        s->deadline = Clock::now() + std::chrono::milliseconds(role_ == Role::Caller ? millis(4000, 20000)
                                                                                      : millis(4000, 15000));
        break;
    }
    case SIP_RECEIVED_REFER: {
        // The console hands this caller on: the SDK places the new call, the
        // console ends this one.
        auto it = sessions_.find(id);
        if (it != sessions_.end()) {
            ++tally_.referred;
            // Cleared along with the count, or forget would subtract the same call again.
            if (it->second.countedTalking) {
                it->second.countedTalking = false;
                --tally_.talkingWithConsole;
            }
            // The console has 20 s to end this call before act() hangs it up.
            it->second.deadline = Clock::now() + std::chrono::seconds(20);
        }
        break;
    }
    case SIP_INVITE_FAILURE:
    case SIP_INVITE_CLOSED:
        forget(id);
        if (sessions_.empty())
            nextCall_ = Clock::now() + std::chrono::milliseconds(role_ == Role::Caller ? millis(500, 3000)
                                                                                       : millis(5000, 20000));
        break;
    default:
        break;
    }
}

void SoakPhone::act(Clock::time_point now)
{
    // Collects the ids first, because hangUp erases from the map being walked.
    std::vector<int> due;
    for (const auto& [id, s] : sessions_)
        if (now >= s.deadline || windDown_)
            due.push_back(id);
    for (int id : due) {
        Session& s = sessions_[id];
        if (s.incoming && s.state == State::Ringing && !windDown_) {
            if (PortSIP_answerCall(handle_, id, false) == 0) {
                // Leaves Ringing so the call is not answered twice. If no connected event follows
                // within 10 s, the next deadline hangs it up.
                s.state = State::Calling; // talking once connected
                s.deadline = now + std::chrono::seconds(10);
            } else {
                forget(id);
            }
            continue;
        }
        hangUp(id);
        if (sessions_.empty())
            nextCall_ = now + std::chrono::milliseconds(role_ == Role::Caller ? millis(500, 3000) : millis(5000, 20000));
    }
    if (windDown_ || !sessions_.empty() || now < nextCall_)
        return;
    std::string target = consoleExt_;
    if (role_ == Role::Colleague) {
        // With no one else on the list the draw below would not end.
        if (colleagues_.size() < 2)
            return;
        do
            target = colleagues_[static_cast<size_t>(millis(0, static_cast<int>(colleagues_.size()) - 1))];
        while (target == ext_);
    }
    const std::string uri = "sip:" + target + "@127.0.0.1:" + std::to_string(serverPort_);
    const int id = PortSIP_call(handle_, uri.c_str(), true, false);
    // Set before the result is known, so a refused call is tried again after 2 s and not at the
    // next turn.
    nextCall_ = now + std::chrono::seconds(2);
    if (id < 0)
        return;
    Session* s = adopt(id, false);
    if (!s)
        return;
    s->toConsole = role_ == Role::Caller;
    s->deadline = now + std::chrono::seconds(30);
    if (s->toConsole)
        ++tally_.callsToConsole;
    else
        ++tally_.colleagueCalls;
}
