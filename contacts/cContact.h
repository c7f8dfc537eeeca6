// The contacts tab: the contact directory's list with its search, the details
// and extra numbers of the selected contact, dialling and transferring with
// one click, and (when editing is allowed) add, edit, delete, import and
// export. It also builds and refreshes the in-memory contact copy.
#pragma once

#include "platform/CDialog.h"

#include <QFont>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <memory>

class CGdipButton;
class ContactCopyWorker;
class QEventLoop;
class ContactListModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;
class QTableWidget;

class cContact : public CDialog {
    Q_OBJECT
public:
    enum ControlId {
        IDC_CONTACT_LIST = 3179,
        IDC_CONTACT_NUMBERS = 3180,
        IDC_ADD = 2032,
        IDC_EDIT = 2034,
        IDC_DELETE = 1203,
        IDC_IMPORT = 1204,
        IDC_EXPORT = 1205,
        IDC_SEARCH = 1206,
        IDC_CLEAR_SEARCH = 1207,
        IDC_SEARCH_NAME = 3276,
        IDC_SEARCH_DEPARTMENT = 3277,
        IDC_SEARCH_JOBTITLE = 3278,
        IDC_SEARCH_COMPANY = 3290,
        IDC_LABEL_NAME = 3279,
        IDC_LABEL_DEPARTMENT = 3280,
        IDC_LABEL_JOBTITLE = 3281,
        IDC_LABEL_COMPANY = 3289,
        IDC_UNUSED_LABEL = 3282,
        IDC_UNUSED_CHECK = 3283,
        IDC_GROUP_NUMBERS = 3284,
        IDC_GROUP_INFO = 3285,
        IDC_INFO = 3286,
        IDC_STATUS_LABEL = 3287,
        IDC_STATUS_TEXT = 3288,
        ID_MENU_ADD = 5002,
        ID_MENU_EDIT = 5003,
        ID_MENU_DELETE = 5004,
    };
    // Timers of the tab.
    enum { IDT_CONTACT_COPY = 80, IDT_CONTACT_SYNC = 81 };

    explicit cContact(QWidget* parent = nullptr);
    ~cContact() override;

    // ---- Called by the main window ----
    // Re-queries the contact source and refills the list; dialDigits is the
    // main window's dial field (or empty: the search edits count).
    void FillList(const QString& dialDigits);
    // The editor in add mode with the caller's texts.
    void NewContact(const QString& name, const QString& secondName, const QString& company, const QString& number);
    LRESULT OnFocusSearch();
    void ResetSearch();
    // Selects, focuses and shows the rows of that contact.
    void SelectContact(int contactId);
    // Key presses go to the main window's keyboard layer.
    BOOL PreTranslateMessage(QKeyEvent* key) override;
    // Writes the status edit and gives it the focus after its label, so that
    // a screen reader reads it.
    void ShowStatusText(const QString& text);

    // ---- Handlers ----
    void OnBnClickedAdd();
    void OnBnClickedEdit();
    void OnBnClickedDelete();
    void OnBnClickedImport();
    void OnBnClickedExport();
    void OnClickContactList(const QModelIndex& index);
    void OnDblClickContactList(const QModelIndex& index);
    void OnClickNumbers(int row, int column);
    void OnDblClickNumbers(int row);
    void OnColumnClick(int column);
    void OnMRClickContactList(const QPoint& pos);
    void OnTimer(UINT_PTR id) override;

    // ---- What the main window's keys and the tests read ----
    QTableView* List() const { return m_list; }
    ContactListModel* Model() const { return m_model; }
    QTableWidget* Numbers() const { return m_numbers; }
    CGdipButton* Button(int id) const;
    int RowCount() const;
    // The contact ID of a row, -1 when there is none.
    qint64 RowId(int row) const;
    int SelectedRow() const;
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }
    QMenu* ContextMenu() const { return m_menu; }
    // True when Edit and Delete act (a contact of the source is selected).
    bool UpdateEditButtons();

    // The file the export writes to; the default asks with the save-file
    // dialog. An empty answer cancels.
    using SaveFileChooser = std::function<QString(QWidget* owner, const QString& title)>;
    static void SetSaveFileChooser(SaveFileChooser chooser);
    // Writes the export to a path; false when the file cannot be written.
    static bool ExportContacts(const QString& path);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void LoadTheme();
    void CreateFonts();
    void CreateControls();
    void ShowSearchControls();
    void SetUpColumns();
    void Layout(int width, int height);
    // Column widths of the contact list and of the extra numbers.
    void FitListColumns();
    void FitNumbersColumns();
    // What the label and number columns of the extra numbers need.
    std::pair<int, int> NumbersColumnsNeed() const;
    int NumbersTextWidth() const;
    void DrawSortHeader();
    void OnSelectionChanged();
    void ShowDetails(qint64 id);
    void ClearDetails();
    // The one dial procedure of the icon and double-click on both lists.
    void DialAction(const QString& number, bool transferSetting);
    void AfterEditorOrDelete(int row);
    bool ListIsFull(const QString& overloadText);
    void RunEditor(qint64 id, bool addMode, const QString& name, const QString& secondName, const QString& company,
                   const QString& number);
    void FillFromSqlite();
    // The fill over the SQL Server source, off this thread.
    void FillFromSqlServer();
    void RunSqlServerFill();
    QString NumberOfRow(int row) const;

    int m_sortColumn = 1;
    bool m_sortAscending = true;
    QColor m_contactColor;
    QColor m_contactTextColor;
    QFont m_smallFont;
    QFont m_largeFont;
    QTableView* m_list = nullptr;
    ContactListModel* m_model = nullptr;
    QTableWidget* m_numbers = nullptr;
    CGdipButton* m_buttons[6] = {};
    QLineEdit* m_searchName = nullptr;
    QLineEdit* m_searchCompany = nullptr;
    QLineEdit* m_searchDepartment = nullptr;
    QLineEdit* m_searchJobTitle = nullptr;
    QPlainTextEdit* m_info = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLineEdit* m_statusText = nullptr;
    QPointer<QMenu> m_menu;
    bool m_sqlServerFillRunning = false;
    bool m_sqlServerRefill = false;

    // The in-memory copy's build and refresh: the source is read on the
    // worker's thread while this one keeps dispatching; the timer handler
    // returns once the result is in the copy (or the tab is gone).
    void StartCopyBuild();
    void StartCopySync();
    void WaitForCopy();
    std::unique_ptr<ContactCopyWorker> m_copyWorker;
    QEventLoop* m_copyWait = nullptr;

public:
    // From this many contacts on, a fill over the SQL Server source shows
    // its progress box.
    static constexpr long long kProgressRows = 1000;
};
