/*
 * Shows the stored calls in a table that can be filtered by day, sorted, redialled from, annotated
 * and exported as CSV. ShowRows is the path of the data: RecentQuery::readList reads the database,
 * its rows become ShownRow entries, and the model is then compared as a whole or patched row by
 * row. A picked row goes through SelChangedLastCall, which reads the stored note and number, dials
 * if asked and sets the note buttons. m_filling mutes that path while the list is refilled or
 * cleared. Button state 0 is ready, 1 is on, and 2 makes the note buttons do nothing. OnInitDialog
 * creates the list and the model.
 */
#include "history/cLastCall.h"

#include "controls/CGdiPlusBitmap.h"
#include "controls/CGdipButton.h"
#include "controls/CThemeFiles.h"
#include "controls/ConsoleHost.h"
#include "controls/PictureList.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/TranslatedTexts.h"
#include "foundation/WinVersionInfo.h"
#include "history/RecentCsvExport.h"
#include "history/RecentNotes.h"
#include "history/RecentNotesPanel.h"
#include "platform/MessageBox.h"
#include "sipengine/CallControl.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QItemSelectionModel>
#include <QTableView>

namespace {

// The same database serves the list, the notes and the export.
const QString kRuntimeDb = QStringLiteral("Runtime.sqlite");
constexpr int kPictureSize = 48;

// The buttons in the order of m_buttons.
constexpr int kButtonIds[6] = {cLastCall::IDC_RECENT_ALL,       cLastCall::IDC_RECENT_TODAY,
                               cLastCall::IDC_RECENT_YESTERDAY, cLastCall::IDC_RECENT_SAVE_NOTE,
                               cLastCall::IDC_RECENT_CLEAR_NOTE, cLastCall::IDC_RECENT_EXPORT};

// The position in this table is the picture number that Picture() and the model work with, so the
// order has to match the picture numbers of RecentQuery.
const char* const kPictureFiles[RecentQuery::PictureCount] = {
    "images/LastCall_OUT.bmp",         "images/LastCall_IN.bmp",         "images/LastCall_MISSED.bmp",
    "images/LastCall_OK.bmp",          "images/LastCall_REJECTED.bmp",   "images/LastCall_TRANSFERRED.bmp",
    "images/LastCall_MESSAGEBOX.bmp",  "images/LastCall_NOTES.bmp",      "images/Contact_Dial.bmp"};

cLastCall::SaveFileChooser& saveFileChooser()
{
    // Made on first use and shared by all cLastCall objects. While it is empty, the export asks
    // with QFileDialog.
    static cLastCall::SaveFileChooser chooser;
    return chooser;
}

// A list picture: pixels of exactly red 25, green 0, blue 0 are transparent.
QIcon loadListPicture(const QString& path)
{
    CGdiPlusBitmap picture;
    if (!picture.Load(path))
        return QIcon();
    const QImage& image = picture.Bitmap();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(qRgb(25, 0, 0), Qt::MaskInColor)));
    return QIcon(pixmap);
}

// A picture of the context menu, logged by name when it is missing.
QIcon loadMenuPicture(CThemeFiles& files, const QString& name)
{
    // An icon made from a file name is not null even if the file is missing, so a missing file is
    // recognised by the icon offering no sizes.
    const QIcon icon(files.FilePath(QStringLiteral("images/") + name));
    if (icon.availableSizes().isEmpty())
        AppLog(QStringLiteral("OnMRClickRecentList"), QStringLiteral("File Not Found: ") + name);
    return icon;
}

HWND ownerHandle(const QWidget* w)
{
    const CWnd* owner = w ? CWndFromWidget(w) : nullptr;
    return owner ? owner->GetSafeHwnd() : nullptr;
}

} // namespace

cLastCall::cLastCall(QWidget* parent) : CDialog(173, parent), m_clock(CallLogTime::systemClock())
{
    // Qt::Widget makes the dialog a plain child inside its parent instead of a window of its own.
    setWindowFlags(Qt::Widget);
    setAutoFillBackground(true);
}

cLastCall::~cLastCall() = default;

void cLastCall::SetSaveFileChooser(SaveFileChooser chooser) { saveFileChooser() = std::move(chooser); }

// ---- Initialisation ----

