#include "contacts/CWebBrows.h"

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
