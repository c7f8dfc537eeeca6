// Operator logins sent to the call-centre manager and their answers. The
// manager answers the logins of one connection in the order they were sent
// ("LOGIN$OK" or "LOGIN$KO"), so each answer is matched to the oldest login
// still waiting: a late answer to an earlier login is never taken for a later
// one. A login left unanswered for longer than the Login dialog waits stops
// waiting, and a lost connection ends every login sent on it, so one lost
// answer never shifts the answers of the logins after it. Any thread may call
// these; the link's reader reports the answers and the losses.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace ManagerLogin {

// How long a login waits for its answer before it is given up (the Login
// dialog gives up after ten one-second ticks).
constexpr qint64 kAnswerWaitMs = 15000;

// Sends "LOGIN$<operator>$<password>\r\n" over the manager link and returns
// the login's number. A login that cannot be sent (link not configured or not
// connected, send failure, or a field holding "$", CR or LF, which would end
// the field or the line) is refused at once.
int Send(const QByteArray& operatorId, const QByteArray& password);
// True when a login field can travel in the line ("$", CR, LF cannot).
bool Sendable(const QByteArray& field);
// -1 still waiting, 1 accepted, 0 refused, not sent, unanswered or lost.
int Result(int login);
// The manager's answer to the oldest waiting login; false when no login was
// waiting for it.
bool Answered(bool accepted);
// The connection the logins were sent on is gone: their answers never come.
void ConnectionLost();

// How a login line reaches the manager: true when it was sent. By default the
// connected TCP link; tests install their own.
using Sender = std::function<bool(const QByteArray& line)>;
void SetSender(Sender sender);
// The clock the waits are measured by (milliseconds); an empty function
// restores the real one.
using Clock = std::function<qint64()>;
void SetClock(Clock clock);

} // namespace ManagerLogin