BOOL cLastCall::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The buttons have to exist before their visibility is set further down and before OnSize
    // places them.
    LoadTheme();

    m_model = new RecentListModel(this);
    m_list = new QTableView(this);
    m_list->setModel(m_model);
    ::SetDlgCtrlID(m_list, IDC_RECENT_LIST);
    m_list->setFont(QFont(QStringLiteral("Verdana"), 12));
    PictureList::SetUp(m_list, kPictureSize);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    LoadPictures();

    for (CGdipButton* b : m_buttons)
        if (b)
            b->setVisible(AppSettings.ShowLastCallToolbar);

    const TranslatedTextsRecord& t = TranslatedTexts;
    m_model->SetHeaders({t.t_recent_dial, t.t_recent_direction, t.t_recent_number, t.t_recent_time,
                         t.t_recent_duration, t.t_recent_action, t.t_recent_dest, t.t_recent_note});
    for (int c = 0; c < ColCount; ++c)
        m_list->setColumnWidth(c, 1);

    connect(m_list, &QTableView::clicked, this,
            [this](const QModelIndex& at) { OnClickRecentList(at.row(), at.column()); });
    // setModel gives the view a new selection model, so this connection must come after it.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { OnItemChangedRecentList(); });
    connect(m_list, &QTableView::doubleClicked, this, [this](const QModelIndex&) { OnDblClickRecentList(); });
    connect(m_list, &QTableView::customContextMenuRequested, this, &cLastCall::OnMRClickRecentList);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, &cLastCall::OnColumnClickRecentList);

    // ShowRows writes to this label without checking it, so it must be made before LoadList is
    // called.
    m_failure = new QLabel(this);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setStyleSheet(QStringLiteral("QLabel { background: #fff4d6; color: #7a3b00; padding: 8px; }"));
    m_failure->hide();

    ApplyBackground();
    UpdateSortArrows();
    LoadList();
    OnSize(width(), height());
    return TRUE;
}

void cLastCall::LoadTheme()
{
    CThemeFiles files;
    files.CurrentFolder();
    const QString off = files.ImagePath(QStringLiteral("TabSmallOFF"));
    const QString on = files.ImagePath(QStringLiteral("TabSmallON"));
    const QRect face = files.ImageRect(QStringLiteral("TabSmallOFF"));

    QString fontFace = QStringLiteral("Arial");
    int size = 80, r = 0, g = 0, b = 0;
    consoleHost().GetTabFont(fontFace, size, r, g, b);
    // Captions are set 40 smaller than the tab font: the preset size of 80 becomes 40.
    size -= 40;
    int br = 0, bg = 0, bb = 0;
    consoleHost().GetBackgroundColor(br, bg, bb);

    const TranslatedTextsRecord& t = TranslatedTexts;
    const QString captions[6] = {t.t_recent_all,       t.t_recent_today,      t.t_recent_yesterday,
                                 t.t_recent_note_save, t.t_recent_note_clear, t.t_recent_export};
    // Each button is stored at the position of its id in kButtonIds; Button() relies on that to
    // find it again.
    for (int i = 0; i < 6; ++i) {
        const int id = kButtonIds[i];
        auto* button = new CGdipButton(this, id);
        if (!button->LoadMainImage(off))
            AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: TabSmallOFF"));
        // Save Note and Clear Note get no second picture: this class puts them in states 0 and 2,
        // not in state 1.
        const bool note = id == IDC_RECENT_SAVE_NOTE || id == IDC_RECENT_CLEAR_NOTE;
        if (!note && !button->LoadAlternateImage(on))
            AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: TabSmallON"));
        int x = 0, y = 0;
        CThemeFiles::CenterText(button, size, fontFace, captions[i], x, y, face);
        button->SetCaption(true, captions[i], x, y, fontFace, size, r, g, b);
        button->SetBackColor(br, bg, bb);
        button->resize(face.size());
        m_buttons[i] = button;
    }
    SetButtonState(IDC_RECENT_ALL, 1);
    SetButtonState(IDC_RECENT_SAVE_NOTE, 2);
    SetButtonState(IDC_RECENT_CLEAR_NOTE, 2);
}

void cLastCall::LoadPictures()
{
    CThemeFiles files;
    files.CurrentFolder();
    for (int i = 0; i < RecentQuery::PictureCount; ++i) {
        // A missing picture leaves its place empty, so the others keep their meaning.
        m_pictures[i] = loadListPicture(files.FilePath(QString::fromLatin1(kPictureFiles[i])));
        if (m_pictures[i].isNull())
            AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: ") + QString::fromLatin1(kPictureFiles[i]));
    }
    if (m_model)
        m_model->SetPictures(m_pictures);
}

void cLastCall::ApplyBackground()
{
    int r = 0, g = 0, b = 0;
    consoleHost().GetBackgroundColor(r, g, b);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(r, g, b));
    setPalette(pal);
}

QString cLastCall::Separator() const
{
    // Worked out once and kept, as the Windows version cannot change while the program runs. The
    // separator goes into the row texts: a space on Windows XP, a line break elsewhere.
    static const bool xp = WinVersionInfo().IsWindowsXP();
    return xp ? QStringLiteral(" ") : QStringLiteral("\n");
}

// ---- The list ----

void cLastCall::LoadList() { ShowRows(false); }

void cLastCall::RefreshList()
{
    if (!m_list)
        return;
    ShowRows(true);
    // ShowRows drops the selection while m_filling mutes the signal, so the note buttons still
    // show the state of the old row; this switches them off.
    ClearSelection();
}

