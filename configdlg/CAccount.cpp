/*
 * Runs the general settings page: the account list with its editing buttons, and the switches,
 * boxes and lists for the rest of the configuration. OnInitDialog builds the controls from tables,
 * fills them from AppSettings and the databases, and lays them out. Account changes go to the
 * shared editedAccounts list, which the tree mirrors row for row. SaveSettings writes accounts and
 * settings to the database together and copies them to memory after a successful commit, then
 * stores the language in its own database. Showing dependent rows needs the positions recorded by
 * the layout step, so layout must come first.
 */
#include "configdlg/CAccount.h"

#include "configdlg/CeditAccount.h"
#include "configdlg/ConfigAlert.h"
#include "configdlg/ConfigStore.h"
#include "controls/CGdipButton.h"
#include "controls/CThemeFiles.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ConfigTables.h"
#include "foundation/EditedAccounts.h"
#include "foundation/ProcessRules.h"
#include "foundation/TranslatedTexts.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>

#include <sqlite3.h>

namespace {

// Holds the replacement for the account editor in a function-local static, created at first use
// and shared by all instances of the page. While it is empty, RunEditor opens the real dialog.
CAccount::EditorRunner& Runner()
{
    static CAccount::EditorRunner runner;
    return runner;
}

// Switches of the page with their labels.
struct SwitchRow {
    int id;
    int labelId;
    // A pointer to member instead of a text: the caption is looked up in TranslatedTexts when the
    // page is built, so these constant tables hold no language of their own.
    QString TranslatedTextsRecord::*term;
};
// The transfer switch is left out on purpose, since it has two pictures and is made separately.
// LabelOf therefore returns 0 for it, which the layout code relies on.
const SwitchRow kSwitches[] = {
    {CAccount::IDC_PHONE, 3266, &TranslatedTextsRecord::t_tab_phone},
    {CAccount::IDC_TAB_BLF, 3240, &TranslatedTextsRecord::t_tab_blf},
    {CAccount::IDC_TAB_CONTACT, 3227, &TranslatedTextsRecord::t_tab_contact},
    {CAccount::IDC_TAB_RECENT, 3228, &TranslatedTextsRecord::t_tab_recent},
    {CAccount::IDC_TAB_BROWSER, 3229, &TranslatedTextsRecord::t_tab_browser},
    {CAccount::IDC_FIND_NUMBERS, 3243, &TranslatedTextsRecord::t_account_auto_regexp},
    {CAccount::IDC_DTMF_AUTO, 3231, &TranslatedTextsRecord::t_account_auto_dtmf},
    {CAccount::IDC_KEYBOARD, 3239, &TranslatedTextsRecord::t_account_keyboard},
    {CAccount::IDC_POPUP, 3245, &TranslatedTextsRecord::t_account_popup_on_call},
    {CAccount::IDC_CALL_WAITING, CAccount::IDC_CALL_WAITING_LABEL, &TranslatedTextsRecord::t_account_call_waiting_enabled},
    {CAccount::IDC_SCREEN, CAccount::IDC_SCREEN_LABEL, &TranslatedTextsRecord::t_account_autoresize},
    {CAccount::IDC_PREFIX, CAccount::IDC_PREFIX_LABEL, &TranslatedTextsRecord::t_enabled},
};

// Labelled boxes and lists: label id, term, suffix ":".
struct FieldRow {
    int id;
    int labelId;
    QString TranslatedTextsRecord::*term;
    bool colon;
};
// Each list and number box named in the two arrays below needs a row here, because its label is
// found through this table. The four remaining rows are free text boxes, created one by one in
// OnInitDialog.
const FieldRow kFields[] = {
    {CAccount::IDC_CALLS, 3236, &TranslatedTextsRecord::t_account_calls, true},
    {CAccount::IDC_BROWSER_URL, 3234, &TranslatedTextsRecord::t_account_default_url, true},
    {CAccount::IDC_BROWSER_REGEXP, 2204, &TranslatedTextsRecord::t_account_regexp, true},
    {CAccount::IDC_THEME, 3221, &TranslatedTextsRecord::t_account_theme, true},
    {CAccount::IDC_LINES, 3222, &TranslatedTextsRecord::t_account_line_number, true},
    {CAccount::IDC_ALERT_MODE, 2045, &TranslatedTextsRecord::t_account_alert_mode, true},
    {CAccount::IDC_RING_DELAY, 2043, &TranslatedTextsRecord::t_ringing, true},
    {CAccount::IDC_QUEUE_DELAY, 2044, &TranslatedTextsRecord::t_queue, true},
    {CAccount::IDC_BUSY_DELAY, 3254, &TranslatedTextsRecord::t_account_busydelayonhangup, false},
    {CAccount::IDC_LANGUAGE, 3256, &TranslatedTextsRecord::t_account_language_select, true},
    {CAccount::IDC_WIDTH, 3262, &TranslatedTextsRecord::t_account_width, true},
    {CAccount::IDC_HEIGHT, 3263, &TranslatedTextsRecord::t_account_height, true},
    {CAccount::IDC_RECORDING, 3265, &TranslatedTextsRecord::t_account_recording_mode, true},
    {CAccount::IDC_PREFIX_OUTBOUND, 3246, &TranslatedTextsRecord::t_account_dial_outbound, true},
    {CAccount::IDC_PREFIX_REGEXP, 3247, &TranslatedTextsRecord::t_account_dial_internal, true},
};

const int kCombos[] = {CAccount::IDC_CALLS, CAccount::IDC_THEME,    CAccount::IDC_LINES,
                       CAccount::IDC_ALERT_MODE, CAccount::IDC_LANGUAGE, CAccount::IDC_RECORDING};
const int kNumbers[] = {CAccount::IDC_RING_DELAY, CAccount::IDC_QUEUE_DELAY, CAccount::IDC_BUSY_DELAY,
                        CAccount::IDC_WIDTH, CAccount::IDC_HEIGHT};

// Finds the label that belongs to a control, looking through the fields first and then the
// switches. An id in neither table gives 0, which is no usable control id, so callers must handle
// that case.
int LabelOf(int id)
{
    for (const FieldRow& f : kFields)
        if (f.id == id)
            return f.labelId;
    for (const SwitchRow& s : kSwitches)
        if (s.id == id)
            return s.labelId;
    return 0;
}

// The first number is the group's control id, the second an index into groupTerms in OnInitDialog.
// Reordering that array without changing these indexes would swap the group titles.
const int kGroups[][2] = {{3232, 0}, {3233, 1}, {3235, 2}, {3248, 3}, {3258, 4}, {3264, 5}, {2059, 6}};

} // namespace

