// CAccount: the General page of the configuration dialog. The account list
// (a working copy, editedAccounts, with Add, Edit, Delete, Up and Down) on top;
// below it the tabs shown by the main window, the behaviour settings, the
// language, the screen size, call recording and the dialling prefix. The save
// rewrites the Account table and the page's Settings and Tab rows in one
// transaction and the Language row of Language.sqlite, then brings memory up
// to date.
#pragma once

#include "configdlg/CConfigPage.h"

class QTreeWidget;

class CAccount : public CConfigPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 134;
    enum ControlId {
        IDC_ACCOUNT_LIST = 2089, IDC_ADD = 2032, IDC_EDIT = 2034, IDC_DELETE = 1203, IDC_UP = 2030, IDC_DOWN = 2031,
        IDC_PHONE = 3241, IDC_TAB_BLF = 3237, IDC_TAB_CONTACT = 3224, IDC_TAB_RECENT = 3225, IDC_CALLS = 2018,
        IDC_TAB_BROWSER = 3226, IDC_BROWSER_URL = 3217, IDC_BROWSER_REGEXP = 2197, IDC_FIND_NUMBERS = 3242,
        IDC_THEME = 2017, IDC_LINES = 2019, IDC_ALERT_MODE = 2051, IDC_RING_DELAY = 2049, IDC_QUEUE_DELAY = 2050,
        IDC_DTMF_AUTO = 3230, IDC_KEYBOARD = 3238, IDC_TRANSFER = 3250, IDC_POPUP = 3244, IDC_CALL_WAITING = 3252,
        IDC_BUSY_DELAY = 3257, IDC_LANGUAGE = 2140, IDC_SCREEN = 3259, IDC_WIDTH = 3260, IDC_HEIGHT = 3261,
        IDC_RECORDING = 2141, IDC_PREFIX = 3001, IDC_PREFIX_OUTBOUND = 3219, IDC_PREFIX_REGEXP = 3220,
        // labels whose text follows a switch
        IDC_TRANSFER_LABEL = 3251, IDC_CALL_WAITING_LABEL = 3253, IDC_SCREEN_LABEL = 3255, IDC_PREFIX_LABEL = 3249,
    };

    CAccount();

    bool SaveSettings() override;

    // Account list commands.
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnUp();
    void OnDown();
    void OnDblclkAccount();
    void FillAccountList();
    void UpdateListButtons();
    int SelectedRow() const;
    void SelectRow(int row);
    QTreeWidget* AccountList() const { return m_list; }

    // The account editor as the page runs it; tests replace it.
    using EditorRunner = std::function<int(int position, int isNew, int rowCount)>;
    static void SetEditorRunner(EditorRunner runner);

protected:
    BOOL OnInitDialog() override;
    void OnShowPage() override;

private:
    void FillLanguageList();
    void LoadStoredSettings();
    void LayoutControls();
    void ShowDependentRows();
    int RunEditor(int position, int isNew);
    bool SaveLanguage();

    QTreeWidget* m_list = nullptr;
};
