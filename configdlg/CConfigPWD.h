// The "Password Request" dialog in front of the configuration: it ends with
// IDOK only when the entered password matches the stored administrator password.
#pragma once

#include "platform/CDialog.h"

class QLineEdit;

class CConfigPWD : public CDialog {
    Q_OBJECT
public:
    explicit CConfigPWD(QWidget* parent = nullptr);

    // The stored administrator password, unscrambled (empty when none is set).
    static QString StoredPassword();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    QLineEdit* m_password = nullptr;
};
