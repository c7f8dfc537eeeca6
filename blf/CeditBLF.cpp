/*
 * Edits one BLF entry or adds one or several new ones through a themed dialog whose switches are
 * image buttons. OnInitDialog creates the controls, loads their images and lays them out in that
 * order, since each step relies on the one before, and then fills them from the entry or from the
 * defaults. Typing an extension enables or disables the OK and More buttons through their button
 * state, and OnOK relies on that state. Nothing is written to BlfConfigTable until OnOK runs.
 */
#include "blf/CeditBLF.h"

#include "blf/BlfTheme.h"
#include "controls/CGdipButton.h"
#include "controls/CThemeFiles.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/EditedAccounts.h"
#include "foundation/TranslatedTexts.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

constexpr int kMargin = 7;
constexpr int kOkId = 1;
constexpr int kCancelId = 2;

// Field toggles: id, label id, edit id (0 none), label term.
struct ToggleRow {
    int toggle;
    int label;
    int edit;
};
// This one table drives the creation of the toggles, their images and their layout, and its order
// is the order of the rows on screen.
const ToggleRow kRows[] = {
    {IDC_EBLF_SHOW_EXT, 2037, IDC_EBLF_EXT},   {IDC_EBLF_MORE, 2039, IDC_EBLF_COUNT},
    {IDC_EBLF_SHOW_LABEL, 3232, IDC_EBLF_LABEL}, {IDC_EBLF_SHOW_LABEL2, 2035, IDC_EBLF_LABEL2},
    {IDC_EBLF_PICKUP, 3229, 0},                 {IDC_EBLF_SPY, 3230, 0},
    {IDC_EBLF_DIAL_EVER, 3238, 0},
};
// IDC_EBLF_MORE is left out on purpose: its states mean the opposite (1 is on), it can be
// disabled, and it also shows or hides the count field.
const int kFieldToggles[] = {IDC_EBLF_SHOW_EXT, IDC_EBLF_SHOW_LABEL, IDC_EBLF_SHOW_LABEL2,
                             IDC_EBLF_PICKUP,   IDC_EBLF_SPY,        IDC_EBLF_DIAL_EVER};

bool isFieldToggle(int id)
{
    return std::find(std::begin(kFieldToggles), std::end(kFieldToggles), id) != std::end(kFieldToggles);
}

QString labelled(const QString& term) { return term + QStringLiteral(":"); }

} // namespace

