// The contact directory's hooks as the main window serves them.
#include "console/CTarnixDlg.h"
#include "console/ConsoleSkin.h"
#include "console/MainWindowServices.h"
#include "contacts/ContactsHost.h"

namespace {

// Fetches the colours from the main window but takes the font straight from the theme record, so
// the font request needs no main window.
class MainWindowContactsHost final : public ContactsHost {
public:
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
        // Face and size are tested separately: a record with a size but no face changes the size
        // alone, and the caller's face stays.
        if (!themeContact.face.isEmpty())
            face = themeContact.face;
        if (themeContact.size > 0)
            size = themeContact.size;
    }
};

MainWindowContactsHost g_contactsHost;

} // namespace

// Uninstalling passes null; the static object itself lives on.
void SetContactsServices(bool install) { SetContactsHost(install ? &g_contactsHost : nullptr); }
