// Connects the engine to the main window: while the main window lives, the
// engine's redraws, pop-ups and questions reach it.
#pragma once

#include <QString>

void SetMainWindowServices(bool install);
// The call-centre manager link's host (installed with the engine's).
void SetManagerLinkServices(bool install);
// The SIP presence agent's host (installed with the engine's).
void SetPresenceAgentServices(bool install);
// The contact directory's host (installed with the engine's).
void SetContactsServices(bool install);
// The host of the tabs and dialogs above the engine (installed with the engine's).
void SetConsoleHostServices(bool install);

// Logs once per run, under the tag, that a piece the console asks for is not
// part of this build yet. Any thread.
void NotAvailableYet(const QString& tag);
