// The notes of the main window as the start-up, the timers and the shutdown use them.
#include "console/CTarnixDlg.h"

#include "console/MainWindowServices.h"
#include "console/NotesPanel.h"
#include "console/TimerIds.h"
#include "sipengine/CallLog.h"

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

void CTarnixDlg::SuspendLineNote(int line)
{
    // The line waits for its note: the notes poll frees it once the note has
    // rested pollingCheckNotes seconds. The note's text itself is not kept yet.
    setSuspendedNoteTime(line, callLog.nowSeconds());
    SetTimer(IDT_NOTES_POLL, 200);
    NotAvailableYet(QStringLiteral("SuspendLineNote"));
}