// The setting is shared by the whole class, so it also affects pages already open. Passing an
// empty function brings the real editor dialog back.
void CAccount::SetEditorRunner(EditorRunner runner) { Runner() = std::move(runner); }

CAccount::CAccount() : CConfigPage(IDD) {}

BOOL CAccount::OnInitDialog()
{
    CDialog::OnInitDialog();

    // The order matters: kGroups picks its caption by position, so entry 6, the dial prefix,
    // titles group 2059.
    const QString groupTerms[] = {TranslatedTexts.t_account_list,     TranslatedTexts.t_account_tabs,
                                  TranslatedTexts.t_account_behaviour, TranslatedTexts.t_account_language,
                                  TranslatedTexts.t_account_screen,    TranslatedTexts.t_account_recorder,
                                  TranslatedTexts.t_account_dial_prefix};
    for (const auto& g : kGroups)
        MakeGroup(g[0], groupTerms[g[1]]);

    // Account list and its buttons.
    m_list = new QTreeWidget(this);
    ::SetDlgCtrlID(m_list, IDC_ACCOUNT_LIST);
    m_list->setFont(QFont(QStringLiteral("Verdana"), 12));
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({TranslatedTexts.t_account_name, TranslatedTexts.t_account_ext,
                             TranslatedTexts.t_account_login, TranslatedTexts.t_account_server});
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Button states depend on the selected row, so they are worked out again at each selection
    // change.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateListButtons(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnDblclkAccount(); });
    connect(m_list, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        UpdateListButtons();
        // The menu can live on the stack because exec returns only after the user has chosen or
        // dismissed it. It is built anew each time, so its entries fit the current selection.
        QMenu menu(this);
        const int r = SelectedRow();
        // Adds one entry with its icon and ties it to an action. The callback is moved into the
        // connection, which ends when the menu and its actions are destroyed.
        auto add = [&](const QString& text, const char* image, std::function<void()> run) {
            const QIcon icon = MenuIcon(QLatin1String(image), QStringLiteral("OnRclickAccount"));
            connect(menu.addAction(icon, text), &QAction::triggered, this, std::move(run));
        };
        // Entries that could not work are left out. With three accounts and the first one
        // selected, the menu has Edit, Delete and Move down but no Move up.
        if (editedAccounts.count < MAX_ACCOUNTS)
            add(TranslatedTexts.t_add, "Add.png", [this] { OnAdd(); });
        if (r >= 0) {
            add(TranslatedTexts.t_edit, "Edit.png", [this] { OnEdit(); });
            add(TranslatedTexts.t_delete, "Delete.png", [this] { OnDelete(); });
            if (r > 0)
                add(TranslatedTexts.t_move_up, "Up.png", [this] { OnUp(); });
            if (r < editedAccounts.count - 1)
                add(TranslatedTexts.t_move_down, "Down.png", [this] { OnDown(); });
        }
        if (!menu.isEmpty())
            menu.exec(m_list->viewport()->mapToGlobal(at));
    });
    MakeImageButton(IDC_ADD, QStringLiteral("ConfigADD"));
    MakeImageButton(IDC_EDIT, QStringLiteral("ConfigEDIT"));
    MakeImageButton(IDC_DELETE, QStringLiteral("ConfigDELETE"));
    MakeImageButton(IDC_UP, QStringLiteral("ConfigUP"));
    MakeImageButton(IDC_DOWN, QStringLiteral("ConfigDOWN"));
    OnCommandId(IDC_ADD, [this] { OnAdd(); });
    OnCommandId(IDC_EDIT, [this] { OnEdit(); });
    OnCommandId(IDC_DELETE, [this] { OnDelete(); });
    OnCommandId(IDC_UP, [this] { OnUp(); });
    OnCommandId(IDC_DOWN, [this] { OnDown(); });
    // The context menu commands.
    OnCommandId(5002, [this] { OnAdd(); });
    // These ids lead to the same handlers as the buttons, so a command and a click behave alike.
    OnCommandId(5003, [this] { OnEdit(); });
    OnCommandId(5004, [this] { OnDelete(); });
    OnCommandId(5000, [this] { OnUp(); });
    OnCommandId(5001, [this] { OnDown(); });

    // Switches, fields and labels.
    for (const SwitchRow& s : kSwitches) {
        MakeSwitch(s.id);
        MakeLabel(s.labelId, TranslatedTexts.*s.term);
    }
    // This switch chooses between two kinds of transfer, so it gets a picture for each instead of
    // the usual on and off pair.
    MakeImageButton(IDC_TRANSFER, QStringLiteral("BlindTransf"), QStringLiteral("QueueTransf"));
    MakeLabel(IDC_TRANSFER_LABEL, TranslatedTexts.t_account_blind_transfer);
    for (const FieldRow& f : kFields)
        MakeLabel(f.labelId, TranslatedTexts.*f.term + (f.colon ? QStringLiteral(":") : QString()));
    for (int id : kCombos)
        MakeCombo(id);
    for (int id : kNumbers)
        MakeEdit(id, NumberEdit);
    // The length limits equal the ones applied when loading and saving, so text that fits in the
    // box is not cut later.
    MakeEdit(IDC_BROWSER_URL)->setMaxLength(SettingLongTextMax);
    MakeEdit(IDC_BROWSER_REGEXP)->setMaxLength(SettingTextMax);
    MakeEdit(IDC_PREFIX_OUTBOUND)->setMaxLength(SettingTextMax);
    MakeEdit(IDC_PREFIX_REGEXP)->setMaxLength(SettingTextMax);

    // Plain switches turn over; the others change what they show.
    for (int id : {IDC_PHONE, IDC_TAB_BLF, IDC_TAB_CONTACT, IDC_DTMF_AUTO, IDC_KEYBOARD, IDC_POPUP, IDC_FIND_NUMBERS})
        OnCommandId(id, [this, id] { Flip(id); });
    // Other rows or captions depend on these switches, so the page is refreshed after the flip;
    // the refresh reads the new state, hence the order.
    for (int id : {IDC_TAB_RECENT, IDC_TAB_BROWSER, IDC_PREFIX, IDC_TRANSFER})
        OnCommandId(id, [this, id] {
            Flip(id);
            ShowDependentRows();
        });
    OnCommandId(IDC_CALL_WAITING, [this] {
        Flip(IDC_CALL_WAITING);
        // This value goes to AppSettings at the moment of the click, ahead of SaveSettings.
        AppSettings.CallWaitingEnabled = IsOn(IDC_CALL_WAITING) ? 1 : 0;
        ShowDependentRows();
    });
    OnCommandId(IDC_SCREEN, [this] {
        // Here AppSettings holds the state and the switch only displays it: mode 0, automatic
        // size, is shown as on. SaveSettings later stores this field and does not ask the switch.
        AppSettings.ScreenMode = AppSettings.ScreenMode == 0 ? 1 : 0;
        SetOn(IDC_SCREEN, AppSettings.ScreenMode == 0);
        ShowDependentRows();
    });
    OnCommandId(IDC_ALERT_MODE, [this] { ShowDependentRows(); }, CBN_SELCHANGE);

    FillLanguageList();

    // Theme folders; the configured one is chosen when it exists.
    QComboBox* theme = ComboOf(IDC_THEME);
    // The path is relative, so the themes offered depend on the working directory of the process.
    theme->addItems(QDir(QStringLiteral("theme")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted));
    // Walking from the end keeps the remaining indexes valid while folders with a leading dot are
    // removed.
    for (int i = theme->count() - 1; i >= 0; --i)
        if (theme->itemText(i).startsWith(QLatin1Char('.')))
            theme->removeItem(i);
    // A theme whose folder is missing gives index -1 and leaves the list without a selection.
    // SaveSettings recognises that and keeps the configured name.
    theme->setCurrentIndex(theme->findText(AppSettings.Theme, Qt::MatchExactly));

    QComboBox* lines = ComboOf(IDC_LINES);
    for (int n = 2; n <= LineCapacity; ++n)
        lines->addItem(QString::number(n));
    // The stored count is matched as text. A value outside 2 to LineCapacity is not found, and the
    // first entry, 2, is chosen.
    const int line = lines->findText(QString::number(AppSettings.MaxLineButton), Qt::MatchExactly);
    lines->setCurrentIndex(line >= 0 ? line : 0);

    // Must run before FillAccountList, which copies its rows from the edited list.
    LoadEditedAccounts();

    ComboOf(IDC_CALLS)->addItems({QStringLiteral("200"), QStringLiteral("500"), QStringLiteral("1000"),
                                  QStringLiteral("2000")});
    // Index 3 is the entry 2000. It stands as the default until LoadStoredSettings finds a stored
    // value that is on the list.
    ComboOf(IDC_CALLS)->setCurrentIndex(3);

    ComboOf(IDC_ALERT_MODE)->addItems({TranslatedTexts.t_disabled, TranslatedTexts.t_blink});
    // The list position doubles as the stored mode, 0 for disabled and 1 for blinking. Any other
    // stored number is shown as disabled.
    ComboOf(IDC_ALERT_MODE)->setCurrentIndex(AppSettings.LineRingAlertMode == 1 ? 1 : 0);
    SetText(IDC_RING_DELAY, QString::number(AppSettings.LineRingAlertDelay));
    SetText(IDC_QUEUE_DELAY, QString::number(AppSettings.LineQueueAlertDelay));
    SetText(IDC_BUSY_DELAY, QString::number(AppSettings.BusyDelayOnHangup));
    SetText(IDC_WIDTH, QString::number(AppSettings.ScreenWidth));
    SetText(IDC_HEIGHT, QString::number(AppSettings.ScreenHeight));
    SetOn(IDC_SCREEN, AppSettings.ScreenMode == 0);

    ComboOf(IDC_RECORDING)->addItems({TranslatedTexts.t_disabled, TranslatedTexts.t_account_record_all});
    ComboOf(IDC_RECORDING)->setCurrentIndex(AppSettings.CallsRecordMode == 1 ? 1 : 0);

    // Layout comes before ShowDependentRows because it records the base heights from which that
    // method shifts rows. The stored switches must be loaded in between, since they decide which
    // rows are visible.
    LayoutControls();
    FillAccountList();
    LoadStoredSettings();
    UpdateListButtons();
    ShowDependentRows();
    return TRUE;
}