// Compares against '0' to '9' instead of using QChar::isDigit, which also accepts digits of other
// scripts. BlfConsecutiveExt builds its result from these ten characters.
bool BlfIsNumericExt(const QString& ext)
{
    if (ext.isEmpty())
        return false;
    for (QChar c : ext)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString BlfConsecutiveExt(const QString& ext, int k)
{
    if (!BlfIsNumericExt(ext) || k < 0)
        return QString();
    // Decimal addition on the text, so any length of extension adds exactly.
    QString out = ext;
    // Starts with the whole of k as the carry and works from the last digit to the left. For 0099
    // and k = 1, 9 + 1 writes 0 and carries 1, the next 9 does the same, then 0 + 1 writes 1 and
    // the carry is used up, giving 0100. Digits further left stay untouched, which preserves
    // leading zeros.
    long long carry = k;
    for (int i = out.size() - 1; i >= 0 && carry > 0; --i) {
        const long long digit = out[i].digitValue() + carry;
        out[i] = QChar(u'0' + static_cast<char16_t>(digit % 10));
        carry = digit / 10;
    }
    return carry > 0 ? QString() : out; // more digits than the extension has: no such extension
}

CeditBLF::CeditBLF(QWidget* parent, int index, int mode) : CDialog(IDD, parent), m_index(index), m_mode(mode)
{
    // The names keep the order of the records, so a name's place in this list, plus one for the
    // leading automatic item, is the account id stored in an entry.
    for (int a = 0; a < editedAccounts.count && a < MAX_ACCOUNTS; ++a)
        m_accountNames << editedAccounts.records[a].Name;
}

CGdipButton* CeditBLF::Toggle(int id) const { return qobject_cast<CGdipButton*>(GetDlgItem(id)); }

// Returns -1 for an id without a button. ReadControls compares with 0, so such a toggle would read
// as off.
int CeditBLF::ToggleState(int id) const
{
    const CGdipButton* b = Toggle(id);
    return b ? b->GetState() : -1;
}

void CeditBLF::LoadTheme()
{
    CThemeFiles files;
    files.CurrentFolder();
    const QString on = files.ImagePath(QStringLiteral("ActiveON"));
    const QString off = files.ImagePath(QStringLiteral("ActiveOFF"));
    m_ok->LoadMainImage(files.ImagePath(QStringLiteral("TabSmallOFF")));
    m_cancel->LoadMainImage(files.ImagePath(QStringLiteral("TabSmallOFF")));
    for (const ToggleRow& row : kRows) {
        CGdipButton* b = Toggle(row.toggle);
        // State 0 shows the main image. For the field toggles state 0 is on, for More it is off,
        // so the two images are swapped for More. A missing image is only logged and the dialog
        // opens anyway.
        const bool more = row.toggle == IDC_EBLF_MORE;
        if (!b->LoadMainImage(more ? off : on))
            AppLog(QStringLiteral("LoadTheme"), more ? QStringLiteral("File Not Found: ActiveOFF")
                                                     : QStringLiteral("File Not Found: ActiveON"));
        if (!b->LoadAlternateImage(more ? on : off))
            AppLog(QStringLiteral("LoadTheme"), more ? QStringLiteral("File Not Found: ActiveON")
                                                     : QStringLiteral("File Not Found: ActiveOFF"));
    }
}

// Stacks the toggle rows, the two account lists, the two mode lists and the buttons, then sizes
// the window to fit. Every control must already exist.
void CeditBLF::Layout()
{
    CThemeFiles files;
    files.CurrentFolder();
    const QRect toggle = files.ImageRect(QStringLiteral("ActiveON"));
    const QRect button = files.ImageRect(QStringLiteral("TabSmallOFF"));
    // The lower bounds keep the layout usable when a theme image is missing or tiny. A row is at
    // least 18 high, the height of an edit field.
    const int w = std::max(toggle.width(), 1), h = std::max(toggle.height(), 18);
    const int W = std::max(button.width(), 60), H = std::max(button.height(), 24);
    int y = kMargin;
    for (const ToggleRow& row : kRows) {
        Toggle(row.toggle)->setGeometry(kMargin, y, w, toggle.height());
        // Centres the 14 pixel text line in the row: a row 30 high puts it 8 below the top. The
        // second column starts at 154 + w, exactly where the 140 wide labels at 14 + w end.
        const int textY = y + (h - 14) / 2;
        if (QWidget* label = GetDlgItem(row.label))
            label->setGeometry(14 + w, textY, row.toggle == IDC_EBLF_DIAL_EVER ? 280 : 140, 14);
        if (row.edit)
            GetDlgItem(row.edit)->setGeometry(154 + w, textY, 140, 18);
        y += h;
    }
    y += kMargin;
    GetDlgItem(1028)->setGeometry(kMargin, y, 140, 14);
    GetDlgItem(1801)->setGeometry(154 + w, y, 140, 14);
    y += 14;
    m_monitorAccount->setGeometry(kMargin, y, 140, 18);
    m_dialAccount->setGeometry(154 + w, y, 140, 18);
    y += 18 + kMargin;
    GetDlgItem(1802)->setGeometry(kMargin, y, 140, 14);
    GetDlgItem(1803)->setGeometry(154 + w, y, 140, 14);
    y += 14;
    m_monitorMode->setGeometry(kMargin, y, 140, 18);
    m_dialMode->setGeometry(154 + w, y, 140, 18);
    y += 18 + kMargin;
    // Wide enough for both columns and for both buttons: with w = 40 and W = 60 the columns need
    // 341 and the buttons 134, so the result is 341.
    const int clientWidth = std::max(154 + w + 140 + kMargin, 2 * W + 2 * kMargin);
    const int clientHeight = y + H + kMargin;
    resize(clientWidth, clientHeight);
    m_ok->setGeometry((clientWidth - 2 * W) / 2, clientHeight - kMargin - H, W, H);
    m_cancel->setGeometry((clientWidth - 2 * W) / 2 + W + 1, clientHeight - kMargin - H, W, H);
}

BOOL CeditBLF::OnInitDialog()
{
    const QFont font = BlfPointFont(QStringLiteral("Verdana"), 80);
    QPalette pal = palette();
    const QString ini = BlfThemeSettingsPath();
    pal.setColor(QPalette::Window, BlfThemeColor(ini, "BACKGROUND"));
    pal.setColor(QPalette::WindowText, BlfThemeColor(ini, "FONT_RGB"));
    setPalette(pal);
    setAutoFillBackground(true);

    m_ok = new CGdipButton(this, kOkId);
    m_cancel = new CGdipButton(this, kCancelId);
    // The buttons are not kept in members. The dialog owns them as their parent, and Toggle finds
    // them again by control id.
    for (const ToggleRow& row : kRows)
        new CGdipButton(this, row.toggle);
    auto label = [&](int id, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setFont(font);
        ::SetDlgCtrlID(l, id);
    };
    auto edit = [&](int id) {
        auto* e = new QLineEdit(this);
        e->setFont(font);
        e->setMaxLength(BlfTextMax);
        ::SetDlgCtrlID(e, id);
        return e;
    };
    auto list = [&](int id) {
        auto* c = new QComboBox(this);
        c->setFont(font);
        ::SetDlgCtrlID(c, id);
        return c;
    };
    label(2037, labelled(TranslatedTexts.t_blf_show_extension));
    label(2039, TranslatedTexts.t_blf_multiple_insertion);
    label(3232, labelled(TranslatedTexts.t_blf_show_label1));
    label(2035, labelled(TranslatedTexts.t_blf_show_label2));
    label(3229, TranslatedTexts.t_blf_allow_pickup);
    label(3230, TranslatedTexts.t_blf_allow_bargein);
    label(3238, TranslatedTexts.t_blf_dial_ever);
    label(1028, labelled(TranslatedTexts.t_blf_monitor_account));
    label(1801, labelled(TranslatedTexts.t_blf_dial_account));
    label(1802, labelled(TranslatedTexts.t_blf_monitor_mode));
    label(1803, labelled(TranslatedTexts.t_blf_dial_mode));
    m_ext = edit(IDC_EBLF_EXT);
    m_count = edit(IDC_EBLF_COUNT);
    m_count->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_count));
    m_count->setText(QStringLiteral("10"));
    m_label = edit(IDC_EBLF_LABEL);
    m_label2 = edit(IDC_EBLF_LABEL2);
    m_monitorAccount = list(IDC_EBLF_MONITOR_ACCOUNT);
    m_dialAccount = list(IDC_EBLF_DIAL_ACCOUNT);
    m_monitorMode = list(IDC_EBLF_MONITOR_MODE);
    m_dialMode = list(IDC_EBLF_DIAL_MODE);

    // LoadTheme and Layout use the controls without null checks, so they have to follow the
    // creation of all of them.
    LoadTheme();
    Layout();
    const BlfThemeFont tab = BlfReadThemeFont(ini, "FONT_TAB");
    CThemeFiles files;
    files.CurrentFolder();
    const QRect buttonRect = files.ImageRect(QStringLiteral("TabSmallOFF"));
    int x = 0, y = 0;
    CThemeFiles::CenterText(this, tab.size - 40, tab.face, TranslatedTexts.t_ok, x, y, buttonRect);
    m_ok->SetCaption(true, TranslatedTexts.t_ok, x, y, tab.face, tab.size - 40, tab.color.red(), tab.color.green(),
                     tab.color.blue());
    CThemeFiles::CenterText(this, tab.size - 40, tab.face, TranslatedTexts.t_cancel, x, y, buttonRect);
    m_cancel->SetCaption(true, TranslatedTexts.t_cancel, x, y, tab.face, tab.size - 40, tab.color.red(),
                         tab.color.green(), tab.color.blue());

    Toggle(IDC_EBLF_MORE)->SetState(0);
    m_count->hide();
    for (QComboBox* accounts : {m_monitorAccount, m_dialAccount}) {
        // The automatic choice takes position 0, which lets ReadControls store the list position
        // directly as the account id.
        accounts->addItem(TranslatedTexts.t_blf_auto);
        accounts->addItems(m_accountNames);
    }
    m_monitorMode->addItems({TranslatedTexts.t_disabled, TranslatedTexts.t_blf_continuous});
    m_dialMode->addItems({TranslatedTexts.t_disabled, TranslatedTexts.t_enabled, TranslatedTexts.t_blf_dial_only_prefix});
    // More starts disabled. OnExtensionChange enables it for a numeric extension, but only when
    // adding, so it stays disabled while an entry is edited.
    Toggle(IDC_EBLF_MORE)->SetState(2);

    // An out-of-range value falls back to the first item. An entry with account id 3 when only two
    // accounts are left (three items, 0 to 2) shows the automatic choice, and OK then stores 0.
    auto select = [](QComboBox* c, int item) { c->setCurrentIndex(item >= 0 && item < c->count() ? item : 0); };
    // Edit mode survives only with a valid index. OnOK depends on this when it indexes the table
    // without a check of its own.
    if (m_mode == 0 && m_index >= 0 && m_index < BlfConfigTable.count) {
        const blf_t& e = BlfConfigTable.entries[m_index];
        setWindowTitle(TranslatedTexts.t_blf_edit);
        const std::pair<int, bool> flags[] = {{IDC_EBLF_SHOW_LABEL, e.ShowLabel}, {IDC_EBLF_SHOW_LABEL2, e.ShowLabel2},
                                              {IDC_EBLF_SHOW_EXT, e.ShowExt},     {IDC_EBLF_PICKUP, e.PickupEnabled},
                                              {IDC_EBLF_SPY, e.SpyEnabled},       {IDC_EBLF_DIAL_EVER, e.DialEver}};
        for (const auto& [id, on] : flags)
            Toggle(id)->SetState(on ? 0 : 1);
        select(m_monitorAccount, e.MonitorAccountId > 0 ? e.MonitorAccountId : 0);
        select(m_dialAccount, e.DialAccountId > 0 ? e.DialAccountId : 0);
        m_label->setText(e.Label);
        m_label2->setText(e.Label2);
        m_ext->setText(e.Ext);
        select(m_monitorMode, e.MonitorMode);
        select(m_dialMode, e.DialMode);
        m_ext->setFocus();
        m_ext->selectAll();
    } else {
        m_mode = m_mode == 0 ? 1 : m_mode; // nothing to edit: the dialog adds
        setWindowTitle(TranslatedTexts.t_blf_add);
        select(m_monitorAccount, 0);
        select(m_dialAccount, 0);
        select(m_monitorMode, AppSettings.SubscribeMode);
        select(m_dialMode, BLF_DIAL_EXT);
        Toggle(IDC_EBLF_PICKUP)->SetState(0);
        Toggle(IDC_EBLF_SPY)->SetState(1);
        Toggle(IDC_EBLF_DIAL_EVER)->SetState(AppSettings.BLFAllowBargeIn != 0 ? 1 : 0);
        for (int id : {IDC_EBLF_SHOW_EXT, IDC_EBLF_SHOW_LABEL, IDC_EBLF_SHOW_LABEL2})
            Toggle(id)->SetState(0);
        m_ext->setFocus();
    }
    // Connected after the fields are filled and then called once by hand, so the buttons are set a
    // single time for the initial text, even when it is empty.
    connect(m_ext, &QLineEdit::textChanged, this, [this] { OnExtensionChange(); });
    OnExtensionChange();
    // FALSE tells the dialog framework that the focus has already been set here.
    return FALSE;
}

