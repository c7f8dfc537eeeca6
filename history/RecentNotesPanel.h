// The Recent tab's way into the main window's notes panel: the panel shows one
// note edit at a time (the general note, the note of the call in progress or
// the note of a Recent row), and the tab hands it the note of the row the
// operator picks. The main window installs its panel when it creates the tab
// (cLastCall::SetNotesPanel); until then the tab leaves the notes alone.
#pragma once

#include <QString>

class QWidget;

class RecentNotesPanel {
public:
    // Which note the panel shows.
    enum Mode { GeneralNote = 0, CallNote = 1, RecentNote = 2 };

    virtual ~RecentNotesPanel() = default;

    virtual int GetNotesMode() = 0;
    // Unless a call's note is on show: shows the Recent-note edit with the text.
    virtual void ShowRecentNote(const QString& text) = 0;
    // The text of the Recent-note edit.
    virtual QString GetRecentNote() = 0;
    // Empties the Recent-note edit, gives it the focus and selects its text.
    virtual void ClearRecentNote() = 0;
    // Unless a call's note is on show: selects the whole Recent note.
    virtual void SelectRecentNote() = 0;
    // -1 hands the panel back: the note of the current call, else the general note.
    virtual void ShowNotesForLine(int line) = 0;
    // The Recent-note edit itself (control 3203), or null.
    virtual QWidget* RecentNoteEdit() = 0;
};
