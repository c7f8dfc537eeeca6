// The call-log writer: one Recent row per call of the runtime database, and
// one MessageBox row per answering-machine message. Every operation opens the
// database, runs fixed statements with bound values and closes it again; a
// failure is logged and leaves the database as it was. While a CallLogBatch
// is open the operations run on the batch's one connection and transaction
// instead.
//
// "The row of a line" is the newest Recent row whose Active is the line's
// session and whose Ext is the extension of the line's account, so a session
// id that comes round again never touches the row of an earlier call.
#pragma once

#include "sipengine/CallLogTime.h"

#include <QHash>
#include <QString>

class CallLog {
public:
    CallLog();

    // The database file (relative to the working directory by default).
    void setDatabasePath(const QString& path) { m_path = path; }
    const QString& databasePath() const { return m_path; }
    // The clock of the engine's call times and of the log's time stamps.
    void setClock(const CallLogTime::Clock& clock) { m_clock = clock; }
    const CallLogTime::Clock& clock() const { return m_clock; }
    qint64 nowMs() const { return m_clock.nowMs(); }
    qint64 nowSeconds() const { return m_clock.nowMs() / 1000; }

    // A call starts on a line: direction 1 inbound, 0 outbound.
    void InsertDBNewRecord(int line, int direction);
    // An incoming call without a line (rejectedCallRecord) was turned away.
    void db_DNDBusy(int account);
    // An incoming call without a line was forwarded to ForwardNumber.
    void TransferCallDbInsert_DND(int session, int account);
    // The call of a line ended with a CallState code.
    void db_closeRecord(int line, int code);
    // A call that no line carries any more ended (a consultation call that
    // went on as a parked call's background call): its row, when it has one
    // still open, is closed with the code.
    void closeRowOfSession(int account, int session, int code);
    // Writes the line's caller name, found after its row was inserted, into
    // the call's open Recent row.
    void updateCallerName(int line);
    // Attended transfer of line a's call to line b's party.
    void TransferCallDbUpdate(int a, int b);
    // Blind transfer of a line's call to a number; otherSession is the call
    // that forms the transfer's other leg (0 or the line's own call: none).
    void TransferCallDbUpdate(int line, int otherSession, const QString& number);
    // A parked call was handed over to its background call (whose row, when
    // it was a consultation call, becomes the transfer's other leg).
    void TransferCallDbUpdate(int line);
    // An answering-machine message was recorded.
    void db_insertMessageBox(const QString& number, const QString& name, const QString& date, const QString& file);

    // Reloads the Recent tab for the codes 0 to 5.
    static void refreshRecentForState(int code);

private:
    struct StartStamp {
        QString text;  // StartTime as written
        qint64 utcMs;  // the same moment as a time stamp
    };
    static QString stampKey(const QString& ext, int session);
    // Closes the newest row of a session; false when there is none (or, with
    // onlyOpen, none still open). Failed updates are logged here.
    bool closeRow(const QString& ext, int session, int code, const QString& lineNote, bool onlyOpen);
    bool insertFinishedRow(const QString& tag, const QString& failText, int session, int account, int code,
                           const QString& destinationNumber, const QString& destinationId);
    bool updateRowOfSession(const QString& ext, int session, const QString& destinationNumber,
                            const QString& destinationId, const QString& notes);
    QString rowIdOfSession(const QString& ext, int session);

    QString m_path;
    CallLogTime::Clock m_clock;
    // Start time stamps of the rows inserted in this run, by Ext and session:
    // the duration of a call is measured from them.
    QHash<QString, StartStamp> m_starts;
};

extern CallLog callLog;
