#include "contacts/cContact.h"

#include "console/CTarnixDlg.h"

#include "platform/WindowMessages.h"

cContact::cContact(QWidget* parent) : CDialog(166, parent)
{
    setWindowFlags(Qt::Widget);
    OnMessage(WM_CONTACT_FOCUS, [this](WPARAM, LPARAM) {
        OnFocusSearch();
        return LRESULT(0);
    });
}

void cContact::FillList(const QString&) {}
void cContact::NewContact(const QString&, const QString&, const QString&, const QString&) {}
void cContact::OnFocusSearch() { setFocus(); }
void cContact::ResetSearch() {}
void cContact::SelectContact(int) {}

BOOL cContact::PreTranslateMessage(QKeyEvent* key) { return mainDialog ? mainDialog->PreTranslateMessage(key) : FALSE; }
