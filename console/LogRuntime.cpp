/*
 * Shows log entries in a window with two lists in the same place, only one on show at a time. An
 * entry arrives as WM_LOG_ENTRY, is taken over by OnLogEntry and becomes a row of m_all; OnFilter
 * copies matching rows from there into m_filtered. Evaluate and Save work on whichever list is on
 * show, as FilteredOnShow reports. Code that changes loggingEnabled or swaps the lists must call
 * UpdateControls afterwards, since the title and buttons are derived from both.
 */
#include "console/LogRuntime.h"

#include "foundation/AppLog.h"
#include "foundation/CLogFile.h"

#include "controls/DialogUnits.h"
#include "controls/MessageAlert.h"
#include "platform/WindowMessages.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTime>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

constexpr int kWidth = 930;
constexpr int kHeight = 660;
constexpr int kListWidth = 920;
constexpr int kListHeight = 560;
const int kColumnWidths[] = {50, 75, 200, 570};
constexpr int kColumnFunction = 2;
// Follows each column in a saved line, the last one included.
const char* const kBlanks = "     ";

QTreeWidget* makeList(QWidget* parent, int id, int x, int y, int w, int h)
{
    auto* list = new QTreeWidget(parent);
    SetDlgCtrlID(list, id);
    list->setGeometry(DialogUnits::ToPixels(x, y, w, h));
    list->setColumnCount(4);
    list->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Timestamp"), QStringLiteral("Function"),
                           QStringLiteral("Trace")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return list;
}

// Gives the four columns in list order, so that a filtered copy and a saved line keep the layout
// of the original row.
QStringList rowTexts(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int c = 0; c < 4; ++c)
        texts << item->text(c);
    return texts;
}

} // namespace

// Builds the controls and handlers only; positions are in dialog units. OnInitDialog later sets
// the final pixel sizes and makes the window known as the log target.
LogRuntime::LogRuntime(QWidget* parent, bool enabled, int maxEntries)
    : CDialog(IDD, parent), m_maxEntries(maxEntries > 0 ? maxEntries : DEFAULT_MAX_ENTRIES)
{
    loggingEnabled = enabled;
    setWindowTitle(QStringLiteral("Logger - All"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    resize(DialogUnits::ToPixelsX(617), DialogUnits::ToPixelsY(388));

    m_all = makeList(this, IDC_LIST_ALL, 7, 7, 141, 71);
    m_filtered = makeList(this, IDC_LIST_FILTERED, 7, 89, 137, 64);
    m_filtered->hide();
    m_filterEdit = new QLineEdit(this);
    ::SetDlgCtrlID(m_filterEdit, IDC_FILTER);
    m_filterEdit->setGeometry(DialogUnits::ToPixels(411, 369, 199, 12));

    addButton(IDC_START, QStringLiteral("Start"), 7, 367, 50, 14);
    addButton(IDC_STOP, QStringLiteral("Stop"), 58, 367, 50, 14);
    addButton(IDC_CLEAR, QStringLiteral("Clear"), 108, 367, 50, 14);
    addButton(IDC_EVALUATE, QStringLiteral("Evaluate"), 158, 367, 50, 14);
    addButton(IDC_SAVE, QStringLiteral("Save"), 207, 367, 50, 14);
    addButton(IDC_CLOSE, QStringLiteral("&Close"), 257, 367, 50, 14);
    addButton(IDC_SHOW_ALL, QStringLiteral("All"), 309, 367, 50, 14);
    addButton(IDC_FILTER_BUTTON, QStringLiteral("Filter"), 359, 367, 50, 14);
    // Spare buttons, disabled; 2137 shows the count of Evaluate.
    const struct {
        int id, x, y, w;
    } spares[] = {{2137, 7, 353, 50},  {2138, 57, 353, 50}, {2139, 107, 353, 50}, {2140, 157, 353, 50},
                  {2141, 207, 353, 50}, {5, 257, 353, 50},   {8, 309, 353, 50},    {9, 359, 353, 50},
                  {10, 410, 353, 200}};
    for (const auto& s : spares)
        addButton(s.id, QStringLiteral("---"), s.x, s.y, s.w, 14)->setEnabled(false);

    OnMessage(WM_LOG_ENTRY, [this](WPARAM w, LPARAM l) { return OnLogEntry(w, l); });
    // Entries posted by workers and still queued when this window goes are freed.
    SetMessageRelease(WM_LOG_ENTRY, &LogEntryPayload::Release);
    OnCommandId(IDC_START, [this] { OnStart(); });
    OnCommandId(IDC_STOP, [this] { OnStop(); });
    OnCommandId(IDC_CLEAR, [this] { OnClear(); });
    OnCommandId(IDC_EVALUATE, [this] { OnEvaluate(); });
    OnCommandId(IDC_SAVE, [this] { OnSave(); });
    OnCommandId(IDC_SHOW_ALL, [this] { OnShowAll(); });
    OnCommandId(IDC_FILTER_BUTTON, [this] { OnFilter(); });
    // The signal carries the item, while the handler takes a row number, so the index is looked up
    // here.
    connect(m_all, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OnDblClkAll(m_all->indexOfTopLevelItem(item)); });
    connect(m_filtered, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OnDblClkFiltered(m_filtered->indexOfTopLevelItem(item)); });
}

