/*
 * Builds the page on which the lamp list and its related settings are edited, and carries the
 * result to the database and to AppSettings. OnInitDialog loads BlfConfigTable, creates the
 * controls from AppSettings and lays them out; after that the list commands and imports work on
 * BlfConfigTable, and FillBlfList redraws the list from it. A row number in the list is also the
 * index into that table, which the handlers rely on. Rebuilding the list drops its selection, so a
 * handler must afterwards either select a row again or refresh the buttons. The states of the
 * image buttons double as guards, since the handlers test them before acting. SaveSettings is
 * where the switches, fields and combos reach AppSettings.
 */
#include "configdlg/CconfigBLF.h"

#include "blf/BlfCsvFile.h"
#include "blf/BlfStore.h"
#include "blf/BrowseBLFGrid.h"
#include "blf/BrowseBLFs.h"
#include "blf/CBLFSync.h"
#include "blf/CeditBLF.h"
#include "configdlg/CconfigDlg.h"
#include "configdlg/ConfigAlert.h"
#include "configdlg/ConfigStore.h"
#include "controls/CGdipButton.h"
#include "controls/CThemeFiles.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/EditedAccounts.h"
#include "foundation/TranslatedTexts.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>

namespace {

constexpr int kMargin = 7;
// Limit in characters for the prefix and suffix fields. It is applied when a stored text is shown
// and again when it is saved, so a stored text of 20 characters comes back from a save with its
// first 15.
constexpr int kPrefixMax = 15;

// The order here is the order on screen: LayoutControls stacks the buttons from top to bottom
// beside the list in this sequence.
const int kListButtons[5] = {CconfigBLF::IDC_ADD, CconfigBLF::IDC_EDIT, CconfigBLF::IDC_DELETE, CconfigBLF::IDC_UP,
                             CconfigBLF::IDC_DOWN};

// Text beside the override switch. Values 1 and 2 have their own text, and everything else, 0
// included, reads as unavailable.
QString OverrideText(int value)
{
    return value == 2 ? TranslatedTexts.t_blf_forcedstatuseffective
         : value == 1 ? TranslatedTexts.t_blf_forcedstatusonlyvisual
                      : TranslatedTexts.t_unavail;
}

// The selected index of a list, or the value in memory when nothing is
// selected (a stored value the list does not offer stays as it is).
int SelectedOr(const QComboBox* list, int current) { return list->currentIndex() >= 0 ? list->currentIndex() : current; }

} // namespace

CconfigBLF::CconfigBLF() : CConfigPage(IDD) {}

// The flag is shared with code outside the page, and SaveSettings writes the lamp rows only while
// it is set. It is cleared with the page so that a table left over from this page no longer counts
// as loaded.
CconfigBLF::~CconfigBLF() { blfConfigTableLoaded = false; }

