// CconfigBLF: the BLF page of the configuration dialog. The list of the
// configured lamps (BlfConfigTable) with Add, Edit, Delete, Up and Down and a
// menu of the same commands; the pickup and barge-in prefixes and suffixes;
// how the panel arranges, labels and alerts its lamps; and the imports (CSV,
// grid, external repository) and the CSV export. Everything stays in memory
// until the configuration is saved: the save writes the settings and the BLF
// rows (each entry keeping its row, its ID and its forced status) in one
// transaction, and memory follows once the database holds them.
#pragma once

#include "configdlg/CConfigPage.h"

class QMenu;
class QTreeWidget;

class CconfigBLF : public CConfigPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 144;
    enum ControlId {
        IDC_LIST_GROUP = 3232, IDC_BLF_LIST = 2040,
        IDC_ADD = 2032, IDC_EDIT = 2034, IDC_DELETE = 1203, IDC_UP = 2030, IDC_DOWN = 2031,
        IDC_PICKUP_GROUP = 3270, IDC_PICKUP = 3228, IDC_PICKUP_STATE = 3229,
        IDC_PICKUP_PREFIX_LABEL = 2041, IDC_PICKUP_PREFIX = 2047, IDC_PICKUP_SUFFIX_LABEL = 2042, IDC_PICKUP_SUFFIX = 2048,
        IDC_BARGEIN_GROUP = 3271, IDC_BARGEIN = 3231, IDC_BARGEIN_STATE = 3230,
        IDC_BARGEIN_PREFIX_LABEL = 2059, IDC_BARGEIN_PREFIX = 2075, IDC_BARGEIN_SUFFIX_LABEL = 2076,
        IDC_BARGEIN_SUFFIX = 2077,
        IDC_VIEW_GROUP = 2060, IDC_SPACING_LABEL = 2046, IDC_SPACING = 2052, IDC_SORT_LABEL = 2044, IDC_SORT = 2050,
        IDC_ALERT_LABEL = 2045, IDC_ALERT = 2051, IDC_DELAY_LABEL = 2043, IDC_DELAY = 2049,
        IDC_SHOW_EXT = 2033, IDC_SHOW_EXT_LABEL = 2061, IDC_SHOW_LABEL1 = 2035, IDC_SHOW_LABEL1_LABEL = 2062,
        IDC_SHOW_LABEL2 = 2036, IDC_SHOW_LABEL2_LABEL = 2063, IDC_OVERRIDE = 2037, IDC_OVERRIDE_LABEL = 2064,
        IDC_BATCH_GROUP = 3273, IDC_EXTERNAL_IMPORT = 3240, IDC_EXTERNAL_LABEL = 2072, IDC_CSV_IMPORT = 3241,
        IDC_CSV_LABEL = 2079, IDC_GRID_IMPORT = 3243, IDC_GRID_LABEL = 2081, IDC_EXPORT = 3242, IDC_EXPORT_LABEL = 2080,
    };
    // Commands of the list's menu.
    enum MenuCommand { ID_MOVE_UP = 5000, ID_MOVE_DOWN = 5001, ID_ADD = 5002, ID_EDIT = 5003, ID_DELETE = 5004 };

    CconfigBLF();
    ~CconfigBLF() override;

    bool SaveSettings() override;

    void FillBlfList();
    void UpdateListButtons();
    void OnBnClickedAdd();
    void OnBnClickedEdit();
    void OnBnClickedDelete();
    void OnBnClickedUp();
    void OnBnClickedDown();
    void OnDblclkBlfList(int row);
    void OnBnClickedCsvImport();
    void OnBnClickedGridImport();
    void OnBnClickedExternalImport();
    void OnBnClickedExport();
    // Writes the list to a file; the boxes say how it went.
    bool ExportTo(const QString& path);
    // The menu the list shows on a right click (the caller owns it).
    QMenu* BuildListMenu();

    QTreeWidget* List() const { return m_list; }
    // Selects the rows given (the first one current).
    void SelectRows(const QList<int>& rows);
    QList<int> SelectedRows() const;
    int ButtonState(int id) const;
    // The value the status-override switch stands for.
    int OverrideValue() const { return m_override; }

protected:
    BOOL OnInitDialog() override;
    void OnShowPage() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutControls();
    void LayoutViewGroup(bool delayShown);
    void OnBnClickedPickUp();
    void OnBnClickedBargeIn();
    void OnBnClickedManualOverride();
    void OnAlertModeChanged();
    void OnSortChanged();
    void ShowRow(int row);
    QStringList AccountNames() const;
    void RunImport(class CDialog& dialog);

    QTreeWidget* m_list = nullptr;
    int m_override = 0;
};
