/*
 * Writes the Recent table's rows for calls and the message box entries. A call's row is inserted
 * when it starts, with its session number in Active, and is later found again by session and
 * extension to set the caller name, record a transfer or close it. Calls that end unanswered by a
 * line are written in one go as finished rows. Changes go through an open CallLogBatch connection
 * if there is one, else through the file opened just for them. The SIPEngine members at the end
 * only forward to the shared callLog object.
 */
#include "sipengine/CallLog.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "platform/sipsdk/PortSIP.h"
#include "sipengine/CallLogBatch.h"
#include "sipengine/DoNotDisturb.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"

#include <sqlite3.h>

// The constants below are defined after this object, so its constructor must not rely on them.
CallLog callLog;

namespace {

// CallState, EndTime and Duration are left out here; closeRow takes a null CallState to mean that
// the row is still open.
const QString kInsertStarted = QStringLiteral(
    "INSERT INTO Recent (Direction, PhoneNumber, CallerID, DestinationNumber, DestinationID, StartTime, Ext, "
    "Notes, Active) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
const QString kInsertFinished = QStringLiteral(
    "INSERT INTO Recent (Direction, PhoneNumber, CallerID, CallState, DestinationNumber, DestinationID, "
    "StartTime, EndTime, Duration, Ext, Notes, Active) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
// Should several rows share a session and extension, the highest ID wins, so older calls stay
// untouched. The transfer and caller name updates pick their row by the same rule.
const QString kRowOfSession = QStringLiteral(
    "SELECT ID, StartTime, Notes, CallState FROM Recent WHERE Active = ? AND Ext = ? ORDER BY ID DESC LIMIT 1");
const QString kCloseRow = QStringLiteral(
    "UPDATE Recent SET CallState = ?, EndTime = ?, Duration = ?, Notes = ? WHERE ID = ?");
const QString kTransferRow = QStringLiteral(
    "UPDATE Recent SET DestinationNumber = ?, DestinationID = ?, Notes = ? WHERE ID = "
    "(SELECT ID FROM Recent WHERE Active = ? AND Ext = ? ORDER BY ID DESC LIMIT 1)");
const QString kCallerNameRow = QStringLiteral(
    "UPDATE Recent SET CallerID = ? WHERE ID = "
    "(SELECT ID FROM Recent WHERE Active = ? AND Ext = ? ORDER BY ID DESC LIMIT 1)");
const QString kInsertMessage = QStringLiteral(
    "INSERT INTO MessageBox (Read, Number, Name, Date, File) VALUES (?, ?, ?, ?, ?)");

const QString kTransferMark = QStringLiteral("*TRANSFER*");
const QString kNoNotes = QStringLiteral("No notes");

// Prepares, binds, steps once and finalizes; true when the step ended "done".
bool runChange(CSQLiteDB& db, const QString& sql, const QVariantList& values)
{
    // An UPDATE that matches no row also ends with SQLITE_DONE, so true means that the statement
    // ran, not that a row was changed. The statement is finalized even when binding fails.
    bool done = false;
    if (db.prepare(sql)) {
        if (db.bind(values))
            done = sqlite3_step(db.getStmt()) == SQLITE_DONE;
        db.finalize();
    }
    return done;
}

// One change on the database file: inside the open batch's transaction, or
// on the file opened and closed around it.
bool changeDatabase(const QString& path, const QString& sql, const QVariantList& values)
{
    // The batch connection belongs to the batch and must stay open here; only the local connection
    // is closed.
    if (CSQLiteDB* batch = CallLogBatch::connectionFor(path))
        return runChange(*batch, sql, values);
    CSQLiteDB db;
    const bool done = db.open(path) && runChange(db, sql, values);
    db.close();
    return done;
}

QString accountExt(int account)
{
    // An invalid account gives an empty extension instead of reading outside sipAccounts.
    return isAccountIndex(account) ? sipAccounts[account].Ext : QString();
}

QString sessionText(int session)
{
    return QString::number(session);
}

// The name the caller identification finds for a number.
QString nameOf(const QString& number, int line)
{
    // Callers pass -1 as the line when the number is a transfer or forward destination without a
    // line of its own.
    QString name;
    return sipEngine.SetNewRecordName(name, number, line);
}

// A note worth storing: not empty and not the note edit's placeholder.
bool isRealNote(const QString& note)
{
    return !note.isEmpty() && note != engineHost().notePlaceholder();
}

} // namespace

CallLog::CallLog()
    : m_path(QStringLiteral("Runtime.sqlite"))
    , m_clock(CallLogTime::systemClock())
{
}

QString CallLog::stampKey(const QString& ext, int session)
{
    // The line break keeps the two parts apart: extension 10 with session 11 and extension 101
    // with session 1 would otherwise both give "1011".
    return ext + QLatin1Char('\n') + sessionText(session);
}

void CallLog::refreshRecentForState(int code)
{
    // Other codes are stored in the row without reloading the tab.
    if (code >= 0 && code <= 5)
        engineHost().refreshRecentTab();
}

void CallLog::InsertDBNewRecord(int line, int direction)
{
    // A negative line means there is no line to log and is passed over silently; other invalid
    // lines or accounts are logged as failures.
    if (line < 0)
        return;
    const QString tag = QStringLiteral("InsertDBNewRecord");
    if (!isLineIndex(line) || !isAccountIndex(sipLines[line].account)) {
        AppLog(tag, QStringLiteral("Exec Recent Call Failed"));
        return;
    }
    const SIPLine& l = sipLines[line];
    // The prefix goes onto a copy, so the line keeps the number as it was dialled.
    QString phoneNumber = l.dialledNumber;
    if (direction == 1 && AppSettings.PrefixEnabled)
        sipEngine.applyDialPrefix(phoneNumber);

    // The stored text and the stamp come from the same clock reading. closeRow compares the two
    // texts to decide whether the stamp belongs to the row it found.
    const qint64 now = nowMs();
    const QString start = CallLogTime::recentTimeText(now, m_clock.zone);
    const QString ext = accountExt(l.account);
    const bool done = changeDatabase(m_path, kInsertStarted,
                                     {QString::number(direction), phoneNumber, l.displayName, QString(), QString(),
                                      start, ext, QString(), sessionText(l.sessionId)});
    if (!done) {
        AppLog(tag, QStringLiteral("Exec Recent Call Failed"));
        return;
    }
    // The stamp is kept only once the row exists, so a failed insert leaves no entry behind.
    m_starts.insert(stampKey(ext, l.sessionId), StartStamp{start, now});
}

bool CallLog::insertFinishedRow(const QString& tag, const QString& failText, int session, int account, int code,
                                const QString& destinationNumber, const QString& destinationId)
{
    // One reading serves as both start and end, so the row is complete at once and needs no later
    // close. The number and name come from the shared rejectedCallRecord, which must be filled in
    // before this runs.
    const QString now = CallLogTime::recentTimeText(nowMs(), m_clock.zone);
    const bool done = changeDatabase(
        m_path, kInsertFinished,
        {QStringLiteral("1"), rejectedCallRecord.dialledNumber, rejectedCallRecord.displayName, QString::number(code),
         destinationNumber, destinationId, now, now, CallLogTime::formatCallDuration(now, now, m_clock.zone),
         accountExt(account), QString(), sessionText(session)});
    if (!done)
        AppLog(tag, failText);
    else
        refreshRecentForState(code);
    return done;
}

void CallLog::db_DNDBusy(int account)
{
    // Stored as state 2 without a destination; the session also comes from rejectedCallRecord.
    insertFinishedRow(QStringLiteral("db_DNDBusy"), QStringLiteral("DND Busy Failed"), rejectedCallRecord.sessionId,
                      account, 2, QString(), QString());
}

void CallLog::TransferCallDbInsert_DND(int session, int account)
{
    // Stored as state 3 with ForwardNumber as the destination. The session comes from the caller
    // here, not from rejectedCallRecord.
    insertFinishedRow(QStringLiteral("TransferCallDbInsert_DND"), QStringLiteral("Exec Recent Call Failed"), session,
                      account, 3, ForwardNumber, nameOf(ForwardNumber, -1));
}

void CallLog::updateCallerName(int line)
{
    if (!isLineIndex(line) || !isAccountIndex(sipLines[line].account))
        return;
    const SIPLine& l = sipLines[line];
    // There is no state code to judge by, so the tab is reloaded after every successful update.
    if (!changeDatabase(m_path, kCallerNameRow, {l.displayName, sessionText(l.sessionId), accountExt(l.account)}))
        AppLog(QStringLiteral("updateCallerName"), QStringLiteral("Exec Recent Call Failed"));
    else
        engineHost().refreshRecentTab();
}

void CallLog::db_closeRecord(int line, int code)
{
    if (line < 0)
        return;
    const QString tag = QStringLiteral("db_closeRecord");
    if (!isLineIndex(line) || !isAccountIndex(sipLines[line].account)) {
        AppLog(tag, QStringLiteral("Get recent record fail"));
        return;
    }
    const SIPLine& l = sipLines[line];
    // With onlyOpen false, a row that is already closed is written again with the new code and end
    // time.
    if (!closeRow(accountExt(l.account), l.sessionId, code, l.note, false))
        AppLog(tag, QStringLiteral("Get recent record fail"));
}

void CallLog::closeRowOfSession(int account, int session, int code)
{
    // For a session that no longer needs a line: there is no note to pass on, and a row that
    // already has a state keeps it. A missing row is not logged.
    if (isAccountIndex(account) && session > 0)
        closeRow(accountExt(account), session, code, QString(), true);
}

bool CallLog::closeRow(const QString& ext, int session, int code, const QString& lineNote, bool onlyOpen)
{
    // Finds the session's newest row, works out the duration and writes the closing values. The
    // result is false when there is no row to close, or when onlyOpen is set and the row already
    // has a state.
    const qint64 now = nowMs();
    const QString end = CallLogTime::recentTimeText(now, m_clock.zone);

    // The row is read and closed on the open batch's connection, else on
    // the file opened for it.
    CSQLiteDB own;
    CSQLiteDB* batch = CallLogBatch::connectionFor(m_path);
    // The rest of the method uses db without caring which connection it is; only closeOwn tells
    // them apart, so each way out must go through it.
    CSQLiteDB& db = batch ? *batch : own;
    const auto closeOwn = [&] {
        if (!batch)
            own.close();
    };
    qlonglong rowId = -1;
    bool startIsNull = false;
    bool closed = false;
    QString start, storedNotes;
    if ((batch || own.open(m_path)) && db.prepare(kRowOfSession)) {
        if (db.bind({sessionText(session), ext}) && sqlite3_step(db.getStmt()) == SQLITE_ROW) {
            // The columns must be read before finalize, as they are gone once the statement is.
            rowId = sqlite3_column_int64(db.getStmt(), 0);
            startIsNull = sqlite3_column_type(db.getStmt(), 1) == SQLITE_NULL;
            start = db.columnText(1);
            storedNotes = db.columnText(2);
            closed = sqlite3_column_type(db.getStmt(), 3) != SQLITE_NULL;
        }
        db.finalize();
    }
    if (rowId < 0 || (onlyOpen && closed)) {
        closeOwn();
        return false;
    }
    // A row without a start time is closed with zero length instead of being left open.
    if (startIsNull) {
        AppLog(QStringLiteral("db_closeRecord"), QStringLiteral("start time not found. starttime = endtime"));
        start = end;
    }

    // The duration comes from time stamps: the one taken when the row was
    // inserted in this run, else the stored local time read in its zone.
    QString duration;
    const auto stamp = m_starts.constFind(stampKey(ext, session));
    // The text must match as well as the key, so that a stamp is not applied to a different row
    // with the same session and extension. A stamp at 1,000,000 ms and a close at 1,065,900 ms
    // give 65 whole seconds. Stamps in UTC also keep a change of the local clock's offset during
    // the call out of the duration.
    if (stamp != m_starts.constEnd() && stamp->text == start)
        duration = CallLogTime::durationText((now - stamp->utcMs) / 1000);
    else
        duration = CallLogTime::formatCallDuration(start, end, m_clock.zone);

    // Stored notes win over the line's note, so the combined notes written by a transfer survive
    // the close.
    const QString notes = storedNotes.isEmpty() ? lineNote : storedNotes;
    const bool done = runChange(db, kCloseRow, {QString::number(code), end, duration, notes, rowId});
    closeOwn();
    if (!done) {
        AppLog(QStringLiteral("UpdateCallState"), QStringLiteral("Exec Recent Call Failed: ") + kCloseRow);
        // The row was found and the failure is logged here, so true keeps db_closeRecord from
        // logging a second one. The stamp stays for another attempt.
        return true;
    }
    m_starts.remove(stampKey(ext, session));
    refreshRecentForState(code);
    return true;
}

bool CallLog::updateRowOfSession(const QString& ext, int session, const QString& destinationNumber,
                                 const QString& destinationId, const QString& notes)
{
    // Replaces the row's notes along with the destination, so callers pass the full text they want
    // to keep.
    const bool done = changeDatabase(m_path, kTransferRow,
                                     {destinationNumber, destinationId, notes, sessionText(session), ext});
    if (!done)
        AppLog(QStringLiteral("TransferCallDbUpdate"), QStringLiteral("Exec Recent Call Failed"));
    return done;
}

QString CallLog::rowIdOfSession(const QString& ext, int session)
{
    QString id;
    CSQLiteDB own;
    CSQLiteDB* batch = CallLogBatch::connectionFor(m_path);
    CSQLiteDB& db = batch ? *batch : own;
    if ((batch || own.open(m_path)) && db.prepare(kRowOfSession)) {
        if (db.bind({sessionText(session), ext}) && sqlite3_step(db.getStmt()) == SQLITE_ROW)
            id = QString::number(sqlite3_column_int64(db.getStmt(), 0));
        db.finalize();
    }
    if (!batch)
        own.close();
    // Without a row, the session number stands in as the link, so the text after the transfer mark
    // is not empty.
    return id.isEmpty() ? sessionText(session) : id;
}

// Joins the rows of two lines connected to each other: line a's row gets b's number, name and both
// notes, and b's row becomes the marked other leg. The lines' own notes are changed on the way.
void CallLog::TransferCallDbUpdate(int a, int b)
{
    if (!isLineIndex(a) || !isLineIndex(b) || !isAccountIndex(sipLines[a].account)) {
        AppLog(QStringLiteral("TransferCallDbUpdate"), QStringLiteral("Exec Recent Call Failed"));
        return;
    }
    SIPLine& la = sipLines[a];
    SIPLine& lb = sipLines[b];
    if (!isRealNote(la.note))
        la.note = kNoNotes;
    if (!isRealNote(lb.note))
        lb.note = kNoNotes;
    QString notes;
    // If only a has a note, say "Call back", the result is "Call back + No notes". If neither has
    // one, the filler is cleared again and the stored notes stay empty.
    if (la.note == kNoNotes && lb.note == kNoNotes) {
        la.note.clear();
        lb.note.clear();
    } else {
        notes = la.note + QStringLiteral(" + ") + lb.note;
    }

    const QString ext = accountExt(la.account);
    if (!updateRowOfSession(ext, la.sessionId, lb.dialledNumber, nameOf(lb.dialledNumber, b), notes))
        return;
    // The link is the ID of a's row: if that is 17, b's row gets the notes "*TRANSFER* 17".
    const QString link = rowIdOfSession(ext, la.sessionId);
    updateRowOfSession(ext, lb.sessionId, lb.dialledNumber, kTransferMark, kTransferMark + QLatin1Char(' ') + link);
}

// Records a transfer to a number that is on no line here; otherSession is the session of the
// second leg, if there is one.
void CallLog::TransferCallDbUpdate(int line, int otherSession, const QString& number)
{
    // Without a destination there is nothing to record, and the row keeps what it has.
    if (number.isEmpty())
        return;
    if (!isLineIndex(line) || !isAccountIndex(sipLines[line].account)) {
        AppLog(QStringLiteral("TransferCallDbUpdate"), QStringLiteral("Exec Recent Call Failed"));
        return;
    }
    const SIPLine& l = sipLines[line];
    const QString ext = accountExt(l.account);
    const QString notes = isRealNote(l.note) ? l.note : QString();
    if (!updateRowOfSession(ext, l.sessionId, number, nameOf(number, -1), notes))
        return;
    // A blind transfer of the call itself has no other leg: its own row stays
    // a listed row that names the destination.
    if (otherSession > 0 && otherSession != l.sessionId) {
        const QString link = rowIdOfSession(ext, l.sessionId);
        updateRowOfSession(ext, otherSession, number, kTransferMark, kTransferMark + QLatin1Char(' ') + link);
    }
}

// Takes the destination from the line's transferTarget, so that must still be set when this is
// called.
void CallLog::TransferCallDbUpdate(int line)
{
    if (!isLineIndex(line) || !isAccountIndex(sipLines[line].account)) {
        AppLog(QStringLiteral("TransferCallDbUpdate"), QStringLiteral("Exec Recent Call Failed"));
        return;
    }
    const SIPLine& l = sipLines[line];
    QString destination;
    // The user part is what stands before the "@": "sip:200@pbx" gives "200".
    const qsizetype at = l.transferTarget.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        destination = l.transferTarget.left(at);
        destination.remove(QStringLiteral("sip:"));
    }
    const QString notes = l.note == engineHost().notePlaceholder() ? QString() : l.note;
    const QString ext = accountExt(l.account);
    // The other leg is marked only after this update has run, so a failure here leaves both rows
    // without a transfer.
    if (!updateRowOfSession(ext, l.sessionId, destination, nameOf(destination, -1), notes))
        return;
    // A consultation call that went on as the background call has a row of
    // its own: it becomes the transfer's other leg. Other background calls
    // have none.
    if (l.queueSessionId > 0 && l.queueSessionId != l.sessionId) {
        const QString link = rowIdOfSession(ext, l.sessionId);
        updateRowOfSession(ext, l.queueSessionId, destination, kTransferMark, kTransferMark + QLatin1Char(' ') + link);
    }
}

void CallLog::db_insertMessageBox(const QString& number, const QString& name, const QString& date,
                                  const QString& file)
{
    // Inside a batch the entry becomes part of its transaction, and the connection is left open
    // for the batch.
    if (CSQLiteDB* batch = CallLogBatch::connectionFor(m_path)) {
        batch->execute(kInsertMessage, {QStringLiteral("1"), number, name, date, file});
        return;
    }
    CSQLiteDB db;
    if (db.open(m_path))
        db.execute(kInsertMessage, {QStringLiteral("1"), number, name, date, file});
    db.close();
}

// ---- The engine's call-log operations ----

void SIPEngine::InsertDBNewRecord(int line, int direction)
{
    callLog.InsertDBNewRecord(line, direction);
}

void SIPEngine::db_DNDBusy(int account)
{
    callLog.db_DNDBusy(account);
}

void SIPEngine::TransferCallDbInsert_DND(SIPEventParams* parameters, int account)
{
    // Without event parameters the row is still written, with session 0.
    callLog.TransferCallDbInsert_DND(parameters ? parameters->getSessionId() : 0, account);
}

void SIPEngine::db_closeRecord(int line, int code)
{
    callLog.db_closeRecord(line, code);
}
