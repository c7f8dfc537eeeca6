// The notes of the main window as the start-up, the timers and the shutdown use them.
#include "console/CTarnixDlg.h"

#include "console/NotesPanel.h"

#include <QPlainTextEdit>

void CTarnixDlg::SetWritingNotesDefault()
{
    LoadNotesSettings();
    if (!m_generalNote) {
        m_generalNote = new QPlainTextEdit(this);
        ::SetDlgCtrlID(m_generalNote, IDC_GENERAL_NOTE);
        m_generalNote->hide();
    }
    m_generalNote->setPlainText(savedNote.isEmpty() ? notePlaceholder : savedNote);
}

void CTarnixDlg::UpdateDBSuspendedNotes(int line) { ResetLine(line); }
