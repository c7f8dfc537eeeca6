// The notes panel of the main window: one of the general note, the note of the
// call in progress and the note of a Recent row is shown below the phone
// panel; a note still being written when its call ends waits with its line in
// LINE_NOTES until the operator has stopped typing, then goes to the call's
// Recent row.
#include "console/CTarnixDlg.h"

#include "console/ConsoleSkin.h"
#include "console/NotesPanel.h"
#include "controls/CThemeFiles.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/OperatorStatus.h"
#include "foundation/SIPAccount.h"
#include "foundation/TranslatedTexts.h"
#include "history/cLastCall.h"
#include "platform/MessageBox.h"
#include "sipengine/CallLog.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/TimerIds.h"

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>

#include <vector>

namespace {

// Shows one of three note edits in the shared panel and carries the typed text to where it
// belongs. OnNoteChange stores call text on its line; SuspendLineNote copies it into
// suspendedNotes with its Recent row and starts the poll timer; UpdateDBSuspendedNotes writes it,
// frees the line and lets ShowNotesForLine choose what to show next. A failed write is queued and
// tried again through RetryNoteWrites. notesMode records which note is on show, and a call note is
// not displaced by a Recent one. CreateNoteEdits must have run before there is an edit to show.
constexpr int kNoteIds[3] = {IDC_GENERAL_NOTE, IDC_CALL_NOTE, IDC_RECENT_NOTE};
// Paired with kNoteIds by index, so both arrays must keep the same order.
const QColor kNoteColours[3] = {QColor(246, 246, 194), QColor(236, 128, 128), QColor(187, 245, 187)};
// The Recent tab's list and its note buttons: the Recent note keeps its
// place while the focus moves to them.
constexpr int IDC_RECENT_LIST = 3201;
constexpr int IDC_RECENT_SAVE_NOTE = 3187;
constexpr int IDC_RECENT_CLEAR_NOTE = 3188;

// Fills the white area connected to the top-left pixel with a colour.
void floodFillWhite(QImage& image, const QColor& colour)
{
    // The null test comes first because a null image has no pixel to read. A picture whose corner
    // is not pure white has no surround to fill and stays as it is.
    if (image.isNull() || image.pixelColor(0, 0) != QColor(255, 255, 255))
        return;
    const QRgb white = image.pixel(0, 0);
    const QRgb fill = colour.rgb();
    // With a white fill a painted pixel would still count as unvisited, and the loop below would
    // never end.
    if (fill == white)
        return;
    // An explicit stack keeps a large area from exhausting the call stack. Neighbours are pushed
    // unchecked; the bounds and colour tests on popping drop those outside the picture or already
    // painted.
    std::vector<QPoint> todo{QPoint(0, 0)};
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        if (!image.rect().contains(p) || image.pixel(p) != white)
            continue;
        image.setPixel(p, fill);
        todo.push_back(p + QPoint(1, 0));
        todo.push_back(p + QPoint(-1, 0));
        todo.push_back(p + QPoint(0, 1));
        todo.push_back(p + QPoint(0, -1));
    }
}

// An invalid account gives an empty extension instead of an array access out of range.
QString accountExt(int account) { return isAccountIndex(account) ? sipAccounts[account].Ext : QString(); }

// Null when the control does not exist yet or is of another class, which is why callers test the
// result.
QPlainTextEdit* noteEdit(const CTarnixDlg* wnd, int id) { return qobject_cast<QPlainTextEdit*>(wnd->GetDlgItem(id)); }

} // namespace

// The defaults are read before the edits are made, since CreateNoteEdits puts savedNote or
// notePlaceholder into the general note.
void CTarnixDlg::SetWritingNotesDefault()
{
    ReadNotesDefaults();
    SetWritingNotesTimeout();
    CreateNoteEdits();
}

void CTarnixDlg::SetWritingNotesTimeout() { ReadWritingTimeout(); }