// With keep false the list is read in full and starts at the top; with keep true it is updated in
// place and stays at its scroll position. If the read fails, keep true leaves the old rows under
// the failure text, while keep false empties the list, since its rows would belong to the earlier
// filter or order.
void cLastCall::ShowRows(bool keep)
{
    if (!m_list)
        return;
    const RecentQuery::Day day = RecentQuery::dayOf(m_clock);
    // A new day changes what the filters list and the time texts: everything
    // is read again.
    const bool incremental = keep && m_mark.valid && day.today == m_readDay.today && day.yesterday == m_readDay.yesterday;
    // m_mark and m_readDay carry over from the reads before. At the first refresh after midnight,
    // today no longer equals m_readDay.today, so the read is a full one; another refresh on the
    // same day can be incremental once the mark is valid.
    RecentQuery::Reading reading;
    const bool read = RecentQuery::readList(kRuntimeDb, m_filterMode, m_sortColumn, m_sortDescending, day, incremental,
                                            m_readDay.now, m_mark, reading, QStringLiteral("LoadList"));
    // Changing the model can change the selection; m_filling keeps OnItemChangedRecentList from
    // reading notes for rows that are only passing through. Every way out from here has to reset
    // it.
    m_filling = true;
    if (!read) {
        m_rowsRead = 0;
        if (!keep)
            m_model->Reset({});
        m_failure->setText(QStringLiteral("The recent calls could not be read."));
        m_failure->show();
        m_failure->raise();
        m_filling = false;
        return;
    }
    // The day is taken over only after a read that worked, so after a failure the next attempt
    // still compares with the last good one.
    m_readDay = day;
    m_rowsRead = static_cast<int>(reading.rows.size());
    m_failure->hide();
    m_failure->clear();
    // Taken before the rows change, since the scroll bar can move with them.
    const int scroll = m_list->verticalScrollBar()->value();
    m_list->clearSelection();
    const QString separator = Separator();
    m_model->SetDay(day, separator);
    std::vector<ShownRow> want;
    want.reserve(reading.rows.size());
    for (const RecentRow& r : reading.rows)
        want.push_back(RecentListModel::MakeRow(r, separator));
    reading.rows = {};
    if (reading.full)
        UpdateRows(std::move(want));
    else
        UpdateChangedRows(reading.changed, want);
    m_list->verticalScrollBar()->setValue(keep ? scroll : 0);
    m_filling = false;
}

// Turns the shown rows into the wanted ones with single inserts, updates and removals. p walks
// down want, and the rows above p already match. With 5, 4, 3 shown and 6, 5, 4 wanted, 6 is not
// shown yet and is inserted at row 0, 5 and 4 are updated at rows 1 and 2, and 3 is left over at
// the bottom and removed after the loop.
void cLastCall::UpdateRows(std::vector<ShownRow> want)
{
    // The loop relies on this reference following the model while rows are inserted and removed.
    const std::vector<ShownRow>& shownRows = m_model->Rows();
    if (shownRows.empty()) {
        m_model->Reset(std::move(want));
        return;
    }
    QSet<qint64> wanted, shown;
    for (const ShownRow& r : want)
        wanted.insert(r.id);
    for (const ShownRow& r : shownRows)
        shown.insert(r.id);
    // A duplicate id makes a set smaller than its list. An id then no longer names a single row,
    // and the whole list is reset instead.
    bool inStep = wanted.size() == static_cast<qsizetype>(want.size())
                  && shown.size() == static_cast<qsizetype>(shownRows.size());
    size_t p = 0;
    while (inStep && p < want.size()) {
        const ShownRow& w = want[p];
        const int row = static_cast<int>(p);
        if (p < shownRows.size() && shownRows[p].id == w.id) {
            m_model->Update(row, w);
            ++p;
        } else if (!shown.contains(w.id)) {
            m_model->Insert(row, w);
            shown.insert(w.id);
            ++p;
        } else if (p < shownRows.size() && !wanted.contains(shownRows[p].id)) {
            // p stays where it is, because the next shown row moves up into this place: with 5, 4,
            // 3 shown and 5, 3 wanted, 4 is dropped at row 1 and 3 is then found there.
            shown.remove(shownRows[p].id);
            m_model->Remove(row);
        } else {
            // Both rows are still needed but stand in a different order, as with 5, 4 shown and 4,
            // 5 wanted. The changes made up to here do not matter, since Reset replaces the whole
            // list.
            inStep = false; // another order
        }
    }
    if (inStep) {
        m_model->Remove(static_cast<int>(want.size()), m_model->rowCount() - static_cast<int>(want.size()));
        return;
    }
    m_model->Reset(std::move(want));
}

// The binary search in UpdateChangedRows depends on this being the same order as that of the rows
// readList returns.
bool cLastCall::ListedBefore(const ShownRow& a, const ShownRow& b) const
{
    return RecentQuery::listedBefore(a.sortKind, a.sortValue, a.id, b.sortKind, b.sortValue, b.id, m_sortDescending);
}