// The order matters. The table is loaded before the list is filled, the controls exist before
// LayoutControls looks them up by id, and the grid import button exists before OnSortChanged sets
// its state. LayoutViewGroup comes last because LayoutControls leaves the delay field and the four
// view switches without a position.
BOOL CconfigBLF::OnInitDialog()
{
    CDialog::OnInitDialog();
    LoadBlfConfigTable();

    MakeGroup(IDC_LIST_GROUP, TranslatedTexts.t_blf_list);
    MakeGroup(IDC_PICKUP_GROUP, TranslatedTexts.t_blf_call_pickup);
    MakeGroup(IDC_BARGEIN_GROUP, TranslatedTexts.t_blf_call_bargein);
    MakeGroup(IDC_VIEW_GROUP, TranslatedTexts.t_blf_appearence);
    MakeGroup(IDC_BATCH_GROUP, TranslatedTexts.t_blf_batch);

    MakeImageButton(IDC_ADD, QStringLiteral("ConfigADD"));
    MakeImageButton(IDC_EDIT, QStringLiteral("ConfigEDIT"));
    MakeImageButton(IDC_DELETE, QStringLiteral("ConfigDELETE"));
    MakeImageButton(IDC_UP, QStringLiteral("ConfigUP"));
    MakeImageButton(IDC_DOWN, QStringLiteral("ConfigDOWN"));
    // Each list command is entered twice, once under its button id and once under its menu id, so
    // that both ways end in the same handler and pass the same guards.
    const std::pair<int, void (CconfigBLF::*)()> commands[] = {
        {IDC_ADD, &CconfigBLF::OnBnClickedAdd},       {ID_ADD, &CconfigBLF::OnBnClickedAdd},
        {IDC_EDIT, &CconfigBLF::OnBnClickedEdit},     {ID_EDIT, &CconfigBLF::OnBnClickedEdit},
        {IDC_DELETE, &CconfigBLF::OnBnClickedDelete}, {ID_DELETE, &CconfigBLF::OnBnClickedDelete},
        {IDC_UP, &CconfigBLF::OnBnClickedUp},         {ID_MOVE_UP, &CconfigBLF::OnBnClickedUp},
        {IDC_DOWN, &CconfigBLF::OnBnClickedDown},     {ID_MOVE_DOWN, &CconfigBLF::OnBnClickedDown},
        {IDC_EXTERNAL_IMPORT, &CconfigBLF::OnBnClickedExternalImport},
        {IDC_CSV_IMPORT, &CconfigBLF::OnBnClickedCsvImport},
        {IDC_GRID_IMPORT, &CconfigBLF::OnBnClickedGridImport},
        {IDC_EXPORT, &CconfigBLF::OnBnClickedExport},
        {IDC_PICKUP, &CconfigBLF::OnBnClickedPickUp},
        {IDC_BARGEIN, &CconfigBLF::OnBnClickedBargeIn},
        {IDC_OVERRIDE, &CconfigBLF::OnBnClickedManualOverride},
    };
    // The handler is copied into the lambda because the array is local and gone by the time a
    // command arrives.
    for (const auto& [id, handler] : commands)
        OnCommandId(id, [this, handler = handler] { (this->*handler)(); });
    // The dialog's BLF tab button reaches the page as a command as well.
    OnCommandId(CconfigDlg::IDC_BLF, [] {});

    const QString colon = QStringLiteral(":");
    MakeSwitch(IDC_PICKUP);
    MakeLabel(IDC_PICKUP_STATE, QString());
    MakeLabel(IDC_PICKUP_PREFIX_LABEL, TranslatedTexts.t_blf_prefix + colon);
    MakeLabel(IDC_PICKUP_SUFFIX_LABEL, TranslatedTexts.t_blf_suffix + colon);
    MakeSwitch(IDC_BARGEIN);
    MakeLabel(IDC_BARGEIN_STATE, QString());
    MakeLabel(IDC_BARGEIN_PREFIX_LABEL, TranslatedTexts.t_blf_prefix + colon);
    MakeLabel(IDC_BARGEIN_SUFFIX_LABEL, TranslatedTexts.t_blf_suffix + colon);
    const std::pair<int, QString> texts[] = {{IDC_PICKUP_PREFIX, AppSettings.PickupPrefix},
                                             {IDC_PICKUP_SUFFIX, AppSettings.PickupSuffix},
                                             {IDC_BARGEIN_PREFIX, AppSettings.BargeinPrefix},
                                             {IDC_BARGEIN_SUFFIX, AppSettings.BargeinSuffix}};
    for (const auto& [id, text] : texts) {
        QLineEdit* edit = MakeEdit(id);
        edit->setMaxLength(kPrefixMax);
        edit->setText(text.left(kPrefixMax));
    }

    MakeLabel(IDC_SPACING_LABEL, TranslatedTexts.t_blf_view_mode + colon);
    MakeLabel(IDC_SORT_LABEL, TranslatedTexts.t_blf_sorting + colon);
    MakeLabel(IDC_ALERT_LABEL, TranslatedTexts.t_blf_alert_mode + colon);
    MakeLabel(IDC_DELAY_LABEL, TranslatedTexts.t_delay_seconds + colon);
    QComboBox* alert = MakeCombo(IDC_ALERT);
    alert->addItems({TranslatedTexts.t_disabled, TranslatedTexts.t_blink, TranslatedTexts.t_blink_beep});
    // A stored value the list does not offer leaves the combo without a selection, and SelectedOr
    // then writes the old value back. A stored mode of 7, for example, gives index -1 here and is
    // saved as 7 again unless the user picks an entry. The sort and spacing combos work the same
    // way.
    alert->setCurrentIndex(AppSettings.BLFRingAlertMode >= 0 && AppSettings.BLFRingAlertMode < 3
                               ? AppSettings.BLFRingAlertMode : -1);
    QLineEdit* delay = MakeEdit(IDC_DELAY, NumberEdit);
    delay->setMaxLength(kPrefixMax);
    delay->setText(QString::number(AppSettings.BLFRingAlertDelay));
    QComboBox* sort = MakeCombo(IDC_SORT);
    sort->addItems({TranslatedTexts.t_blf_sorting_extension, TranslatedTexts.t_blf_sorting_label1,
                    TranslatedTexts.t_blf_sorting_label2, TranslatedTexts.t_blf_sorting_position,
                    TranslatedTexts.t_blf_sorting_grid});
    sort->setCurrentIndex(AppSettings.BLFSortBy >= 0 && AppSettings.BLFSortBy < 5 ? AppSettings.BLFSortBy : -1);
    QComboBox* spacing = MakeCombo(IDC_SPACING);
    spacing->addItems({TranslatedTexts.t_blf_standard, TranslatedTexts.t_blf_wide});
    spacing->setCurrentIndex(AppSettings.BLFSpacing == 0 || AppSettings.BLFSpacing == 1 ? AppSettings.BLFSpacing : -1);
    // Registered once the combos have their first index. OnSortChanged needs the grid import
    // button, which is only made further down, so the first states are set by explicit calls at
    // the end.
    OnCommandId(IDC_ALERT, [this] { OnAlertModeChanged(); }, CBN_SELCHANGE);
    OnCommandId(IDC_SORT, [this] { OnSortChanged(); }, CBN_SELCHANGE);

    const std::tuple<int, int, QString, int> shows[] = {
        {IDC_SHOW_EXT, IDC_SHOW_EXT_LABEL, TranslatedTexts.t_blf_show_extension, AppSettings.ShowBLF_Ext},
        {IDC_SHOW_LABEL1, IDC_SHOW_LABEL1_LABEL, TranslatedTexts.t_blf_show_label1, AppSettings.ShowBLF_Label1},
        {IDC_SHOW_LABEL2, IDC_SHOW_LABEL2_LABEL, TranslatedTexts.t_blf_show_label2, AppSettings.ShowBLF_Label2}};
    for (const auto& [id, label, text, value] : shows) {
        MakeSwitch(id);
        MakeLabel(label, text);
        SetOn(id, value != 0);
        OnCommandId(id, [this, id = id] { Flip(id); });
    }
    // The setting has more values than a switch has positions, so the value itself is kept in
    // m_override and the switch only displays it: 1 is shown as off, 2 as on, and 0 also as on but
    // with the unavailable text.
    m_override = AppSettings.BLFStateManualOverride;
    MakeSwitch(IDC_OVERRIDE);
    MakeLabel(IDC_OVERRIDE_LABEL, OverrideText(m_override));
    SetOn(IDC_OVERRIDE, m_override != 1);

    const std::tuple<int, int, QString> batch[] = {
        {IDC_EXTERNAL_IMPORT, IDC_EXTERNAL_LABEL, TranslatedTexts.t_blf_import_ext_source},
        {IDC_CSV_IMPORT, IDC_CSV_LABEL, TranslatedTexts.t_blf_import_csv},
        {IDC_GRID_IMPORT, IDC_GRID_LABEL, TranslatedTexts.t_blf_import_grid_csv},
        {IDC_EXPORT, IDC_EXPORT_LABEL, TranslatedTexts.t_blf_export_csv}};
    for (const auto& [id, label, text] : batch) {
        MakeImageButton(id, QStringLiteral("ActiveREFRESH"));
        MakeLabel(label, text);
    }

    // The same three steps as in OnBnClickedPickUp and OnBnClickedBargeIn, here driven by the
    // stored settings: switch, state text, and the prefix and suffix fields, which are visible
    // only while the feature is on. A change to one place belongs in the other too.
    const bool pickup = AppSettings.BLFAllowPickUp != 0;
    SetOn(IDC_PICKUP, pickup);
    SetText(IDC_PICKUP_STATE, pickup ? TranslatedTexts.t_enabled : TranslatedTexts.t_disabled);
    ShowIds({IDC_PICKUP_PREFIX_LABEL, IDC_PICKUP_PREFIX, IDC_PICKUP_SUFFIX_LABEL, IDC_PICKUP_SUFFIX}, pickup);
    const bool bargeIn = AppSettings.BLFAllowBargeIn != 0;
    SetOn(IDC_BARGEIN, bargeIn);
    SetText(IDC_BARGEIN_STATE, bargeIn ? TranslatedTexts.t_enabled : TranslatedTexts.t_disabled);
    ShowIds({IDC_BARGEIN_PREFIX_LABEL, IDC_BARGEIN_PREFIX, IDC_BARGEIN_SUFFIX_LABEL, IDC_BARGEIN_SUFFIX}, bargeIn);

    m_list = new QTreeWidget(this);
    ::SetDlgCtrlID(m_list, IDC_BLF_LIST);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setIconSize(QSize(32, 32));
    m_list->setFont(QFont(QStringLiteral("Verdana"), 12));
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({TranslatedTexts.t_blf_list_monitor, TranslatedTexts.t_blf_list_ext,
                             TranslatedTexts.t_blf_list_label1, TranslatedTexts.t_blf_list_label2});
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateListButtons(); });
    // A double click on a row edits it, one beside the rows adds an entry.
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = BuildListMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });

    // Must come after the list has been created, because it places the list, and before the column
    // widths, which are shares of the final viewport width. The four shares add up to 0.97 and so
    // leave a small strip free at the right.
    LayoutControls();
    const int w = m_list->viewport()->width();
    const double widths[4] = {0.14, 0.21, 0.31, 0.31};
    for (int c = 0; c < 4; ++c)
        m_list->setColumnWidth(c, static_cast<int>(w * widths[c]));
    OnSortChanged();
    FillBlfList();
    UpdateListButtons();
    // Only index 0, disabled, hides the delay. A combo without a selection has index -1 and
    // therefore shows it.
    LayoutViewGroup(alert->currentIndex() != 0);
    return TRUE;
}