void CAccount::OnShowPage()
{
    // Refilling drops the selection, so the button states are set again straight afterwards.
    FillAccountList();
    UpdateListButtons();
}

// Takes the language names from the column names of the translation table, then removes those
// switched off by a setting of the same name. The language in use is selected, or the first one
// when it is not on the list.
void CAccount::FillLanguageList()
{
    QComboBox* list = ComboOf(IDC_LANGUAGE);
    list->clear();
    CSQLiteDB db;
    if (db.open(QStringLiteral("Language.sqlite"))) {
        // At least one row is required although only column names are read; an empty table offers
        // no languages.
        if (db.prepare(QStringLiteral("SELECT * FROM Translate_Runtime")) &&
            sqlite3_step(db.getStmt()) == SQLITE_ROW) {
            const int columns = sqlite3_column_count(db.getStmt());
            // The first two columns are skipped; each later column name is the name of a language.
            for (int c = 2; c < columns; ++c)
                list->addItem(QString::fromUtf8(sqlite3_column_name(db.getStmt(), c)).left(255));
        }
        db.finalize();
        db.close();
    }
    ConfigStore store(QStringLiteral("Language.sqlite"), QStringLiteral("FillLanguageList"));
    // Runs backwards so that removing an entry does not shift the ones still to be checked.
    for (int i = list->count() - 1; i >= 0; --i) {
        bool found = false;
        const QString val = store.ReadSetting(list->itemText(i), &found);
        // A language without a setting stays on the list. Only a setting that exists and is not 1
        // removes it.
        if (found && ReadSettingInt(val) != 1)
            list->removeItem(i);
    }
    const int current = list->findText(TranslatedTexts.languageName, Qt::MatchExactly);
    // On an empty list index 0 selects nothing and the index stays -1, a case SaveLanguage tests
    // for.
    list->setCurrentIndex(current >= 0 ? current : 0);
}