// Patches the list from the ids that were written and the rows that were read. The ids in changed
// must be ascending, because binary_search looks through them, and free of duplicates, because an
// id that comes twice could be put into place twice.
void cLastCall::UpdateChangedRows(const std::vector<qint64>& changed, const std::vector<ShownRow>& want)
{
    const auto wanted = [&want](qint64 id) {
        for (const ShownRow& w : want)
            if (w.id == id)
                return &w;
        return static_cast<const ShownRow*>(nullptr);
    };
    // Rows that stay where they are get their cells rewritten; the others
    // leave the list and the wanted ones come back at their place.
    std::vector<const ShownRow*> place;
    const auto settle = [&](qint64 id) {
        // A row that is shown and wanted is rewritten in place if its sort key is the same; with
        // another key it is removed and queued. A row that is shown but not wanted is removed, one
        // that is wanted but not shown is queued, and an id that is neither changes nothing.
        const int at = m_model->FindRow(id);
        const ShownRow* w = wanted(id);
        if (at >= 0 && w) {
            const ShownRow& shown = m_model->Rows()[static_cast<size_t>(at)];
            if (shown.sortKind == w->sortKind && shown.sortValue == w->sortValue) {
                m_model->Update(at, *w);
                return;
            }
        }
        if (at >= 0)
            m_model->Remove(at);
        if (w)
            place.push_back(w);
    };
    for (qint64 id : changed)
        settle(id);
    // Rows that time alone brought into the filter were not written.
    for (const ShownRow& w : want)
        if (!std::binary_search(changed.begin(), changed.end(), w.id))
            settle(w.id);
    // By now the rows whose sort key changed have left, so the remaining ones are in order and
    // lower_bound finds the right gap. Each insert keeps that order for the next search. The
    // pointers in place stay valid because want is not altered.
    for (const ShownRow* w : place) {
        const std::vector<ShownRow>& rows = m_model->Rows();
        const auto at = std::lower_bound(rows.begin(), rows.end(), *w,
                                         [this](const ShownRow& a, const ShownRow& b) { return ListedBefore(a, b); });
        m_model->Insert(static_cast<int>(at - rows.begin()), *w);
    }
}

int cLastCall::CellPicture(int row, int column) const { return m_model ? m_model->Picture(row, column) : -1; }

QIcon cLastCall::Picture(int index) const
{
    return index >= 0 && index < RecentQuery::PictureCount ? m_pictures[static_cast<size_t>(index)] : QIcon();
}

int cLastCall::RowCount() const { return m_model ? m_model->rowCount() : 0; }

qint64 cLastCall::RowId(int row) const { return m_model ? m_model->Id(row) : -1; }

int cLastCall::FindRowById(int id) const { return m_model ? m_model->FindRow(id) : -1; }

void cLastCall::SetNoteIcon(int row, bool on)
{
    if (m_model)
        m_model->SetNote(row, on);
}

// Gives the top row of the first selected range, or -1 when nothing is selected.
int cLastCall::SelectedRow() const
{
    if (!m_list || !m_list->selectionModel())
        return -1;
    const QItemSelection selection = m_list->selectionModel()->selection();
    return selection.isEmpty() ? -1 : selection.first().top();
}

QString cLastCall::LoadFailure() const { return m_failure && !m_failure->isHidden() ? m_failure->text() : QString(); }

void cLastCall::SelectRow(int row)
{
    if (!m_list || row < 0 || row >= RowCount())
        return;
    const QModelIndex at = m_model->index(row, ColNumber);
    // If this changes the selection, selectionChanged follows, so the note of the row is read and
    // shown as if the user had picked it.
    m_list->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollTo(at, QAbstractItemView::EnsureVisible);
}

void cLastCall::ClearSelection()
{
    if (m_list) {
        m_filling = true;
        m_list->clearSelection();
        m_list->setCurrentIndex(QModelIndex());
        m_filling = false;
    }
    SetButtonState(IDC_RECENT_SAVE_NOTE, 2);
    SetButtonState(IDC_RECENT_CLEAR_NOTE, 2);
}

// ---- Sorting and filters ----