// The filter sits on the viewport, so the mouse position is already in the coordinates itemAt
// expects. A position beside the rows yields no item and is passed on as row -1, which
// OnDblclkBlfList takes as a request to add.
bool CconfigBLF::eventFilter(QObject* watched, QEvent* event)
{
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        QTreeWidgetItem* item = m_list->itemAt(at);
        const int row = item ? m_list->indexOfTopLevelItem(item) : -1;
        // Queued so that the modal dialog and the rebuilding of the list run after this mouse
        // event is finished. The row number is passed instead of the item pointer, because
        // FillBlfList deletes the items. Returning true keeps the list from handling the double
        // click itself.
        QMetaObject::invokeMethod(this, [this, row] { OnDblclkBlfList(row); }, Qt::QueuedConnection);
        return true;
    }
    return CConfigPage::eventFilter(watched, event);
}

// The page can be shown before OnInitDialog has created the list, hence the test. Otherwise the
// rows are read again from BlfConfigTable, which drops the selection, and the buttons are adjusted
// to that.
void CconfigBLF::OnShowPage()
{
    if (!m_list)
        return;
    FillBlfList();
    UpdateListButtons();
}

// Places everything whose position does not depend on the alert mode. Button and switch sizes come
// from the theme's images, so the groups grow with them. The lower part is three columns of width
// cW with gaps of two margins: at a width of 800 cW is (800 - 42) / 3 = 252, and the columns start
// at 0, 266 and 532.
void CconfigBLF::LayoutControls()
{
    const int m = kMargin;
    const int W = parentWidget() ? parentWidget()->width() : 800;
    CThemeFiles files;
    files.CurrentFolder();
    const QRect add = files.ImageRect(QStringLiteral("ConfigADD"));
    const QRect sw = files.ImageRect(QStringLiteral("ActiveOFF"));
    const int aw = add.width(), ah = add.height(), tw = sw.width(), th = sw.height();
    // Five button heights for the list, three margins above it for the group title and one below.
    // LayoutViewGroup repeats this formula and the one for cW, so they have to be changed
    // together.
    const int gH = 5 * ah + 4 * m;
    const int cW = (W - 6 * m) / 3;
    const int yL = gH + m;
    // Half of what the tall groups need, less one margin: two of these boxes with a margin between
    // them come to vH, so the left column ends level with the other two (one pixel short when the
    // sum is odd).
    const int pH = (12 * m + 4 * 14 + 5 * th) / 2;
    const int vH = 13 * m + 4 * 14 + 5 * th;

    GetDlgItem(IDC_LIST_GROUP)->setGeometry(0, 0, W - 2 * m, gH);
    m_list->setGeometry(m, 3 * m, W - 5 * m - aw, 5 * ah);
    for (int k = 0; k < 5; ++k)
        GetDlgItem(kListButtons[k])->setGeometry(W - 3 * m - aw, 3 * m + k * ah, aw, ah);

    struct Side {
        int group, toggle, state, prefixLabel, prefix, suffixLabel, suffix;
    };
    const Side sides[2] = {
        {IDC_PICKUP_GROUP, IDC_PICKUP, IDC_PICKUP_STATE, IDC_PICKUP_PREFIX_LABEL, IDC_PICKUP_PREFIX,
         IDC_PICKUP_SUFFIX_LABEL, IDC_PICKUP_SUFFIX},
        {IDC_BARGEIN_GROUP, IDC_BARGEIN, IDC_BARGEIN_STATE, IDC_BARGEIN_PREFIX_LABEL, IDC_BARGEIN_PREFIX,
         IDC_BARGEIN_SUFFIX_LABEL, IDC_BARGEIN_SUFFIX}};
    for (int s = 0; s < 2; ++s) {
        const int t = yL + s * (pH + m);
        GetDlgItem(sides[s].group)->setGeometry(0, t, cW, pH);
        GetDlgItem(sides[s].toggle)->setGeometry(m, t + 3 * m, tw, th);
        const int x = 2 * m + tw;
        // Centres the 14 pixel text on the switch beside it. With a switch 24 high the text starts
        // (24 - 14) / 2 = 5 pixels below the switch's top.
        int y = t + 3 * m + (th - 14) / 2;
        GetDlgItem(sides[s].state)->setGeometry(x, y, 180, 14);
        y += 14;
        GetDlgItem(sides[s].prefixLabel)->setGeometry(x, y, 180, 14);
        y += 14;
        GetDlgItem(sides[s].prefix)->setGeometry(x, y, 140, 18);
        y += 18 + m;
        GetDlgItem(sides[s].suffixLabel)->setGeometry(x, y, 180, 14);
        GetDlgItem(sides[s].suffix)->setGeometry(x, y + 14, 140, 18);
    }

    GetDlgItem(IDC_VIEW_GROUP)->setGeometry(cW + 2 * m, yL, cW, vH);
    const int vx = cW + 3 * m;
    int y = yL + 3 * m;
    for (const auto& [label, list] : {std::pair{IDC_SPACING_LABEL, IDC_SPACING}, std::pair{IDC_SORT_LABEL, IDC_SORT},
                                      std::pair{IDC_ALERT_LABEL, IDC_ALERT}}) {
        GetDlgItem(label)->setGeometry(vx, y, 180, 14);
        GetDlgItem(list)->setGeometry(vx, y + 14, 140, 22);
        // One step is 42 pixels with a margin of 7. Label and combo take 14 + 22 = 36 of them,
        // which leaves 6 before the next label.
        y += 14 + 14 + 2 * m;
    }

    GetDlgItem(IDC_BATCH_GROUP)->setGeometry(2 * cW + 4 * m, yL, cW, vH);
    const std::pair<int, int> batch[4] = {{IDC_EXTERNAL_IMPORT, IDC_EXTERNAL_LABEL},
                                          {IDC_CSV_IMPORT, IDC_CSV_LABEL},
                                          {IDC_GRID_IMPORT, IDC_GRID_LABEL},
                                          {IDC_EXPORT, IDC_EXPORT_LABEL}};
    for (int k = 0; k < 4; ++k) {
        const int top = yL + 3 * m + k * th;
        GetDlgItem(batch[k].first)->setGeometry(2 * cW + 5 * m, top, tw, th);
        GetDlgItem(batch[k].second)->setGeometry(2 * cW + 6 * m + tw, top + (th - 14) / 2, 180, 14);
    }
    FitLabels();
}