// Fills most switches and texts from the database, while the last three switches follow the values
// already in AppSettings. It runs after the calls list has its entries, because the stored number
// is looked up among them.
void CAccount::LoadStoredSettings()
{
    ConfigStore store(QStringLiteral("Config.sqlite"), QStringLiteral("LoadStoredSettings"));
    auto tab = [&](const char* name) {
        const QStringList v =
            store.Column(QStringLiteral("SELECT Enabled FROM Tab WHERE Name = ?"), {QString::fromLatin1(name)});
        // A tab without a row in the table counts as off, and so does any value other than exactly
        // 1.
        return !v.isEmpty() && v.first().left(15) == QLatin1String("1");
    };
    SetOn(IDC_TAB_BLF, tab("BLF"));
    SetOn(IDC_TAB_CONTACT, tab("Contact"));
    SetOn(IDC_TAB_RECENT, tab("Recent"));
    SetOn(IDC_TAB_BROWSER, tab("Browser"));

    // Settings are compared as text: "1" turns the switch on, while "01" or "true" leaves it off.
    auto flag = [&](const char* key) { return store.ReadSetting(QString::fromLatin1(key)).left(15) == QLatin1String("1"); };
    SetOn(IDC_DTMF_AUTO, flag("DTMFAutoEnabled"));
    // The address is placed in AppSettings first and shown from there further down, so memory and
    // box start out equal.
    AppSettings.BrowserURL = store.ReadSetting(QStringLiteral("BrowserURL")).left(SettingLongTextMax);
    bool haveCalls = false;
    const QString maxLastCall = store.ReadSetting(QStringLiteral("MaxLastCall"), &haveCalls).trimmed();
    SetOn(IDC_KEYBOARD, flag("AutoEnableKeyboard"));
    SetOn(IDC_POPUP, flag("AutoPopupOnCall"));
    SetOn(IDC_FIND_NUMBERS, flag("AutoEnableBrowserNumbers"));
    SetText(IDC_BROWSER_REGEXP, store.ReadSetting(QStringLiteral("BrowserRegExp")).left(SettingTextMax));
    SetOn(IDC_PREFIX, flag("PrefixEnabled"));
    SetText(IDC_PREFIX_OUTBOUND, store.ReadSetting(QStringLiteral("PrefixOutbound")).left(SettingTextMax));
    SetText(IDC_PREFIX_REGEXP, store.ReadSetting(QStringLiteral("PrefixRegExp")).left(SettingTextMax));
    SetText(IDC_BROWSER_URL, AppSettings.BrowserURL);

    // The calls list takes the stored value only when it is one of its entries.
    const int calls = ComboOf(IDC_CALLS)->findText(maxLastCall, Qt::MatchExactly);
    // A stored 500 selects entry 1, whereas 300 is not found and the default of 2000 remains.
    if (calls >= 0)
        ComboOf(IDC_CALLS)->setCurrentIndex(calls);

    SetOn(IDC_PHONE, AppSettings.ShowPhone != 0);
    SetOn(IDC_TRANSFER, AppSettings.SupportBlindTransfer);
    SetOn(IDC_CALL_WAITING, AppSettings.CallWaitingEnabled != 0);
}

// Brings visibility, captions and row positions in line with the current switches. It works
// everything out from scratch, so it can be called after any change and any number of times.
void CAccount::ShowDependentRows()
{
    const bool recent = IsOn(IDC_TAB_RECENT);
    const bool browser = IsOn(IDC_TAB_BROWSER);
    const bool prefix = IsOn(IDC_PREFIX);
    const bool waiting = IsOn(IDC_CALL_WAITING);
    // Read from AppSettings and not from the switch, so the screen handler has to change the mode
    // before it calls this method.
    const bool fixed = AppSettings.ScreenMode != 0;
    // Index 0 is the disabled entry, and without a selection the index is -1; both hide the two
    // delay boxes.
    const bool delays = ComboOf(IDC_ALERT_MODE)->currentIndex() > 0;
    ShowIds({IDC_CALLS, LabelOf(IDC_CALLS)}, recent);
    ShowIds({IDC_BROWSER_URL, LabelOf(IDC_BROWSER_URL), IDC_BROWSER_REGEXP, LabelOf(IDC_BROWSER_REGEXP),
             IDC_FIND_NUMBERS, LabelOf(IDC_FIND_NUMBERS)},
            browser);
    ShowIds({IDC_PREFIX_OUTBOUND, LabelOf(IDC_PREFIX_OUTBOUND), IDC_PREFIX_REGEXP, LabelOf(IDC_PREFIX_REGEXP)}, prefix);
    // The delay is offered only while call waiting is off, the opposite sense of the other rows.
    ShowIds({IDC_BUSY_DELAY, LabelOf(IDC_BUSY_DELAY)}, !waiting);
    ShowIds({IDC_WIDTH, LabelOf(IDC_WIDTH), IDC_HEIGHT, LabelOf(IDC_HEIGHT)}, fixed);
    ShowIds({IDC_RING_DELAY, LabelOf(IDC_RING_DELAY), IDC_QUEUE_DELAY, LabelOf(IDC_QUEUE_DELAY)}, delays);
    // The keyboard switch stays hidden in every state, but its value is still loaded and written
    // back on saving, so the stored setting survives.
    ShowIds({IDC_KEYBOARD, LabelOf(IDC_KEYBOARD)}, false);
    SetText(IDC_PREFIX_LABEL, prefix ? TranslatedTexts.t_enabled : TranslatedTexts.t_disabled);
    // One switch stands for two alternatives, so its label names the one in force. The call
    // waiting and screen labels below work the same way.
    SetText(IDC_TRANSFER_LABEL, IsOn(IDC_TRANSFER) ? TranslatedTexts.t_account_blind_transfer
                                                   : TranslatedTexts.t_account_queue_transfer);
    SetText(IDC_CALL_WAITING_LABEL, waiting ? TranslatedTexts.t_account_call_waiting_enabled
                                            : TranslatedTexts.t_account_call_waiting_disabled);
    SetText(IDC_SCREEN_LABEL, fixed ? TranslatedTexts.t_account_fixedresolution : TranslatedTexts.t_account_autoresize);
    // Rows below the Recent rows move with them.
    const int shift = recent ? 28 : 0;
    for (int id : {IDC_TAB_BROWSER, IDC_BROWSER_URL, IDC_BROWSER_REGEXP, IDC_FIND_NUMBERS}) {
        for (int w : {id, LabelOf(id)}) {
            QWidget* widget = GetDlgItem(w);
            // The property is set by LayoutControls; a control without it is left where it is.
            const QVariant base = widget->property("qvBaseY");
            if (base.isValid())
                widget->move(widget->x(), base.toInt() + shift);
        }
    }
    FitLabels();
}

