// Drag and drop of calls and the caller card. A call is handed on by dragging
// its line button: onto another line (attended transfer between the two
// calls), onto a BLF lamp (transfer to that extension) or onto a number of
// the contacts tab (transfer to it). The card button of a line looks the
// caller up, searches the web for the number and offers a new contact.
#include "console/CTarnixDlg.h"

#include "blf/cBLFContainer.h"
#include "console/CallDrag.h"
#include "console/ConsoleSkin.h"
#include "console/KeyCommands.h"
#include "console/PanelLayout.h"
#include "console/RecentRefreshBatch.h"
#include "contacts/CWebBrows.h"
#include "contacts/cContact.h"
#include "controls/CGdipButton.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ConfigTables.h"
#include "foundation/OperatorStatus.h"
#include "history/cLastCall.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <sqlite3.h>

bool NoteFocusEvent(CTarnixDlg* dlg, QObject* watched, QEvent* e);

namespace {

constexpr int kMaxDropNumber = 20;
constexpr int kAdditionalNumberColumn = 2;
bool g_overrideCursor = false;

void showDragCursor(bool on)
{
    if (on && !g_overrideCursor) {
        QApplication::setOverrideCursor(dragCursor ? *dragCursor : QCursor(Qt::DragMoveCursor));
        g_overrideCursor = true;
    } else if (!on && g_overrideCursor) {
        QApplication::restoreOverrideCursor();
        g_overrideCursor = false;
    }
}

// The number of the list row under a screen point: the last column of the
// contact list, column 2 of the additional-numbers list; at most 20 characters.
QString numberAt(QAbstractItemView* list, const QPoint& globalPoint, int column)
{
    if (!list || !list->model())
        return QString();
    const QModelIndex row = list->indexAt(list->viewport()->mapFromGlobal(globalPoint));
    if (!row.isValid())
        return QString();
    return list->model()->index(row.row(), column).data().toString().left(kMaxDropNumber);
}

// Hands the dragged call to a number; the engine checks the number before
// it becomes part of the refer-to address.
void transferTo(int line, const QString& number)
{
    if (!number.isEmpty())
        sipEngine.transferCall(line, number);
}

} // namespace

void CTarnixDlg::WatchLineButton(QWidget* button)
{
    if (button)
        button->installEventFilter(this);
}

bool CTarnixDlg::eventFilter(QObject* watched, QEvent* e)
{
    if (NoteFocusEvent(this, watched, e))
        return true;
    if (watched == m_dialEdit && e->type() == QEvent::KeyPress)
        return DialEditKeyPress(static_cast<QKeyEvent*>(e));
    auto* widget = qobject_cast<QWidget*>(watched);
    const int id = widget ? ::GetDlgCtrlID(widget) : 0;
    if (id < IDC_LINE_BASE || id >= IDC_LINE_BASE + MAX_LINES || widget->parentWidget() != this)
        return CDialog::eventFilter(watched, e);
    const int line = id - IDC_LINE_BASE;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton) {
            CallDragPress(line, m->globalPosition().toPoint());
            if (DragArms(sipLines[line].state))
                SetTimer(IDT_DRAG_CALL, 100);
        }
        break;
    }
    case QEvent::MouseMove:
        CallDragMove(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
        break;
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton)
            break;
        KillTimer(IDT_DRAG_CALL);
        const bool dropping = callDragging;
        CallDragRelease();
        showDragCursor(false);
        if (dropping) {
            DropCall(m->globalPosition().toPoint());
            // The pressed button lets go without a click.
            QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-1, -1), m->globalPosition(), Qt::LeftButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &away);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return CDialog::eventFilter(watched, e);
}

void CTarnixDlg::OnDragCallTimer()
{
    switch (DecideDragTimer(CallDragButtonDown(), dragPressPosition(), dragCursorPosition(), operatorStatus)) {
    case DragTimerStep::Rearm:
        SetTimer(IDT_DRAG_CALL, 100);
        break;
    case DragTimerStep::Start:
        callDragging = true;
        showDragCursor(true);
        break;
    case DragTimerStep::Refused:
        callDragging = false;
        break;
    case DragTimerStep::Idle:
        break;
    }
}

void CTarnixDlg::OnCaptureChanged()
{
    callDragging = false;
    showDragCursor(false);
}

void CTarnixDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && callDragging)
        OnCaptureChanged();
    CDialog::changeEvent(e);
}

