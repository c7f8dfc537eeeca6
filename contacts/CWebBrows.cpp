#include "contacts/CWebBrows.h"

#include "controls/ConsoleHost.h"

CWebBrows::CWebBrows(QWidget* parent) : CDialog(153, parent)
{
    setWindowFlags(Qt::Widget);
}

void CWebBrows::NavigateToURL(const QString& address)
{
    if (address.isEmpty())
        return;
    m_address = address;
}

BOOL CWebBrows::PreTranslateMessage(QKeyEvent* key) { return consoleHost().PreTranslateMessage(key); }

void CWebBrows::OnCancel() { consoleHost().FocusMainWindow(); }
