#include "contacts/ContactsHost.h"

#include "controls/ConsoleHost.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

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

// The host is not owned; it must stay alive until another one or null is installed.
void SetContactsHost(ContactsHost* host) { g_host = host ? host : &g_noMainWindow; }

void PaintContactDialog(QWidget& dialog)
{
    int r = 0, g = 0, b = 0;
    consoleHost().GetBackgroundColor(r, g, b);
    // Kept now, because r, g and b are used again for the text colour.
    const QColor background(r, g, b);
    contactsHost().GetTextColor(r, g, b);
    QPalette p = dialog.palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, QColor(r, g, b));
    dialog.setPalette(p);
    dialog.setAutoFillBackground(true);
}
