// One call line of the console: the record the engine, the main window and the
// call-centre link share. 16 lines exist; only the first MaxLineButton are used.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <mutex>

constexpr int MAX_LINES = 16;

// The value of SIPLine::state.
enum LineState : int {
    LINE_UNAVAILABLE = 0,      // no account is registered
    LINE_READY = 1,            // free
    LINE_TRYING = 2,           // outgoing INVITE sent, no answer yet
    LINE_ALERT_OUT = 3,        // outgoing call, the remote side rings
    LINE_ALERT_IN = 4,         // incoming call ringing here
    LINE_HOLD = 5,             // call on hold
    LINE_CONNECT = 8,          // call connected
    LINE_TRANSFERRING = 9,     // transfer in progress
    LINE_TRANSFER_FAILED = 10, // attended transfer refused
    LINE_HUNGUP = 13,          // ended from this side
    LINE_CLOSED = 14,          // ended by the remote side
    LINE_NOTES = 15,           // ended, waiting for the operator's note
    LINE_DIALING = 16,         // free line clicked, a number is being typed
    LINE_FAILED = 17,          // call failed
    LINE_QUEUE = 18,           // parked on hold until the transfer target answers
};

// The value of SIPLine::transferMode.
enum TransferMode : int {
    TRANSFER_NONE = 0,
    TRANSFER_CHOOSING = 1,        // the transfer key was pressed once
    TRANSFER_DIVERTED = 2,        // diverted by the call-centre manager
    TRANSFER_PARKED = 3,          // parked, waiting to call the target
    TRANSFER_TAKEN_BACK = 4,      // taken back from the queue
    TRANSFER_BACKGROUND_CALL = 5, // background call to the target running
};

constexpr int LOOKUP_BUFFER_SIZE = 8192;

struct SIPLine {
    QString remoteUri;        // SIP URI of the other party
    QString displayName;      // name shown for the other party
    QString number;           // number shown on the line
    QString dialledNumber;    // number as dialled or received
    QString divertedNumber;   // called or diverted-from number (DDI)
    QString divertedName;     // call-centre diversion name or DID
    QString reason;           // call-centre reason text
    QString failureText;      // why the call failed, as the line shows it
    int failureCode = 0;      // SIP status of the failed call, 0 = none
    QString callCenterCallId; // call id of the call-centre manager's notice
    int inbound = 0;
    int sessionId = 0; // 0 = none
    int account = -1;  // -1 = none
    int state = LINE_UNAVAILABLE;
    int previousState = LINE_UNAVAILABLE;
    int machineAnswered = 0;
    int micMutedForMachine = 0;
    QString messageFile;
    QString note;
    std::int64_t noteTime = 0;     // seconds since 1970
    std::int64_t incomingTime = 0; // seconds since 1970
    std::int64_t callTime = 0;     // start of the current call phase
    std::int64_t queueTime = 0;    // time the line was parked
    int transferMode = TRANSFER_NONE;
    int blindTransferred = 0;
    bool transferring = false;
    QString transferTarget;
    int queueSessionId = 0;
    int lookupLength = 0;
    QByteArray lookupBuffer; // web lookup reply, at most LOOKUP_BUFFER_SIZE bytes
    QByteArray contactCompany;    // 8-bit text, at most 254 bytes
    QByteArray contactDepartment;
    QByteArray contactJobTitle;
    QByteArray contactNotes;

    // True once the line's call has ended (closed or failed, waiting for the
    // cleanup, or hung up): nothing of a transfer can be put back on it.
    bool callEnded() const
    {
        return state == LINE_CLOSED || state == LINE_FAILED || state == LINE_HUNGUP || state == LINE_NOTES;
    }

    // Makes the line free: what a freed line holds. inbound, noteTime and the
    // lookup reply keep their values; so does callCenterCallId.
    void reset()
    {
        state = LINE_READY;
        previousState = LINE_READY;
        sessionId = 0;
        account = -1;
        machineAnswered = 0;
        micMutedForMachine = 0;
        remoteUri.clear();
        displayName.clear();
        number.clear();
        dialledNumber.clear();
        divertedNumber.clear();
        divertedName.clear();
        reason.clear();
        failureText.clear();
        failureCode = 0;
        messageFile.clear();
        transferTarget.clear();
        callTime = 0;
        incomingTime = 0;
        queueTime = 0;
        note.clear();
        transferMode = TRANSFER_NONE;
        blindTransferred = 0;
        transferring = false;
        queueSessionId = 0;
        contactCompany.clear();
        contactDepartment.clear();
        contactJobTitle.clear();
        contactNotes.clear();
    }
};

// The caller of a call that never got a line (refused or forwarded): read by
// the call-log writer for that call's Recent row.
struct RejectedCallRecord {
    QString remoteUri;
    QString displayName;
    QString number;
    QString dialledNumber;
    int sessionId = 0;
};

// The line table, and the spare caller record.
extern SIPLine sipLines[MAX_LINES];
// Guards the line fields that threads other than the user-interface thread
// write (the call-centre link); readers on other threads take it too. Held
// only to copy or set fields, never together with another lock.
inline std::mutex lineTableLock;
extern RejectedCallRecord rejectedCallRecord;

// True for an index of the line table (0..15).
inline bool isLineIndex(int line) { return line >= 0 && line < MAX_LINES; }
