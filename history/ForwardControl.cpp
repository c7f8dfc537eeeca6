#include "history/ForwardControl.h"

#include "configdlg/CLogin.h"
#include "console/CTarnixDlg.h"
#include "foundation/AppSettings.h"
#include "history/CForward.h"
#include "presence/OperatorStatus.h"
#include "sipengine/SIPEngine.h"

void OnBnClickedFwd(CTarnixDlg* dlg)
{
    const int previous = operatorStatus;
    if (AppSettings.AM_Mode == 1) {
        // The manager's count of active agents is not known to this console,
        // so leaving the available status asks nothing.
        operatorStatus = operatorStatus == 0 ? 1 : 0;
    } else {
        CForward forward;
        forward.DoModal();
    }
    if (AppSettings.DoLoginAtOperatorAvailable && operatorStatus != previous && operatorStatus == 0) {
        CLogin login(dlg);
        if (login.DoModal() != IDOK)
            operatorStatus = previous;
    }
    dlg->SetOperatorStatus(operatorStatus);
    sipEngine.applyOperatorStatus(selectedAccount);
    if (QWidget* control = dlg->GetDlgItem(IDC_FORWARD_INDICATOR))
        control->update();
}
