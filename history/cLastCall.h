// The Recent tab: the calls of the call log with a picture per direction and
// outcome, filtered to all, today's or yesterday's calls and sorted by any
// column. A click on a row's dial picture calls the number back; picking a row
// shows its note in the main window's notes panel, where Save Note writes it
// back; Export writes the whole call log to a CSV file.
#pragma once

#include "history/RecentListModel.h"
#include "history/RecentQuery.h"
#include "platform/CDialog.h"

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class CGdipButton;
class QLabel;
class QTableView;
class RecentNotesPanel;

class cLastCall : public CDialog {
    Q_OBJECT
public:
    // Control ids of the tab (template 173) and its context menu's commands.
    enum {
        IDC_RECENT_LIST = 3201,
        IDC_RECENT_ALL = 3183,
        IDC_RECENT_TODAY = 3184,
        IDC_RECENT_YESTERDAY = 3185,
        IDC_RECENT_SAVE_NOTE = 3187,
        IDC_RECENT_CLEAR_NOTE = 3188,
        IDC_RECENT_EXPORT = 3189,
        ID_MENU_CLEAR_NOTE = 5011,
        ID_MENU_EDIT_NOTE = 5012,
    };
    // Columns of the list.
    enum {
        ColDial = RecentListModel::ColDial,
        ColDirection = RecentListModel::ColDirection,
        ColNumber = RecentListModel::ColNumber,
        ColTime = RecentListModel::ColTime,
        ColDuration = RecentListModel::ColDuration,
        ColAction = RecentListModel::ColAction,
        ColDestination = RecentListModel::ColDestination,
        ColNote = RecentListModel::ColNote,
        ColCount = RecentListModel::ColCount
    };

    explicit cLastCall(QWidget* parent = nullptr);
    ~cLastCall() override;

    // ---- Called by the main window ----
    // Reloads the list after the call log wrote or closed a row, then clears
    // the selection.
    void RefreshList();
    // Unselects the selected row; Save Note and Clear Note go disabled.
    void ClearSelection();
    // Clear Note follows whether the Recent-note edit holds text.
    void EnableSaveNote(bool enable);
    // Index of the first row of that Recent ID, else -1.
    int FindRowById(int id) const;
    // The note picture of a row on or off.
    void SetNoteIcon(int row, bool on);
    // The notes panel of the main window (none: the notes are left alone).
    void SetNotesPanel(RecentNotesPanel* panel) { m_notes = panel; }

    // ---- Handlers ----
    void OnBnClickedAll();
    void OnBnClickedToday();
    void OnBnClickedYesterday();
    void OnBnClickedSaveNotes();
    void OnBnClickedClearNotes();
    void OnBnClickedExport();
    void OnMenuEditNote();
    void OnClickRecentList(int row, int column);
    void OnItemChangedRecentList();
    void OnColumnClickRecentList(int column);
    // The list lost the focus to newFocus (null: to no widget of this program).
    void OnKillFocusRecentList(QWidget* newFocus);
    void OnDblClickRecentList();
    void OnMRClickRecentList(const QPoint& listPos);
    void OnSize(int cx, int cy);

    BOOL PreTranslateMessage(QKeyEvent* key) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // ---- What the keyboard layer and the tests read ----
    QTableView* List() const { return m_list; }
    CGdipButton* Button(int id) const;
    int FilterMode() const { return m_filterMode; }
    int SortColumn() const { return m_sortColumn; }
    bool SortDescending() const { return m_sortDescending; }
    int RowCount() const;
    // The Recent ID of a row, -1 when there is no such row.
    qint64 RowId(int row) const;
    int SelectedRow() const;
    // The rows the last load or refresh read from the call log: all the
    // listed rows when it read afresh, else only the rows written since.
    int RowsReadByLastRefresh() const { return m_rowsRead; }
    // The text shown over the list when the call log could not be read
    // (empty while the list is up to date).
    QString LoadFailure() const;
    // The open context menu, if any.
    QMenu* ContextMenu() const { return m_menu; }
    // The picture of the image list at an index (null when none).
    QIcon Picture(int index) const;
    // The picture index a cell shows, -1 for none.
    int CellPicture(int row, int column) const;

    // The clock of the filters and the time texts (tests set their own).
    void SetClock(const CallLogTime::Clock& clock) { m_clock = clock; }
    // The file the export writes to; the default asks with the save-file
    // dialog. An empty answer cancels.
    using SaveFileChooser = std::function<QString(QWidget* owner, const QString& title)>;
    static void SetSaveFileChooser(SaveFileChooser chooser);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void LoadTheme();
    void LoadPictures();
    void ApplyBackground();
    void LoadList();
    // Fills the list with rows; on a failed read keeps what it shows (keep)
    // or empties it, and says so over the list. A refresh (keep) of the same
    // day reads only the rows written since the last read when the call log
    // can tell which they are.
    void ShowRows(bool keep);
    using ShownRow = RecentListModel::Row;
    // Brings the list to the rows given with as few row changes as it can:
    // rows kept in their order are left alone, new rows inserted, gone rows
    // removed; a different order writes the list anew.
    void UpdateRows(std::vector<ShownRow> want);
    // Brings the rows of the changed IDs in: want holds those the list shows
    // now, in its order; the other changed IDs leave the list. A row whose
    // sort value stayed keeps its place, others move to theirs.
    void UpdateChangedRows(const std::vector<qint64>& changed, const std::vector<ShownRow>& want);
    bool ListedBefore(const ShownRow& a, const ShownRow& b) const;
    void UpdateSortArrows();
    void LayoutColumns();
    void SetFilter(int mode);
    void SelChangedLastCall(bool dial, const QString& text, int row);
    void SetButtonState(int id, int state);
    int ButtonState(int id) const;
    void SelectRow(int row);
    QString Separator() const;
    QString RecentNoteText() const;
    bool NotesOfCallOnShow() const;
    bool ExportTo(const QString& path);

    int m_filterMode = RecentQuery::FilterAll;
    int m_sortColumn = RecentQuery::kTimeColumn;
    bool m_sortDescending = true;
    QTableView* m_list = nullptr;
    RecentListModel* m_model = nullptr;
    QLabel* m_failure = nullptr;
    std::array<CGdipButton*, 6> m_buttons{};
    std::array<QIcon, RecentQuery::PictureCount> m_pictures{};
    QPointer<QMenu> m_menu;
    RecentNotesPanel* m_notes = nullptr;
    CallLogTime::Clock m_clock;
    // Selection changes made by the tab itself are not the operator's picks.
    bool m_filling = false;
    // Where the last read of the list stood in the call log, and its day.
    DatabaseChanges::Mark m_mark;
    RecentQuery::Day m_readDay;
    int m_rowsRead = 0;
};
