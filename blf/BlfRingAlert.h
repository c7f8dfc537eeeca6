// The ring alert of the lamps: whether one of the operator's lines shows an
// extension (then its lamp does not blink), and the once-a-second scan of the
// ringing lamps that the main window's ring timer runs.
#pragma once

#include <QString>

#include <cstdint>

// True when one of the first MaxLineButton lines has the extension as its
// number (read under lineTableLock).
bool BlfLineShowsExt(const QString& ext);

struct BlfRingScan {
    bool ringing = false; // at least one lamp rings: the timer runs again
    int alertIndex = -1;  // the lamp to raise the alert for this tick, -1 none
};
// Redraws every ringing lamp and picks at most one for the alert: the first
// ringing lamp whose extension no line shows and that has rung longer than
// BLFRingAlertDelay, when BLFRingAlertMode is 2 and AutoPopupOnCall is set.
// Entries are read under presenceLock, lines under lineTableLock, never both.
BlfRingScan BlfScanRingingLamps(std::int64_t now);