// Can be called again: existing edits are found by their id and restyled, and a property on each
// widget stops its signals from being connected twice.
void CTarnixDlg::CreateNoteEdits()
{
    dialingLine = -1;

    // The dial field: the theme's picture with its white surround in the skin's background colour.
    if (m_dialEdit) {
        CThemeFiles theme;
        theme.CurrentFolder();
        QImage picture(theme.FilePath(QStringLiteral("DialNumber.bmp")));
        if (picture.isNull()) {
            AppLog(QStringLiteral("CreateNoteEdits"), QStringLiteral("File Not Found: DialNumber.bmp"));
        } else {
            // In an indexed bitmap setPixel takes a palette index, not a colour, so the picture
            // becomes 32-bit before the fill writes QRgb values into it.
            picture = picture.convertToFormat(QImage::Format_RGB32);
            floodFillWhite(picture, themeBackground.color());
            QPalette pal = m_dialEdit->palette();
            pal.setBrush(QPalette::Base, QBrush(QPixmap::fromImage(picture)));
            m_dialEdit->setPalette(pal);
        }
        // The theme gives the size in tenths of a point: 120 becomes 12.0. A size of 0 or less
        // leaves the present font alone.
        if (themeDialNumberFont.size > 0) {
            QFont font(themeDialNumberFont.face);
            font.setPointSizeF(themeDialNumberFont.size / 10.0);
            m_dialEdit->setFont(font);
        }
        // Typing and pasting run the dial-edit rules (the keypad runs them itself).
        if (!m_dialEdit->property("qvKeysWired").toBool()) {
            m_dialEdit->setProperty("qvKeysWired", true);
            m_dialEdit->installEventFilter(this);
            // textEdited reports only the user's edits, not setText, so text put in by the program
            // does not run the rules a second time.
            connect(m_dialEdit, &QLineEdit::textEdited, this, [this] { OnDialEditChange(); });
        }
    }

    QFont noteFont(QStringLiteral("Verdana"));
    noteFont.setPointSize(12);
    for (int i = 0; i < 3; ++i) {
        QPlainTextEdit* edit = noteEdit(this, kNoteIds[i]);
        if (!edit) {
            // The dialog becomes the parent and so deletes the edit; the id set next is what lets
            // noteEdit find it later.
            edit = new QPlainTextEdit(this);
            ::SetDlgCtrlID(edit, kNoteIds[i]);
        }
        edit->hide();
        edit->setFont(noteFont);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Base, kNoteColours[i]);
        pal.setColor(QPalette::Text, Qt::black);
        edit->setPalette(pal);
        // A second connection would run OnNoteChange twice for each change.
        if (!edit->property("qvNotesWired").toBool()) {
            edit->setProperty("qvNotesWired", true);
            edit->installEventFilter(this);
            if (kNoteIds[i] != IDC_GENERAL_NOTE) {
                // The lambda keeps its own copy of the id, because it runs long after the loop
                // variable is gone.
                const int id = kNoteIds[i];
                connect(edit, &QPlainTextEdit::textChanged, this, [this, id] { OnNoteChange(id); });
            }
        }
        if (kNoteIds[i] == IDC_GENERAL_NOTE) {
            if (auto* queue = qobject_cast<QLineEdit*>(GetDlgItem(IDC_CALLCENTER_TEXT))) {
                // The queue field belongs to the same set-up: it is shown with a count of 0 unless
                // the remote queue is switched off or the operator is blind.
                if (AppSettings.ShowRemoteQueue == 0 || AppSettings.BlindOperator) {
                    queue->hide();
                } else {
                    QFont large(QStringLiteral("Verdana"));
                    large.setPointSize(24);
                    queue->setText(TranslatedTexts.t_queue_to + QStringLiteral(": 0"));
                    queue->setFont(large);
                    queue->setReadOnly(true);
                    queue->show();
                }
            }
            const QSignalBlocker quiet(edit);
            // The placeholder is real text in the edit, not a Qt placeholder, so NoteFocusEvent
            // has to take it out and put it back by comparing strings.
            edit->setPlainText(savedNote.isEmpty() ? notePlaceholder : savedNote);
        }
    }
    m_generalNote = noteEdit(this, IDC_GENERAL_NOTE);
}

QString CTarnixDlg::GetNotePlaceholder() const { return notePlaceholder; }
int CTarnixDlg::GetNotesMode() const { return notesMode; }

namespace {
// With ShowNotes at 0 all three edits are hidden, even the one asked for, while notesMode still
// follows the caller's choice.
void showOnly(const CTarnixDlg* wnd, int id)
{
    for (int other : kNoteIds)
        if (QWidget* w = wnd->GetDlgItem(other))
            w->setVisible(other == id && AppSettings.ShowNotes != 0);
}
} // namespace

