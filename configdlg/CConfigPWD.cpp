#include "configdlg/CConfigPWD.h"

#include "foundation/CSQLiteDB.h"
#include "platform/MessageBox.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <sqlite3.h>

CConfigPWD::CConfigPWD(QWidget* parent) : CDialog(250, parent) {}

QString CConfigPWD::StoredPassword()
{
    CSQLiteDB db;
    QString password;
    if (db.open(QStringLiteral("Config.sqlite")) &&
        db.prepare(QStringLiteral("SELECT Val FROM Settings WHERE Name = ?"))) {
        db.bind({QStringLiteral("Password")});
        if (sqlite3_step(db.getStmt()) == SQLITE_ROW)
            password = db.columnText(0);
    }
    db.finalize();
    db.close();
    CSQLiteDB::unscramble(password);
    return password;
}

BOOL CConfigPWD::OnInitDialog()
{
    setWindowTitle(QStringLiteral("Password Request"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Password"), this));
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    RouteClicks(buttons->button(QDialogButtonBox::Ok), IDOK);
    RouteClicks(buttons->button(QDialogButtonBox::Cancel), IDCANCEL);
    layout->addWidget(buttons);
    m_password->setFocus();
    return TRUE;
}

void CConfigPWD::OnOK()
{
    if (m_password && m_password->text() == StoredPassword()) {
        EndDialog(IDOK);
        return;
    }
    MessageBox(GetSafeHwnd(), QStringLiteral("Login failed."), windowTitle(), MB_OK | MB_ICONERROR);
    if (m_password) {
        m_password->clear();
        m_password->setFocus();
    }
}
