/*
 * Turns a click on a lamp into a call action or a change of the armed prefix. BlfClickAction
 * copies the entry, hands it with the settings to BlfDecideClick, and carries out the answer in
 * its switch. pendingBlfPrefix and pendingBlfIndex are shared between clicks: one click arms them
 * and a later dial uses them up, so they must be set and cleared together. Dialling, pickup and
 * barge-in put current calls on hold before they start anything new.
 */
#include "blf/BlfClick.h"

#include "blf/cBLFContainer.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/TranslatedTexts.h"
#include "platform/MessageBox.h"
#include "sipengine/CallControl.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"

QString pendingBlfPrefix;
int pendingBlfIndex = -1;

namespace {

constexpr int kDialNumberMax = 255;

// A static inside the function is built on first use, so the hook can be set even while other
// globals are still being initialised.
BlfConfirmHook& confirmHook()
{
    static BlfConfirmHook hook;
    return hook;
}

bool askBargeIn(const QString& number)
{
    return confirmHook() ? confirmHook()(number) : confirmBargeIn(number);
}

// Empties the armed prefix and turns its button back to idle.
void disarmPrefix()
{
    // Saved first, because the lamp is reset only after the shared pair has been cleared.
    const int armed = pendingBlfIndex;
    pendingBlfPrefix.clear();
    pendingBlfIndex = -1;
    if (BlfSetPresenceState(armed, BLF_RESET))
        RedrawBlfButton(armed);
}

void dial(const blf_t& e)
{
    QString number = e.Ext;
    if (!pendingBlfPrefix.isEmpty()) {
        // Prefix 9 and extension 201 dial 9201. The number is built before disarmPrefix empties
        // the prefix, and the prefix is spent even when the result is too long.
        number = BlfDialNumber(pendingBlfPrefix, e.Ext);
        disarmPrefix();
        // The prefix was not empty here, so an empty number can only mean that the length limit
        // was exceeded.
        if (number.isEmpty()) {
            AppLog(QStringLiteral("BlfClickAction"), QStringLiteral("Prefix and extension too long to dial"));
            return;
        }
    }
    engineHost().setTransferTarget(number);
    sipHoldAll();
    sipCall(e.DialAccountId, number, CALL_MODE_BLF);
}

} // namespace

void SetBlfConfirmHook(BlfConfirmHook hook) { confirmHook() = std::move(hook); }

BlfClickKind BlfDecideClick(const BlfClickInput& in)
{
    // The two refusals come before the lamp state, so they hold for every dial mode.
    if (in.showPhone == 0)
        return BlfClickKind::None;
    if (in.manualOverride == 2 && in.forcedStatus != FORCED_NONE)
        return BlfClickKind::ForcedRefused;
    switch (in.presenceState) {
    case BLF_UNKNOWN:
    case BLF_RESET:
    case BLF_READY:
        if (in.dialMode == BLF_DIAL_EXT)
            return BlfClickKind::Dial;
        if (in.dialMode == BLF_DIAL_PREFIX)
            return BlfClickKind::ArmPrefix;
        return BlfClickKind::None;
    case BLF_CONNECT:
        // BlfClickAction itself sets BLF_CONNECT on a prefix button to show it as armed. This test
        // must therefore precede the barge-in test, or a second click could be taken for one on a
        // busy extension.
        if (in.dialMode == BLF_DIAL_PREFIX)
            return BlfClickKind::DisarmPrefix;
        if (in.spyEnabled && in.allowBargeIn == 1)
            return BlfClickKind::BargeIn;
        return in.dialEver ? BlfClickKind::Dial : BlfClickKind::None;
    case BLF_ALERT:
        // Pickup needs both the entry's own flag and the global setting; without either, dialEver
        // decides whether the click dials.
        if (in.pickupEnabled && in.allowPickUp == 1)
            return BlfClickKind::Pickup;
        return in.dialEver ? BlfClickKind::Dial : BlfClickKind::None;
    default: return BlfClickKind::None;
    }
}

QString BlfDialNumber(const QString& prefix, const QString& ext)
{
    // 250 and 5 characters make 255 and pass; 250 and 6 are refused.
    if (prefix.size() + ext.size() > kDialNumberMax)
        return QString();
    return prefix + ext;
}

BlfClickKind BlfClickAction(int index)
{
    if (!BlfIsRuntimeIndex(index))
        return BlfClickKind::None;
    // The decision and the action both use this copy, so a presence change while a message box or
    // question is open does not alter what is carried out.
    const blf_t e = BlfCopyEntry(index);
    BlfClickInput in;
    in.showPhone = AppSettings.ShowPhone;
    in.manualOverride = AppSettings.BLFStateManualOverride;
    in.forcedStatus = e.ForcedStatus;
    in.presenceState = e.PresenceState;
    in.dialMode = e.DialMode;
    in.pickupEnabled = e.PickupEnabled;
    in.spyEnabled = e.SpyEnabled;
    in.dialEver = e.DialEver;
    in.allowPickUp = AppSettings.BLFAllowPickUp;
    in.allowBargeIn = AppSettings.BLFAllowBargeIn;
    const BlfClickKind kind = BlfDecideClick(in);

    switch (kind) {
    case BlfClickKind::None: break;
    case BlfClickKind::ForcedRefused:
        MessageBox(blfContainer ? blfContainer->GetSafeHwnd() : nullptr, TranslatedTexts.t_blf_forced_unavail_error,
                   TranslatedTexts.t_error, MB_OK | MB_ICONERROR);
        break;
    case BlfClickKind::Dial: dial(e); break;
    case BlfClickKind::ArmPrefix:
        // Only one prefix can be armed. The earlier button is reset before its index is
        // overwritten, or its lamp would go on showing an armed prefix.
        if (!pendingBlfPrefix.isEmpty() && pendingBlfIndex != index) {
            const int previous = pendingBlfIndex;
            if (BlfSetPresenceState(previous, BLF_RESET))
                RedrawBlfButton(previous);
        }
        pendingBlfPrefix = e.Ext;
        pendingBlfIndex = index;
        BlfSetPresenceState(index, BLF_CONNECT);
        RedrawBlfButton(index);
        break;
    case BlfClickKind::DisarmPrefix:
        pendingBlfPrefix.clear();
        pendingBlfIndex = -1;
        BlfSetPresenceState(index, BLF_RESET);
        RedrawBlfButton(index);
        break;
    case BlfClickKind::Pickup:
        sipHoldAll();
        sipPickup(e.DialAccountId, e.Ext);
        break;
    case BlfClickKind::BargeIn:
        // Asked once, before anything changes: a cancelled barge-in leaves
        // every call as it was.
        if (!askBargeIn(e.Ext))
            break;
        sipHoldAll();
        sipBargeInConfirmed(e.DialAccountId, e.Ext);
        break;
    }
    // This is the decision, not the outcome: a declined barge-in still returns BargeIn, and a
    // number too long to dial still returns Dial.
    return kind;
}
