// ContactsHost: how the contact directory's windows reach the main window
// around them. The main window installs its implementation at start-up; until
// then (and in programs without a main window) a host that knows no theme and
// takes no key stands in.
#pragma once

#include "platform/WinTypes.h"

#include <QString>

class QKeyEvent;

class ContactsHost {
public:
    virtual ~ContactsHost() = default;

    // The main window's key handling; TRUE when it consumed the key.
    virtual BOOL PreTranslateMessage(QKeyEvent* key) = 0;
    // The theme's colours and fonts as the main window loaded them.
    virtual void GetBackgroundColor(int& r, int& g, int& b) = 0;
    virtual void GetTextColor(int& r, int& g, int& b) = 0;
    virtual void GetContactColor(int& r, int& g, int& b) = 0;
    virtual void GetContactTextColor(int& r, int& g, int& b) = 0;
    // The [CONTACT] font: face and size in tenths of a point.
    virtual void GetContactFont(QString& face, int& size) = 0;
    virtual void GetTabFont(QString& face, int& size, int& r, int& g, int& b) = 0;
    // The main window has restored its size and position at least once.
    virtual bool MainWindowShownOnce() = 0;
    // The keyboard focus goes back to the main window.
    virtual void FocusMainWindow() = 0;
};

// Never null.
ContactsHost& contactsHost();
// Installs the main window's host; null puts the stand-in back.
void SetContactsHost(ContactsHost* host);
