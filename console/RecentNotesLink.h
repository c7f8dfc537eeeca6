// The main window's notes panel as the Recent tab sees it: the Recent-note
// edit (3203) takes the note of the row the operator picks while no call's
// note is on show, and hands the panel back to the general or call note.
#pragma once

class CTarnixDlg;
class cLastCall;

// Gives the tab the main window's notes panel.
void InstallRecentNotesLink(CTarnixDlg& dlg, cLastCall& tab);