void cLastCall::UpdateSortArrows()
{
    if (!m_list)
        return;
    QHeaderView* header = m_list->horizontalHeader();
    header->setSortIndicator(m_sortColumn, m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The header font: 12-point Verdana, or smaller when the columns need it.
    LayoutColumns();
}

void cLastCall::OnColumnClickRecentList(int column)
{
    if (column >= RecentQuery::kFirstSortColumn && column <= RecentQuery::kLastSortColumn) {
        // A click on the column already sorted by turns the direction; a click on another column
        // keeps the direction and changes only the column.
        if (column == m_sortColumn)
            m_sortDescending = !m_sortDescending;
        else
            m_sortColumn = column;
        UpdateSortArrows();
        LoadList();
        return;
    }
    // The dial column orders nothing; the header keeps showing the real order.
    UpdateSortArrows();
}

// All, Today and Yesterday act as one switch: the chosen button gets state 1 and the other two get
// 0.
void cLastCall::SetFilter(int mode)
{
    m_filterMode = mode;
    SetButtonState(IDC_RECENT_ALL, mode == RecentQuery::FilterAll ? 1 : 0);
    SetButtonState(IDC_RECENT_TODAY, mode == RecentQuery::FilterToday ? 1 : 0);
    SetButtonState(IDC_RECENT_YESTERDAY, mode == RecentQuery::FilterYesterday ? 1 : 0);
    LoadList();
}

void cLastCall::OnBnClickedAll() { SetFilter(RecentQuery::FilterAll); }
void cLastCall::OnBnClickedToday() { SetFilter(RecentQuery::FilterToday); }
void cLastCall::OnBnClickedYesterday() { SetFilter(RecentQuery::FilterYesterday); }

// ---- Buttons ----

CGdipButton* cLastCall::Button(int id) const
{
    for (int i = 0; i < 6; ++i)
        if (kButtonIds[i] == id)
            return m_buttons[static_cast<size_t>(i)];
    return nullptr;
}

void cLastCall::SetButtonState(int id, int state)
{
    if (CGdipButton* b = Button(id)) {
        b->SetState(state);
        b->update();
    }
}

int cLastCall::ButtonState(int id) const
{
    const CGdipButton* b = Button(id);
    // An id without a button counts as state 2, so the handlers that ask for the state do nothing.
    return b ? b->GetState() : 2;
}

void cLastCall::EnableSaveNote(bool enable) { SetButtonState(IDC_RECENT_CLEAR_NOTE, enable ? 0 : 2); }

BOOL cLastCall::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The context menu packs its ids with BN_CLICKED too, so buttons and menu items share this
    // switch and its handlers.
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_RECENT_ALL: OnBnClickedAll(); return TRUE;
        case IDC_RECENT_TODAY: OnBnClickedToday(); return TRUE;
        case IDC_RECENT_YESTERDAY: OnBnClickedYesterday(); return TRUE;
        case IDC_RECENT_SAVE_NOTE: OnBnClickedSaveNotes(); return TRUE;
        case IDC_RECENT_CLEAR_NOTE:
        case ID_MENU_CLEAR_NOTE: OnBnClickedClearNotes(); return TRUE;
        case ID_MENU_EDIT_NOTE: OnMenuEditNote(); return TRUE;
        case IDC_RECENT_EXPORT: OnBnClickedExport(); return TRUE;
        default: break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

// ---- Selection, redial and the notes ----

bool cLastCall::NotesOfCallOnShow() const { return m_notes && m_notes->GetNotesMode() == RecentNotesPanel::CallNote; }

QString cLastCall::RecentNoteText() const { return m_notes ? m_notes->GetRecentNote() : QString(); }

// Runs for a new selection, a click and a redial. The number dialled is the one stored in the
// database; text is the number on show and is only tested for being empty. If the record cannot be
// read, both the call and the display of the note are skipped.
void cLastCall::SelChangedLastCall(bool dial, const QString& text, int row)
{
    if (row < 0)
        return;
    QString note, number;
    if (RecentNotes::read(kRuntimeDb, RowId(row), note, QStringLiteral("SelChangedLastCall"), &number)) {
        if (dial && !text.isEmpty() && !number.isNull()) {
            engineHost().setTransferTarget(number);
            // The hold comes before sipCall, so that it is not requested once the new call exists.
            sipHoldAll();
            sipCall(selectedAccount, number, CALL_MODE_CALLBACK);
        }
        if (m_notes)
            m_notes->ShowRecentNote(note);
    } else {
        AppLog(QStringLiteral("SelChangedLastCall"), QStringLiteral("ID not found in Recent Call Database"));
        note.clear();
    }
    // In CallNote mode both note buttons are off. Otherwise Save Note is ready when the text in
    // the panel differs from the stored note, and Clear Note when the stored note is not empty:
    // with "abc" both stored and on show, Save Note gets 2 and Clear Note gets 0.
    if (NotesOfCallOnShow()) {
        SetButtonState(IDC_RECENT_SAVE_NOTE, 2);
        SetButtonState(IDC_RECENT_CLEAR_NOTE, 2);
    } else {
        SetButtonState(IDC_RECENT_SAVE_NOTE, note == RecentNoteText() ? 2 : 0);
        SetButtonState(IDC_RECENT_CLEAR_NOTE, note.isEmpty() ? 2 : 0);
    }
}

void cLastCall::OnItemChangedRecentList()
{
    if (!m_filling)
        SelChangedLastCall(false, QString(), SelectedRow());
}

// A click on a new row arrives twice: first through selectionChanged, which does not dial, then
// here, where a click in the dial column places the call. A click on the row already selected
// arrives only here.
void cLastCall::OnClickRecentList(int row, int column)
{
    if (!m_list || row < 0 || row >= RowCount())
        return;
    SelChangedLastCall(column == ColDial, m_model->Text(row, ColNumber).left(255), SelectedRow());
}

BOOL cLastCall::PreTranslateMessage(QKeyEvent* key)
{
    // Enter of the main block calls the selected row back; the keypad's Enter
    // and every other key are the main window's.
    if (key->type() == QEvent::KeyPress && key->key() == Qt::Key_Return && !(key->modifiers() & Qt::KeypadModifier)) {
        OnOK();
        return TRUE;
    }
    return consoleHost().PreTranslateMessage(key);
}

void cLastCall::OnOK()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    SelChangedLastCall(true, m_model->Text(row, ColNumber).left(255), row);
}

