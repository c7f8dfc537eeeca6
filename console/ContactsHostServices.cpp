// The contact directory's hooks as the main window serves them.
#include "console/CTarnixDlg.h"
#include "console/ConsoleSkin.h"
#include "console/MainWindowServices.h"
#include "contacts/ContactsHost.h"

namespace {

class MainWindowContactsHost final : public ContactsHost {
public:
    BOOL PreTranslateMessage(QKeyEvent* key) override { return mainDialog ? mainDialog->PreTranslateMessage(key) : FALSE; }
    void GetBackgroundColor(int& r, int& g, int& b) override
    {
        if (mainDialog)
            mainDialog->GetBackgroundColor(r, g, b);
    }
    void GetTextColor(int& r, int& g, int& b) override
    {
        if (mainDialog)
            mainDialog->GetTextColor(r, g, b);
    }
    void GetContactColor(int& r, int& g, int& b) override
    {
        if (mainDialog)
            mainDialog->GetContactColor(r, g, b);
    }
    void GetContactTextColor(int& r, int& g, int& b) override
    {
        if (mainDialog)
            mainDialog->GetContactTextColor(r, g, b);
    }
    void GetContactFont(QString& face, int& size) override
    {
        if (!themeContact.face.isEmpty())
            face = themeContact.face;
        if (themeContact.size > 0)
            size = themeContact.size;
    }
    void GetTabFont(QString& face, int& size, int& r, int& g, int& b) override
    {
        if (mainDialog)
            mainDialog->GetTabFont(face, size, r, g, b);
    }
    bool MainWindowShownOnce() override { return windowPlaced; }
    void FocusMainWindow() override
    {
        if (mainDialog)
            mainDialog->setFocus();
    }
};

MainWindowContactsHost g_contactsHost;

} // namespace

void SetContactsServices(bool install) { SetContactsHost(install ? &g_contactsHost : nullptr); }
