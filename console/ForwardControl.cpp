/*
 * Handles a press of the forward control in three steps: choose a status, let the login veto a
 * return to available, then apply the result. The global operatorStatus carries the choice between
 * the steps, so it must be final before the window and the SIP engine are told.
 */
#include "console/ForwardControl.h"

#include "configdlg/CLogin.h"
#include "console/CTarnixDlg.h"
#include "foundation/AppSettings.h"
#include "foundation/OperatorStatus.h"
#include "history/CForward.h"
#include "platform/MessageBox.h"
#include "sipengine/SIPEngine.h"

void OnBnClickedFwd(CTarnixDlg* dlg)
{
    const int previous = operatorStatus;
    if (AppSettings.AM_Mode == 1) {
        // From 0 the question appears only when remoteAgentCount is 1. Cancel leaves the status at
        // 0, and the steps below still run.
        if (operatorStatus != 0) {
            operatorStatus = 0;
        } else if (remoteAgentCount != 1
                   || MessageBox(dlg->GetSafeHwnd(),
                                 QStringLiteral("Sei l'ultimo degli operatori attivi, il Posto Operatore non sarà più "
                                                "presidiato"),
                                 QStringLiteral("Attenzione"), MB_OKCANCEL)
                          == IDOK) {
            // The last active agent of the call-centre manager is asked first.
            operatorStatus = 1;
        }
    } else {
        CForward forward;
        forward.DoModal();
    }
    // Only a change to 0 asks for the login; if that is not confirmed, a status of 3, say, comes
    // back.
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
