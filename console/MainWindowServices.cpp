#include "console/MainWindowServices.h"

#include "console/CTarnixDlg.h"
#include "platform/MessageBox.h"
#include "sipengine/EngineHost.h"
#include "sipengine/Transfers.h"

namespace {

class MainWindowHost : public EngineHost {
public:
    void RefreshLineDisplay(int line) override
    {
        if (mainDialog)
            mainDialog->RefreshLineDisplay(line);
    }
    void BringToFront() override
    {
        if (mainDialog)
            mainDialog->BringToFront();
    }
    void MessageAlert(const QString& caption, const QString& text) override
    {
        ::MessageBox(mainDialog ? mainDialog->GetSafeHwnd() : nullptr, text, caption, MB_OK);
    }
    void updateDBSuspendedNotes(int line) override
    {
        if (mainDialog)
            mainDialog->UpdateDBSuspendedNotes(line);
    }
    void hangupQueueCall(int line) override { ::hangupQueueCall(line); }
};

MainWindowHost g_host;

} // namespace

void SetMainWindowServices(bool install)
{
    SetEngineHost(install ? &g_host : nullptr);
}