LogRuntime::~LogRuntime()
{
    HWND self = GetSafeHwnd();
    // Clears the global handle only if it still names this window; the handle of another log
    // window that has replaced it stays.
    logWindowHandle.compare_exchange_strong(self, nullptr);
}

QPushButton* LogRuntime::addButton(int id, const QString& text, int x, int y, int w, int h)
{
    auto* button = new QPushButton(text, this);
    // In a Qt dialog, push buttons are auto-default and would react to Enter, which
    // PreTranslateMessage reserves for the filter.
    button->setAutoDefault(false);
    button->setGeometry(DialogUnits::ToPixels(x, y, w, h));
    RouteClicks(button, id);
    return button;
}

BOOL LogRuntime::OnInitDialog()
{
    // Makes this window the one the global handle names; the destructor withdraws it.
    logWindowHandle = GetSafeHwnd();
    OnClear();
    UpdateControls();
    for (QTreeWidget* list : {m_all, m_filtered}) {
        for (int c = 0; c < 4; ++c)
            list->setColumnWidth(c, kColumnWidths[c]);
        // Both lists get the same rectangle, so swapping them only needs show and hide.
        list->setGeometry(0, 0, kListWidth, kListHeight);
    }
    m_filterEdit->setFocus();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, kWidth, kHeight);
    // Centres the window: on a 1920 x 1080 screen at 0,0 it lands at 495,210. Without a screen the
    // fallback area equals the window size and gives 0,0.
    setGeometry(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2, kWidth, kHeight);
    return TRUE;
}

// The two pointers are owned from the first lines on, so the strings are freed even when AppendRow
// drops the entry. The timestamp is the time of arrival here, not the time the entry was made.
LRESULT LogRuntime::OnLogEntry(WPARAM wParam, LPARAM lParam)
{
    const std::unique_ptr<QString> tag(reinterpret_cast<QString*>(wParam));
    const std::unique_ptr<QString> text(reinterpret_cast<QString*>(lParam));
    const QString timestamp = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    // Must run before the row is added: with a limit of 1000, entry 1001 empties the list and
    // becomes row 001.
    ClearIfFull();
    AppendRow(timestamp, tag ? *tag : QString(), text ? *text : QString());
    ScrollToLast();
    return 1;
}

void LogRuntime::ClearIfFull()
{
    // Equality is enough because rows are added one at a time, each after this check. OnClear also
    // drops the filter text and returns to the All list.
    if (m_all->topLevelItemCount() == m_maxEntries)
        OnClear();
}

void LogRuntime::AppendRow(const QString& timestamp, const QString& tag, const QString& text)
{
    // Entries still queued when logging is stopped end here without a row.
    if (!loggingEnabled)
        return;
    // Numbers restart at 001 after each clearing; from 1000 on they simply grow wider.
    const QString id = QString::asprintf("%03d", m_all->topLevelItemCount() + 1);
    m_all->addTopLevelItem(new QTreeWidgetItem(QStringList{id, timestamp, tag, text}));
}

void LogRuntime::ScrollToLast()
{
    // An empty list has no last row to scroll to.
    if (const int n = m_all->topLevelItemCount())
        m_all->scrollToItem(m_all->topLevelItem(n - 1));
}

void LogRuntime::OnClear()
{
    m_all->clear();
    m_filtered->clear();
    m_filterEdit->clear();
    // Also wipes the count that OnEvaluate left on 2137.
    for (int id : {2137, 2138, 2139, 2140, 2141, IDC_SPARE_5})
        SetDlgItemText(id, QStringLiteral("---"));
    m_all->show();
    m_filtered->hide();
    // Comes after the swap, because the title and the All button depend on which list is hidden.
    UpdateControls();
}

// isHidden tells whether this list itself was hidden. isVisible would also be false while the
// whole window is hidden, and would give the wrong list.
bool LogRuntime::FilteredOnShow() const { return !m_filtered->isHidden(); }

