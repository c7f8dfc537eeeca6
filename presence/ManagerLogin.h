// Operator logins sent to the call-centre manager and their answers. The
// manager answers the logins of one connection in the order they were sent
// ("LOGIN$OK" or "LOGIN$KO"), so each answer is matched to the oldest login
// still waiting: a late answer to an earlier login is never taken for a later
// one. Any thread may call these; the link's reader reports the answers.
#pragma once

#include <QByteArray>

#include <functional>

namespace ManagerLogin {

// Sends "LOGIN$<operator>$<password>\r\n" over the manager link and returns
// the login's number. A login that cannot be sent (link not configured or not
// connected, send failure) is refused at once.
int Send(const QByteArray& operatorId, const QByteArray& password);
// -1 still waiting, 1 accepted, 0 refused or not sent.
int Result(int login);
// The manager's answer to the oldest waiting login.
void Answered(bool accepted);

// How a login line reaches the manager: true when it was sent. By default the
// connected TCP link; tests install their own.
using Sender = std::function<bool(const QByteArray& line)>;
void SetSender(Sender sender);

} // namespace ManagerLogin
