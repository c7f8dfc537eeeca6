#include "configdlg/CconfigDlg.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

CconfigDlg::CconfigDlg(QWidget* parent) : CDialog(132, parent) {}

BOOL CconfigDlg::OnInitDialog()
{
    setWindowTitle(QStringLiteral("Configuration"));
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    RouteClicks(buttons->button(QDialogButtonBox::Close), IDCANCEL);
    layout->addWidget(buttons);
    return TRUE;
}
