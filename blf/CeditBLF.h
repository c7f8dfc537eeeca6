// The "Edit BLF" dialog: edits one entry of BlfConfigTable, or adds new ones
// after the selected entry. In add mode with a numeric extension, "More" adds
// a run of consecutive extensions at once, each further entry with the typed
// labels followed by "_1", "_2", ... The dialog changes only BlfConfigTable.
#pragma once

#include "platform/CDialog.h"

#include <QStringList>

class CGdipButton;
class QComboBox;
class QLabel;
class QLineEdit;

// Control ids of the dialog.
enum EditBlfControlId {
    IDC_EBLF_EXT = 2038,
    IDC_EBLF_SHOW_EXT = 3236,
    IDC_EBLF_MORE = 3237,
    IDC_EBLF_COUNT = 2040,
    IDC_EBLF_LABEL = 2034,
    IDC_EBLF_SHOW_LABEL = 3233,
    IDC_EBLF_LABEL2 = 2036,
    IDC_EBLF_SHOW_LABEL2 = 3235,
    IDC_EBLF_PICKUP = 3228,
    IDC_EBLF_SPY = 3231,
    IDC_EBLF_DIAL_EVER = 3239,
    IDC_EBLF_MONITOR_ACCOUNT = 2041,
    IDC_EBLF_DIAL_ACCOUNT = 2042,
    IDC_EBLF_MONITOR_MODE = 2045,
    IDC_EBLF_DIAL_MODE = 2046,
};

// The extension k places after a numeric extension. One written with leading
// zeros keeps its width (0099 + 1 gives 0100) and has no successor that needs
// more digits (099 + 901: empty); a plain number runs on (98 + 2 gives 100).
// Empty for a text that is not all digits.
QString BlfConsecutiveExt(const QString& ext, int k);
// Not empty and every character a decimal digit.
bool BlfIsNumericExt(const QString& ext);

class CeditBLF : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 145;

    // index: the selected entry of the list or -1; mode nonzero adds, 0 edits
    // the entry at index. The account lists offer the configuration dialog's
    // working copy of the accounts (editedAccounts).
    CeditBLF(QWidget* parent, int index, int mode);

    // The toggle state of a control (0 on for the field toggles; "More" is on
    // in state 1; 2 is the disabled look).
    int ToggleState(int id) const;
    int Index() const { return m_index; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void LoadTheme();
    void Layout();
    void OnExtensionChange();
    void ReadControls(struct blf_t& e) const;
    CGdipButton* Toggle(int id) const;

    int m_index;
    int m_mode;
    QStringList m_accountNames;
    CGdipButton* m_ok = nullptr;
    CGdipButton* m_cancel = nullptr;
    QLineEdit* m_ext = nullptr;
    QLineEdit* m_count = nullptr;
    QLineEdit* m_label = nullptr;
    QLineEdit* m_label2 = nullptr;
    QComboBox* m_monitorAccount = nullptr;
    QComboBox* m_dialAccount = nullptr;
    QComboBox* m_monitorMode = nullptr;
    QComboBox* m_dialMode = nullptr;
};