// Runs at start and whenever the alert mode changes, because the switches below the alert combo
// move up when the delay field is hidden and down when it is shown.
void CconfigBLF::LayoutViewGroup(bool delayShown)
{
    const int m = kMargin;
    const int W = parentWidget() ? parentWidget()->width() : 800;
    CThemeFiles files;
    files.CurrentFolder();
    const QRect add = files.ImageRect(QStringLiteral("ConfigADD"));
    const QRect sw = files.ImageRect(QStringLiteral("ActiveOFF"));
    const int ah = add.height(), tw = sw.width(), th = sw.height();
    const int gH = 5 * ah + 4 * m;
    const int cW = (W - 6 * m) / 3;
    // The top of the alert combo as LayoutControls places it: the rows start at gH + 4 margins,
    // two steps of 28 + 2 margins lead to the third row, and its label takes 14 more, which gives
    // gH + 8 margins + 70. If the rows there change, this has to follow.
    const int ya = gH + 8 * m + 5 * 14;
    const int x = cW + 3 * m;
    int start;
    if (delayShown) {
        GetDlgItem(IDC_DELAY_LABEL)->setGeometry(x, ya + 14 + 2 * m, 140, 14);
        GetDlgItem(IDC_DELAY)->setGeometry(x, ya + 14 + 2 * m + 14, 140, 18);
        start = ya + 14 + 2 * m + 14 + 18 + m;
    } else {
        // With a margin of 7 the switches start 32 pixels below ya, against 67 when the delay
        // label and field stand in between, so they move by 35.
        start = ya + m + 18 + m;
    }
    ShowIds({IDC_DELAY_LABEL, IDC_DELAY}, delayShown);
    const std::pair<int, int> toggles[4] = {{IDC_SHOW_EXT, IDC_SHOW_EXT_LABEL},
                                            {IDC_SHOW_LABEL1, IDC_SHOW_LABEL1_LABEL},
                                            {IDC_SHOW_LABEL2, IDC_SHOW_LABEL2_LABEL},
                                            {IDC_OVERRIDE, IDC_OVERRIDE_LABEL}};
    for (int k = 0; k < 4; ++k) {
        const int top = start + k * th;
        GetDlgItem(toggles[k].first)->setGeometry(x, top, tw, th);
        GetDlgItem(toggles[k].second)->setGeometry(x + m + tw, top + (th - 14) / 2, 140, 14);
        GetDlgItem(toggles[k].first)->update();
        GetDlgItem(toggles[k].second)->update();
    }
    FitLabels();
}

