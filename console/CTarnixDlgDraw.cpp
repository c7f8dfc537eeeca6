// Owner drawing of the main window's buttons: just before a button paints, it
// is brought up to date from the line, account and tab tables. Drawing reads
// those tables and never changes them.
#include "console/CTarnixDlg.h"

#include "console/BenchTrace.h"
#include "console/ConsoleSkin.h"
#include "console/LineLook.h"
#include "console/NotesPanel.h"
#include "console/PanelLayout.h"
#include "controls/CGdipButton.h"
#include "controls/CGdipLine.h"
#include "controls/CThemeFiles.h"
#include "controls/OwnerDraw.h"
#include "foundation/AppSettings.h"
#include "foundation/ConfigTables.h"
#include "foundation/OperatorStatus.h"
#include "foundation/TranslatedTexts.h"
#include "sipengine/CallLog.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/Transfers.h"

#include <QHash>
#include <QPainter>

namespace {

// PrepareOwnerDraw accepts one id more than this for the tabs, offsets 0 to 10; DrawTabButton then
// drops each offset at or past tabCount.
constexpr int kTabCount = 10;

// The setting is held between kMinimumLines and MAX_LINES, so an id that passes a range test built
// on this count gives an index below MAX_LINES.
int drawnLines() { return std::clamp(AppSettings.MaxLineButton, kMinimumLines, static_cast<int>(MAX_LINES)); }

// The range is half open: with base 100 and count 8, ids 100 to 107 pass and 108 does not. A count
// of 0 matches nothing.
bool inRange(int id, int base, int count) { return id >= base && id < base + count; }

bool anyAccountRegistered()
{
    for (int a = 0; a < accountCount && a < MAX_ACCOUNTS; ++a)
        if (sipAccounts[a].regState == REG_REGISTERED)
            return true;
    return false;
}

ActionTexts actionTexts()
{
    // The texts are matched to ActionTexts by position, so a change of order there must be
    // repeated here.
    return {TranslatedTexts.t_transfer_to, TranslatedTexts.t_queue_to, TranslatedTexts.t_hangup,
            TranslatedTexts.t_cancel_transfer, TranslatedTexts.t_cancel_queue};
}

// An empty tooltip text means no tooltip, so one set for an earlier look has to be destroyed and
// not left showing an action that no longer applies.
void applyButtonLook(CGdipLine* b, const ButtonLook& look)
{
    b->SetState(look.state);
    if (look.tooltip.isEmpty())
        b->DestroyTooltip();
    else
        b->SetTooltip(look.tooltip, true);
}

// The theme folder's rectangle of an image (empty when it cannot be read).
// A theme's images stay as they are while the program runs, so each size is
// read from its file once, not at every paint of a button.
QRect themeRect(const QString& name)
{
    // The table is shared by all calls and has no lock, so painting must stay on one thread.
    static QHash<QString, QRect> known;
    CThemeFiles theme;
    theme.CurrentFolder();
    // The folder is part of the key, so the same image name in another theme folder gets its own
    // entry.
    const QString key = theme.GetFolder() + name;
    if (const auto it = known.constFind(key); it != known.constEnd())
        return *it;
    const QRect rect = theme.ImageRect(name);
    // An empty rectangle is not kept, so an image that could not be read is tried again at the
    // next paint.
    if (!rect.isEmpty())
        known.insert(key, rect);
    return rect;
}

} // namespace

LRESULT CTarnixDlg::OnDrawItem(WPARAM, LPARAM lParam)
{
    if (const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))
        PrepareOwnerDraw(*item);
    return TRUE;
}

