// The operator login at start-up: a user name and password checked against the
// Users table of Config.sqlite.
#pragma once

#include "platform/CDialog.h"

class QLineEdit;

class CLogin : public CDialog {
    Q_OBJECT
public:
    explicit CLogin(QWidget* parent = nullptr);

    // True when the Users table holds this user with this password.
    static bool CheckLogin(const QString& user, const QString& password);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
};
