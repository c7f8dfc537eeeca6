/*
 * Passes the calls that tabs and dialogs make through the ConsoleHost interface on to the main
 * window. Each override tests mainDialog at the moment of the call, so the one static object can
 * stay installed while there is no main window; the request is then dropped or answered with
 * false.
 */
#include "console/MainWindowServices.h"

#include "console/CTarnixDlg.h"
#include "controls/ConsoleHost.h"

namespace {

// The tabs' and dialogs' hooks as the main window serves them.
class MainWindowConsoleHost final : public ConsoleHost {
public:
    BOOL PreTranslateMessage(QKeyEvent* key) override { return mainDialog ? mainDialog->PreTranslateMessage(key) : FALSE; }
    void LayoutCurrentView() override
    {
        if (mainDialog)
            mainDialog->LayoutCurrentView();
    }
    void SetOperatorStatus(int status) override
    {
        if (mainDialog)
            mainDialog->SetOperatorStatus(status);
    }
    bool IsMessageWaiting() override { return mainDialog && mainDialog->IsMessageWaiting(); }
    void SetMessageWaiting(bool on) override
    {
        if (mainDialog)
            mainDialog->SetMessageWaiting(on);
    }
    // Without a main window the reference arguments keep what the caller put in them, so the
    // caller should fill in defaults first.
    void GetTabFont(QString& face, int& size, int& r, int& g, int& b) override
    {
        if (mainDialog)
            mainDialog->GetTabFont(face, size, r, g, b);
    }
    void GetBackgroundColor(int& r, int& g, int& b) override
    {
        if (mainDialog)
            mainDialog->GetBackgroundColor(r, g, b);
    }
    void ShowOperatorInTitle(const QString& operatorId) override
    {
        if (mainDialog)
            mainDialog->SetWindowText(::windowTitle + QStringLiteral(" - ") + operatorId);
    }
    void FocusMainWindow() override
    {
        if (mainDialog)
            mainDialog->setFocus();
    }
};

MainWindowConsoleHost g_consoleHost;

} // namespace

// The object has static storage, so the installed pointer carries no ownership and must not be
// deleted.
void SetConsoleHostServices(bool install) { SetConsoleHost(install ? &g_consoleHost : nullptr); }
