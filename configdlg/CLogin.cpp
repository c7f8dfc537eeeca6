/*
 * Checks an operator's name and password and closes with IDOK once they are accepted. The OK
 * handler either compares them at once with the Users table or sends them to the manager and polls
 * for the answer on a one-second timer. Both ways end in Accept, which records the operator, or in
 * Refuse, which empties the fields and keeps the dialog open. One throttle, shared by all
 * instances, is asked before an attempt and told of its outcome.
 */
#include "configdlg/CLogin.h"

#include "configdlg/ConfigStore.h"
#include "configdlg/LoginThrottle.h"
#include "controls/ConsoleHost.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/TextHelpers.h"
#include "presence/ManagerLogin.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CLogin::CLogin(QWidget* parent) : CDialog(IDD, parent) { setWindowTitle(QStringLiteral("Login")); }

LoginThrottle& CLogin::Throttle()
{
    // Created on the first call and kept until the program ends, so closing and reopening the
    // dialog does not reset the delay.
    static LoginThrottle throttle;
    return throttle;
}

bool CLogin::CheckLogin(const QString& user, const QString& password)
{
    if (user.isEmpty())
        return false;
    ConfigStore store(QStringLiteral("Config.sqlite"), QStringLiteral("CLogin"));
    bool ok = false;
    const QStringList rows =
        store.Column(QStringLiteral("SELECT Password FROM Users WHERE Username = ?"), {user}, &ok);
    // A failed query and an unknown user give the same answer; the caller cannot tell them apart.
    if (!ok || rows.isEmpty())
        return false;
    // unscramble works in place, hence the local copy. The cut to 254 matches the length limit of
    // the input fields.
    QString stored = rows.first().left(254);
    CSQLiteDB::unscramble(stored);
    return stored == password;
}

BOOL CLogin::OnInitDialog()
{
    CDialog::OnInitDialog();
    const QFont font(QStringLiteral("Verdana"), 12);
    setFixedSize(420, 190);
    m_message = new QLabel(QStringLiteral("Inserire username e password"), this);
    ::SetDlgCtrlID(m_message, IDC_MESSAGE);
    m_message->setGeometry(14, 10, 392, 24);
    auto* userLabel = new QLabel(QStringLiteral("Username:"), this);
    ::SetDlgCtrlID(userLabel, IDC_USER_LABEL);
    userLabel->setGeometry(14, 46, 120, 24);
    auto* passwordLabel = new QLabel(QStringLiteral("Password:"), this);
    ::SetDlgCtrlID(passwordLabel, IDC_PASSWORD_LABEL);
    passwordLabel->setGeometry(14, 82, 120, 24);
    m_user = new QLineEdit(this);
    ::SetDlgCtrlID(m_user, IDC_USER);
    m_user->setGeometry(140, 46, 266, 26);
    m_user->setMaxLength(254);
    m_password = new QLineEdit(this);
    ::SetDlgCtrlID(m_password, IDC_PASSWORD);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setGeometry(140, 82, 266, 26);
    m_password->setMaxLength(254);
    for (QWidget* w : std::initializer_list<QWidget*>{m_message, userLabel, passwordLabel, m_user, m_password})
        w->setFont(font);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setGeometry(120, 140, 80, 28);
    auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
    cancel->setGeometry(220, 140, 80, 28);
    RouteClicks(ok, IDOK);
    RouteClicks(cancel, IDCANCEL);
    m_user->setFocus();
    // By the MFC convention FALSE says that the focus was already set here.
    return FALSE;
}

QString CLogin::Message() const { return m_message ? m_message->text() : QString(); }

void CLogin::Refuse(const QString& message)
{
    m_message->setText(message);
    m_user->clear();
    m_password->clear();
    m_user->setFocus();
}

void CLogin::Accept(const QString& user)
{
    Throttle().Succeeded();
    AppSettings.OperatorID = user.left(254);
    consoleHost().ShowOperatorInTitle(AppSettings.OperatorID);
    EndDialog(IDOK);
}

void CLogin::OnBnClickedOk()
{
    const QString user = m_user->text().left(254);
    // An empty name neither counts as a failed attempt nor changes the message.
    if (user.isEmpty())
        return;
    LoginThrottle& throttle = Throttle();
    if (!throttle.MayTry()) {
        // Rounds up to whole seconds: 1 ms left shows 1, 2001 ms shows 3.
        Refuse(QStringLiteral("Please wait %1 s.").arg((throttle.RemainingMs() + 999) / 1000));
        return;
    }
    const QString password = m_password->text().left(254);
    if (AppSettings.KR_TCP_Manager) {
        // A new login replaces the one waited for; its late answer is not ours.
        m_pendingUser = user;
        m_waits = 0;
        m_login = ManagerLogin::Send(QByteArray::fromStdString(WideToAnsi(user)), QByteArray::fromStdString(WideToAnsi(password)));
        SetTimer(IDT_LOGIN_WAIT, 1000);
        return;
    }
    if (CheckLogin(user, password)) {
        Accept(user);
        return;
    }
    throttle.Failed();
    Refuse(QStringLiteral("Login ERRATA."));
}

void CLogin::OnTimer(UINT_PTR id)
{
    if (id != IDT_LOGIN_WAIT) {
        CDialog::OnTimer(id);
        return;
    }
    // Each tick is single: the timer is armed again only while the answer is pending, so none
    // fires after Accept or Refuse.
    KillTimer(IDT_LOGIN_WAIT);
    const int result = ManagerLogin::Result(m_login);
    if (result == 1) {
        Accept(m_pendingUser);
        return;
    }
    if (result == 0) {
        Throttle().Failed();
        Refuse(QStringLiteral("Login ERRATA."));
        return;
    }
    // Gives up at the tenth unanswered check, about ten seconds after sending. A timeout is not
    // reported to the throttle as a wrong password.
    if (++m_waits < 10) {
        SetTimer(IDT_LOGIN_WAIT, 1000);
        return;
    }
    Refuse(QStringLiteral("Login Timeout"));
}
