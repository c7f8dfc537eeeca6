#include "contacts/cContact.h"

#include "controls/ConsoleHost.h"

#include "platform/WindowMessages.h"

#include <QLabel>
#include <QLineEdit>

cContact::cContact(QWidget* parent) : CDialog(166, parent)
{
    setWindowFlags(Qt::Widget);
    OnMessage(WM_CONTACT_FOCUS, [this](WPARAM, LPARAM) {
        OnFocusSearch();
        return LRESULT(0);
    });
    m_statusLabel = new QLabel(QStringLiteral("Stato"), this);
    ::SetDlgCtrlID(m_statusLabel, IDC_STATUS_LABEL);
    m_statusText = new QLineEdit(this);
    ::SetDlgCtrlID(m_statusText, IDC_STATUS_TEXT);
    m_statusText->setReadOnly(true);
    m_statusLabel->setBuddy(m_statusText);
    m_statusLabel->setGeometry(5, 5, 60, 20);
    m_statusText->setGeometry(70, 5, 300, 20);
}

void cContact::ShowStatusText(const QString& text)
{
    m_statusText->setText(text);
    m_statusLabel->setFocus();
    m_statusText->setFocus();
}

void cContact::FillList(const QString&) {}
void cContact::NewContact(const QString&, const QString&, const QString&, const QString&) {}
void cContact::OnFocusSearch() { setFocus(); }
void cContact::ResetSearch() {}
void cContact::SelectContact(int) {}

BOOL cContact::PreTranslateMessage(QKeyEvent* key) { return consoleHost().PreTranslateMessage(key); }