void CconfigBLF::OnAlertModeChanged() { LayoutViewGroup(ComboOf(IDC_ALERT)->currentIndex() != 0); }

// The grid import is available only while the panel is sorted by grid, index 4. State 2 greys the
// button, and OnBnClickedGridImport refuses to run in that state.
void CconfigBLF::OnSortChanged()
{
    auto* grid = qobject_cast<CGdipButton*>(GetDlgItem(IDC_GRID_IMPORT));
    grid->SetState(ComboOf(IDC_SORT)->currentIndex() == 4 ? 0 : 2);
    grid->update();
}

void CconfigBLF::OnBnClickedPickUp()
{
    const bool on = !IsOn(IDC_PICKUP);
    SetOn(IDC_PICKUP, on);
    SetText(IDC_PICKUP_STATE, on ? TranslatedTexts.t_enabled : TranslatedTexts.t_disabled);
    ShowIds({IDC_PICKUP_PREFIX_LABEL, IDC_PICKUP_PREFIX, IDC_PICKUP_SUFFIX_LABEL, IDC_PICKUP_SUFFIX}, on);
}

void CconfigBLF::OnBnClickedBargeIn()
{
    // The setting follows at the save, as every other switch of the page.
    const bool on = !IsOn(IDC_BARGEIN);
    SetOn(IDC_BARGEIN, on);
    SetText(IDC_BARGEIN_STATE, on ? TranslatedTexts.t_enabled : TranslatedTexts.t_disabled);
    ShowIds({IDC_BARGEIN_PREFIX_LABEL, IDC_BARGEIN_PREFIX, IDC_BARGEIN_SUFFIX_LABEL, IDC_BARGEIN_SUFFIX}, on);
}

// Switches between 1 and 2. Because 0 is displayed as on, the first click on it gives 1 and the
// next one 2; 0 does not come back through clicks. A page on which the switch is not touched saves
// the stored value unchanged.
void CconfigBLF::OnBnClickedManualOverride()
{
    m_override = IsOn(IDC_OVERRIDE) ? 1 : 2;
    SetOn(IDC_OVERRIDE, m_override == 2);
    SetText(IDC_OVERRIDE_LABEL, OverrideText(m_override));
}

// --- The list -------------------------------------------------------------------

