/*
 * Asks for the configuration password in a modal prompt and ends with IDOK only when the typed
 * text matches. DoModal reads the stored password first and skips the prompt when it is empty;
 * otherwise both the OK button and Enter lead to OnBnClickedOk, which asks the shared throttle
 * before it compares. The password, the flag that it was read and the throttle live outside the
 * dialog object, so they carry over from one opening to the next.
 */
#include "configdlg/CConfigPWD.h"

#include "configdlg/ConfigStore.h"
#include "configdlg/LoginThrottle.h"
#include "controls/CGdipButton.h"
#include "controls/ThemedBoxParts.h"
#include "foundation/AppLog.h"
#include "foundation/CSQLiteDB.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

QString adminPassword;

namespace {
// Tells an empty password that was really read from an adminPassword nobody has filled yet.
// Without it a failed first read would look like "no password set" and open the lock.
bool passwordRead = false;
} // namespace

CConfigPWD::CConfigPWD(QWidget* parent) : CDialog(IDD, parent) { setWindowTitle(QStringLiteral("Password Request")); }

LoginThrottle& CConfigPWD::Throttle()
{
    // Built at the first call and kept until the program ends, so closing and reopening the prompt
    // does not reset the delay.
    static LoginThrottle throttle;
    return throttle;
}

bool CConfigPWD::PasswordKnown() { return passwordRead; }

void CConfigPWD::ResetForTests()
{
    passwordRead = false;
    adminPassword.clear();
    Throttle().Succeeded();
}

bool CConfigPWD::ReadStoredPassword()
{
    ConfigStore store(QStringLiteral("Config.sqlite"), QStringLiteral("CConfigPWD"));
    bool ok = false;
    const QStringList rows =
        store.Column(QStringLiteral("SELECT Val FROM Settings WHERE Name = ?"), {QStringLiteral("Password")}, &ok);
    // Both early returns leave adminPassword and passwordRead untouched, so a password from an
    // earlier read stays in force.
    if (!ok)
        return false;
    if (rows.isEmpty()) {
        AppLog(QStringLiteral("CConfigPWD"), QStringLiteral("The Settings table has no Password row"));
        return false;
    }
    QString password = rows.first().left(254);
    CSQLiteDB::unscramble(password);
    adminPassword = password;
    passwordRead = true;
    return true;
}

int CConfigPWD::DoModal()
{
    ReadStoredPassword();
    if (passwordRead && adminPassword.isEmpty())
        return IDOK;
    return CDialog::DoModal();
}

BOOL CConfigPWD::OnInitDialog()
{
    ThemedBoxParts::ApplySkinColours(this);
    m_ok = new CGdipButton(this, IDOK);
    m_cancel = new CGdipButton(this, IDCANCEL);
    const QRect small = ThemedBoxParts::SetUpOkCancel(this, m_ok, QStringLiteral("OK"), m_cancel, QStringLiteral("Cancel"));

    CDialog::OnInitDialog();
    auto* picture = new QLabel(this);
    ::SetDlgCtrlID(picture, IDC_PICTURE);
    ThemedBoxParts::ShowThemePicture(picture, QStringLiteral("images/ConfigPwd.png"), QSize(32, 32));
    m_label = new QLabel(QStringLiteral("Login:"), this);
    ::SetDlgCtrlID(m_label, IDC_LABEL);
    m_label->setFont(QFont(QStringLiteral("Verdana"), 8));
    m_password = new QLineEdit(this);
    ::SetDlgCtrlID(m_password, IDC_PASSWORD);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(254);
    m_password->setFocus();

    // The lock needs 55 pixels besides the button height, and at least 90 in all. With buttons 24
    // high, 79 is raised to 90, y0 becomes 59 and the password box starts at 35.
    const int W = 280, H = std::max(90, small.height() + 7 + 48);
    setFixedSize(W, H);
    const int x0 = (W - 2 * small.width()) / 2, y0 = H - 7 - small.height();
    m_ok->setGeometry(x0, y0, small.width(), small.height());
    m_cancel->setGeometry(x0 + small.width(), y0, small.width(), small.height());
    picture->setGeometry(x0, y0 - 34, 32, 32);
    m_label->setGeometry(x0 + 32, y0 - 40, 164, 14);
    m_password->setGeometry(x0 + 32, y0 - 24, 114, 20);
    return FALSE;
}

QString CConfigPWD::Message() const { return m_label ? m_label->text() : QString(); }

void CConfigPWD::OnBnClickedOk()
{
    LoginThrottle& throttle = Throttle();
    const QString typed = m_password->text().left(254);
    // A try during the delay is neither compared nor counted as a failure, so even the right
    // password has to wait.
    if (!throttle.MayTry()) {
        // Rounds up to whole seconds: 1 ms shows 1 s, 1001 ms shows 2 s.
        m_label->setText(QStringLiteral("Please wait %1 s.").arg((throttle.RemainingMs() + 999) / 1000));
    } else if (passwordRead && typed == adminPassword) {
        throttle.Succeeded();
        EndDialog(IDOK);
        return;
    } else {
        throttle.Failed();
        m_label->setText(QStringLiteral("Login failed."));
    }
    m_password->clear();
    m_password->setFocus();
}

BOOL CConfigPWD::PreTranslateMessage(QKeyEvent* key)
{
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        OnBnClickedOk();
        return TRUE;
    }
    return FALSE;
}
