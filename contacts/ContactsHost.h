// ContactsHost: what the contact directory's windows read of the main window
// beyond the console host (controls/ConsoleHost.h): the contact colours and
// font of the theme. The main window
// installs its implementation at start-up; until then (and in programs
// without a main window) a host that knows no theme stands in.
#pragma once

#include <QString>

class QWidget;

class ContactsHost {
public:
    virtual ~ContactsHost() = default;

    // The theme's colours and fonts as the main window loaded them.
    virtual void GetTextColor(int& r, int& g, int& b) = 0;
    virtual void GetContactColor(int& r, int& g, int& b) = 0;
    virtual void GetContactTextColor(int& r, int& g, int& b) = 0;
    // The [CONTACT] font: face and size in tenths of a point.
    virtual void GetContactFont(QString& face, int& size) = 0;
};

// Never null.
ContactsHost& contactsHost();
// Installs the main window's host; null puts the stand-in back.
void SetContactsHost(ContactsHost* host);
// Gives a contact dialog the console's background and the theme's text colour.
void PaintContactDialog(QWidget& dialog);