void cLastCall::OnCancel()
{
    // Cancelling does not end the dialog; it only hands the input back to the main window.
    consoleHost().FocusMainWindow();
}

void cLastCall::OnDblClickRecentList()
{
    if (!m_notes || NotesOfCallOnShow())
        return;
    // Save Note is made ready before the focus moves, and the text is selected once the edit has
    // it. The list can lose the focus here, which OnKillFocusRecentList accepts without dropping
    // the selected row.
    SetButtonState(IDC_RECENT_SAVE_NOTE, 0);
    if (QWidget* edit = m_notes->RecentNoteEdit())
        edit->setFocus(Qt::OtherFocusReason);
    m_notes->SelectRecentNote();
}

void cLastCall::OnMenuEditNote() { OnDblClickRecentList(); }

bool cLastCall::eventFilter(QObject* watched, QEvent* e)
{
    // The viewport also changes its width when the vertical scroll bar comes or goes, without a
    // resize of the dialog, so the columns are laid out from here too.
    if (m_list && watched == m_list->viewport() && e->type() == QEvent::Resize)
        LayoutColumns();
    if (watched == m_list && e->type() == QEvent::FocusOut) {
        // A menu or another window taking the input leaves the list as it is.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            OnKillFocusRecentList(QApplication::focusWidget());
    }
    return CDialog::eventFilter(watched, e);
}

// Decides whether the selected row survives the loss of focus. It does when the focus goes to the
// note edit or to one of the two note buttons, because saving needs SelectedRow(), and also in
// CallNote mode. In other cases, including a null newFocus, the selection is cleared and the panel
// is told to show line -1.
void cLastCall::OnKillFocusRecentList(QWidget* newFocus)
{
    QWidget* edit = m_notes ? m_notes->RecentNoteEdit() : nullptr;
    if (edit && newFocus && (newFocus == edit || edit->isAncestorOf(newFocus))) {
        SetButtonState(IDC_RECENT_SAVE_NOTE, 0);
        return;
    }
    const QWidget* save = Button(IDC_RECENT_SAVE_NOTE);
    const QWidget* clear = Button(IDC_RECENT_CLEAR_NOTE);
    if (newFocus && (newFocus == save || newFocus == clear))
        return;
    if (NotesOfCallOnShow())
        return;
    ClearSelection();
    if (m_notes)
        m_notes->ShowNotesForLine(-1);
}

void cLastCall::OnBnClickedSaveNotes()
{
    if (ButtonState(IDC_RECENT_SAVE_NOTE) == 2)
        return;
    const QString text = RecentNoteText();
    const int row = SelectedRow();
    if (row >= 0) {
        QString cause;
        const auto result = RecentNotes::write(kRuntimeDb, RowId(row), text, &cause, QStringLiteral("OnBnClickedSaveNotes"));
        if (result == RecentNotes::WriteResult::Failed) {
            // The note stays in the edit and Save Note stays enabled, so the
            // operator can try again; the list keeps showing what is stored.
            MessageBox(ownerHandle(parentWidget()), QStringLiteral("Sorry, Unable to save the note: ") + cause,
                       TranslatedTexts.t_recent_note_save, MB_OK | MB_ICONERROR);
            return;
        }
        // Any result but Failed counts as done. The icon is set directly, without reading the list
        // again, and an empty text takes it away.
        SetNoteIcon(row, !text.isEmpty());
        SelectRow(row);
        m_list->setFocus(Qt::OtherFocusReason);
    }
    // This comes last because the selection change above can set the button itself. With no row
    // selected nothing is written, and the button is switched off all the same.
    SetButtonState(IDC_RECENT_SAVE_NOTE, 2);
}

void cLastCall::OnBnClickedClearNotes()
{
    if (ButtonState(IDC_RECENT_CLEAR_NOTE) == 2)
        return;
    // Only the text in the panel is cleared; the stored note stays until Save Note writes the
    // empty text. That is why Save Note is made ready here.
    if (m_notes)
        m_notes->ClearRecentNote();
    SetButtonState(IDC_RECENT_CLEAR_NOTE, 2);
    SetButtonState(IDC_RECENT_SAVE_NOTE, 0);
}

