// The lines panel of the main window: the account, line and tab buttons, their
// layout from the theme's image sizes, and what the operator's clicks on them do.
#include "console/CTarnixDlg.h"

#include "blf/cBLFContainer.h"
#include "console/BlindOperatorStatus.h"
#include "console/ConsoleSkin.h"
#include "console/LineClick.h"
#include "console/LineLook.h"
#include "console/MainWindowServices.h"
#include "console/NotesPanel.h"
#include "console/PanelLayout.h"
#include "contacts/cContact.h"
#include "controls/CGdipButton.h"
#include "controls/CGdipLine.h"
#include "controls/CThemeFiles.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/ConfigTables.h"
#include "foundation/OperatorStatus.h"
#include "platform/MessageBox.h"
#include "sipengine/CallControl.h"
#include "sipengine/CallControlNumber.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"
#include "sipengine/Transfers.h"

#include <QDateTime>
#include <array>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSlider>

// Builds the phone panel from measured image sizes, keeps its buttons in step with the shared call
// arrays and turns button commands into engine calls. PlotCreateControl measures, has the layout
// computed and creates the buttons; LayoutPanel later redoes the lower part from the stored sizes
// and does nothing until the first line button exists. Commands enter at RouteLineCommand, which
// stops the tones and picks a handler by id range. The handlers change sipLines, dialingLine or
// selectedAccount or call sipEngine, and RefreshLineDisplay derives activeLine, transferSourceLine
// and keypadMode from the line states. StartDialing puts the dial field over a line's buttons and
// CancelDialing brings them back.
int viewAreaLeft = 0, viewAreaTop = 0, tabStripHeight = 0, viewMinWidth = 0;
bool noEnabledTab = true, linesReduced = false;
// -1 means that no line is picked. StartDialing refuses that value, and CancelDialing returns to
// it.
int dialingLine = -1;
QString lastDialledNumber;
// 0 while no call is connected or alerting out. RefreshLineDisplay moves it to 1 or 2 when such a
// call appears and back to 0 when the last one is gone.
int keypadMode = 0;

namespace {

constexpr int kLineCapacity = MAX_LINES;
// Bounds m_tabButtons and the tab id range, so entries of tabEntries from index 10 on get no
// button and cannot be clicked.
constexpr int kMaxTabs = 10;
constexpr int kMaxDialText = 255;

// The image sizes PlotCreateControl measured; the resize re-uses them.
PanelImages g_images;

// Where the tab row starts (set by PlotCreateControl).
int tabStripLeft = 0;
int tabStripTop = 0;

// The slot images of each kind of line-panel button: slots 0..5, then the unavailable one.
using SlotImages = std::array<const char*, 7>;
// The index is the state given to SetState, and the click code tests the same numbers:
// OnAccountClick registers the account on slot 3 and ignores a click on slot 1.
const SlotImages kAccountImages = {"AccountDefault", "AccountConnect", "AccountConnect", "AccountNotRegistered",
                                   "AccountReady", "AccountReady", "AccountReady"};
const SlotImages kLineImages = {"LineReady", "LineAlertIN", "LineAlertOUT", "LineConnect",
                                "LineHold", "LineQueue", "LineReady"};
// RouteLineCommand treats slot 5, the queue picture, apart from the others, so moving an image to
// another slot also changes what a click does.
const SlotImages kTransferImages = {"Transfer", "Transfer", "Transfer", "Transfer",
                                    "Transfer", "Queue", "TransferUnavail"};
// Slot 5 decides the click as well: with this picture the button cancels a transfer instead of
// hanging up.
const SlotImages kHangupImages = {"Hangup", "Hangup", "Hangup", "Hangup", "Notes", "TransferCancel", "HangupUnavail"};
const SlotImages kCardImages = {"OpenCard", "OpenCard", "OpenCard", "OpenCard",
                                "OpenCard", "OpenCard", "OpenCardUnavail"};

QSize imageSize(CThemeFiles& theme, const char* name) { return theme.ImageRect(QString::fromLatin1(name)).size(); }

// CurrentFolder is called before an image is asked for, as everywhere a CThemeFiles is used here.
PanelImages measureImages()
{
    CThemeFiles theme;
    theme.CurrentFolder();
    PanelImages im;
    im.lineReady = imageSize(theme, "LineReady");
    im.accountReady = imageSize(theme, "AccountReady");
    im.transfer = imageSize(theme, "Transfer");
    im.hangup = imageSize(theme, "Hangup");
    im.openCard = imageSize(theme, "OpenCard");
    im.key1 = imageSize(theme, "Key1");
    im.key4 = imageSize(theme, "Key4");
    im.key7 = imageSize(theme, "Key7");
    im.keyStar = imageSize(theme, "KeyStar");
    im.handsetOn = imageSize(theme, "HandsetON");
    im.dtmfOff = imageSize(theme, "DTMF_OFF");
    im.micOff = imageSize(theme, "MicOFF");
    im.speakerOn = imageSize(theme, "SpeakerON");
    im.tabOff = imageSize(theme, "TabOFF");
    im.tabSmallOff = imageSize(theme, "TabSmallOFF");
    im.logo = imageSize(theme, "ZAVLogo");
    // A zero width means the first name gave no usable picture, so the second name supplies the
    // size.
    if (im.logo.width() == 0)
        im.logo = imageSize(theme, "Logo");
    return im;
}

// The position in the list equals the tab index, so disabled tabs stay in it as false instead of
// being left out.
QVector<bool> enabledTabs()
{
    QVector<bool> enabled;
    for (int i = 0; i < tabCount && i < kMaxTabs; ++i)
        enabled.append(tabEntries[i].Enabled);
    return enabled;
}

// Read afresh on each call, so a change of MaxLineButton takes effect at once in the loops over
// lines. Rows at or above this number may still have buttons, created before the number was
// lowered.
int lineCount() { return std::clamp(AppSettings.MaxLineButton, kMinimumLines, kLineCapacity); }

} // namespace

