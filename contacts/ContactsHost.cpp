#include "contacts/ContactsHost.h"

namespace {

class NoMainWindow final : public ContactsHost {
public:
    void GetTextColor(int&, int&, int&) override {}
    void GetContactColor(int&, int&, int&) override {}
    void GetContactTextColor(int&, int&, int&) override {}
    void GetContactFont(QString&, int&) override {}
};

NoMainWindow g_noMainWindow;
ContactsHost* g_host = &g_noMainWindow;

} // namespace

ContactsHost& contactsHost() { return *g_host; }

void SetContactsHost(ContactsHost* host) { g_host = host ? host : &g_noMainWindow; }