void CconfigBLF::FillBlfList()
{
    CThemeFiles files;
    files.CurrentFolder();
    const QIcon on(files.FilePath(QStringLiteral("images/MonitorON.bmp")));
    const QIcon off(files.FilePath(QStringLiteral("images/MonitorOFF.bmp")));
    // Signals are held back while the rows are replaced, so UpdateListButtons does not run on a
    // half-filled list. Callers have to refresh the buttons themselves.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (int i = 0; i < BlfConfigTable.count && i < BlfTableSize; ++i) {
        const blf_t& e = BlfConfigTable.entries[i];
        // Naming the list as parent appends the item, and the list is not sorted, so item i shows
        // entry i. Sorting the widget would break each handler that uses a row number as a table
        // index.
        auto* item = new QTreeWidgetItem(m_list, {QString(), e.Ext, e.Label, e.Label2});
        item->setIcon(0, e.MonitorMode != 0 ? on : off);
        item->setData(0, Qt::UserRole, e.MonitorMode != 0 ? 1 : 0);
    }
}

QList<int> CconfigBLF::SelectedRows() const
{
    QList<int> rows;
    for (QTreeWidgetItem* item : m_list->selectedItems())
        rows << m_list->indexOfTopLevelItem(item);
    // The selection comes in no promised order. The handlers take the first element as the topmost
    // row, and OnBnClickedDelete needs ascending numbers.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Rows that do not exist are skipped. Because the signals are blocked, the buttons are updated by
// hand at the end.
void CconfigBLF::SelectRows(const QList<int>& rows)
{
    const QSignalBlocker quiet(m_list);
    m_list->clearSelection();
    for (int row : rows)
        if (QTreeWidgetItem* item = m_list->topLevelItem(row))
            item->setSelected(true);
    // NoUpdate moves only the current item. A plain setCurrentItem would replace the selection
    // just made with this single row.
    if (!rows.isEmpty())
        if (QTreeWidgetItem* item = m_list->topLevelItem(rows.first()))
            m_list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    UpdateListButtons();
}

// Gives -1 when the id is not an image button. The handlers compare with 2, so only a greyed
// button stops them.
int CconfigBLF::ButtonState(int id) const
{
    auto* b = qobject_cast<CGdipButton*>(GetDlgItem(id));
    return b ? b->GetState() : -1;
}

// In a table of three, selecting row 0 greys only Up, provided the limit still allows an Add.
// Selecting rows 0 and 2 leaves only Delete usable, since the other commands work on a single row.
// An empty selection gives s = -1 and leaves at most Add.
void CconfigBLF::UpdateListButtons()
{
    const QList<int> rows = SelectedRows();
    const int s = rows.isEmpty() ? -1 : rows.first();
    const int n = BlfConfigTable.count;
    auto set = [this](int id, bool normal) {
        if (auto* b = qobject_cast<CGdipButton*>(GetDlgItem(id))) {
            b->SetState(normal ? 0 : 2);
            b->update();
        }
    };
    const bool several = rows.size() > 1;
    set(IDC_UP, s > 0 && !several);
    set(IDC_DOWN, s >= 0 && s < n - 1 && !several);
    set(IDC_EDIT, s >= 0 && !several);
    set(IDC_DELETE, s >= 0);
    set(IDC_ADD, m_list->topLevelItemCount() < BlfLimit() && !several);
}

// Used after FillBlfList to bring back a selection. A row that does not exist, such as -1 for an
// empty table, changes no selection; the list still gets the focus and the buttons are refreshed.
void CconfigBLF::ShowRow(int row)
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
        SelectRows({row});
        m_list->scrollToItem(item);
    }
    m_list->setFocus();
    UpdateListButtons();
}

// The names come from the accounts as edited in the dialog, which may not be saved yet. The import
// dialogs receive them.
QStringList CconfigBLF::AccountNames() const
{
    QStringList names;
    for (int a = 0; a < editedAccounts.count && a < MAX_ACCOUNTS; ++a)
        names << editedAccounts.records[a].Name;
    return names;
}

void CconfigBLF::OnBnClickedAdd()
{
    if (ButtonState(IDC_ADD) == 2)
        return;
    const QList<int> rows = SelectedRows();
    const int s = rows.isEmpty() ? -1 : rows.first();
    CeditBLF dialog(nullptr, s, 1);
    if (dialog.DoModal() != IDOK)
        return;
    FillBlfList();
    // Relies on the dialog having put the new entry at the end when nothing was selected, and
    // directly below the selected row otherwise: with row 2 selected, row 3 is shown.
    ShowRow(s == -1 ? BlfConfigTable.count - 1 : s + 1);
}

void CconfigBLF::OnBnClickedEdit()
{
    const QList<int> rows = SelectedRows();
    const int s = rows.isEmpty() ? -1 : rows.first();
    if (ButtonState(IDC_EDIT) == 2 || s < 0)
        return;
    CeditBLF dialog(nullptr, s, 0);
    if (dialog.DoModal() == IDOK)
        FillBlfList();
    // Runs after a cancel as well, which returns the focus to the list. After OK it is needed
    // because the refill has dropped the selection.
    ShowRow(s);
}

