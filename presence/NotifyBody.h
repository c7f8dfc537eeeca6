// What a NOTIFY says about a busy-lamp entry: its body read by content type
// (dialog-info, xpidf, pidf, cpim-pidf) into a lamp state and, for some
// presence notes, a forced status; and onNotifyMessage, which applies one
// queued NOTIFY to its entry on the user-interface thread.
#pragma once

#include <QString>

struct NotifyBodyResult {
    bool understood = false;   // a known type with its root element
    bool presenceSet = false;  // presence holds the new lamp state
    int presence = 0;          // BlfState
    bool forcedSet = false;
    int forced = 0;            // BlfForcedStatus
    QString log;               // "<type>: <what was read>"; empty for none
};

// Reads body by contentType (its parameters, such as a charset, ignored).
// currentPresence is the state a pidf document without a qualifying tuple
// keeps.
NotifyBodyResult InterpretNotifyBody(const QString& contentType, const QByteArray& body, int currentPresence);

// The body of a SIP message: everything after the empty line that ends its
// headers; empty when there is none.
QByteArray MessageBody(const QString& message);

// Applies one received NOTIFY (whole message text) to the entry whose
// current or previous Call-ID it carries.
void onNotifyMessage(const QString& message);