// Places the account list across the top and three columns of groups beneath it, computing from
// the parent width and the sizes of the theme images. It also records each row's height for
// ShowDependentRows, so it must run again if the geometry changes.
void CAccount::LayoutControls()
{
    const int m = 7;
    const int W = parentWidget() ? parentWidget()->width() - 2 * m : 786;
    CThemeFiles files;
    files.CurrentFolder();
    QRect b = files.ImageRect(QStringLiteral("ConfigADD"));
    // Without a usable theme image, a size of 24 by 24 keeps the rows and buttons from collapsing
    // to nothing.
    if (b.isEmpty())
        b = QRect(0, 0, 24, 24);
    QRect s = files.ImageRect(QStringLiteral("ActiveOFF"));
    if (s.isEmpty())
        s = QRect(0, 0, 24, 24);
    const int bw = b.width(), bh = b.height(), sh = s.height(), sw = s.width();

    GetDlgItem(3232)->setGeometry(0, 0, W - 2 * m, 5 * bh + 4 * m);
    // The list is as tall as the five stacked buttons and leaves room on its right for their width
    // and the margins.
    m_list->setGeometry(m, 3 * m, W - 5 * m - bw, 5 * bh);
    int y = 3 * m;
    for (int id : {IDC_ADD, IDC_EDIT, IDC_DELETE, IDC_UP, IDC_DOWN}) {
        GetDlgItem(id)->setGeometry(2 * m + m_list->width(), y, bw, bh);
        y += bh;
    }
    // The first three columns take 30, 20 and 20 percent, and the last one stretches over the
    // rest. A width of 400 gives 120, 80 and 80.
    const int lw = m_list->viewport()->width() > 0 ? m_list->width() : 400;
    m_list->setColumnWidth(0, lw * 30 / 100);
    m_list->setColumnWidth(1, lw * 20 / 100);
    m_list->setColumnWidth(2, lw * 20 / 100);

    const int top = 5 * bh + 5 * m;
    // For a W of 786 and the margin of 7, c is 248. The columns then start at 0, 262 and 524, and
    // each group is 255 wide, which leaves a gap of 7.
    const int c = (W - 6 * m) / 3;
    const int groupHeight = 13 * m + 56 + 5 * sh + 60;
    auto column = [&](int k) { return k * (c + 2 * m); };

    // Places rows one under the other inside a group.
    struct Cursor {
        // The top left corner of the next row. The helpers take it by reference and move y down,
        // so the order of calls is the order on screen.
        int x, y;
    };
    // Puts the label to the right of the switch and centres it vertically: a picture 24 high moves
    // the 14 high label down by 5. An id without a label in the tables gets the transfer label.
    auto switchRow = [&](Cursor& at, int id) {
        GetDlgItem(id)->move(at.x, at.y);
        GetDlgItem(LabelOf(id) ? LabelOf(id) : IDC_TRANSFER_LABEL)->setGeometry(at.x + sw + m, at.y + (sh - 14) / 2, 160, 14);
        for (int w : {id, LabelOf(id) ? LabelOf(id) : IDC_TRANSFER_LABEL})
            GetDlgItem(w)->setProperty("qvBaseY", GetDlgItem(w)->y());
        at.y += sh + 2;
    };
    // Sets the label above its box and moves on by 36: 14 for the label, 18 for the box and 4 of
    // space. The label's height also goes into the base positions, so both move together later.
    auto fieldRow = [&](Cursor& at, int id, int width) {
        GetDlgItem(LabelOf(id))->setGeometry(at.x, at.y, 160, 14);
        GetDlgItem(id)->setGeometry(at.x, at.y + 14, width, 18);
        // Stores the unshifted height of box and label, the fixed point for later moves.
        for (int w : {id, LabelOf(id)})
            GetDlgItem(w)->setProperty("qvBaseY", GetDlgItem(w)->y());
        at.y += 14 + 18 + 4;
    };

    GetDlgItem(3233)->setGeometry(column(0), top, c + m, groupHeight);
    Cursor v{column(0) + m, top + 3 * m};
    for (int id : {IDC_PHONE, IDC_TAB_BLF, IDC_TAB_CONTACT, IDC_TAB_RECENT})
        switchRow(v, id);
    // The calls row is placed with a copy of the cursor, so v does not advance. The browser rows
    // therefore get base positions as if that row were hidden, and ShowDependentRows pushes them
    // down when it is shown.
    Cursor calls = v;
    fieldRow(calls, IDC_CALLS, 140);
    switchRow(v, IDC_TAB_BROWSER);
    fieldRow(v, IDC_BROWSER_URL, c - m);
    fieldRow(v, IDC_BROWSER_REGEXP, c - m);
    switchRow(v, IDC_FIND_NUMBERS);

    GetDlgItem(3235)->setGeometry(column(1), top, c + m, groupHeight);
    Cursor st{column(1) + m, top + 3 * m};
    fieldRow(st, IDC_THEME, 235 < c - m ? 235 : c - m);
    fieldRow(st, IDC_LINES, 235 < c - m ? 235 : c - m);
    fieldRow(st, IDC_ALERT_MODE, 235 < c - m ? 235 : c - m);
    // The two delays share one line, with the second 118 to the right of the first. They are
    // placed by hand because fieldRow would stack them, and st.y is then advanced once for both.
    GetDlgItem(LabelOf(IDC_RING_DELAY))->setGeometry(st.x, st.y, 110, 14);
    GetDlgItem(LabelOf(IDC_QUEUE_DELAY))->setGeometry(st.x + 118, st.y, 110, 14);
    GetDlgItem(IDC_RING_DELAY)->setGeometry(st.x, st.y + 14, 110, 18);
    GetDlgItem(IDC_QUEUE_DELAY)->setGeometry(st.x + 118, st.y + 14, 110, 18);
    st.y += 36;
    for (int id : {IDC_DTMF_AUTO, IDC_TRANSFER, IDC_POPUP, IDC_CALL_WAITING})
        switchRow(st, id);
    // The cursor is not advanced, because this switch is kept hidden and the next row may use the
    // same place.
    GetDlgItem(IDC_KEYBOARD)->move(st.x, st.y);
    // The busy delay (shown without call waiting) in a row of its own under
    // the switches.
    fieldRow(st, IDC_BUSY_DELAY, 60);

    // The third column stacks four groups, and y3 grows by each group's height plus one margin.
    // With a top of 155 they start at 155, 225, 320 and 390.
    int y3 = top;
    const int x3 = column(2);
    GetDlgItem(3248)->setGeometry(x3, y3, c + m, 3 * m + 42);
    Cursor lang{x3 + m, y3 + 3 * m};
    fieldRow(lang, IDC_LANGUAGE, 235 < c - m ? 235 : c - m);
    y3 += 3 * m + 42 + m;
    GetDlgItem(3258)->setGeometry(x3, y3, c + m, 88);
    Cursor scr{x3 + m, y3 + 3 * m};
    switchRow(scr, IDC_SCREEN);
    // Width and height stand side by side under the switch, so they too are placed without
    // fieldRow.
    GetDlgItem(LabelOf(IDC_WIDTH))->setGeometry(scr.x, scr.y, 75, 14);
    GetDlgItem(LabelOf(IDC_HEIGHT))->setGeometry(scr.x + 80, scr.y, 75, 14);
    GetDlgItem(IDC_WIDTH)->setGeometry(scr.x, scr.y + 14, 35, 18);
    GetDlgItem(IDC_HEIGHT)->setGeometry(scr.x + 80, scr.y + 14, 35, 18);
    y3 += 88 + m;
    GetDlgItem(3264)->setGeometry(x3, y3, c + m, 3 * m + 42);
    Cursor rec{x3 + m, y3 + 3 * m};
    fieldRow(rec, IDC_RECORDING, 235 < c - m ? 235 : c - m);
    y3 += 3 * m + 42 + m;
    GetDlgItem(2059)->setGeometry(x3, y3, c + m, 130);
    Cursor pre{x3 + m, y3 + 3 * m};
    switchRow(pre, IDC_PREFIX);
    fieldRow(pre, IDC_PREFIX_OUTBOUND, 140);
    fieldRow(pre, IDC_PREFIX_REGEXP, 140);
    FitLabels();
}