void LogRuntime::UpdateControls()
{
    const bool on = loggingEnabled;
    EnableDlgItem(IDC_START, !on);
    EnableDlgItem(IDC_STOP, on);
    setWindowTitle(FilteredOnShow() ? QStringLiteral("Logger - Filtered") : QStringLiteral("Logger - All"));
    EnableDlgItem(IDC_SHOW_ALL, FilteredOnShow());
}

void LogRuntime::OnStart()
{
    loggingEnabled = true;
    UpdateControls();
}

void LogRuntime::OnStop()
{
    loggingEnabled = false;
    UpdateControls();
}

void LogRuntime::OnShowAll()
{
    m_all->show();
    m_filtered->hide();
    UpdateControls();
}

// Searches all rows of m_all each time, so a second filter replaces the first instead of narrowing
// it.
void LogRuntime::OnFilter()
{
    m_all->hide();
    m_filtered->show();

    // Terms: split at each blank that stands after the first character of the
    // remaining text; a blank at its very start ends the splitting.
    QStringList terms;
    QString rest = m_filterEdit->text();
    // "sip line" gives "sip" and "line". With two blanks between the words, the rest starts with a
    // blank, the loop stops and the second term is " line".
    for (qsizetype blank = rest.indexOf(QLatin1Char(' ')); blank > 0; blank = rest.indexOf(QLatin1Char(' '))) {
        terms << rest.left(blank);
        rest = rest.mid(blank + 1);
    }
    // Without any blank this is the whole text, so there is at least one term. An empty term is
    // contained in every text, so an empty filter lists all rows.
    terms << rest;
    for (QString& term : terms)
        term = term.toUpper();

    // The filtered list is a snapshot: entries arriving later go to m_all alone until the filter
    // is run again.
    m_filtered->clear();
    const int rows = m_all->topLevelItemCount();
    for (int r = 0; r < rows; ++r) {
        const QStringList texts = rowTexts(m_all->topLevelItem(r));
        for (const QString& term : terms) {
            // Ignores letter case and looks at all four columns, so an ID or part of a timestamp
            // also finds rows.
            const bool match = std::any_of(texts.begin(), texts.end(),
                                           [&](const QString& t) { return t.toUpper().contains(term); });
            if (match) {
                // A tree item belongs to one tree only, so the row is copied, not shared.
                auto* copy = new QTreeWidgetItem(texts);
                m_filtered->addTopLevelItem(copy);
                m_filtered->scrollToItem(copy);
            }
        }
    }
    UpdateControls();
}

void LogRuntime::OnEvaluate()
{
    const QTreeWidget* list = FilteredOnShow() ? m_filtered : m_all;
    SetDlgItemText(2137, QString::number(list->topLevelItemCount()));
}

// Writes a heading and then one line per row of the list on show, so an active filter limits what
// is saved.
void LogRuntime::OnSave()
{
    CLogFile file;
    file.OpenDefault();
    file.Write(QStringLiteral("--- NEW DUMP ---"));
    const QTreeWidget* list = FilteredOnShow() ? m_filtered : m_all;
    const int rows = list->topLevelItemCount();
    for (int r = 0; r < rows; ++r) {
        QString line;
        for (const QString& t : rowTexts(list->topLevelItem(r)))
            line += t + QLatin1String(kBlanks);
        file.Write(line);
    }
    // The operator is told the path only when Close reports success.
    if (file.Close())
        ShowSaved(file.GetPath());
}

// Blocks until the box is closed; being virtual, it lets a subclass report the path another way.
void LogRuntime::ShowSaved(const QString& path)
{
    MessageAlert alert(QStringLiteral("Log Saved to File"), path, nullptr);
    alert.DoModal();
}

// Only fills in the filter text; the filter runs on Enter or the Filter button. A row out of range
// yields no item and changes nothing.
void LogRuntime::OnDblClkAll(int row)
{
    if (const QTreeWidgetItem* item = m_all->topLevelItem(row))
        m_filterEdit->setText(item->text(kColumnFunction));
}

void LogRuntime::OnDblClkFiltered(int row)
{
    if (const QTreeWidgetItem* item = m_filtered->topLevelItem(row))
        m_filterEdit->setText(item->text(kColumnFunction));
}

// Returning TRUE consumes the key. Enter runs the filter only while the filter edit has the focus;
// other keys go on as usual.
BOOL LogRuntime::PreTranslateMessage(QKeyEvent* key)
{
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return FALSE;
    if (focusWidget() == m_filterEdit)
        OnFilter();
    return TRUE; // Enter never closes or triggers anything else here
}

// Id 1 is Save; the dialog has no OK path of its own.
void LogRuntime::OnOK() {}

// The window is hidden, not ended, so its rows stay and new entries are still listed.
void LogRuntime::OnCancel() { hide(); }
