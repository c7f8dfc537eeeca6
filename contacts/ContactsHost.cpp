#include "contacts/ContactsHost.h"

namespace {

class NoMainWindow final : public ContactsHost {
public:
    BOOL PreTranslateMessage(QKeyEvent*) override { return FALSE; }
    void GetBackgroundColor(int&, int&, int&) override {}
    void GetTextColor(int&, int&, int&) override {}
    void GetContactColor(int&, int&, int&) override {}
    void GetContactTextColor(int&, int&, int&) override {}
    void GetContactFont(QString&, int&) override {}
    void GetTabFont(QString&, int&, int&, int&, int&) override {}
    bool MainWindowShownOnce() override { return false; }
    void FocusMainWindow() override {}
};

NoMainWindow g_noMainWindow;
ContactsHost* g_host = &g_noMainWindow;

} // namespace

ContactsHost& contactsHost() { return *g_host; }

void SetContactsHost(ContactsHost* host) { g_host = host ? host : &g_noMainWindow; }
