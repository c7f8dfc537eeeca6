// One notification datagram of the call-centre manager ("ZORVENT>" followed
// by "Key:value;" fields): the caller data it carries, and how it is put on
// the line whose call it describes and on that call's Recent row.
#pragma once

#include <QByteArray>
#include <QString>

class ManagerNotification {
public:
    QString originator;    // the number the line shows: finds the line
    QString diversion;     // number the call was diverted from
    QString identity;      // caller's number
    QString reason;        // reason of the diversion
    QString diversionName; // name of the diverting party
    QString identityName;  // caller's name

    // Most characters of a value.
    static constexpr int kValueMax = 99;
    // Reads a datagram (ANSI text); false when it does not start with
    // "ZORVENT>". A missing field is empty; values are cut to kValueMax.
    static bool parse(const QByteArray& datagram, ManagerNotification& out);

    // What apply() changed: the line (-1 none) and what its Recent row gets.
    struct Applied {
        int line = -1;
        int sessionId = 0;
        QString dialledNumber;
        QString displayName;
    };
    // Puts the data on the first line in use that shows the originator
    // (takes lineTableLock, and accountTableLock before it for the hosts).
    Applied apply() const;
    // Sets the call's Recent row in the Runtime.sqlite at path to the line's
    // number and name; false (and logged) when the update did not complete.
    static bool updateRecent(const QString& path, const Applied& applied);
};