// ---- Creation and layout ----

namespace {
// Loads all seven pictures up front, so a later change of state needs only SetState. A picture
// that fails to load is logged by name and the button is still returned.
CGdipLine* makeSlotButton(QWidget* parent, int id, const SlotImages& images, const QColor& back)
{
    auto* b = new CGdipLine(parent, id);
    CThemeFiles theme;
    theme.CurrentFolder();
    for (int slot = 0; slot < 7; ++slot) {
        const QString name = QString::fromLatin1(images[slot]);
        if (!b->LoadStateImage(slot, theme.ImagePath(name)))
            AppLog(QStringLiteral("PlotCreateControl"), QStringLiteral("File Not Found: ") + name);
    }
    b->SetBackColor(back.red(), back.green(), back.blue());
    // Without this a click could pull the keyboard focus out of the dial field.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
} // namespace

// Ids that have no control are skipped, so the layout may name more controls than exist. With
// ShowPhone at 0 the control still gets its geometry but stays hidden.
void CTarnixDlg::PlaceControl(int id, const QRect& rect)
{
    QWidget* w = GetDlgItem(id);
    if (!w)
        return;
    w->setGeometry(rect);
    // Goes beneath its siblings; StartDialing later raises the dial field and its two buttons over
    // the line row.
    w->lower();
    w->setVisible(AppSettings.ShowPhone != 0);
}

// Throws away the old tab buttons and builds new ones from the current theme. PlotCreateControl
// calls it before it places the tabs, because TabButton must already find the new objects by then.
void CTarnixDlg::PlotCreateTab(bool show)
{
    for (int i = 0; i < kMaxTabs; ++i) {
        delete m_tabButtons[i];
        // With fewer tabs than before, the second loop does not refill this slot, and without the
        // reset it would keep a pointer to a deleted button.
        m_tabButtons[i] = nullptr;
    }
    CThemeFiles theme;
    theme.CurrentFolder();
    for (int i = 0; i < tabCount && i < kMaxTabs; ++i) {
        auto* b = new CGdipButton(this, IDC_TAB_BASE + i);
        if (!b->LoadMainImage(theme.ImagePath(QStringLiteral("TabOFF"))))
            AppLog(QStringLiteral("PlotCreateTab"), QStringLiteral("File Not Found: TabOFF"));
        if (!b->LoadAlternateImage(theme.ImagePath(QStringLiteral("TabON"))))
            AppLog(QStringLiteral("PlotCreateTab"), QStringLiteral("File Not Found: TabON"));
        b->SetBackColor(m_backgroundColor.red(), m_backgroundColor.green(), m_backgroundColor.blue());
        b->resize(theme.ImageRect(QStringLiteral("TabOFF")).size());
        b->setFocusPolicy(Qt::NoFocus);
        // Stays hidden until the layout has given it a place and decided whether tabs are shown.
        b->hide();
        m_tabButtons[i] = b;
    }
    Q_UNUSED(show);
}

// Recomputes the tab row for the current window width and enabled tabs, starting from the position
// PlotCreateControl stored. LayoutTabRow fills both the rectangles and the shown flag.
void CTarnixDlg::LayoutTabButtons(bool show)
{
    std::map<int, QRect> rects;
    bool shown = false;
    const PanelImages& im = g_images;
    const int viewTop = LayoutTabRow(im, enabledTabs(), width(), tabStripLeft, tabStripTop, show, IsCompact(),
                                     viewAreaTop, rects, shown);
    for (const auto& [id, rect] : rects) {
        CGdipButton* b = TabButton(id - IDC_TAB_BASE);
        if (!b)
            continue;
        b->setGeometry(rect);
        b->setVisible(shown);
        b->update();
    }
    // When the row is not shown, the view area keeps its earlier top edge.
    if (shown)
        viewAreaTop = viewTop;
}

// Can run again: account and line buttons that exist are kept, while tabs are rebuilt and
// everything is placed anew. The order matters, since the layout needs the measured images, the
// placing needs the buttons, and the final LayoutPanel reads the globals and settings stored just
// before it. It also writes back to AppSettings when the screen is too small.
void CTarnixDlg::PlotCreateControl()
{
    g_images = measureImages();
    const PanelImages& im = g_images;
    PanelOptions o;
    o.maxLineButton = AppSettings.MaxLineButton;
    o.accountCount = std::clamp(accountCount, 0, MAX_ACCOUNTS);
    o.showPhone = AppSettings.ShowPhone != 0;
    o.showTab = AppSettings.ShowTab != 0;
    o.showLogo = AppSettings.ShowLogo;
    o.tabEnabled = enabledTabs();
    o.hideNoteEnabled = AppSettings.HideNoteEnabled;
    o.showNotes = AppSettings.ShowNotes != 0;
    o.screenMode = AppSettings.ScreenMode;
    o.screenWidth = AppSettings.ScreenWidth;
    o.screenHeight = AppSettings.ScreenHeight;
    // Qt returns null when there is no screen; the height then keeps the default of PanelOptions.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        o.primaryScreenHeight = screen->geometry().height();
    o.sliderWidth = m_sliders[0] ? m_sliders[0]->width() : 0;
    o.clientWidth = width();
    o.compact = IsCompact();

    PlotCreateTab(o.showTab);
    const PanelLayout layout = ComputePanelLayout(im, o);
    const QColor back = m_backgroundColor;

    // Run-time buttons: accounts, then the four buttons of every line.
    for (int a = 0; a < o.accountCount; ++a) {
        if (!m_accountButtons[a])
            m_accountButtons[a] = makeSlotButton(this, IDC_ACCOUNT_BASE + a, kAccountImages, back);
        // Also resets buttons from an earlier run; UpdateAccountButton later sets the state that
        // follows from the registration.
        m_accountButtons[a]->SetState(CGdipLine::kUnavailableState);
    }
    // Uses the number asked for, not the one the layout may have reduced it to. Surplus rows are
    // therefore created too, and LayoutPanel hides them.
    const int created = std::clamp(o.maxLineButton, kMinimumLines, kLineCapacity);
    for (int i = 0; i < created; ++i) {
        if (!m_lineButtons[i]) {
            m_lineButtons[i] = makeSlotButton(this, IDC_LINE_BASE + i, kLineImages, back);
            WatchLineButton(m_lineButtons[i]);
        }
        if (!m_transferButtons[i])
            m_transferButtons[i] = makeSlotButton(this, IDC_TRANSFER_BASE + i, kTransferImages, back);
        if (!m_hangupButtons[i])
            m_hangupButtons[i] = makeSlotButton(this, IDC_HANGUP_BASE + i, kHangupImages, back);
        // Card buttons are created only when the phone is shown, so an entry can be null beside an
        // existing line button, and users of the array must test it.
        if (o.showPhone && !m_cardButtons[i])
            m_cardButtons[i] = makeSlotButton(this, IDC_CARD_BASE + i, kCardImages, back);
        // at() throws when the key is missing, so the layout must hold a rectangle for each line
        // created here.
        const QRect r = layout.rects.at(IDC_LINE_BASE + i);
        // Remembered because StartDialing puts the dial field at the corner of this row.
        m_lineButtons[i]->placement = {r.x(), r.y(), r.width(), r.height()};
    }

    // Every control of the phone panel to its place.
    for (const auto& [id, rect] : layout.rects)
        if (id < IDC_TAB_BASE || id >= IDC_TAB_BASE + kMaxTabs)
            PlaceControl(id, rect);
    if (!layout.logoShown)
        ShowDlgItem(IDC_LOGO, false);

    // Layout values.
    tabStripHeight = layout.tabStripHeight;
    viewMinWidth = layout.viewMinWidth;
    noEnabledTab = layout.noEnabledTab;
    viewAreaLeft = layout.viewAreaLeft;
    viewAreaTop = layout.viewAreaTop;
    blfTabStripHeight = layout.blfTabStripHeight;
    tabStripLeft = layout.tabStripLeft;
    tabStripTop = layout.tabStripTop;
    // Tabs were left out of the loop above because PlaceControl ties visibility to ShowPhone,
    // while tabs follow ShowTab and the compact mode.
    for (const auto& [id, rect] : layout.rects) {
        if (id < IDC_TAB_BASE || id >= IDC_TAB_BASE + kMaxTabs)
            continue;
        if (CGdipButton* b = TabButton(id - IDC_TAB_BASE)) {
            b->setGeometry(rect);
            b->setVisible(o.showTab && !o.compact);
        }
    }
    fullWindowWidth = layout.fullWindowWidth;
    fullWindowHeight = layout.fullWindowHeight;
    compactWindowWidth = layout.compactWindowWidth;
    compactWindowHeight = layout.compactWindowHeight;

    // Screen check.
    AppSettings.HideNoteEnabled = layout.hideNoteEnabled;
    // The setting is cleared before LayoutPanel runs, as that method reads ShowNotes and would
    // otherwise show the note field again.
    if (layout.notesDropped) {
        AppSettings.ShowNotes = 0;
        for (int id : {IDC_GENERAL_NOTE, IDC_CALL_NOTE, IDC_RECENT_NOTE})
            ShowDlgItem(id, false);
        MessageBox(nullptr, QStringLiteral("Call Notes will be disabled with this configuration."),
                   QStringLiteral("Error screen resolution"), MB_OK | MB_ICONERROR);
    }
    if (layout.linesReduced) {
        // Lowering the setting makes lineCount smaller, and linesReduced tells LayoutPanel to hide
        // the rows above it. If 8 rows were created and the layout allows 6, rows 6 and 7 are
        // hidden.
        AppSettings.MaxLineButton = layout.maxLineButton;
        linesReduced = true;
        MessageBox(nullptr,
                   QStringLiteral("Higher screen resolution is needed with this configuration.\nApplication will "
                                  "start with %1 lines, please check your configuration.")
                       .arg(layout.maxLineButton),
                   QStringLiteral("Error screen resolution"), MB_OK | MB_ICONERROR);
        AppLog(QStringLiteral("PlotCreateControl"), QStringLiteral("Error Screen resolution"));
    } else {
        AppSettings.MaxLineButton = layout.maxLineButton;
    }
    LayoutPanel();
}

// Places what depends on the window height and the notes mode, then the tab row. It measures no
// images, so a change of theme needs PlotCreateControl.
void CTarnixDlg::LayoutPanel()
{
    if (!m_lineButtons[0])
        return; // not created yet
    const PanelImages& im = g_images;
    if (linesReduced)
        for (int i = lineCount(); i < kLineCapacity; ++i)
            ShowLineRow(i, false);
    const LowerPanel lower =
        ComputeLowerPanel(im, lineCount(), tabStripHeight, linesReduced, m_sliders[0] ? m_sliders[0]->width() : 0,
                          height(), AppSettings.ShowRemoteQueue != 0, std::clamp(notesMode, 0, 2));
    for (const auto& [id, rect] : lower.rects) {
        QWidget* w = GetDlgItem(id);
        if (!w)
            continue;
        w->setGeometry(rect);
        // Only the note field chosen by the layout gets its visibility here; the other controls
        // keep theirs.
        if (id == lower.noteId)
            w->setVisible(AppSettings.ShowNotes != 0);
        w->update();
    }
    LayoutTabButtons(AppSettings.ShowTab != 0);
}

// Missing buttons are skipped, so a row without a card button works too. StartDialing and
// CancelDialing use this to swap the row with the dial field.
void CTarnixDlg::ShowLineRow(int line, bool show)
{
    if (!isLineIndex(line))
        return;
    for (QWidget* w : {static_cast<QWidget*>(m_lineButtons[line]), static_cast<QWidget*>(m_transferButtons[line]),
                       static_cast<QWidget*>(m_hangupButtons[line]), static_cast<QWidget*>(m_cardButtons[line])})
        if (w)
            w->setVisible(show);
}

// Null covers both an index out of range and a button not created yet, so callers need a single
// test. The other lookups below keep the same rule.
CGdipLine* CTarnixDlg::LineButton(int line) const { return isLineIndex(line) ? m_lineButtons[line] : nullptr; }
CGdipLine* CTarnixDlg::TransferButton(int line) const { return isLineIndex(line) ? m_transferButtons[line] : nullptr; }
CGdipLine* CTarnixDlg::HangupButton(int line) const { return isLineIndex(line) ? m_hangupButtons[line] : nullptr; }
CGdipLine* CTarnixDlg::CardButton(int line) const { return isLineIndex(line) ? m_cardButtons[line] : nullptr; }
CGdipLine* CTarnixDlg::AccountButton(int account) const
{
    return account >= 0 && account < MAX_ACCOUNTS ? m_accountButtons[account] : nullptr;
}
CGdipButton* CTarnixDlg::TabButton(int tab) const { return tab >= 0 && tab < kMaxTabs ? m_tabButtons[tab] : nullptr; }

// ---- Refresh and reset ----

void CTarnixDlg::ResetLine(int line)
{
    if (!isLineIndex(line))
        return;
    // Cleared first, so that the availability update and the repaint work on the emptied line.
    sipLines[line].reset();
    // A free line can take calls only while an account is registered.
    sipEngine.updateLineAvailability();
    RefreshLineDisplay(line);
}

void CTarnixDlg::RepaintLineButton(int line)
{
    if (CGdipLine* b = LineButton(line))
        b->update();
}

void CTarnixDlg::RepaintTransferButton(int line)
{
    if (CGdipLine* b = TransferButton(line))
        b->update();
}

// Paints the line's button before returning, where RepaintLineButton leaves
// it to the next paint of the window.
void CTarnixDlg::DrawLineNow(int line)
{
    if (CGdipLine* b = LineButton(line))
        b->repaint();
}

void CTarnixDlg::RefreshLineDisplay(int line)
{
    if (isLineIndex(line)) {
        RepaintLineButton(line);
        if (m_hangupButtons[line])
            m_hangupButtons[line]->update();
        if (m_cardButtons[line])
            m_cardButtons[line]->update();
    }
    // All highlights go off before the loop turns some on again, so the account of a call that
    // stopped ringing does not stay lit.
    for (CGdipLine* b : m_accountButtons)
        if (b)
            b->SetHover(false);

    activeLine = -1;
    transferSourceLine = -1;
    bool callUp = false;
    // Taken once, so all ringing accounts blink in step: lit in even seconds, dark in odd ones.
    // The blinking needs this method to be called repeatedly.
    const bool evenSecond = QDateTime::currentSecsSinceEpoch() % 2 == 0;
    for (int i = 0; i < lineCount(); ++i) {
        const SIPLine& l = sipLines[i];
        if (l.transferMode != TRANSFER_CHOOSING)
            RepaintTransferButton(i);
        if (l.state == LINE_CONNECT) {
            activeLine = i;
            transferSourceLine = i;
        } else if (l.state == LINE_HOLD) {
            transferSourceLine = i;
        } else if (l.state == LINE_ALERT_IN) {
            // The account of a ringing call blinks once a second.
            if (CGdipLine* a = AccountButton(l.account); a && evenSecond)
                a->SetHover(true);
        } else if (l.state == LINE_READY) {
            if (m_lineButtons[i])
                m_lineButtons[i]->SetHover(false);
        }
        // An outgoing call counts before it is answered, so the keypad mode is already set while
        // the other side rings.
        if (l.state == LINE_ALERT_OUT || l.state == LINE_CONNECT)
            callUp = true;
    }
    if (AppSettings.BlindOperator && line == 0 && contactTab)
        contactTab->ShowStatusText(BlindOperatorStatusText(sipLines[0], operatorStatus, AppSettings.ShowRemoteQueue != 0,
                                                           remoteQueueCount));
    // A mode already set during the call is kept, so repeated refreshes do not undo it. The
    // setting decides only at the change from 0: 2 with DTMFAutoEnabled, otherwise 1.
    if (callUp)
        keypadMode = keypadMode != 0 ? keypadMode : (AppSettings.DTMFAutoEnabled ? 2 : 1);
    else
        keypadMode = 0;
    if (QWidget* dtmf = GetDlgItem(IDC_DTMF))
        dtmf->update();
    for (CGdipLine* b : m_accountButtons)
        if (b)
            b->update();
}

// ---- Clicks ----

void CTarnixDlg::StopTones()
{
    engineHost().stopTone(EngineTone::Busy);
    engineHost().stopTone(EngineTone::Ringback);
}

void CTarnixDlg::OnLineClick(int line)
{
    // The index is tested before each read because the range check that returns comes only
    // afterwards.
    const int state = isLineIndex(line) ? sipLines[line].state : 0;
    const int machine = isLineIndex(line) ? sipLines[line].machineAnswered : 0;
    if (!isLineIndex(line) || line >= lineCount() || m_clickGuard)
        return;
    const LineClickAction action = DecideLineClick(line, lineCount(), m_clickGuard, machine, state);
    // Returns before the guard and currentLine are touched, so showing notes neither blocks the
    // next click nor changes the current line.
    if (action == LineClickAction::ShowNotes) {
        engineHost().ShowNotesForLine(line);
        return;
    }
    // Set before the action and not cleared in this method, so a quick second click cannot, for
    // example, hold the call that the first one answered.
    m_clickGuard = true;
    SetTimer(IDT_CLICK_GUARD, 500);
    currentLine = line;
    switch (action) {
    case LineClickAction::Dial:
        // Must come before PickDialingLine, as it sets dialingLine to -1 and would wipe the new
        // choice. It also restores another line still left in dialling.
        CancelDialing();
        PickDialingLine(line);
        if (StartDialing() && m_dialEdit)
            m_dialEdit->setFocus();
        break;
    case LineClickAction::Answer:
        if (AppSettings.Contact_ClearSearchOnAnswer && contactTab)
            contactTab->ResetSearch();
        // The hold comes before the answer so that the operator does not talk on two lines at
        // once. Resuming a call follows the same order.
        sipEngine.holdAllCalls();
        sipEngine.answerCall(line);
        break;
    case LineClickAction::Resume:
        sipEngine.holdAllCalls();
        sipEngine.unholdCall(line);
        engineHost().ShowNotesForLine(line);
        break;
    case LineClickAction::Hold:
        sipEngine.holdCall(line);
        engineHost().ShowNotesForLine(line);
        break;
    case LineClickAction::Free:
        // A closed or failed call is ended as the cleanup ends it, so that its
        // Recent row is closed; a hung-up line only needs freeing.
        if (state == LINE_CLOSED || state == LINE_FAILED)
            sipEngine.hangupCall(line);
        else
            ResetLine(line);
        RefreshLineDisplay(line);
        break;
    case LineClickAction::ResumeNote:
        sipHoldAll();
        engineHost().ShowNotesForLine(line);
        // Laid out again after the notes call, since the note field and its place depend on
        // notesMode.
        LayoutPanel();
        break;
    default:
        break;
    }
}

// The state shown by the button chooses the action: 3 registers the account, 1 does nothing, and
// other states try to select it.
void CTarnixDlg::OnAccountClick(int account)
{
    CGdipLine* b = AccountButton(account);
    if (!b || !isAccountIndex(account))
        return;
    const int shown = AccountButtonState(sipAccounts[account].regState, account == selectedAccount);
    if (shown == 3) {
        sipEngine.registerAccount(account);
        return;
    }
    if (shown == 1)
        return;
    // The account of a transfer being prepared cannot change.
    for (int i = 0; i < lineCount(); ++i)
        if (sipLines[i].transferMode == TRANSFER_CHOOSING && sipLines[i].account != account)
            return;
    SelectAccount(account);
}

// Does nothing for an account that is not registered or is already selected, so callers need not
// check first.
void CTarnixDlg::SelectAccount(int account)
{
    if (!isAccountIndex(account) || sipAccounts[account].regState != REG_REGISTERED || account == selectedAccount)
        return;
    selectedAccount = account;
    // All buttons are updated, because the account that lost the selection must change its look
    // too.
    for (int a = 0; a < accountCount; ++a)
        UpdateAccountButton(a);
}

void CTarnixDlg::UpdateAccountButton(int account)
{
    CGdipLine* b = AccountButton(account);
    if (!b || !isAccountIndex(account))
        return;
    b->SetState(AccountButtonState(sipAccounts[account].regState, account == selectedAccount));
    b->update();
}

// The index is not checked here, so the caller must pass a valid line; RouteLineCommand does so
// through its id range.
void CTarnixDlg::CancelTransferPreparation(int line)
{
    SIPLine& l = sipLines[line];
    // A queued line first has its background call hung up, if there is one, and then falls back
    // from LINE_QUEUE to LINE_HOLD, so the original caller remains on hold.
    if (isLineQueued(line)) {
        if (l.transferMode == TRANSFER_BACKGROUND_CALL)
            hangupQueueCall(line);
        if (l.state == LINE_QUEUE)
            l.state = LINE_HOLD;
    }
    // isLineQueued is asked again because the block above may have changed the line. On this path
    // the other lines lose their transfer mode as well, except those that are queued.
    if (l.transferMode == TRANSFER_DIVERTED || isLineQueued(line)) {
        for (int i = 0; i < lineCount(); ++i) {
            if (!isLineQueued(i)) {
                sipLines[i].transferMode = TRANSFER_NONE;
                RefreshLineDisplay(i);
            }
        }
        l.transferMode = TRANSFER_NONE;
        l.transferTarget.clear();
        SetTimer(IDT_TRANSFER_BLINK, 250);
    } else {
        l.transferMode = TRANSFER_NONE;
    }
    l.transferTarget.clear();
    if (m_lineButtons[line])
        m_lineButtons[line]->SetHover(false);
    if (m_transferButtons[line])
        m_transferButtons[line]->SetHover(false);
    RefreshLineDisplay(line);
}

// ---- Dialing ----

void CTarnixDlg::PickDialingLine(int line)
{
    if (line != -1)
        dialingLine = line;
    if (dialingLine == -1) {
        for (int i = 0; i < lineCount(); ++i) {
            if (sipLines[i].state == LINE_DIALING || sipLines[i].state == LINE_READY) {
                dialingLine = i;
                break;
            }
        }
    }
}

// Needs dialingLine set by PickDialingLine. It returns false before anything is changed when the
// index is not a line in use.
bool CTarnixDlg::StartDialing()
{
    if (!isLineIndex(dialingLine) || dialingLine >= lineCount())
        return false;
    const int line = dialingLine;
    // The setting is in seconds and the timer in milliseconds; a setting of 0 still gives 1000 ms.
    SetTimer(IDT_DIAL_TIMEOUT, static_cast<UINT>(std::max(1, AppSettings.DialDigitTimeout)) * 1000);
    sipLines[line].state = LINE_DIALING;
    dialNumber.clear();
    SendAcdStatus();

    CThemeFiles theme;
    theme.CurrentFolder();
    const QSize field = theme.BmpImageRect(QStringLiteral("DialNumber")).size();
    const QSize dial = theme.ImageRect(QStringLiteral("Dial")).size();
    const CGdipLine::Placement p = m_lineButtons[line] ? m_lineButtons[line]->placement : CGdipLine::Placement{};
    const bool show = AppSettings.ShowPhone != 0;
    if (m_dialEdit) {
        m_dialEdit->setGeometry(p.left, p.top, field.width(), field.height());
        m_dialEdit->setVisible(show);
        m_dialEdit->raise();
    }
    if (QWidget* d = GetDlgItem(IDC_DIAL)) {
        // One pixel separates the parts. With the row at 10, a field 100 wide and a button 30
        // wide, this button starts at 111 and the delete button at 142; both take the size of the
        // same picture.
        d->setGeometry(p.left + field.width() + 1, p.top, dial.width(), dial.height());
        d->setVisible(show);
        d->raise();
    }
    if (QWidget* x = GetDlgItem(IDC_DELETE_DIGIT)) {
        x->setGeometry(p.left + field.width() + 1 + dial.width() + 1, p.top, dial.width(), dial.height());
        x->setVisible(show);
        x->raise();
    }
    // The row makes room for the field; CancelDialing shows it again.
    ShowLineRow(line, false);
    if (m_dialEdit) {
        // The text sits in the middle of the field's height.
        const int h = m_dialEdit->height();
        // With a height of 40 and a font size value of 160 this gives (40 - 16) / 2 = 12, and the
        // top margin becomes 7. A field too low for its font gets margin 0 instead of a negative
        // one.
        const int m = (h - themeDialNumberFont.size / 10) / 2;
        m_dialEdit->setTextMargins(0, std::max(0, m - 5), 0, 0);
    }
    return true;
}

// The pick and the timer are cleared even if no line is dialling, so it can be called at any time.
// The loop stops at the first dialling line, since there is one dial field for all lines.
void CTarnixDlg::CancelDialing()
{
    dialingLine = -1;
    KillTimer(IDT_DIAL_TIMEOUT);
    for (int i = 0; i < lineCount(); ++i) {
        if (sipLines[i].state != LINE_DIALING)
            continue;
        // Changed before the status is sent and the display refreshed, so both see a ready line.
        sipLines[i].state = LINE_READY;
        SendAcdStatus();
        ShowLineRow(i, AppSettings.ShowPhone != 0);
        for (int id : {IDC_DIAL_EDIT, IDC_DIAL, IDC_DELETE_DIGIT})
            ShowDlgItem(id, false);
        // Moves the focus to a keypad button, as the dial field that held it has just been hidden.
        if (QWidget* one = GetDlgItem(IDC_KEY_0 + 1))
            one->setFocus();
        if (AppSettings.SyncContactListOnDialDigit && contactTab)
            contactTab->ResetSearch();
        RefreshLineDisplay(i);
        break;
    }
}

// With text in the field it places a call. With an empty visible field it does nothing, and with
// the field hidden it opens it holding the last number.
void CTarnixDlg::DialFromEdit()
{
    StopTones();
    if (!m_dialEdit)
        return;
    const QString text = m_dialEdit->text().left(kMaxDialText);
    if (!text.isEmpty()) {
        // Puts the line back to ready before the call is made. The text was copied beforehand, so
        // it does not depend on the field any more.
        CancelDialing();
        lastDialledNumber = text;
        m_dialEdit->clear();
        // Comes before the hold, because the search for the line to transfer prefers one that is
        // still connected.
        SetTransferTarget(text);
        sipEngine.holdAllCalls();
        sipEngine.makeCall(selectedAccount, text, CALL_MODE_DIAL);
        return;
    }
    if (m_dialEdit->isVisible())
        return;
    // Redial: the last number waits in the field; a second Dial calls it.
    PickDialingLine(sipEngine.findFreeLine());
    if (StartDialing()) {
        WriteDialEdit(lastDialledNumber, static_cast<int>(lastDialledNumber.size()));
        m_dialEdit->setFocus();
        m_dialEdit->setCursorPosition(static_cast<int>(lastDialledNumber.size()));
    }
}

// Deletes the selection if there is one, otherwise the character before the caret, or the first
// one when the caret is at 0. From "1234" with the caret at 2 it leaves "134" with the caret at 1.
// Once the field is empty, dialling is cancelled and the line row returns.
void CTarnixDlg::OnDeleteDigit()
{
    StopTones();
    if (!m_dialEdit)
        return;
    QString text = m_dialEdit->text();
    if (!text.isEmpty()) {
        int caret = m_dialEdit->cursorPosition();
        if (m_dialEdit->hasSelectedText()) {
            const int start = m_dialEdit->selectionStart();
            text.remove(start, static_cast<int>(m_dialEdit->selectedText().size()));
            caret = start;
        } else if (caret == 0) {
            text.remove(0, 1);
        } else {
            text.remove(caret - 1, 1);
            caret -= 1;
        }
        WriteDialEdit(text.left(kMaxDialText - 1), caret);
    }
    if (!m_dialEdit->text().isEmpty())
        m_dialEdit->setFocus();
    else
        CancelDialing();
}

void CTarnixDlg::SetTransferTarget(const QString& number)
{
    // Only a null string is refused here; an empty one goes on to the number check below.
    if (number.isNull())
        return;
    // The line to transfer: the one choosing a destination, else a connected, else a held one.
    int chosen = -1;
    for (int state : {-1, static_cast<int>(LINE_CONNECT), static_cast<int>(LINE_HOLD)}) {
        for (int i = 0; i < lineCount() && chosen < 0; ++i) {
            const SIPLine& l = sipLines[i];
            if (state == -1 ? l.transferMode == TRANSFER_CHOOSING : l.state == state)
                chosen = i;
        }
        if (chosen >= 0)
            break;
    }
    if (chosen >= 0) {
        // Leaves a single line choosing, so the second search below cannot hit a leftover from
        // another transfer.
        for (int i = 0; i < lineCount(); ++i) {
            SIPLine& l = sipLines[i];
            if (l.transferMode == TRANSFER_CHOOSING || l.transferMode == TRANSFER_DIVERTED) {
                l.transferMode = TRANSFER_NONE;
                RefreshLineDisplay(i);
            }
        }
        SIPLine& c = sipLines[chosen];
        // A line taken back keeps its mode; the search below then finds no target and the method
        // ends.
        if (c.transferMode != TRANSFER_TAKEN_BACK) {
            c.transferMode = TRANSFER_CHOOSING;
            SetTimer(IDT_TRANSFER_BLINK, 10);
            SelectAccount(c.account);
            RefreshLineDisplay(chosen);
        }
    }
    // Searched again rather than taken from chosen, so that a diverted line can be the target when
    // no line was choosing, connected or held.
    int target = -1;
    for (int i = 0; i < lineCount() && target < 0; ++i)
        if (sipLines[i].transferMode == TRANSFER_CHOOSING || sipLines[i].transferMode == TRANSFER_DIVERTED)
            target = i;
    if (target < 0)
        return;
    SIPLine& t = sipLines[target];
    if (m_transferButtons[target] && m_transferButtons[target]->GetState() == 5)
        m_transferButtons[target]->SetState(0);
    t.transferMode = TRANSFER_CHOOSING;

    // Only a dial string may become the user part of the target's address.
    QString user = number.left(kMaxDialText);
    // On refusal the line stays in TRANSFER_CHOOSING and transferTarget keeps its earlier value,
    // so another number can be tried.
    if (!normalizeNumber(user, CALL_MODE_DIAL) || !isAccountIndex(t.account)) {
        AppLog(QStringLiteral("SetTransferTarget"), QStringLiteral("No transfer target for line %1").arg(target));
        RefreshLineDisplay(target);
        return;
    }
    const SIPAccount& acc = sipAccounts[t.account];
    // Built with the domain and server of the line's own account, which need not be the selected
    // one.
    const QString uri = CallControlNumber::calleeUri(user, acc.Domain, acc.RegServer, acc.ServerSipPort);
    // An address that is too long is dropped as a whole, since a shortened one would name a
    // different destination.
    if (uri.size() > CallControlNumber::MaxFieldLength) {
        AppLog(QStringLiteral("SetTransferTarget"), QStringLiteral("Transfer target too long"));
        RefreshLineDisplay(target);
        return;
    }
    t.transferTarget = uri;
    RefreshLineDisplay(target);
}

void CTarnixDlg::SetMessageWaiting(bool on)
{
    messageWaiting = on;
    if (QWidget* w = GetDlgItem(IDC_FORWARD_INDICATOR))
        w->update();
}

bool CTarnixDlg::IsMessageWaiting() const { return messageWaiting; }

void CTarnixDlg::OnTabButton(int tab)
{
    // Both limits are needed: the command range covers ten ids even when fewer tabs exist.
    if (tab < 0 || tab >= tabCount || tab >= kMaxTabs)
        return;
    currentTab = tab;
    for (int i = 0; i < tabCount && i < kMaxTabs; ++i)
        tabEntries[i].Active = i == tab ? 1 : 0;
    for (CGdipButton* b : m_tabButtons)
        if (b)
            b->update();
    static const int kViewOfType[4] = {VIEW_BLF, VIEW_CONTACT, VIEW_RECENT, VIEW_BROWSER};
    const int type = tabEntries[tab].Type;
    // A type outside 0 to 3 leaves currentView as it was, and that view is shown again. Type 2,
    // for example, gives VIEW_RECENT.
    if (type >= 0 && type < 4)
        currentView = kViewOfType[type];
    ShowView(currentView);
}

// True means that the id belongs to this panel, even if the click then had no effect; false leaves
// the command to the caller. The ranges use lineCount, so ids of rows beyond the lines in use are
// not taken.
bool CTarnixDlg::RouteLineCommand(WPARAM wParam)
{
    // Only clicks (notification code 0) fall into these ranges.
    if (HIWORD(wParam) != BN_CLICKED)
        return false;
    const int id = LOWORD(wParam);
    const int lines = lineCount();
    const auto in = [id](int base, int count) { return id >= base && id < base + count; };
    if (in(IDC_LINE_BASE, lines) || in(IDC_ACCOUNT_BASE, accountCount) || in(IDC_TRANSFER_BASE, lines) ||
        in(IDC_HANGUP_BASE, lines) || in(IDC_CARD_BASE, lines) || in(IDC_TAB_BASE, kMaxTabs) || id == IDC_DIAL ||
        id == IDC_DELETE_DIGIT)
        StopTones();
    else
        return false;

    if (in(IDC_LINE_BASE, lines)) {
        OnLineClick(id - IDC_LINE_BASE);
    } else if (in(IDC_ACCOUNT_BASE, accountCount)) {
        OnAccountClick(id - IDC_ACCOUNT_BASE);
    } else if (in(IDC_TRANSFER_BASE, lines)) {
        const int line = id - IDC_TRANSFER_BASE;
        // 100 stands for a missing button and lies outside the picture slots, so no action
        // follows.
        const int picture = m_transferButtons[line] ? m_transferButtons[line]->GetState() : 100;
        const int state = sipLines[line].state;
        // With the queue picture the key acts only while the line is held or connected; with
        // another picture it always acts.
        if (picture != 100 && (picture != 5 || state == LINE_HOLD || state == LINE_CONNECT))
            sipEngine.transferKeyAction(line);
    } else if (in(IDC_HANGUP_BASE, lines)) {
        const int line = id - IDC_HANGUP_BASE;
        // Stopped before the picture is looked at, so the line's queue timer ends whether the
        // click cancels a transfer or hangs up.
        KillTimer(IDT_QUEUE_CALL(line));
        const int picture = m_hangupButtons[line] ? m_hangupButtons[line]->GetState() : 100;
        if (picture == 5)
            CancelTransferPreparation(line);
        else if (picture != 100)
            sipEngine.hangupCall(line);
    } else if (in(IDC_CARD_BASE, lines)) {
        OpenCard(id - IDC_CARD_BASE);
    } else if (in(IDC_TAB_BASE, kMaxTabs)) {
        OnTabButton(id - IDC_TAB_BASE);
    } else if (id == IDC_DIAL) {
        DialFromEdit();
    } else if (id == IDC_DELETE_DIGIT) {
        OnDeleteDigit();
    }
    return true;
}
