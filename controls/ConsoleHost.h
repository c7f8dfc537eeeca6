// What the tabs and dialogs above the engine (the lamp field, the contacts
// and the browser, the configuration dialogs, the Recent tab and the
// do-not-disturb dialog) need from the main window: its keyboard layer, its
// layout, the operator status and the message-waiting indicator it shows,
// the skin's colours, its title and its focus. Every hook is pure: the main
// window says what it does for each of them. The main window installs its
// host at start-up; until then a null host stands in that takes no key,
// shows nothing and leaves the colours and the font as the caller set them.
#pragma once

#include "platform/WinTypes.h"

#include <QString>

class QKeyEvent;

class ConsoleHost {
public:
    virtual ~ConsoleHost() = default;

    // The main window's keyboard layer; TRUE when it took the key.
    virtual BOOL PreTranslateMessage(QKeyEvent* key) = 0;
    // Lays the view shown on the right-hand side out again.
    virtual void LayoutCurrentView() = 0;
    // Shows and reports the operator status (0..4).
    virtual void SetOperatorStatus(int status) = 0;
    // The message-waiting indicator.
    virtual bool IsMessageWaiting() = 0;
    virtual void SetMessageWaiting(bool on) = 0;
    // The skin's tab font and background colour as Settings.INI gives them.
    virtual void GetTabFont(QString& face, int& size, int& r, int& g, int& b) = 0;
    virtual void GetBackgroundColor(int& r, int& g, int& b) = 0;
    // The window title followed by " - " and the operator who logged in.
    virtual void ShowOperatorInTitle(const QString& operatorId) = 0;
    // Gives the main window the keyboard focus.
    virtual void FocusMainWindow() = 0;
};

// The host in use (never null).
ConsoleHost& consoleHost();
// Installs a host; nullptr restores the null host. The caller keeps it.
void SetConsoleHost(ConsoleHost* host);