// --- Account list -----------------------------------------------------------

void CAccount::FillAccountList()
{
    // Clearing deletes the old items and with them the selection, so callers that want to keep a
    // row selected must select it again.
    m_list->clear();
    for (int i = 0; i < editedAccounts.count; ++i) {
        const SIPAccount& a = editedAccounts.records[i];
        // Constructing an item with the tree as parent appends it and hands over ownership. The
        // rows follow the record order, so a row number can be used directly as an index into
        // editedAccounts.
        new QTreeWidgetItem(m_list, {a.Name, a.Ext, a.Login, a.RegServer});
    }
}

int CAccount::SelectedRow() const
{
    const QList<QTreeWidgetItem*> items = m_list->selectedItems();
    // Returns -1 when nothing is selected; the callers use that as the sign for no row.
    return items.isEmpty() ? -1 : m_list->indexOfTopLevelItem(items.first());
}

void CAccount::SelectRow(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    // A row that does not exist, such as -1 for an empty list, is ignored and the selection stays
    // as it was.
    if (!item)
        return;
    m_list->setCurrentItem(item);
    item->setSelected(true);
    m_list->scrollToItem(item);
}

// Gives state 2 to each button whose action is impossible for the current row and state 0 to the
// others. It has to follow each change to the list or the selection.
void CAccount::UpdateListButtons()
{
    const int r = SelectedRow();
    auto state = [this](int id, int s) {
        // The cast yields null if the id belongs to another kind of control or none, and that id
        // is then skipped.
        if (auto* b = qobject_cast<CGdipButton*>(GetDlgItem(id))) {
            b->SetState(s);
            b->update();
        }
    };
    state(IDC_UP, r <= 0 ? 2 : 0);
    // With three accounts, row 2 is the last and cannot go down; no selection blocks the button as
    // well.
    state(IDC_DOWN, r < 0 || r >= editedAccounts.count - 1 ? 2 : 0);
    state(IDC_EDIT, r < 0 ? 2 : 0);
    state(IDC_DELETE, r < 0 ? 2 : 0);
    state(IDC_ADD, m_list->topLevelItemCount() > MAX_ACCOUNTS - 1 ? 2 : 0);
}

