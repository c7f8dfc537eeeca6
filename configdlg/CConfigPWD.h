// The "Password Request" lock in front of the configuration. It opens at once
// when the stored configuration password is empty; otherwise only the typed
// password opens it. A Settings table that cannot be read, or that has no
// Password row at all, is damaged: the lock then accepts no password (unless
// one was read earlier in this run) and says so in the log. Wrong passwords
// are slowed down by a growing delay.
#pragma once

#include "platform/CDialog.h"

class CGdipButton;
class LoginThrottle;
class QLabel;
class QLineEdit;

// The configuration password in clear while the program runs (read by the
// lock at every opening, replaced by the Advanced page's save). Never logged.
extern QString adminPassword;

class CConfigPWD : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 250;
    enum ControlId { IDC_PASSWORD = 3217, IDC_PICTURE = 3218, IDC_LABEL = 3219 };

    explicit CConfigPWD(QWidget* parent = nullptr);

    // Ends with IDOK at once, without showing anything, when no password is set.
    int DoModal() override;

    // Reads the stored password into adminPassword; false when it could not
    // be read (the query failed or the row is missing).
    static bool ReadStoredPassword();
    // True once a stored password was read in this run.
    static bool PasswordKnown();
    // The lock's wrong-password delay (shared by every opening in a run).
    static LoginThrottle& Throttle();
    // Forgets what was read (tests start a fresh run).
    static void ResetForTests();

    void OnBnClickedOk();
    QString Message() const;

protected:
    BOOL OnInitDialog() override;
    // Enter is the OK button.
    BOOL PreTranslateMessage(QKeyEvent* key) override;
    void OnOK() override { OnBnClickedOk(); }

private:
    QLineEdit* m_password = nullptr;
    QLabel* m_label = nullptr;
    CGdipButton* m_ok = nullptr;
    CGdipButton* m_cancel = nullptr;
};
