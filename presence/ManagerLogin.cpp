#include "presence/ManagerLogin.h"

#include "presence/ManagerLink.h"

#include <deque>
#include <map>
#include <mutex>

namespace {

struct State {
    std::mutex lock;
    int lastLogin = 0;
    std::deque<int> waiting;
    std::map<int, int> results;
    ManagerLogin::Sender sender;
};

State& TheState()
{
    static State state;
    return state;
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

int Send(const QByteArray& operatorId, const QByteArray& password)
{
    State& s = TheState();
    Sender sender;
    int login;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        login = ++s.lastLogin;
        s.results[login] = -1;
        s.waiting.push_back(login);
        sender = s.sender;
    }
    const QByteArray line = "LOGIN$" + operatorId + "$" + password + "\r\n";
    const bool sent = sender ? sender(line) : SendOverLink(line);
    if (!sent) {
        std::lock_guard<std::mutex> guard(s.lock);
        s.results[login] = 0;
        for (auto it = s.waiting.begin(); it != s.waiting.end(); ++it)
            if (*it == login) {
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
    const auto it = s.results.find(login);
    return it == s.results.end() ? 0 : it->second;
}

void Answered(bool accepted)
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.waiting.empty())
        return;
    s.results[s.waiting.front()] = accepted ? 1 : 0;
    s.waiting.pop_front();
}

void SetSender(Sender sender)
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.sender = std::move(sender);
}

} // namespace ManagerLogin