// The control id is turned into a zero-based index by the first range that holds it. A line id
// beyond the drawn count matches no line range and goes on to DrawToggleButton, which leaves ids
// it does not know unchanged.
void CTarnixDlg::PrepareOwnerDraw(const DRAWITEMSTRUCT& item)
{
    if (item.CtlType != ODT_BUTTON)
        return;
    const int id = static_cast<int>(item.CtlID);
    const QPaintDevice* dc = item.hDC ? item.hDC->device() : nullptr;
    const int lines = drawnLines();
    if (inRange(id, IDC_TAB_BASE, kTabCount + 1))
        return DrawTabButton(id - IDC_TAB_BASE, dc);
    if (inRange(id, IDC_LINE_BASE, lines))
        return DrawLineButton(id - IDC_LINE_BASE, dc);
    if (inRange(id, IDC_TRANSFER_BASE, lines))
        return DrawTransferButton(id - IDC_TRANSFER_BASE);
    if (inRange(id, IDC_HANGUP_BASE, lines))
        return DrawHangupButton(id - IDC_HANGUP_BASE);
    if (inRange(id, IDC_CARD_BASE, lines))
        return DrawCardButton(id - IDC_CARD_BASE);
    DrawToggleButton(id);
    // Account ids are tested even after the toggle call, which reports no result. The cap keeps
    // the index inside the account table.
    if (inRange(id, IDC_ACCOUNT_BASE, std::min(accountCount, static_cast<int>(MAX_ACCOUNTS))))
        DrawAccountButton(id - IDC_ACCOUNT_BASE, dc);
}

void CTarnixDlg::DrawTabButton(int tab, const QPaintDevice* dc)
{
    CGdipButton* b = TabButton(tab);
    // The test against tabCount must come before the table is read, because the id range allows
    // offsets past the last entry.
    if (!b || tab >= tabCount || !tabEntries[tab].Enabled)
        return;
    const TabEntry& entry = tabEntries[tab];
    b->SetState(entry.Active == 1 ? 1 : 0);
    int x = 0, y = 0;
    // Active and inactive tabs are both centred in the TabOFF rectangle, so the caption keeps its
    // place when the state changes.
    CThemeFiles::CenterText(dc, themeTabFont.size, themeTabFont.face, entry.Name, x, y,
                            themeRect(QStringLiteral("TabOFF")));
    b->SetCaption(true, entry.Name, x, y, themeTabFont.face, themeTabFont.size, themeTabFont.r, themeTabFont.g,
                  themeTabFont.b);
}

// The line's state, settings and clocks are first gathered into one input; ComputeLineLook decides
// the look from it, and the rest only applies the result to the button.
void CTarnixDlg::DrawLineButton(int line, const QPaintDevice*)
{
    CGdipLine* b = LineButton(line);
    if (!b)
        return;
    const SIPLine& l = sipLines[line];
    LineLookInput in;
    in.anyAccountRegistered = anyAccountRegistered();
    in.accountCount = accountCount;
    // A line without a valid account index leaves the name at its default and does not index the
    // account table.
    if (isAccountIndex(l.account))
        in.accountName = sipAccounts[l.account].Name;
    in.buttonWidth = b->placement.width;
    in.now = callLog.nowSeconds();
    in.blinkElapsedMs = lineBlinkClock.elapsedMs(line, l.state);
    in.ringAlertMode = AppSettings.LineRingAlertMode;
    in.ringAlertDelay = AppSettings.LineRingAlertDelay;
    in.queueAlertDelay = AppSettings.LineQueueAlertDelay;
    in.pollingCheckNotes = pollingCheckNotes;
    in.noteSuspendedAt = suspendedNoteTime(line);
    in.queued = isLineQueued(line);
    in.textDisconnected = TranslatedTexts.t_call_disconnected;
    in.textDndBusy = TranslatedTexts.t_dnd_busy;

    const LineLook look = ComputeLineLook(l, in);
    BenchTrace::LineDrawn(line, l.state == LINE_ALERT_IN, in.anyAccountRegistered);
    b->ClearTexts();
    b->SetState(look.picture);
    for (const LineTextItem& t : look.texts)
        b->AddText(t.text, t.x, t.y, t.font.face, t.font.size, t.font.r, t.font.g, t.font.b);
    // The test is for a value being present, so a hover of false is applied too, while an absent
    // one leaves the button's hover as it is.
    if (look.hover)
        b->SetHover(*look.hover);
}