void CeditBLF::OnExtensionChange()
{
    const QString text = m_ext->text();
    // State 2 is more than a look: OnOK tests it and refuses to close the dialog.
    m_ok->SetState(text.isEmpty() ? 2 : 0);
    m_ok->update();
    CGdipButton* more = Toggle(IDC_EBLF_MORE);
    // Any character that is not a digit disables More and hides the count, because a run of
    // consecutive numbers needs a numeric start. When the text becomes numeric again More comes
    // back switched off, in step with the hidden count.
    if (!BlfIsNumericExt(text)) {
        more->SetState(2);
        m_count->hide();
    } else if (m_mode != 0 && more->GetState() == 2) {
        more->SetState(0);
    }
    more->update();
}

// Handles the clicks on the toggles and leaves everything else, including OK and Cancel, to the
// base class. A click on a disabled More is consumed without effect.
BOOL CeditBLF::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = static_cast<int>(LOWORD(wParam));
    if (HIWORD(wParam) == BN_CLICKED) {
        if (isFieldToggle(id)) {
            CGdipButton* b = Toggle(id);
            b->SetState(b->GetState() == 0 ? 1 : 0);
            b->update();
            return TRUE;
        }
        if (id == IDC_EBLF_MORE) {
            CGdipButton* b = Toggle(id);
            if (b->GetState() == 2)
                return TRUE;
            b->SetState(b->GetState() == 0 ? 1 : 0);
            m_count->setVisible(b->GetState() == 1);
            b->update();
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Copies the settings that all entries of one run share. The extension and the labels differ per
// entry and are set by OnOK.
void CeditBLF::ReadControls(blf_t& e) const
{
    e.ShowExt = ToggleState(IDC_EBLF_SHOW_EXT) == 0;
    e.ShowLabel = ToggleState(IDC_EBLF_SHOW_LABEL) == 0;
    e.ShowLabel2 = ToggleState(IDC_EBLF_SHOW_LABEL2) == 0;
    e.PickupEnabled = ToggleState(IDC_EBLF_PICKUP) == 0;
    e.SpyEnabled = ToggleState(IDC_EBLF_SPY) == 0;
    e.DialEver = ToggleState(IDC_EBLF_DIAL_EVER) == 0;
    e.MonitorMode = m_monitorMode->currentIndex();
    e.DialMode = m_dialMode->currentIndex();
    // Position 0 is the automatic choice and stands for no particular account, position 1 is the
    // first account.
    e.MonitorAccountId = m_monitorAccount->currentIndex();
    e.DialAccountId = m_dialAccount->currentIndex();
}

void CeditBLF::OnOK()
{
    if (m_ok->GetState() == 2)
        return; // no extension: the dialog stays open
    const QString ext = m_ext->text().left(BlfTextMax);
    const QString label = m_label->text().left(BlfTextMax);
    const QString label2 = m_label2->text().left(BlfTextMax);
    if (m_mode == 0) {
        // Edits in place, so members that the dialog does not show, such as the grid position and
        // the presence state, keep their values.
        blf_t& e = BlfConfigTable.entries[m_index];
        e.Label = label;
        e.Label2 = label2;
        e.Ext = ext;
        ReadControls(e);
        EndDialog(IDOK);
        return;
    }
    const bool more = ToggleState(IDC_EBLF_MORE) == 1 && !m_count->text().isEmpty();
    const int limit = BlfLimit();
    // Nine digits always fit an int, so the conversion cannot overflow, and the result is then
    // capped at the table limit. With More off or an empty count exactly one entry is requested.
    const int n = more ? std::min(m_count->text().left(9).toInt(), limit) : 1;
    const bool numeric = BlfIsNumericExt(ext);
    // The table can fill up before n is reached, so its size is tested on each pass and the
    // remaining entries are left out.
    for (int k = 0; k < n && BlfConfigTable.count < limit; ++k) {
        // Text that is not numeric can only arrive here with n = 1, since OnExtensionChange
        // disables More for it. It is taken over as typed.
        const QString number = numeric ? BlfConsecutiveExt(ext, k) : ext;
        if (number.isEmpty()) {
            AppLog(QStringLiteral("CeditBLF::OnOK"), QStringLiteral("Extension out of range: ") + ext + QStringLiteral(" + ") +
                                                         QString::number(k));
            break;
        }
        // With no selection, or the last entry selected, the new one goes to the end. Otherwise it
        // goes right after the selected one.
        if (m_index == -1 || m_index >= BlfConfigTable.count - 1) {
            m_index = BlfConfigTable.count;
        } else {
            // Moves from the end downwards so that no entry is overwritten before it is copied.
            // With 5 entries and m_index 1, entries 4, 3 and 2 move to 5, 4 and 3, and slot 2
            // becomes free.
            for (int i = BlfConfigTable.count; i > m_index + 1; --i)
                BlfConfigTable.entries[i] = BlfConfigTable.entries[i - 1];
            // m_index now points at the new entry, so the next one of the run is placed behind it
            // and the run stays in ascending order. After the dialog closes, Index() gives the
            // last entry added.
            ++m_index;
        }
        ++BlfConfigTable.count;
        blf_t e;
        e.Ext = number;
        // The first entry keeps the typed label, later ones get their number in the run: "Desk"
        // becomes "Desk", "Desk_1", "Desk_2". An empty label stays empty instead of turning into
        // "_1".
        e.Label = k == 0 || label.isEmpty() ? label : QStringLiteral("%1_%2").arg(label).arg(k).left(BlfTextMax);
        e.Label2 = k == 0 || label2.isEmpty() ? label2 : QStringLiteral("%1_%2").arg(label2).arg(k).left(BlfTextMax);
        ReadControls(e);
        e.GridPosX = e.GridPosY = -1;
        // Has to follow ReadControls, which sets the MonitorMode tested here. An entry with
        // monitoring disabled starts in the reset state, a monitored one as unknown.
        e.PresenceState = e.MonitorMode == 0 ? BLF_RESET : BLF_UNKNOWN;
        BlfConfigTable.entries[m_index] = e;
    }
    EndDialog(IDOK);
}
