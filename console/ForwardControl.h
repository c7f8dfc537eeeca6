// The main window's forward control (the "Fwd" button): in the simple
// answering-machine mode it switches the operator between available and not
// available; otherwise it opens the do-not-disturb dialog. Afterwards the
// operator login may be asked for, and the status is applied to the window,
// the status store and the selected account.
#pragma once

class CTarnixDlg;

void OnBnClickedFwd(CTarnixDlg* dlg);
