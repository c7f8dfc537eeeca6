/*
 * Finds the ringing lamps among the runtime entries, redraws them and names at most one to raise
 * the alert.
 */
#include "blf/BlfRingAlert.h"

#include "blf/cBLFContainer.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "sipengine/SIPLine.h"

#include <algorithm>

bool BlfLineShowsExt(const QString& ext)
{
    // Clamped because the setting bounds an index into sipLines.
    const int lines = std::clamp(AppSettings.MaxLineButton, 0, MAX_LINES);
    std::lock_guard<std::mutex> guard(lineTableLock);
    for (int line = 0; line < lines; ++line)
        if (sipLines[line].number == ext)
            return true;
    return false;
}

BlfRingScan BlfScanRingingLamps(std::int64_t now)
{
    BlfRingScan scan;
    const bool alertOn = AppSettings.BLFRingAlertMode == 2 && AppSettings.AutoPopupOnCall != 0;
    for (int i = 0; i < blfRuntimeCount && i < BlfTableSize; ++i) {
        bool ringing;
        std::int64_t since;
        QString ext;
        {
            // State, time and extension are copied under one lock, so the code below can use them
            // after its release.
            std::lock_guard<std::mutex> guard(presenceLock);
            const blf_t& e = BlfRuntimeTable[i];
            ringing = e.PresenceState == BLF_ALERT;
            since = e.RingingSince;
            if (ringing)
                ext = e.Ext;
        }
        if (!ringing)
            continue;
        scan.ringing = true;
        // The cheap tests come first, so the line table is locked only for a lamp that could still
        // be picked.
        if (scan.alertIndex < 0 && alertOn && now - since > AppSettings.BLFRingAlertDelay && !BlfLineShowsExt(ext))
            scan.alertIndex = i;
        RedrawBlfButton(i);
    }
    return scan;
}
