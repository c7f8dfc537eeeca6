// Which cached look a lamp shows: the state-to-look table, the pressed and
// highlighted variants, the ring-alert blink, the disabled look of a dragged
// lamp and the forced-status badge. Pure functions of the entry's fields.
#pragma once

#include <cstdint>

// Surfaces of BlfImageCache.
enum BlfSurface {
    BLF_SURF_BACKGROUND = 0,
    BLF_SURF_READY = 1,          // + 0 normal, 1 pressed, 2 highlighted
    BLF_SURF_ALERT = 4,
    BLF_SURF_CONNECT = 7,
    BLF_SURF_UNAVAIL = 10,
    BLF_SURF_DISABLED = 13,
    BLF_SURF_BADGE_DND = 14,
    BLF_SURF_BADGE_AWAY = 15,
    BLF_SURF_BADGE_HOLIDAY = 16,
    BLF_SURF_STATUS_READY = 17,
    BLF_SURF_STATUS_CONNECT = 20,
    BLF_SURF_COUNT = 23,
};

struct BlfLookInput {
    int monitorMode = 0;
    int dialMode = 0;
    int presenceState = 0;
    bool dialEver = false;
    bool pressed = false;     // the lamp is held down
    bool highlighted = false; // the mouse is over the lamp
    bool windowDisabled = false; // the lamp is being dragged
    // Ring alert (a ringing monitored lamp only).
    int ringAlertMode = 0;        // BLFRingAlertMode
    int ringAlertDelay = 0;       // BLFRingAlertDelay, seconds
    bool lineShowsExt = false;    // one of the operator's lines shows the extension
    std::int64_t now = 0;         // seconds since 1970
    std::int64_t ringingSince = 0;
};

struct BlfLookChoice {
    int surface = BLF_SURF_DISABLED;
    int textOffset = 0; // 1 for the pressed look: texts one pixel right and down
};

BlfLookChoice BlfChooseLook(const BlfLookInput& in);

// The badge surface for a forced status, or -1 when none is drawn
// (BLFStateManualOverride 0, or a status outside 1..3).
int BlfBadgeSurface(int manualOverride, int forcedStatus);