// Opens the editor for a record, or for a new one if isNew is set, and returns the dialog result.
// The row count is passed on for new records only; an edit passes 0. A runner set beforehand takes
// the dialog's place and receives the same three values.
int CAccount::RunEditor(int position, int isNew)
{
    const int rows = m_list->topLevelItemCount();
    if (Runner())
        return Runner()(position, isNew, isNew ? rows : 0);
    CeditAccount editor(nullptr, position, isNew, isNew ? rows : 0);
    return editor.DoModal();
}

void CAccount::OnAdd()
{
    // The limit is checked here as well as in the button state, because the command can also
    // arrive by another route.
    if (editedAccounts.count >= MAX_ACCOUNTS)
        return;
    const int r = SelectedRow();
    if (RunEditor(r, 1) != IDOK)
        return;
    FillAccountList();
    // Selects the row below the former selection, or the last row if nothing was selected: after
    // adding with row 1 selected, row 2 is highlighted.
    SelectRow(r < 0 ? editedAccounts.count - 1 : r + 1);
    m_list->setFocus();
    UpdateListButtons();
}

void CAccount::OnEdit()
{
    const int r = SelectedRow();
    if (r < 0)
        return;
    // The list is refilled only after OK. The row is selected again in either case, since
    // refilling would have cleared it.
    if (RunEditor(r, 0) == IDOK)
        FillAccountList();
    SelectRow(r);
    m_list->setFocus();
    UpdateListButtons();
}

void CAccount::OnDblclkAccount()
{
    // With a selected row a double click edits it; without one it opens the editor for a new
    // account, with position -1 and the same limit as OnAdd.
    if (SelectedRow() >= 0) {
        OnEdit();
        return;
    }
    if (editedAccounts.count >= MAX_ACCOUNTS)
        return;
    if (RunEditor(-1, 1) == IDOK)
        FillAccountList();
    SelectRow(editedAccounts.count - 1);
    m_list->setFocus();
    UpdateListButtons();
}

void CAccount::OnDelete()
{
    const int r = SelectedRow();
    if (r < 0)
        return;
    // Anything but OK in the confirmation leaves the list untouched.
    if (ConfigAlert(TranslatedTexts.t_account_delete, TranslatedTexts.t_account_delete_text) != IDOK)
        return;
    DeleteEditedAccount(r);
    // No row is selected after the refill, so Edit, Delete, Up and Down become unavailable until
    // the user picks another account.
    FillAccountList();
    UpdateListButtons();
}

void CAccount::OnUp()
{
    const int r = SelectedRow();
    // The swap is addressed by the upper row of the pair. Moving row 2 up swaps at 1 and then
    // selects row 1, so the highlight follows the account and the button can be pressed
    // repeatedly.
    if (r > 0 && SwapEditedAccounts(r - 1)) {
        FillAccountList();
        SelectRow(r - 1);
    }
    m_list->setFocus();
    UpdateListButtons();
}

void CAccount::OnDown()
{
    const int r = SelectedRow();
    // There is no test for the last row here; the result of the swap decides, and when it is false
    // both list and selection stay unchanged.
    if (r >= 0 && SwapEditedAccounts(r)) {
        FillAccountList();
        SelectRow(r + 1);
    }
    m_list->setFocus();
    UpdateListButtons();
}

// --- Save ---------------------------------------------------------------------