// A line of -1 means choose: the connected line first, then a line whose note is still pending,
// otherwise the general note. For a given line its state decides, and a state not listed, such as
// an alerting one, leaves the panel unchanged.
void CTarnixDlg::ShowNotesForLine(int line)
{
    if (line == -1) {
        line = sipEngine.findConnectedLine();
        if (line == -1) {
            line = sipEngine.findNotesPendingLine();
            if (line != -1)
                OnLineClick(line);
        }
    }
    if (isLineIndex(line)) {
        SIPLine& l = sipLines[line];
        switch (l.state) {
        case LINE_CONNECT:
        case LINE_NOTES:
            if (QPlainTextEdit* call = noteEdit(this, IDC_CALL_NOTE)) {
                l.noteTime = callLog.nowSeconds();
                // Without the blocker setPlainText would run OnNoteChange, which could store the
                // placeholder as the note of currentLine.
                const QSignalBlocker quiet(call);
                call->setPlainText(l.note.isEmpty() ? notePlaceholder : l.note);
            }
            // From here ShowRecentNote and SelectRecentNote return at once, until another call of
            // ShowNotesForLine sets the general mode.
            notesMode = NOTES_CALL;
            showOnly(this, IDC_CALL_NOTE);
            LayoutPanel();
            if (recentTab)
                recentTab->ClearSelection();
            return;
        case LINE_HOLD:
        case LINE_HUNGUP:
        case LINE_CLOSED:
        case LINE_FAILED:
        case LINE_QUEUE:
            // When a held or ended line is passed in while another call is connected, the note of
            // the connected call stays on show.
            if (sipEngine.findConnectedLine() != -1)
                return;
            break;
        default:
            return;
        }
    }
    notesMode = NOTES_GENERAL;
    showOnly(this, IDC_GENERAL_NOTE);
    LayoutPanel();
}

// Does nothing while a call note is on show, so browsing the Recent list cannot take the panel
// from a call.
void CTarnixDlg::ShowRecentNote(const QString& text)
{
    if (notesMode == NOTES_CALL)
        return;
    notesMode = NOTES_RECENT;
    showOnly(this, IDC_RECENT_NOTE);
    // Signals stay on here, unlike for the call note: OnNoteChange then enables or disables saving
    // to match the new text.
    if (QPlainTextEdit* recent = noteEdit(this, IDC_RECENT_NOTE))
        recent->setPlainText(text);
    LayoutPanel();
}

void CTarnixDlg::SelectRecentNote()
{
    if (notesMode == NOTES_CALL)
        return;
    if (QPlainTextEdit* recent = noteEdit(this, IDC_RECENT_NOTE)) {
        recent->selectAll();
        recent->ensureCursorVisible();
    }
}

QString CTarnixDlg::GetRecentNote() const
{
    const QPlainTextEdit* recent = noteEdit(this, IDC_RECENT_NOTE);
    return recent ? recent->toPlainText() : QString();
}

// Clearing a filled note also runs OnNoteChange, which turns saving off for the empty text.
void CTarnixDlg::ClearRecentNote()
{
    if (QPlainTextEdit* recent = noteEdit(this, IDC_RECENT_NOTE)) {
        recent->clear();
        recent->setFocus();
    }
    SelectRecentNote();
}

// Text of the Recent note is not stored here; only its save button follows. Text of the call note
// goes to a place that depends on the state of currentLine.
void CTarnixDlg::OnNoteChange(int id)
{
    QPlainTextEdit* edit = noteEdit(this, id);
    if (!edit)
        return;
    const QString text = edit->toPlainText();
    if (id == IDC_RECENT_NOTE) {
        if (recentTab)
            recentTab->EnableSaveNote(!text.isEmpty());
        return;
    }
    // The call note, for the line last clicked or answered.
    const std::int64_t now = callLog.nowSeconds();
    if (isLineIndex(currentLine) && sipLines[currentLine].state == LINE_CONNECT) {
        sipLines[currentLine].note = text;
        sipLines[currentLine].noteTime = now;
    } else if (isLineIndex(currentLine) && sipLines[currentLine].state == LINE_NOTES) {
        // After the call the suspended copy is the one that will be written, so typing updates
        // that copy. The new time also restarts the wait before the poll writes it.
        suspendedNotes[currentLine].text = text;
        suspendedNotes[currentLine].time = now;
    } else if (operatorStatus == 4) {
        // currentLine is neither connected nor waiting for its note, so under this status the text
        // goes to whichever line is connected. With no connected line it is not stored.
        if (const int line = sipEngine.findConnectedLine(); line != -1) {
            sipLines[line].note = text;
            sipLines[line].noteTime = now;
        }
    }
}

