// CeditAccount: the account editor, run modally from the General page for a
// new account or for one row of editedAccounts. It checks the ports, the name
// and the extension when OK is pressed and only then writes every field into
// the working copy; Cancel leaves the copy untouched.
#pragma once

#include "platform/CDialog.h"

#include <QColor>
#include <QFont>
#include <QString>

class CGdipButton;
class QComboBox;
class QLineEdit;

class CeditAccount : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 135;
    enum ControlId {
        IDC_NAME = 1207, IDC_EXT = 2038, IDC_LOGIN = 1208, IDC_REGISTER_NAME = 1209, IDC_PASSWORD = 2197,
        IDC_SERVER = 1211, IDC_SERVER_PORT = 1213, IDC_DOMAIN = 1217, IDC_PROXY = 1212, IDC_PROXY_PORT = 1215,
        IDC_RING = 2047, IDC_IP = 2136, IDC_LOCAL_PORT = 1214, IDC_MONITOR_METHOD = 2046,
        IDC_MONITOR_PORT = 1216, IDC_MONITOR_ONLY = 3277,
    };
    enum Validation { FieldsValid = 0, PortsRejected, NameRejected, ExtensionRejected };

    // position: the selected row (-1 none); isNew: 1 for a new account;
    // rowCount: rows of the list (suggests the ports of a new account).
    CeditAccount(QWidget* parent, int position, int isNew, int rowCount);

    // What the form holds that the checks read.
    struct Fields {
        QString name, ext, serverPort, proxyPort, localPort, monitorPort;
    };
    // The checks in order (ports, name, extension), the first failure deciding.
    // ownPosition is the edited account's row (its ports do not count as used),
    // -1 for a new account.
    static Validation CheckFields(const Fields& fields, int ownPosition, bool digitsOnly);
    Validation ValidateFields() const;
    // The message of a failed check.
    static QString ValidationText(Validation v);

    QLineEdit* Box(int id) const;
    QComboBox* List(int id) const;
    bool MonitorOnlyOn() const;
    void SetMonitorOnly(bool on);

protected:
    BOOL OnInitDialog() override;
    // Enter is the OK button.
    BOOL PreTranslateMessage(QKeyEvent* key) override;
    void OnOK() override;

private:
    void StoreFields();
    void LayoutControls();

    int m_position;
    int m_isNew;
    int m_rowCount;
    QFont m_font;
    CGdipButton* m_ok = nullptr;
    CGdipButton* m_cancel = nullptr;
    CGdipButton* m_monitorOnly = nullptr;
};