// ---- Context menu ----

void cLastCall::OnMRClickRecentList(const QPoint& listPos)
{
    if (!m_list)
        return;
    const QModelIndex at = m_list->indexAt(listPos);
    if (at.isValid())
        OnClickRecentList(at.row(), at.column());
    if (m_menu) {
        m_menu->close();
        m_menu->deleteLater();
    }
    // With no row picked there is nothing to offer.
    if (SelectedRow() < 0)
        return;
    CThemeFiles files;
    files.CurrentFolder();
    auto* menu = new QMenu(this);
    // popup() returns while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* edit = menu->addAction(loadMenuPicture(files, QStringLiteral("Edit.png")), TranslatedTexts.t_recent_note_edit);
    edit->setData(ID_MENU_EDIT_NOTE);
    // Clear is offered only while the Clear Note button is usable, but its picture is loaded
    // either way, so a missing file is logged even when the item is left out.
    const QIcon clearPicture = loadMenuPicture(files, QStringLiteral("Clear.png"));
    if (ButtonState(IDC_RECENT_CLEAR_NOTE) != 2)
        menu->addAction(clearPicture, TranslatedTexts.t_recent_note_clear)->setData(ID_MENU_CLEAR_NOTE);
    connect(menu, &QMenu::triggered, this,
            [this](QAction* a) { OnCommand(MAKEWPARAM(a->data().toInt(), BN_CLICKED), 0); });
    m_menu = menu;
    menu->popup(m_list->viewport()->mapToGlobal(listPos));
}

// ---- Export ----

void cLastCall::OnBnClickedExport()
{
    const QString title = TranslatedTexts.t_export_file;
    QWidget* owner = parentWidget();
    QString path;
    if (saveFileChooser())
        path = saveFileChooser()(owner, title);
    else
        path = QFileDialog::getSaveFileName(owner, title, QString(), QStringLiteral("CSV Files (*.csv)"));
    // An empty path means that the choice was cancelled.
    if (path.isEmpty())
        return;
    ExportTo(path);
}

bool cLastCall::ExportTo(const QString& path)
{
    const HWND owner = ownerHandle(parentWidget());
    QString error;
    // The export is given neither the filter nor the sort order, so what it writes does not depend
    // on what the list shows at the moment.
    const RecentCsvExport::Result result = RecentCsvExport::write(kRuntimeDb, path, &error);
    if (result == RecentCsvExport::Result::FileNotOpen) {
        MessageBox(owner, QStringLiteral("Sorry, Unable to save file"), QStringLiteral("Export Recent List"), MB_OK);
        return false;
    }
    if (result != RecentCsvExport::Result::Written) {
        MessageBox(owner, QStringLiteral("Sorry, Unable to save file: ") + error, QStringLiteral("Export Recent List"),
                   MB_OK | MB_ICONERROR);
        return false;
    }
    MessageBox(owner, TranslatedTexts.t_export_saved + QStringLiteral(": ") + QFileInfo(path).absoluteFilePath(),
               TranslatedTexts.t_export_file, MB_OK);
    return true;
}

// ---- Layout ----

void cLastCall::resizeEvent(QResizeEvent* e)
{
    CDialog::resizeEvent(e);
    OnSize(e->size().width(), e->size().height());
}