// Does not look at the button states, since they describe the selection before the double click. A
// row is selected alone first, and for an Add the limit is checked directly. Beside the rows, -1
// is passed to the dialog even if a row is selected.
void CconfigBLF::OnDblclkBlfList(int row)
{
    if (row >= 0) {
        SelectRows({row});
        CeditBLF dialog(nullptr, row, 0);
        if (dialog.DoModal() == IDOK)
            FillBlfList();
        ShowRow(row);
        return;
    }
    if (BlfConfigTable.count >= BlfLimit())
        return;
    CeditBLF dialog(nullptr, -1, 1);
    if (dialog.DoModal() == IDOK)
        FillBlfList();
    // Also reached after a cancel, in which case the last existing row is selected.
    ShowRow(BlfConfigTable.count - 1);
}

void CconfigBLF::OnBnClickedDelete()
{
    const QList<int> rows = SelectedRows();
    if (ButtonState(IDC_DELETE) == 2 || rows.isEmpty())
        return;
    if (ConfigAlert(TranslatedTexts.t_blf_delete, TranslatedTexts.t_blf_delete_text) != IDOK)
        return;
    for (int i = 0; i < rows.size(); ++i) {
        // Each removal moves the later entries up by one, so the i-th row now lies i places
        // higher. For rows 1 and 3, entry 1 goes first and the old entry 3 is then removed at
        // index 2. This holds only because the rows are ascending. Slots beyond the new count keep
        // old copies, so readers must stop at count.
        const int r = rows[i] - i;
        for (int k = r; k < BlfConfigTable.count - 1; ++k)
            BlfConfigTable.entries[k] = BlfConfigTable.entries[k + 1];
        --BlfConfigTable.count;
    }
    FillBlfList();
    UpdateListButtons();
}

void CconfigBLF::OnBnClickedUp()
{
    if (ButtonState(IDC_UP) == 2)
        return;
    const QList<int> rows = SelectedRows();
    const int s = rows.isEmpty() ? -1 : rows.first();
    if (s > 0) {
        // The whole entry changes place, not just the texts shown. The selection then follows the
        // entry to its new row, so that repeated clicks keep moving the same one.
        std::swap(BlfConfigTable.entries[s], BlfConfigTable.entries[s - 1]);
        FillBlfList();
        ShowRow(s - 1);
        return;
    }
    m_list->setFocus();
    UpdateListButtons();
}

void CconfigBLF::OnBnClickedDown()
{
    if (ButtonState(IDC_DOWN) == 2)
        return;
    const QList<int> rows = SelectedRows();
    const int s = rows.isEmpty() ? -1 : rows.first();
    if (s >= 0 && s < m_list->topLevelItemCount() - 1) {
        std::swap(BlfConfigTable.entries[s], BlfConfigTable.entries[s + 1]);
        FillBlfList();
        ShowRow(s + 1);
        return;
    }
    m_list->setFocus();
    UpdateListButtons();
}

// The button states are refreshed first because the handlers check them when a command arrives. A
// command meant for a single row therefore does nothing while several are selected, even though
// the menu lists it.
QMenu* CconfigBLF::BuildListMenu()
{
    UpdateListButtons();
    const QList<int> rows = SelectedRows();
    const int s = rows.isEmpty() ? -1 : rows.first();
    auto* menu = new QMenu(this);
    const QString tag = QStringLiteral("OnRclickBlf");
    auto add = [&](const QString& file, const QString& text, int command) {
        QAction* action = menu->addAction(MenuIcon(file, tag), text);
        action->setData(command);
        // Sent as the command message a button click would produce, so it goes through the table
        // set up in OnInitDialog rather than calling a handler directly.
        connect(action, &QAction::triggered, this,
                [this, command] { WindowProc(WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0); });
    };
    add(QStringLiteral("Add.png"), TranslatedTexts.t_add, ID_ADD);
    if (s >= 0) {
        add(QStringLiteral("Edit.png"), TranslatedTexts.t_edit, ID_EDIT);
        add(QStringLiteral("Delete.png"), TranslatedTexts.t_delete, ID_DELETE);
        if (s > 0)
            add(QStringLiteral("Up.png"), TranslatedTexts.t_move_up, ID_MOVE_UP);
        if (s < BlfConfigTable.count - 1)
            add(QStringLiteral("Down.png"), TranslatedTexts.t_move_down, ID_MOVE_DOWN);
    }
    return menu;
}

// --- Imports and export ----------------------------------------------------------

void CconfigBLF::RunImport(CDialog& dialog)
{
    if (dialog.DoModal() != IDOK)
        return;
    FillBlfList();
    UpdateListButtons();
}

void CconfigBLF::OnBnClickedExternalImport()
{
    CBLFSync dialog(m_list->topLevelItemCount(), AccountNames());
    dialog.confirm = ConfigAlert;
    RunImport(dialog);
}

void CconfigBLF::OnBnClickedCsvImport()
{
    BrowseBLFs dialog(m_list->topLevelItemCount(), AccountNames());
    dialog.confirm = ConfigAlert;
    RunImport(dialog);
}

void CconfigBLF::OnBnClickedGridImport()
{
    if (ButtonState(IDC_GRID_IMPORT) == 2)
        return;
    BrowseBLFGrid dialog;
    dialog.confirm = ConfigAlert;
    RunImport(dialog);
}

void CconfigBLF::OnBnClickedExport()
{
    // An empty path means no file was chosen, and the export ends without a message.
    const QString path = BlfImportDialog::ChooseFile(parentWidget(), TranslatedTexts.t_export_file, true);
    if (!path.isEmpty())
        ExportTo(path);
}

