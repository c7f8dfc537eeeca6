/*
 * Turns a datagram into six text fields, writes them to the line whose number matches the
 * originator, and copies the result to the call's database row. parse() fills the fields, apply()
 * changes the line table and returns a copy of what it set, and updateRecent() works from that
 * copy without touching the line table. A call that matches no line leaves the returned index at
 * -1, which the caller has to check before updating the row.
 */
#include "presence/ManagerNotification.h"

#include "foundation/AppLog.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/TextHelpers.h"
#include "foundation/SIPAccount.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"

#include <mutex>

#include <sqlite3.h>

namespace {

// The value after key up to the next ";" or the end, cut to the limit.
QString valueOf(const QString& text, const QString& key)
{
    // The first occurrence of the key counts, and its colon keeps "Diversion:" from matching
    // inside "DiversionName:". From "Originator:201;Reason:x;" the key "Originator:" gives "201".
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype start = at + key.size();
    qsizetype end = text.indexOf(QLatin1Char(';'), start);
    if (end < 0)
        end = text.size();
    return text.mid(start, end - start).left(ManagerNotification::kValueMax);
}

// The host of a transfer target through an account: its domain, else its
// registrar (with the port when that is not 5060).
QString targetHost(const SIPAccount& a)
{
    if (!a.Domain.isEmpty())
        return a.Domain;
    if (a.ServerSipPort != 5060)
        return a.RegServer + QLatin1Char(':') + QString::number(a.ServerSipPort);
    return a.RegServer;
}

constexpr int kTargetMax = 254;

} // namespace

bool ManagerNotification::parse(const QByteArray& datagram, ManagerNotification& out)
{
    if (!datagram.startsWith("ZORVENT>"))
        return false;
    const QString text = AnsiToWide(datagram.toStdString());
    out.originator = valueOf(text, QStringLiteral("Originator:"));
    out.diversion = valueOf(text, QStringLiteral("Diversion:"));
    out.identity = valueOf(text, QStringLiteral("Identity:"));
    out.reason = valueOf(text, QStringLiteral("Reason:"));
    out.diversionName = valueOf(text, QStringLiteral("DiversionName:"));
    out.identityName = valueOf(text, QStringLiteral("IdentityName:"));
    return true;
}

ManagerNotification::Applied ManagerNotification::apply() const
{
    Applied applied;
    if (originator.isEmpty())
        return applied;
    // The hosts are copied under the account lock, which is released before the line lock is
    // taken, so the two are not held together here.
    QString hosts[MAX_ACCOUNTS];
    {
        std::lock_guard<std::mutex> guard(accountTableLock);
        for (int a = 0; a < accountCount && a < MAX_ACCOUNTS; ++a)
            hosts[a] = targetHost(sipAccounts[a]);
    }
    std::lock_guard<std::mutex> guard(lineTableLock);
    for (int i = 0; i < SIPEngine::lineCount(); ++i) {
        SIPLine& l = sipLines[i];
        if (l.number != originator)
            continue;
        // A diversion shorter than three characters, or a reason starting with "DI" in capitals,
        // leaves the transfer data alone; the names, reason and identity below are still applied.
        if (diversion.size() >= 3 && !reason.startsWith(QStringLiteral("DI"))) {
            l.divertedNumber = diversion;
            l.transferMode = TRANSFER_DIVERTED;
            // A line without a valid account index takes the host of account 0.
            const int account = isAccountIndex(l.account) ? l.account : 0;
            l.transferTarget = (QStringLiteral("sip:") + diversion + QLatin1Char('@') + hosts[account]).left(kTargetMax);
        }
        if (!diversionName.isEmpty())
            l.divertedName = diversionName;
        if (!reason.isEmpty())
            l.reason = reason;
        if (!identity.isEmpty()) {
            // The identity replaces the number that the search above compares. Once 201 has become
            // 4711, a further datagram for the same call finds the line only with 4711 as its
            // originator.
            l.number = identity;
            l.dialledNumber = identity;
        }
        if (!identityName.isEmpty())
            l.displayName = identityName;
        // Copied while the lock is held, so that the caller can use the values after the line has
        // changed again.
        applied.line = i;
        applied.sessionId = l.sessionId;
        applied.dialledNumber = l.dialledNumber;
        applied.displayName = l.displayName;
        break;
    }
    return applied;
}

bool ManagerNotification::updateRecent(const QString& path, const Applied& applied)
{
    CSQLiteDB db;
    bool done = false;
    if (db.open(path)) {
        // The chain stops at the first step that fails. SQLITE_DONE is also the answer when no row
        // matches the session, so true means that the statement ran, not that a row changed.
        done = db.prepare(QStringLiteral("UPDATE Recent SET PhoneNumber = ?, CallerID = ? WHERE Active = ?")) &&
               db.bind({applied.dialledNumber, applied.displayName, QString::number(applied.sessionId)}) &&
               sqlite3_step(db.getStmt()) == SQLITE_DONE;
        db.finalize();
        db.close();
    }
    if (!done)
        AppLog(QStringLiteral("ManagerThread"), QStringLiteral("Update Recent Call Failed"));
    return done;
}
