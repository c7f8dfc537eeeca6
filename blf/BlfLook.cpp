/*
 * Turns the state of one lamp into a surface number and a text offset, without drawing or storing
 * anything. BlfChooseLook picks the base surface from the monitor, dial and presence fields, and
 * look() shifts it for the pressed or highlighted state. The ring blink and the disabled look come
 * afterwards and overwrite that choice.
 */
#include "blf/BlfLook.h"

#include "foundation/BlfTypes.h"

namespace {

// Picture P's normal, pressed or highlighted surface.
int look(int base, const BlfLookInput& in, int& textOffset)
{
    // Pressed wins over highlighted: with base 7, a held lamp under the mouse gives 8 and not 9.
    if (in.pressed) {
        textOffset = 1;
        return base + 1;
    }
    return in.highlighted ? base + 2 : base;
}

} // namespace

BlfLookChoice BlfChooseLook(const BlfLookInput& in)
{
    BlfLookChoice c;
    if (in.monitorMode == 0) {
        if (in.dialMode == BLF_DIAL_NONE)
            c.surface = BLF_SURF_DISABLED;
        else if (in.dialMode == BLF_DIAL_PREFIX && in.presenceState == BLF_CONNECT)
            c.surface = look(BLF_SURF_CONNECT, in, c.textOffset);
        else
            c.surface = look(BLF_SURF_UNAVAIL, in, c.textOffset);
    } else {
        switch (in.presenceState) {
        case BLF_READY:
            c.surface = look(in.dialEver ? BLF_SURF_STATUS_READY : BLF_SURF_READY, in, c.textOffset);
            break;
        case BLF_CONNECT:
        case 7:
            c.surface = look(in.dialEver ? BLF_SURF_STATUS_CONNECT : BLF_SURF_CONNECT, in, c.textOffset);
            break;
        case BLF_ALERT: {
            c.surface = look(BLF_SURF_ALERT, in, c.textOffset);
            const auto seconds = static_cast<std::uint32_t>(in.now - in.ringingSince);
            // A negative delay means no blink. With delay 5 the blink starts at second 6: even
            // seconds give surface 4, odd ones 6.
            if (in.ringAlertMode != 0 && !in.lineShowsExt && in.ringAlertDelay >= 0 &&
                seconds > static_cast<std::uint32_t>(in.ringAlertDelay))
                c.surface = seconds % 2 == 0 ? BLF_SURF_ALERT : BLF_SURF_ALERT + 2;
            break;
        }
        default: c.surface = look(BLF_SURF_UNAVAIL, in, c.textOffset); break;
        }
    }
    // Tested last so that it overrides every state above, the blink included.
    if (in.windowDisabled)
        c.surface = BLF_SURF_DISABLED;
    return c;
}

int BlfBadgeSurface(int manualOverride, int forcedStatus)
{
    if (manualOverride <= 0)
        return -1;
    switch (forcedStatus) {
    case FORCED_DND: return BLF_SURF_BADGE_DND;
    case FORCED_AWAY: return BLF_SURF_BADGE_AWAY;
    case FORCED_HOLIDAY: return BLF_SURF_BADGE_HOLIDAY;
    default: return -1;
    }
}