// Writes the table in memory, so changes not yet saved to the database are part of the file. The
// result is reported in a box either way, and a failure is logged too.
bool CconfigBLF::ExportTo(const QString& path)
{
    if (!WriteBlfCsvFile(path, BlfConfigTable)) {
        AppLog(QStringLiteral("OnBnClickedExport"), QStringLiteral("File Not Open"));
        MessageBox(GetSafeHwnd(), QStringLiteral("Sorry, File not Saved"), QStringLiteral("Export File"), MB_OK);
        return false;
    }
    MessageBox(GetSafeHwnd(), TranslatedTexts.t_export_saved + QStringLiteral(": ") + QFileInfo(path).absoluteFilePath(),
               TranslatedTexts.t_export_file, MB_OK);
    return true;
}

// --- Save --------------------------------------------------------------------------

bool CconfigBLF::SaveSettings()
{
    // All controls are read into locals before the transaction starts, so the database and
    // AppSettings receive the same values.
    const int sortBy = SelectedOr(ComboOf(IDC_SORT), AppSettings.BLFSortBy);
    const QString pickupPrefix = TextOf(IDC_PICKUP_PREFIX).left(kPrefixMax);
    const QString pickupSuffix = TextOf(IDC_PICKUP_SUFFIX).left(kPrefixMax);
    const QString bargeinPrefix = TextOf(IDC_BARGEIN_PREFIX).left(kPrefixMax);
    const QString bargeinSuffix = TextOf(IDC_BARGEIN_SUFFIX).left(kPrefixMax);
    const int alertMode = SelectedOr(ComboOf(IDC_ALERT), AppSettings.BLFRingAlertMode);
    const int alertDelay = NumberOf(IDC_DELAY);
    const int spacing = SelectedOr(ComboOf(IDC_SPACING), AppSettings.BLFSpacing);
    const int showExt = IsOn(IDC_SHOW_EXT) ? 1 : 0;
    const int showLabel1 = IsOn(IDC_SHOW_LABEL1) ? 1 : 0;
    const int showLabel2 = IsOn(IDC_SHOW_LABEL2) ? 1 : 0;
    const int pickup = IsOn(IDC_PICKUP) ? 1 : 0;
    const int bargeIn = IsOn(IDC_BARGEIN) ? 1 : 0;

    ConfigStore store(QStringLiteral("Config.sqlite"), QStringLiteral("SaveBlfPage"));
    store.Begin();
    store.WriteSetting(QStringLiteral("BLFSortBy"), sortBy);
    // The rows are left alone when the table is not marked as loaded, since its contents then do
    // not stand for what the database holds. The settings are written regardless.
    if (blfConfigTableLoaded)
        store.ExecWith(WriteBlfConfigRows, QStringLiteral("The BLF rows were not written"));
    store.WriteSetting(QStringLiteral("PickupPrefix"), pickupPrefix);
    store.WriteSetting(QStringLiteral("PickupSuffix"), pickupSuffix);
    store.WriteSetting(QStringLiteral("BargeinPrefix"), bargeinPrefix);
    store.WriteSetting(QStringLiteral("BargeinSuffix"), bargeinSuffix);
    store.WriteSetting(QStringLiteral("BLFRingAlertMode"), alertMode);
    store.WriteSetting(QStringLiteral("BLFRingAlertDelay"), alertDelay);
    store.WriteSetting(QStringLiteral("BLFSpacing"), spacing);
    store.WriteSetting(QStringLiteral("ShowBLF_Ext"), showExt);
    store.WriteSetting(QStringLiteral("ShowBLF_Label1"), showLabel1);
    store.WriteSetting(QStringLiteral("ShowBLF_Label2"), showLabel2);
    store.WriteSetting(QStringLiteral("BLFAllowPickUp"), pickup);
    store.WriteSetting(QStringLiteral("BLFAllowBargeIn"), bargeIn);
    store.WriteSetting(QStringLiteral("BLFStateManualOverride"), m_override);
    // When the commit fails the page returns before touching AppSettings, so the running program
    // keeps the values it had. BlfConfigTable still holds the edits.
    if (!store.Commit()) {
        AppLog(QStringLiteral("SaveBlfPage"), QStringLiteral("The BLF settings were not saved"));
        return false;
    }

    // Memory follows the database.
    AppSettings.BLFSortBy = sortBy;
    AppSettings.PickupPrefix = pickupPrefix;
    AppSettings.PickupSuffix = pickupSuffix;
    AppSettings.BargeinPrefix = bargeinPrefix;
    AppSettings.BargeinSuffix = bargeinSuffix;
    AppSettings.BLFRingAlertMode = alertMode;
    AppSettings.BLFRingAlertDelay = alertDelay;
    AppSettings.BLFSpacing = spacing;
    AppSettings.ShowBLF_Ext = showExt;
    AppSettings.ShowBLF_Label1 = showLabel1;
    AppSettings.ShowBLF_Label2 = showLabel2;
    AppSettings.BLFAllowPickUp = pickup;
    AppSettings.BLFAllowBargeIn = bargeIn;
    AppSettings.BLFStateManualOverride = m_override;
    return true;
}
