#include "configdlg/CLogin.h"

#include "foundation/CSQLiteDB.h"
#include "platform/MessageBox.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QFormLayout>
#include <QLineEdit>

#include <sqlite3.h>

CLogin::CLogin(QWidget* parent) : CDialog(277, parent) {}

bool CLogin::CheckLogin(const QString& user, const QString& password)
{
    if (user.isEmpty())
        return false;
    CSQLiteDB db;
    bool ok = false;
    if (db.open(QStringLiteral("Config.sqlite")) &&
        db.prepare(QStringLiteral("SELECT Password FROM Users WHERE Username = ?"))) {
        db.bind({user});
        while (!ok && sqlite3_step(db.getStmt()) == SQLITE_ROW) {
            QString stored = db.columnText(0);
            CSQLiteDB::unscramble(stored);
            ok = stored == password;
        }
    }
    db.finalize();
    db.close();
    return ok;
}

BOOL CLogin::OnInitDialog()
{
    setWindowTitle(QStringLiteral("Login"));
    auto* layout = new QFormLayout(this);
    m_user = new QLineEdit(this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    layout->addRow(QStringLiteral("User"), m_user);
    layout->addRow(QStringLiteral("Password"), m_password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    RouteClicks(buttons->button(QDialogButtonBox::Ok), IDOK);
    RouteClicks(buttons->button(QDialogButtonBox::Cancel), IDCANCEL);
    layout->addRow(buttons);
    return TRUE;
}

void CLogin::OnOK()
{
    if (CheckLogin(m_user->text(), m_password->text())) {
        EndDialog(IDOK);
        return;
    }
    MessageBox(GetSafeHwnd(), QStringLiteral("Login failed."), windowTitle(), MB_OK | MB_ICONERROR);
    m_password->clear();
}
