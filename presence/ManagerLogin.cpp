/*
 * Numbers the logins, queues them in the order they are sent and settles each from the front of
 * the queue when an answer comes in. Send() queues a login and passes its line to the sender, the
 * caller then polls Result() with the number, and Answered() or ConnectionLost() fills in the
 * result. The state is one shared object behind one mutex, which is released while a line is being
 * sent.
 */
#include "presence/ManagerLogin.h"

#include "presence/ManagerLink.h"

#include <QDateTime>

#include <deque>
#include <map>
#include <mutex>

namespace {

struct Waiting {
    int login;
    qint64 sentAt;
};

// A login is in waiting exactly as long as its entry in results is -1; code that removes it from
// the queue must also set its result. Numbers start at 1.
struct State {
    std::mutex lock;
    int lastLogin = 0;
    std::deque<Waiting> waiting;
    std::map<int, int> results;
    ManagerLogin::Sender sender;
    ManagerLogin::Clock clock;
};

State& TheState()
{
    static State state;
    return state;
}

qint64 Now(const State& s) { return s.clock ? s.clock() : QDateTime::currentMSecsSinceEpoch(); }

// Gives up the logins that waited too long (lock held): their answers are
// taken as lost, and a later answer belongs to a later login.
void DropUnanswered(State& s)
{
    // The queue is in sending order, so the loop can stop at the first login that is still young
    // enough. A login sent at 1000 ms is kept at 16000 and given up at 16001.
    const qint64 now = Now(s);
    while (!s.waiting.empty() && now - s.waiting.front().sentAt > ManagerLogin::kAnswerWaitMs) {
        s.results[s.waiting.front().login] = 0;
        s.waiting.pop_front();
    }
}

bool SendOverLink(const QByteArray& line)
{
    if (!IsManagerClientConnected())
        return false;
    SendManagerLine(line);
    return IsManagerClientConnected(); // a failed send closes the link
}

} // namespace

namespace ManagerLogin {

bool Sendable(const QByteArray& field)
{
    return !field.contains('$') && !field.contains('\r') && !field.contains('\n');
}

int Send(const QByteArray& operatorId, const QByteArray& password)
{
    State& s = TheState();
    if (!Sendable(operatorId) || !Sendable(password)) {
        // The field would end the login's field or line: refused, not sent.
        std::lock_guard<std::mutex> guard(s.lock);
        // A refused login still gets a number, so the caller learns of the refusal through
        // Result() like any other outcome.
        const int login = ++s.lastLogin;
        s.results[login] = 0;
        return login;
    }
    Sender sender;
    int login;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        DropUnanswered(s);
        login = ++s.lastLogin;
        s.results[login] = -1;
        // The login is queued before its line goes out, because the answer can arrive on the
        // link's thread before the sender returns. The sender is copied here and called after the
        // lock is released: the mutex is not recursive, so a sender that came back into these
        // functions would otherwise deadlock.
        s.waiting.push_back({login, Now(s)});
        sender = s.sender;
    }
    const QByteArray line = "LOGIN$" + operatorId + "$" + password + "\r\n";
    const bool sent = sender ? sender(line) : SendOverLink(line);
    if (!sent) {
        std::lock_guard<std::mutex> guard(s.lock);
        s.results[login] = 0;
        // Searched by number, as another thread may have queued a later login meanwhile, or a lost
        // connection may already have emptied the queue.
        for (auto it = s.waiting.begin(); it != s.waiting.end(); ++it)
            if (it->login == login) {
                s.waiting.erase(it);
                break;
            }
    }
    return login;
}

int Result(int login)
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    DropUnanswered(s);
    const auto it = s.results.find(login);
    return it == s.results.end() ? 0 : it->second;
}

bool Answered(bool accepted)
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    DropUnanswered(s);
    if (s.waiting.empty())
        return false;
    // With logins 4 and 5 waiting, an "OK" sets login 4 to 1 and leaves login 5 at -1 for the next
    // answer.
    s.results[s.waiting.front().login] = accepted ? 1 : 0;
    s.waiting.pop_front();
    return true;
}

void ConnectionLost()
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    for (const Waiting& w : s.waiting)
        s.results[w.login] = 0;
    s.waiting.clear();
}

void SetSender(Sender sender)
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.sender = std::move(sender);
}

void SetClock(Clock clock)
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.clock = std::move(clock);
}

} // namespace ManagerLogin
