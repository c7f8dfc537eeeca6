// LogRuntime: the log window. A modeless dialog, owned by the main window,
// that receives every AppLog entry while logging is on and lists it in the
// All list (cleared, not rotated, when it reaches maxEntries rows). The
// operator starts and stops logging, filters the rows into the Filtered list,
// counts them (Evaluate) and saves the rows on show to today's dump file
// (Save). Close and Escape only hide it.
#pragma once

#include "platform/CDialog.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

class LogRuntime : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 155;
    // Control ids.
    static constexpr int IDC_LIST_ALL = 3255;
    static constexpr int IDC_LIST_FILTERED = 3256;
    static constexpr int IDC_FILTER = 3217;
    static constexpr int IDC_START = 2142;
    static constexpr int IDC_STOP = 2004;
    static constexpr int IDC_CLEAR = 2136;
    static constexpr int IDC_EVALUATE = 3;
    static constexpr int IDC_SAVE = 1;
    static constexpr int IDC_CLOSE = 2;
    static constexpr int IDC_SHOW_ALL = 7;
    static constexpr int IDC_FILTER_BUTTON = 6;
    static constexpr int IDC_SPARE_FIRST = 2137; // 2137..2141; 2137 shows Evaluate's count
    static constexpr int IDC_SPARE_5 = 5;

    // The row limit when APPLogMaxEntries is 0 or below: the list never grows
    // without bound.
    static constexpr int DEFAULT_MAX_ENTRIES = 1000;

    // Sets loggingEnabled = enabled (APPLogOnStart); maxEntries is
    // APPLogMaxEntries (DEFAULT_MAX_ENTRIES when it is 0 or below).
    LogRuntime(QWidget* parent, bool enabled, int maxEntries);
    ~LogRuntime() override;

    // WM_LOG_ENTRY: wParam and lParam are QString copies made by AppLog; this
    // handler takes them over. Returns 1.
    LRESULT OnLogEntry(WPARAM wParam, LPARAM lParam);

    void OnStart();
    void OnStop();
    void OnClear();
    void OnShowAll();
    void OnFilter();
    void OnEvaluate();
    void OnSave();
    void OnDblClkAll(int row);
    void OnDblClkFiltered(int row);

    BOOL PreTranslateMessage(QKeyEvent* key) override;

    QTreeWidget* AllList() const { return m_all; }
    QTreeWidget* FilteredList() const { return m_filtered; }
    int MaxEntries() const { return m_maxEntries; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // Tells the operator where the dump went.
    virtual void ShowSaved(const QString& path);

private:
    QPushButton* addButton(int id, const QString& text, int x, int y, int w, int h);
    void ClearIfFull();
    void AppendRow(const QString& timestamp, const QString& tag, const QString& text);
    void ScrollToLast();
    void UpdateControls();
    bool FilteredOnShow() const;

    int m_maxEntries;
    QTreeWidget* m_all;
    QTreeWidget* m_filtered;
    QLineEdit* m_filterEdit;
};