// Focus in and out of the note edits (the placeholder comes and goes).
bool NoteFocusEvent(CTarnixDlg* dlg, QObject* watched, QEvent* e)
{
    // Each path returns false, so the edit still handles the focus event itself.
    auto* edit = qobject_cast<QPlainTextEdit*>(watched);
    if (!edit || (e->type() != QEvent::FocusIn && e->type() != QEvent::FocusOut))
        return false;
    const int id = ::GetDlgCtrlID(edit);
    if (e->type() == QEvent::FocusIn && (id == IDC_GENERAL_NOTE || id == IDC_CALL_NOTE)) {
        if (edit->toPlainText() == notePlaceholder) {
            // Removing the placeholder is not an edit by the operator; unblocked, it would reach
            // OnNoteChange as an empty call note.
            const QSignalBlocker quiet(edit);
            edit->clear();
        }
    } else if (e->type() == QEvent::FocusOut && id == IDC_GENERAL_NOTE) {
        // Only the general note gets its placeholder back here. An empty call note gets it the
        // next time ShowNotesForLine fills the edit.
        if (edit->toPlainText().isEmpty()) {
            const QSignalBlocker quiet(edit);
            edit->setPlainText(notePlaceholder);
        }
    } else if (e->type() == QEvent::FocusOut && id == IDC_RECENT_NOTE) {
        // A pop-up (the edit's own menu) takes the focus only while it is
        // open and gives it back: the note stays on show.
        if (static_cast<QFocusEvent*>(e)->reason() == Qt::PopupFocusReason)
            return false;
        // Qt has already switched to the new focus widget when FocusOut arrives, so this is where
        // the focus is going. If there is none, toId is 0 and the Recent note gives way.
        const QWidget* to = QApplication::focusWidget();
        const int toId = to ? ::GetDlgCtrlID(to) : 0;
        // The ids count only for widgets inside the Recent tab, so an equal id elsewhere does not
        // keep the note open.
        const bool inRecent = to && recentTab && recentTab->isAncestorOf(to);
        if (!(inRecent && (toId == IDC_RECENT_LIST || toId == IDC_RECENT_SAVE_NOTE || toId == IDC_RECENT_CLEAR_NOTE))) {
            if (recentTab)
                recentTab->ClearSelection();
            dlg->ShowNotesForLine(-1);
        }
    }
    return false;
}

// Takes a copy of all that the later write needs. The current time in it starts the wait, which
// OnNoteChange restarts with each edit.
void CTarnixDlg::SuspendLineNote(int line)
{
    if (!isLineIndex(line))
        return;
    const SIPLine& l = sipLines[line];
    // The call's row is named by its ID now, while the session id is still
    // the call's own: a later call may get the same session id.
    suspendedNotes[line] = {l.note, l.sessionId, l.account, callLog.nowSeconds(),
                            RecentRowOfCall(l.sessionId, accountExt(l.account))};
    // The first poll comes after 200 ms; OnTimer then repeats it each second while a note is
    // waiting.
    SetTimer(IDT_NOTES_POLL, 200);
}

void CTarnixDlg::UpdateDBSuspendedNotes(int line)
{
    if (!isLineIndex(line))
        return;
    // A copy, because the slot is emptied below while the text and row id are still needed
    // afterwards.
    SuspendedNote note = suspendedNotes[line];
    // A negative id means the row was not found when the note was suspended, so the lookup is
    // tried once more.
    if (note.recentId < 0)
        note.recentId = RecentRowOfCall(note.sessionId, accountExt(note.account));
    if (!WriteRecentNote(note.text, note.recentId)) {
        // The note is not lost yet: it is written again at the next polls.
        KeepFailedNoteWrite({note.text, note.recentId});
        // Armed here because OnTimer called RetryNoteWrites before this method, so its own waiting
        // flag does not include this failure.
        SetTimer(IDT_NOTES_POLL, 1000);
    }
    suspendedNotes[line] = SuspendedNote();

    // The reset comes before ShowNotesForLine(-1), whose search for pending notes could otherwise
    // pick this same line again.
    ResetLine(line);
    RefreshLineDisplay(line);
    ShowNotesForLine(-1);
    if (recentTab)
        recentTab->ClearSelection();

    // An empty note removes the icon from its row, if the row is in the list. A missing row id is
    // logged only in this case.
    if (note.text.isEmpty()) {
        if (note.recentId < 0) {
            AppLog(QStringLiteral("UpdateDBSuspendedNotes"), QStringLiteral("ID Not found in Recent DB"));
        } else if (recentTab) {
            const int row = recentTab->FindRowById(static_cast<int>(note.recentId));
            if (row >= 0)
                recentTab->SetNoteIcon(row, false);
        }
    }
}

// The result tells OnTimer whether writes are still queued and the poll must go on. Notes that
// used up their attempts come back in lost, and each is logged and shown to the operator with its
// full text.
bool CTarnixDlg::RetryNoteWrites()
{
    std::vector<PendingNoteWrite> lost;
    const bool waiting = RetryFailedNoteWrites(lost);
    for (const PendingNoteWrite& note : lost) {
        AppLog(QStringLiteral("UpdateDBSuspendedNotes"),
               QStringLiteral("Note dropped after %1 failed writes (Recent ID %2)")
                   .arg(kNoteWriteAttempts)
                   .arg(note.recentId));
        MessageBox(GetSafeHwnd(),
                   QStringLiteral("The note of a finished call could not be saved in the call list; it is lost:"
                                  "\n\n%1")
                       .arg(note.text),
                   QStringLiteral("Call Notes"), MB_OK | MB_ICONERROR);
    }
    return waiting;
}
