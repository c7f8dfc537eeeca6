// The operator login: a user name and password checked against the
// call-centre manager (when the console is linked to it over TCP) or against
// the Users table of Config.sqlite. A successful login makes the user name the
// operator identity of the run and shows it in the main window's title. Wrong
// logins are slowed down by a growing delay.
#pragma once

#include "platform/CDialog.h"

class LoginThrottle;
class QLabel;
class QLineEdit;

class CLogin : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 277;
    static constexpr UINT_PTR IDT_LOGIN_WAIT = 200;
    enum ControlId { IDC_USER = 3217, IDC_PASSWORD = 3286, IDC_MESSAGE = 3260, IDC_USER_LABEL = 2069,
                     IDC_PASSWORD_LABEL = 2070 };

    explicit CLogin(QWidget* parent = nullptr);

    // True when the Users table holds this user with this password.
    static bool CheckLogin(const QString& user, const QString& password);
    // The login's wrong-password delay (shared by every login of a run).
    static LoginThrottle& Throttle();

    void OnBnClickedOk();
    void OnTimer(UINT_PTR id) override;
    QString Message() const;
    int ManagerWaits() const { return m_waits; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { OnBnClickedOk(); }

private:
    void Accept(const QString& user);
    void Refuse(const QString& message);

    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_message = nullptr;
    int m_login = 0;         // the manager login waited for
    QString m_pendingUser;   // its user name
    int m_waits = 0;
};