void cLastCall::LayoutColumns()
{
    if (!m_list)
        return;
    const bool hideNotes = AppSettings.HideNoteEnabled;
    // A count of ColNote keeps columns 0 to ColNote - 1 and so drops the note column.
    if (hideNotes && m_model->columnCount() > ColNote)
        m_model->SetColumnCount(ColNote);
    const int columns = m_model->columnCount();
    // What each column needs in the list's fonts: its header (text, margins
    // and the sort arrow) and, for the time and the duration, their longest
    // forms (and the grid line); the picture columns at least their picture.
    QHeaderView* header = m_list->horizontalHeader();
    const QFontMetrics cells(m_list->font());
    // The style's margin plus 1 on both sides, and 1 more for the grid line: a style margin of 2
    // gives 2 * 3 + 1 = 7 pixels.
    const int textMargin = 2 * (m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1) + 1;
    auto widest = [&cells](std::initializer_list<QString> texts) {
        int w = 0;
        for (const QString& t : texts)
            w = std::max(w, cells.horizontalAdvance(t));
        return w;
    };
    int least[ColCount] = {};
    // Besides returning the sum, this refills least[], whose values depend on the header font in
    // force.
    auto measure = [&] {
        int sum = 0;
        for (int c = 0; c < columns; ++c) {
            least[c] = std::max(0, header->sectionSizeHint(c));
            if (c == ColDial || c == ColDirection || c == ColAction || c == ColNote)
                least[c] = std::max(least[c], kPictureSize);
            if (c == ColTime)
                least[c] = std::max(least[c], textMargin + widest({QStringLiteral("00:00"), QStringLiteral("Yesterday"),
                                                                   QStringLiteral("Today"), QStringLiteral("28/12/2026")}));
            if (c == ColDuration)
                least[c] = std::max(least[c], textMargin + widest({QStringLiteral("00:00:00")}));
            sum += least[c];
        }
        return sum;
    };
    // The headers are set in 12-point Verdana; when the list is too narrow
    // for them, in a smaller size, down to 7 points.
    QFont headerFont(QStringLiteral("Verdana"), 12);
    header->setFont(headerFont);
    // measure() runs before each decision, also after the step to 7 points, so least[] ends up
    // matching the font the header keeps. At 7 points the loop stops even if the headers still do
    // not fit.
    while (measure() > m_list->viewport()->width() && headerFont.pointSize() > 7) {
        headerFont.setPointSize(headerFont.pointSize() - 1);
        header->setFont(headerFont);
    }

    // The picture columns keep their width; the others share the room that is
    // left (number and destination a third each, time and duration a sixth),
    // none below what it needs.
    int widths[ColCount] = {};
    // This can fall below zero in a narrow list; the sharing further down then counts with 0.
    int rest = m_list->viewport()->width();
    for (int c : {ColDial, ColDirection, ColAction, ColNote})
        if (c < columns) {
            widths[c] = least[c];
            rest -= least[c];
        }
    struct Share {
        int column;
        double part;
    };
    const Share shares[] = {{ColNumber, 0.34}, {ColTime, 0.16}, {ColDuration, 0.16}, {ColDestination, 0.34}};
    bool fixed[ColCount] = {};
    // Shares the room again whenever a column had to be raised to its least width. With rest = 410
    // the first pass gives 139, 65, 65 and 139. If the time needs 90, it is fixed there, and the
    // second pass divides the remaining 320 by the remaining parts of 0.84: number and destination
    // get 129 each and the duration 60. If those suffice, the loop ends. Each further pass needs a
    // newly fixed column, so it cannot run forever.
    for (bool changed = true; changed;) {
        changed = false;
        double parts = 0;
        int room = rest;
        for (const Share& s : shares) {
            if (fixed[s.column])
                room -= widths[s.column];
            else
                parts += s.part;
        }
        for (const Share& s : shares) {
            if (fixed[s.column])
                continue;
            widths[s.column] = parts > 0 ? int(std::max(0, room) * s.part / parts) : 0;
            if (widths[s.column] < least[s.column]) {
                widths[s.column] = least[s.column];
                fixed[s.column] = true;
                changed = true;
            }
        }
    }
    // No least width is given up, so in a very narrow list the columns together are wider than the
    // viewport.
    for (int c = 0; c < columns; ++c)
        m_list->setColumnWidth(c, widths[c]);
}

void cLastCall::OnSize(int cx, int cy)
{
    CThemeFiles files;
    files.CurrentFolder();
    const QRect face = files.ImageRect(QStringLiteral("TabSmallOFF"));
    const int w = face.width(), h = face.height();
    const bool hideNotes = AppSettings.HideNoteEnabled;
    if (m_list) {
        // The list leaves 2 pixels below it, plus the button height when the toolbar is shown:
        // with cy = 300 and h = 23 it is 275 high, or 298 without the toolbar.
        const int listHeight = AppSettings.ShowLastCallToolbar ? cy - h - 2 : cy - 2;
        m_list->setGeometry(0, 0, cx, std::max(0, listHeight));
        LayoutColumns();
        if (m_failure)
            m_failure->setGeometry(8, 40, std::max(0, cx - 16), 60);
    }
    // One row of buttons along the bottom, centred: Clear Note, Save Note,
    // Yesterday, Today, All, Export.
    const int n = hideNotes ? 4 : 6;
    // With cx = 600 and buttons 75 wide, six buttons start at x = 75 and four at x = 150.
    int x = (cx - n * w) / 2;
    const int y = cy - h;
    for (int id : {IDC_RECENT_CLEAR_NOTE, IDC_RECENT_SAVE_NOTE, IDC_RECENT_YESTERDAY, IDC_RECENT_TODAY,
                   IDC_RECENT_ALL, IDC_RECENT_EXPORT}) {
        CGdipButton* b = Button(id);
        if (!b)
            continue;
        const bool note = id == IDC_RECENT_SAVE_NOTE || id == IDC_RECENT_CLEAR_NOTE;
        // The hidden note buttons shrink to nothing and do not move x, so the other four stay
        // centred.
        if (hideNotes && note) {
            b->setGeometry(x, y, 0, 0);
            continue;
        }
        b->setGeometry(x, y, w, h);
        b->update();
        x += w;
    }
}