void CTarnixDlg::DropCall(const QPoint& globalPoint)
{
    callDragging = false;
    showDragCursor(false);
    QWidget* target = ChildWindowFromPoint(mapFromGlobal(globalPoint));
    if (!target)
        return;
    DropOwner owner = DropOwner::Other;
    if (contactTab && contactTab->isAncestorOf(target))
        owner = DropOwner::ContactsTab;
    else if (blfContainer && blfContainer->isAncestorOf(target))
        owner = DropOwner::BlfPanel;
    else if (target->parentWidget() == this)
        owner = DropOwner::MainWindow;
    const int source = dragSourceLine;
    if (!isLineIndex(source))
        return;
    const DropDecision drop = DecideDrop(::GetDlgCtrlID(target), owner, source, SIPEngine::lineCount(),
                                         std::clamp(blfRuntimeCount, 0, BlfTableSize));
    switch (drop.kind) {
    case DropKind::Line:
        dropTargetLine = drop.index;
        sipEngine.attendedTransferLines(source, drop.index);
        break;
    case DropKind::Lamp:
        dropBlfIndex = drop.index;
        transferTo(source, BlfRuntimeTable[drop.index].Ext);
        break;
    case DropKind::ContactRow: {
        auto* list = qobject_cast<QAbstractItemView*>(target);
        const int column = list && list->model() ? list->model()->columnCount() - 1 : 0;
        transferTo(source, numberAt(list, globalPoint, column));
        break;
    }
    case DropKind::NumberRow:
        transferTo(source, numberAt(qobject_cast<QAbstractItemView*>(target), globalPoint, kAdditionalNumberColumn));
        break;
    case DropKind::Nothing:
        break;
    }
}

// ---- Caller card ----

namespace {

// The Id of the first contact with the number; -1 when none (or the query failed).
int contactOfNumber(const QString& number)
{
    const QString sql = QStringLiteral("SELECT ID FROM Contact WHERE PhoneNumber = ?");
    const auto firstId = [&](CSQLiteDB& db) {
        int id = -1;
        if (db.prepare(sql) && db.bind({number}) && sqlite3_step(db.getStmt()) == SQLITE_ROW)
            id = db.columnText(0).left(255).toInt();
        db.finalize();
        return id;
    };
    if (AppSettings.ContactDBinMemory)
        if (CSQLiteDB* copy = engineHost().inMemoryContacts())
            return firstId(*copy);
    CSQLiteDB db;
    if (!db.open(addressBookPath)) {
        AppLog(QStringLiteral("OpenCard"), QStringLiteral("Error Opening DB"));
        return -1;
    }
    const int id = firstId(db);
    db.close();
    return id;
}

// The first enabled tab of a type becomes the current one and is shown
// pressed, every other tab released; false when no tab of that type is enabled.
bool pressTabOfType(int type)
{
    int chosen = -1;
    for (int i = 0; i < tabCount; ++i) {
        const bool take = chosen < 0 && tabEntries[i].Type == type && tabEntries[i].Enabled;
        if (take)
            chosen = i;
        tabEntries[i].Active = take ? 1 : 0;
    }
    if (chosen >= 0)
        currentTab = chosen;
    return chosen >= 0;
}

} // namespace

void CTarnixDlg::OpenCard(int line)
{
    if (!isLineIndex(line))
        return;
    const SIPLine& l = sipLines[line];
    if (l.state == LINE_UNAVAILABLE || l.state == LINE_READY)
        return;
    const QString number = l.number;
    const QString name = l.displayName;

    const int contactId = contactOfNumber(number);
    if (contactId >= 0 && contactTab)
        contactTab->SelectContact(contactId);

    bool contactsView = true;
    if (AppSettings.WebSearchEnabled && !AppSettings.WebSearchURL.isEmpty()) {
        if (browserTab)
            browserTab->NavigateToURL(WebSearchAddress(AppSettings.WebSearchURL, number));
        if (AppSettings.WebSearchOpenTab) {
            contactsView = false;
            if (pressTabOfType(TAB_BROWSER))
                ShowView(VIEW_BROWSER);
        }
    }
    if (contactsView) {
        if (pressTabOfType(TAB_CONTACT))
            ShowView(VIEW_CONTACT);
        if (contactId < 0 && contactTab)
            contactTab->NewContact(name, QString(), QString(), number);
    }
    for (int i = 0; i < tabCount; ++i)
        if (CGdipButton* b = TabButton(i))
            b->update();
}

void CTarnixDlg::RefreshRecentTab()
{
    RecentRefreshBatch::Request();
}
