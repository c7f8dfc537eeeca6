#include "console/RecentNotesLink.h"

#include "console/CTarnixDlg.h"
#include "foundation/AppSettings.h"
#include "history/RecentNotesPanel.h"
#include "history/cLastCall.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPLine.h"

#include <QPlainTextEdit>
#include <QPointer>

namespace {

class MainWindowRecentNotes final : public RecentNotesPanel {
public:
    void attach(CTarnixDlg* dlg) { m_dlg = dlg; }

    int GetNotesMode() override
    {
        // A call's note owns the panel while a call is connected or its
        // after-call note is still being written.
        for (const SIPLine& l : sipLines)
            if (l.state == LINE_CONNECT || l.state == LINE_NOTES)
                return CallNote;
        return m_recentShown ? RecentNote : GeneralNote;
    }
    void ShowRecentNote(const QString& text) override
    {
        QPlainTextEdit* recent = edit(IDC_RECENT_NOTE);
        if (!recent || GetNotesMode() == CallNote)
            return;
        m_recentShown = true;
        QPlainTextEdit* general = edit(IDC_GENERAL_NOTE);
        if (general)
            recent->setGeometry(general->geometry());
        for (int id : {IDC_GENERAL_NOTE, IDC_CALL_NOTE})
            if (QPlainTextEdit* other = edit(id))
                other->hide();
        recent->setVisible(AppSettings.ShowNotes != 0);
        recent->setPlainText(text);
    }
    QString GetRecentNote() override
    {
        QPlainTextEdit* recent = edit(IDC_RECENT_NOTE);
        return recent ? recent->toPlainText() : QString();
    }
    void ClearRecentNote() override
    {
        if (QPlainTextEdit* recent = edit(IDC_RECENT_NOTE)) {
            recent->clear();
            recent->setFocus(Qt::OtherFocusReason);
        }
        SelectRecentNote();
    }
    void SelectRecentNote() override
    {
        QPlainTextEdit* recent = edit(IDC_RECENT_NOTE);
        if (!recent || GetNotesMode() == CallNote)
            return;
        recent->selectAll();
        recent->ensureCursorVisible();
    }
    void ShowNotesForLine(int line) override
    {
        m_recentShown = false;
        if (QPlainTextEdit* recent = edit(IDC_RECENT_NOTE))
            recent->hide();
        if (GetNotesMode() == GeneralNote)
            if (QPlainTextEdit* general = edit(IDC_GENERAL_NOTE))
                general->setVisible(AppSettings.ShowNotes != 0);
        engineHost().ShowNotesForLine(line);
    }
    QWidget* RecentNoteEdit() override { return edit(IDC_RECENT_NOTE); }

private:
    QPlainTextEdit* edit(int id) const
    {
        return m_dlg ? qobject_cast<QPlainTextEdit*>(m_dlg->GetDlgItem(id)) : nullptr;
    }

    QPointer<CTarnixDlg> m_dlg;
    bool m_recentShown = false;
};

MainWindowRecentNotes g_panel;

} // namespace

void InstallRecentNotesLink(CTarnixDlg& dlg, cLastCall& tab)
{
    g_panel.attach(&dlg);
    tab.SetNotesPanel(&g_panel);
    if (auto* recent = qobject_cast<QPlainTextEdit*>(dlg.GetDlgItem(IDC_RECENT_NOTE)))
        QObject::connect(recent, &QPlainTextEdit::textChanged, &tab,
                         [recent, tab = &tab] { tab->EnableSaveNote(!recent->toPlainText().isEmpty()); });
}
