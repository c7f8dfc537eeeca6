/*
 * Forwards what the Recent tab asks of its notes panel to the main window through one static
 * adapter. Installing attaches the window to the adapter and then gives the tab the adapter's
 * address. While no window is attached, requests do nothing and queries return neutral values.
 */
#include "console/RecentNotesLink.h"

#include "console/CTarnixDlg.h"
#include "console/NotesPanel.h"
#include "history/RecentNotesPanel.h"
#include "history/cLastCall.h"

#include <QPointer>

// GetNotesMode passes the window's number on without translating it, so a change to either
// enumeration must stop the build here.
static_assert(int(NOTES_GENERAL) == int(RecentNotesPanel::GeneralNote) && int(NOTES_CALL) == int(RecentNotesPanel::CallNote)
                  && int(NOTES_RECENT) == int(RecentNotesPanel::RecentNote),
              "the panel's modes are the tab's");

namespace {

// The main window's notes panel as the Recent tab sees it.
class MainWindowRecentNotes final : public RecentNotesPanel {
public:
    void attach(CTarnixDlg* dlg) { m_dlg = dlg; }

    int GetNotesMode() override { return m_dlg ? m_dlg->GetNotesMode() : GeneralNote; }
    void ShowRecentNote(const QString& text) override
    {
        if (m_dlg)
            m_dlg->ShowRecentNote(text);
    }
    QString GetRecentNote() override { return m_dlg ? m_dlg->GetRecentNote() : QString(); }
    void ClearRecentNote() override
    {
        if (m_dlg)
            m_dlg->ClearRecentNote();
    }
    void SelectRecentNote() override
    {
        if (m_dlg)
            m_dlg->SelectRecentNote();
    }
    void ShowNotesForLine(int line) override
    {
        if (m_dlg)
            m_dlg->ShowNotesForLine(line);
    }
    QWidget* RecentNoteEdit() override { return m_dlg ? m_dlg->GetDlgItem(IDC_RECENT_NOTE) : nullptr; }

private:
    // QPointer turns null when the dialog is destroyed, so the tests in the methods also cover a
    // tab that asks after the window has gone.
    QPointer<CTarnixDlg> m_dlg;
};

// The tab receives a plain pointer to this object, which therefore has static lifetime. Installing
// again with another window redirects every tab that holds it.
MainWindowRecentNotes g_panel;

} // namespace

void InstallRecentNotesLink(CTarnixDlg& dlg, cLastCall& tab)
{
    g_panel.attach(&dlg);
    tab.SetNotesPanel(&g_panel);
}