bool CAccount::SaveSettings()
{
    // All controls are read into locals before the database is touched, so the same values go to
    // the database and afterwards to AppSettings.
    const auto flag = [this](int id) { return IsOn(id) ? 1 : 0; };
    const int dtmfAuto = flag(IDC_DTMF_AUTO);
    const int keyboard = flag(IDC_KEYBOARD);
    const int blind = flag(IDC_TRANSFER);
    const int waiting = flag(IDC_CALL_WAITING);
    const int popup = flag(IDC_POPUP);
    const int findNumbers = flag(IDC_FIND_NUMBERS);
    const int maxLines = NumberOf(IDC_LINES);
    // A theme that is not on the list (its folder is gone) keeps its name.
    const QString theme = ComboOf(IDC_THEME)->currentIndex() >= 0 ? TextOf(IDC_THEME).left(SettingTextMax)
                                                                  : AppSettings.Theme;
    const int alertMode = ComboOf(IDC_ALERT_MODE)->currentIndex();
    const int ringDelay = NumberOf(IDC_RING_DELAY);
    const int queueDelay = NumberOf(IDC_QUEUE_DELAY);
    const QString regexp = TextOf(IDC_BROWSER_REGEXP).left(SettingTextMax);
    const int showPhone = flag(IDC_PHONE);
    // The order BLF, Contact, Recent, Browser has to match tabNames and the four assignments after
    // the commit.
    const int tabs[4] = {flag(IDC_TAB_BLF), flag(IDC_TAB_CONTACT), flag(IDC_TAB_RECENT), flag(IDC_TAB_BROWSER)};
    const QString url = TextOf(IDC_BROWSER_URL).left(SettingLongTextMax);
    const int maxLastCall = NumberOf(IDC_CALLS);
    const int prefix = flag(IDC_PREFIX);
    const QString outbound = TextOf(IDC_PREFIX_OUTBOUND).left(SettingTextMax);
    const QString internal = TextOf(IDC_PREFIX_REGEXP).left(SettingTextMax);
    const int busyDelay = NumberOf(IDC_BUSY_DELAY);
    const int width = NumberOf(IDC_WIDTH);
    const int height = NumberOf(IDC_HEIGHT);
    const int recording = ComboOf(IDC_RECORDING)->currentIndex();

    ConfigStore store(QStringLiteral("Config.sqlite"), QStringLiteral("SaveSettings"));
    // Everything up to the commit forms one transaction. The account rows are deleted and written
    // again in list order, and without that bracket an interruption could leave the table empty or
    // half filled.
    store.Begin();
    store.Exec(QStringLiteral("DELETE FROM Account"));
    for (int i = 0; i < editedAccounts.count; ++i) {
        const SIPAccount& a = editedAccounts.records[i];
        // The password is scrambled in a copy, so the edited record keeps the form in which the
        // editor needs it.
        QString password = a.Password;
        CSQLiteDB::scramble(password);
        // The sixteen values are bound by position and must stay in the order of the column list;
        // a new column needs a name, a placeholder and a value in the same place.
        store.Exec(QStringLiteral("INSERT INTO Account (Ext, RegServer, Name, Login, Password, Domain, Proxy, Accept, "
                                  "ServerSipPort, LocalSipPort, ProxySipPort, BindIP, MonitorSipPort, MonitorOnly, "
                                  "DistinctiveRing, RegisterName) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {a.Ext, a.RegServer, a.Name, a.Login, password, a.Domain, a.Proxy, QString::number(a.Accept),
                    QString::number(a.ServerSipPort), QString::number(a.LocalSipPort), QString::number(a.ProxySipPort),
                    a.BindIP, QString::number(a.MonitorSipPort), QString::number(a.MonitorOnly), a.DistinctiveRing,
                    a.RegisterName});
    }
    store.UpdateSetting(QStringLiteral("DTMFAutoEnabled"), dtmfAuto);
    store.UpdateSetting(QStringLiteral("AutoEnableKeyboard"), keyboard);
    store.UpdateSetting(QStringLiteral("SupportBlindTransfer"), blind);
    store.UpdateSetting(QStringLiteral("CallWaitingEnabled"), waiting);
    store.UpdateSetting(QStringLiteral("AutoPopupOnCall"), popup);
    store.UpdateSetting(QStringLiteral("AutoEnableBrowserNumbers"), findNumbers);
    store.UpdateSetting(QStringLiteral("MaxLineButton"), maxLines);
    store.UpdateSetting(QStringLiteral("Theme"), theme);
    store.UpdateSetting(QStringLiteral("LineRingAlertMode"), alertMode);
    store.UpdateSetting(QStringLiteral("LineRingAlertDelay"), ringDelay);
    store.UpdateSetting(QStringLiteral("LineQueueAlertDelay"), queueDelay);
    store.UpdateSetting(QStringLiteral("BrowserRegExp"), regexp);
    store.UpdateSetting(QStringLiteral("ShowPhone"), showPhone);
    const char* tabNames[4] = {"BLF", "Contact", "Recent", "Browser"};
    // This updates existing rows only, so a tab without a row in the table is not added here.
    for (int t = 0; t < 4; ++t)
        store.Exec(QStringLiteral("UPDATE Tab SET Enabled = ? WHERE Name = ?"),
                   {QString::number(tabs[t]), QString::fromLatin1(tabNames[t])});
    store.UpdateSetting(QStringLiteral("BrowserURL"), url);
    store.UpdateSetting(QStringLiteral("MaxLastCall"), maxLastCall);
    store.UpdateSetting(QStringLiteral("PrefixEnabled"), prefix);
    store.UpdateSetting(QStringLiteral("PrefixOutbound"), outbound);
    store.UpdateSetting(QStringLiteral("PrefixRegExp"), internal);
    store.UpdateSetting(QStringLiteral("BusyDelayOnHangup"), busyDelay);
    // Taken from AppSettings because the screen switch changes the mode there directly.
    store.UpdateSetting(QStringLiteral("ScreenMode"), AppSettings.ScreenMode);
    store.UpdateSetting(QStringLiteral("ScreenWidth"), width);
    store.UpdateSetting(QStringLiteral("ScreenHeight"), height);
    store.UpdateSetting(QStringLiteral("CallsRecordMode"), recording);
    // On failure the method returns before publishing the accounts or assigning the fields below,
    // so the program goes on with the values it had.
    if (!store.Commit()) {
        AppLog(QStringLiteral("SaveSettings"), QStringLiteral("The general settings were not saved"));
        return false;
    }

    // Memory follows the database.
    PublishEditedAccounts();
    AppSettings.DTMFAutoEnabled = dtmfAuto;
    AppSettings.AutoEnableKeyboard = keyboard;
    AppSettings.SupportBlindTransfer = blind != 0;
    AppSettings.CallWaitingEnabled = waiting;
    AppSettings.AutoPopupOnCall = popup;
    AppSettings.MaxLineButton = maxLines;
    AppSettings.Theme = theme;
    AppSettings.LineRingAlertMode = alertMode;
    AppSettings.LineRingAlertDelay = ringDelay;
    AppSettings.LineQueueAlertDelay = queueDelay;
    AppSettings.ShowPhone = showPhone;
    // Tab visibility is kept in separate variables outside AppSettings, so it is copied one by
    // one.
    tabBlfEnabled = tabs[0];
    tabContactEnabled = tabs[1];
    tabRecentEnabled = tabs[2];
    tabBrowserEnabled = tabs[3];
    AppSettings.BrowserURL = url;
    AppSettings.PrefixEnabled = prefix;
    AppSettings.BusyDelayOnHangup = busyDelay;
    AppSettings.ScreenWidth = width;
    AppSettings.ScreenHeight = height;
    AppSettings.CallsRecordMode = recording;

    // The language is saved last, in another database with its own transaction. A false result
    // from here therefore does not undo the settings already committed above.
    return SaveLanguage();
}

bool CAccount::SaveLanguage()
{
    QComboBox* list = ComboOf(IDC_LANGUAGE);
    // Without a selected language there is nothing to store, and this counts as success so that
    // the whole save is not reported as failed.
    if (list->currentIndex() < 0)
        return true;
    ConfigStore store(QStringLiteral("Language.sqlite"), QStringLiteral("SaveSettings"));
    store.Begin();
    // The entry's text is stored and not its index, since the index changes when languages are
    // added or switched off.
    store.UpdateSetting(QStringLiteral("Language"), list->currentText());
    return store.Commit();
}