void CTarnixDlg::DrawTransferButton(int line)
{
    if (CGdipLine* b = TransferButton(line))
        applyButtonLook(b, TransferButtonLook(sipLines[line], isLineQueued(line), operatorStatus, actionTexts()));
}

void CTarnixDlg::DrawHangupButton(int line)
{
    if (CGdipLine* b = HangupButton(line))
        applyButtonLook(b, HangupButtonLook(sipLines[line], isLineQueued(line), actionTexts()));
}

void CTarnixDlg::DrawCardButton(int line)
{
    if (CGdipLine* b = CardButton(line))
        b->SetState(CardButtonState(sipLines[line]));
}

void CTarnixDlg::DrawAccountButton(int account, const QPaintDevice* dc)
{
    CGdipLine* b = AccountButton(account);
    if (!b || !isAccountIndex(account))
        return;
    const SIPAccount& acc = sipAccounts[account];
    b->SetState(AccountButtonState(acc.regState, account == selectedAccount));
    b->ClearTexts();
    const QRect r = themeRect(QStringLiteral("AccountReady"));
    const ThemeFont& f = themeAccountFont;
    // The name, shrunk to 80 % at most; failing that the extension, down to half size.
    int x = 0, y = 0;
    // A positive x counts as a fit. With a font size of 20 the tries are 20, 18 and 16; the
    // division drops fractions, so size 15 gives 15, 14 and 12.
    for (int shrink : {0, 10, 20}) {
        const int size = f.size - f.size * shrink / 100;
        CThemeFiles::CenterText(dc, size, f.face, acc.Name, x, y, r);
        if (x > 0) {
            b->AddText(acc.Name, x, y, f.face, size, f.r, f.g, f.b);
            break;
        }
    }
    // x still holds the result of the last try, and a negative one means the name began left of
    // the rectangle even at its smallest size.
    if (x < 0) {
        for (int shrink : {0, 10, 20, 30, 40, 50}) {
            const int size = f.size - f.size * shrink / 100;
            CThemeFiles::CenterText(dc, size, f.face, acc.Ext, x, y, r);
            // The last step draws the extension whether it fits or not, so size 20 ends at 10 and
            // the button is not left blank here.
            if (x > 0 || shrink == 50) {
                b->AddText(acc.Ext, x, y, f.face, size, f.r, f.g, f.b);
                break;
            }
        }
    }
    const int state = b->GetState();
    b->EnableEffects(state == 0 || state == 3 || state == 4);
}

void CTarnixDlg::DrawToggleButton(int id)
{
    if (id == IDC_FORWARD_INDICATOR)
        return; // its picture follows the operator status
    auto* b = qobject_cast<CGdipButton*>(GetDlgItem(id));
    if (!b)
        return;
    // A device button: 0 in use, 1 available, 2 (grey) not enabled.
    const auto device = [](int type) {
        // Enabled is tested first, so a disabled device shows 2 even when it is the current device
        // type.
        if (!audioProfiles[type].Enabled)
            return 2;
        return audioDeviceType == type ? 0 : 1;
    };
    switch (id) {
    case IDC_MIC_MUTE:
        b->SetState(engineHost().IsMicMuted() ? 1 : 0);
        break;
    case IDC_DEVICE_HAND:
        b->SetState(device(AUDIO_HANDSET));
        break;
    case IDC_DEVICE_HEAD:
        b->SetState(device(AUDIO_HEADSET));
        break;
    case IDC_DEVICE_HANDSFREE:
        b->SetState(device(AUDIO_HANDSFREE));
        break;
    case IDC_DTMF:
        // A DTMFMode of 0 gives 2 whatever the keypad mode. Otherwise keypadMode 1 gives 0 and 2
        // gives 1, the mode in which InsertDialDigit sends digits as tones on the active line;
        // other modes give 2.
        b->SetState(AppSettings.DTMFMode == 0 ? 2 : keypadMode == 1 ? 0 : keypadMode == 2 ? 1 : 2);
        break;
    case IDC_SHOW_RIGHT_PANEL:
        b->SetState(m_rightPanelState);
        break;
    default:
        break;
    }
}
