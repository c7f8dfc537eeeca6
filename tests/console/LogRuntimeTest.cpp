// The program log: AppLog delivery, the log window's lists, filter and buttons,
// and the daily dump file.
#include "console/LogRuntime.h"
#include "foundation/AppLog.h"
#include "foundation/CLogFile.h"

#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// The log window with the saved-file notice captured instead of shown.
class TestLog : public LogRuntime {
public:
    using LogRuntime::LogRuntime;
    // One entry per ShowSaved call, in call order and with duplicates kept, so two saves on one
    // day give the same path twice. It stays empty when a save fails before the notice.
    QStringList savedPaths;

protected:
    void ShowSaved(const QString& path) override { savedPaths << path; }
};

// Reads the text of column c from the top-level rows, top to bottom. An empty list gives an empty
// QStringList, which is what a filter without matches is compared with.
QStringList column(const QTreeWidget* list, int c)
{
    QStringList out;
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        out << list->topLevelItem(r)->text(c);
    return out;
}

// Runs the test in its own current directory (the dump goes to "log" below it).
class InTempFolder {
public:
    // Members are initialised in declaration order, so the temporary folder exists and the old
    // path is stored before the body changes the current directory.
    InTempFolder() : m_old(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    // The destructor body runs before the members are destroyed, so the process has already left
    // the folder when QTemporaryDir removes it.
    ~InTempFolder() { QDir::setCurrent(m_old); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_old;
};

// Returns "<missing>" when the file can't be opened, so that an absent file never compares equal
// to an empty one. QIODevice::Text is not set, which keeps the CR LF pairs visible to the callers.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

} // namespace

TEST(LogRuntimeTest, EntriesOnTheUserInterfaceThreadArriveAtOnce)
{
    TestLog log(nullptr, false, 100);
    log.Create();
    // Logging was passed as off, so this entry must leave no trace; the first row after Start is
    // numbered 001, not 002.
    AppLog(QStringLiteral("early"), QStringLiteral("dropped while off"));
    EXPECT_EQ(log.AllList()->topLevelItemCount(), 0);
    EXPECT_TRUE(log.GetDlgItem(LogRuntime::IDC_START)->isEnabled());
    EXPECT_FALSE(log.GetDlgItem(LogRuntime::IDC_STOP)->isEnabled());

    // The command id travels in the low word of wParam and the notification code in the high word.
    // The checks below follow without pumping, so the command has to be handled before SendMessage
    // returns.
    log.SendMessage(WM_COMMAND, MAKEWPARAM(LogRuntime::IDC_START, BN_CLICKED));
    EXPECT_TRUE(loggingEnabled);
    EXPECT_FALSE(log.GetDlgItem(LogRuntime::IDC_START)->isEnabled());
    EXPECT_TRUE(log.GetDlgItem(LogRuntime::IDC_STOP)->isEnabled());
    // The percent sign has to arrive unchanged in column 3: log text is data and must not be used
    // as a format string. The row is read straight after the call, since on this thread an entry
    // does not go through the queue.
    AppLog(QStringLiteral("registerAccount"), QStringLiteral("100% done"));
    ASSERT_EQ(log.AllList()->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = log.AllList()->topLevelItem(0);
    EXPECT_EQ(row->text(0), QStringLiteral("001"));
    // The time depends on the clock, so only its form, two digits three times, is checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(row->text(1)).hasMatch());
    EXPECT_EQ(row->text(2), QStringLiteral("registerAccount"));
    EXPECT_EQ(row->text(3), QStringLiteral("100% done"));

    // Stop goes through the real button, whereas Start was sent as a message, so both routes to
    // the command handlers are covered.
    static_cast<QPushButton*>(log.GetDlgItem(LogRuntime::IDC_STOP))->click();
    EXPECT_FALSE(loggingEnabled);
    AppLog(QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_EQ(log.AllList()->topLevelItemCount(), 1);
}

TEST(LogRuntimeTest, WorkerEntriesAreQueuedWithoutWaitingForTheBusyWindow)
{
    // Allocated on the heap because the test deletes the window halfway through, with an entry
    // still waiting in its queue.
    auto* log = new TestLog(nullptr, true, 1000);
    log->Create();
    // This (user-interface) thread is busy: it does not pump while the worker logs.
    auto worker = std::async(std::launch::async, [] {
        for (int i = 0; i < 200; ++i)
            AppLog(QStringLiteral("worker"), QString::number(i));
    });
    // This thread only waits here and handles no events, so the worker can be ready in time only
    // if none of its 200 calls needed an answer from the window.
    const bool finishedAlone = worker.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // ASSERT_TRUE returns from the test on failure, and the destructor of a future from std::async
    // waits for its thread. Without this loop a worker blocked on this thread would turn the
    // failure into a hang.
    while (worker.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(); // release a blocked worker before failing
    ASSERT_TRUE(finishedAlone) << "a worker must never wait for the user-interface thread";
    EXPECT_EQ(log->AllList()->topLevelItemCount(), 0) << "nothing is shown before the window handles its queue";
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(log->AllList()->topLevelItemCount(), 200);
    EXPECT_EQ(log->AllList()->topLevelItem(199)->text(3), QStringLiteral("199")) << "entries keep their order";
    // Ids count from 1 while the worker's numbers start at 0, so row index 199 shows the text 199
    // and the id 200.
    EXPECT_EQ(log->AllList()->topLevelItem(199)->text(0), QStringLiteral("200"));

    // Entries still queued when the window goes are simply dropped.
    std::thread([] { AppLog(QStringLiteral("late"), QStringLiteral("entry")); }).join();
    // Must come after the join, so that the late entry is certainly queued when the window goes.
    // The sendPostedEvents call below would then deliver anything left behind for the deleted
    // window.
    delete log;
    EXPECT_EQ(logWindowHandle.load(), nullptr);
    QCoreApplication::sendPostedEvents();
    AppLog(QStringLiteral("after"), QStringLiteral("the window")); // no window: nothing happens
    // The switch is a global that outlives the window, so it is turned off again for the tests
    // that follow.
    loggingEnabled = false;
}

TEST(LogRuntimeTest, FullListIsClearedAndIdsArePadded)
{
    // One run: a window with the limit maxEntries receives a number of entries, and then the row
    // count and the id of the last row are checked.
    struct Case {
        int maxEntries;
        int entries;
        // Has to be at least 1, because the check reads the row at index rowsLeft - 1.
        int rowsLeft;
        const char* lastId;
    };
    // A full list is emptied by the entry that no longer fits, and numbering starts again. With
    // limit 3 and seven entries, the fourth and the seventh each clear the list, which leaves one
    // row, 001. The last case stays below its limit and shows that an id grows past three digits.
    const Case cases[] = {
        {3, 3, 3, "003"},
        {3, 4, 1, "001"},  // the fourth entry empties the list and becomes row 001
        {3, 7, 1, "001"},
        {0, 5, 5, "005"},  // 0 or below: the default limit of 1000 rows
        {-1, 5, 5, "005"},
        {2000, 1000, 1000, "1000"},
    };
    for (const Case& c : cases) {
        // Each case gets its own window, so rows and numbering start afresh.
        TestLog log(nullptr, true, c.maxEntries);
        log.Create();
        for (int i = 0; i < c.entries; ++i)
            AppLog(QStringLiteral("tag"), QStringLiteral("text"));
        EXPECT_EQ(log.AllList()->topLevelItemCount(), c.rowsLeft) << c.maxEntries << "/" << c.entries;
        EXPECT_EQ(log.AllList()->topLevelItem(c.rowsLeft - 1)->text(0), QString::fromLatin1(c.lastId));
    }
    // The width in %03d is a minimum: 10 is padded to 010, while 1000 keeps its four digits.
    EXPECT_EQ(QString::asprintf("%03d", 10), QStringLiteral("010"));
    loggingEnabled = false;
}

// A row matches a term when its tag or its text contains it, whatever the case. For "abc def", row
// 003 has the tag Abc and the text "and DeF", so it is listed twice, while 001 and 002 match one
// term each.
TEST(LogRuntimeTest, FilterSplitsTermsAndListsOneRowPerMatchingTerm)
{
    TestLog log(nullptr, true, 100);
    log.Create();
    AppLog(QStringLiteral("open"), QStringLiteral("ABC only"));       // 001
    AppLog(QStringLiteral("close"), QStringLiteral("def only"));      // 002
    AppLog(QStringLiteral("Abc"), QStringLiteral("and DeF"));         // 003
    AppLog(QStringLiteral("other"), QStringLiteral("nothing"));       // 004
    AppLog(QStringLiteral("x"), QStringLiteral("lead abc"));          // 005

    // The double blank case splits at the first blank and leaves " def" as the second term. That
    // matches "and DeF" in 003 but not "def only" in 002, where no blank comes before the word.
    const struct {
        const char* filter;
        QStringList ids;
    } table[] = {
        // Each row once per matching term, in row order.
        {"abc def", {"001", "002", "003", "003", "005"}},
        // A trailing blank adds an empty term that matches every row.
        {"abc ", {"001", "001", "002", "003", "003", "004", "005", "005"}},
        {"", {"001", "002", "003", "004", "005"}},
        // A blank at the start of the remainder is kept inside one term.
        {" abc", {"005"}},
        {"abc  def", {"001", "003", "003", "005"}}, // terms "abc" and " def"
        {"OPEN", {"001"}},
        {"zzz", {}},
    };
    for (const auto& c : table) {
        // All cases share one window, so OnFilter has to rebuild the filtered list each time; rows
        // kept from an earlier case would show up in the comparison.
        auto* edit = static_cast<QLineEdit*>(log.GetDlgItem(LogRuntime::IDC_FILTER));
        edit->setText(QString::fromLatin1(c.filter));
        log.OnFilter();
        EXPECT_EQ(column(log.FilteredList(), 0), c.ids) << '"' << c.filter << '"';
        EXPECT_TRUE(log.AllList()->isHidden());
        EXPECT_EQ(log.windowTitle(), QStringLiteral("Logger - Filtered"));
        EXPECT_TRUE(log.GetDlgItem(LogRuntime::IDC_SHOW_ALL)->isEnabled());
    }
    // The last filter, zzz, left an empty filtered list on show, so the field reads 0. After
    // OnShowAll the same command gives 5, the rows of the All list.
    log.OnEvaluate();
    EXPECT_EQ(log.GetDlgItemText(2137), QStringLiteral("0"));
    log.OnShowAll();
    EXPECT_EQ(log.windowTitle(), QStringLiteral("Logger - All"));
    EXPECT_FALSE(log.GetDlgItem(LogRuntime::IDC_SHOW_ALL)->isEnabled());
    log.OnEvaluate();
    EXPECT_EQ(log.GetDlgItemText(2137), QStringLiteral("5"));
    // New entries go to the All list only.
    EXPECT_EQ(log.FilteredList()->topLevelItemCount(), 0);
    loggingEnabled = false;
}

TEST(LogRuntimeTest, KeysDoubleClickClearAndClose)
{
    TestLog log(nullptr, true, 100);
    log.Create();
    log.show();
    // Keyboard focus takes effect only in the active window, so this comes before the setFocus
    // call further down.
    QApplication::setActiveWindow(&log);
    AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: TabSmallOFF"));
    AppLog(QStringLiteral("CheckFile"), QStringLiteral("missing"));

    // Rows are counted from 0, so 1 is the second entry, and its tag goes into the filter edit.
    log.OnDblClkAll(1);
    auto* edit = static_cast<QLineEdit*>(log.GetDlgItem(LogRuntime::IDC_FILTER));
    EXPECT_EQ(edit->text(), QStringLiteral("CheckFile"));
    EXPECT_TRUE(log.AllList()->isVisibleTo(&log)) << "a double-click does not filter";

    // Enter in the filter edit filters; Enter never closes the window.
    edit->setFocus();
    // keyClick delivers the press and the release before it returns, so the filtered list can be
    // read on the next line.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(column(log.FilteredList(), 2), QStringList{QStringLiteral("CheckFile")});
    EXPECT_TRUE(log.isVisible());
    // The index refers to the filtered list: its row 0 is the CheckFile entry, which is row 1 in
    // the All list.
    log.OnDblClkFiltered(0);
    EXPECT_EQ(edit->text(), QStringLiteral("CheckFile"));

    // Puts a number into the field first, so that the "---" checked below can only come from
    // OnClear.
    log.OnEvaluate();
    log.OnClear();
    EXPECT_EQ(log.AllList()->topLevelItemCount(), 0);
    EXPECT_EQ(log.FilteredList()->topLevelItemCount(), 0);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(log.GetDlgItemText(2137), QStringLiteral("---"));
    EXPECT_FALSE(log.AllList()->isHidden());
    EXPECT_TRUE(log.FilteredList()->isHidden());

    // Close and Escape only hide; entries keep arriving while hidden.
    static_cast<QPushButton*>(log.GetDlgItem(LogRuntime::IDC_CLOSE))->click();
    EXPECT_FALSE(log.isVisible());
    AppLog(QStringLiteral("hidden"), QStringLiteral("still listed"));
    EXPECT_EQ(log.AllList()->topLevelItemCount(), 1);
    // Shown again so that Escape is tried on a visible window. The row count checked afterwards is
    // still 1, so hiding does not clear the list.
    log.show();
    QTest::keyClick(&log, Qt::Key_Escape);
    EXPECT_FALSE(log.isVisible());
    EXPECT_EQ(log.AllList()->topLevelItemCount(), 1);
    loggingEnabled = false;
}

TEST(LogRuntimeTest, LayoutFollowsTheTemplate)
{
    TestLog log(nullptr, false, 10);
    log.Create();
    EXPECT_EQ(log.size(), QSize(930, 660));
    // Both lists occupy the same rectangle, which works because only one of them is shown at a
    // time.
    EXPECT_EQ(log.AllList()->geometry(), QRect(0, 0, 920, 560));
    EXPECT_EQ(log.FilteredList()->geometry(), QRect(0, 0, 920, 560));
    EXPECT_EQ(log.AllList()->columnWidth(3), 570);
    EXPECT_EQ(log.AllList()->headerItem()->text(1), QStringLiteral("Timestamp"));
    // Create publishes the window in the global handle; deleting the window sets it back to null.
    EXPECT_EQ(logWindowHandle.load(), log.GetSafeHwnd());
    // Logging off and the All list on show: Stop and All are disabled.
    for (int id : {2142, 2136, 3, 1, 2, 6})
        EXPECT_TRUE(log.GetDlgItem(id)->isEnabled()) << id;
    for (int id : {2004, 7})
        EXPECT_FALSE(log.GetDlgItem(id)->isEnabled()) << id;
    EXPECT_EQ(log.GetDlgItemText(LogRuntime::IDC_CLOSE), QStringLiteral("&Close"));
    for (int id : {2137, 2138, 2139, 2140, 2141, 5, 8, 9, 10}) {
        EXPECT_FALSE(log.GetDlgItem(id)->isEnabled()) << id;
        EXPECT_EQ(log.GetDlgItemText(id), QStringLiteral("---"));
    }
    // The buttons sit below the lists.
    EXPECT_GE(log.GetDlgItem(2142)->geometry().top(), 560);
    EXPECT_GE(log.GetDlgItem(2137)->geometry().top(), 560);
}

TEST(LogRuntimeTest, SaveAppendsDumpsToTodaysFile)
{
    // Declared before the window, so the current directory is restored only after the window is
    // gone. The log folder is made by hand because saving does not create it.
    InTempFolder folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("log")));
    TestLog log(nullptr, true, 100);
    log.Create();
    // %s and %n would be interpreted if the line were ever used as a format string, and the umlaut
    // in the next entry checks that the file is written as UTF-8.
    AppLog(QStringLiteral("alpha"), QStringLiteral("100% %s %n"));
    AppLog(QStringLiteral("beta"), QStringLiteral("M\u00fcller"));
    // Saves the list on show, here the All list: a header line and two rows. The save after the
    // filter adds a header and one row, which makes the five lines counted below.
    log.OnSave();
    static_cast<QLineEdit*>(log.GetDlgItem(LogRuntime::IDC_FILTER))->setText(QStringLiteral("beta"));
    log.OnFilter();
    log.OnSave();

    const QString path = CLogFile::BuildDefaultPath();
    EXPECT_EQ(QFileInfo(path).dir().absolutePath(), QDir(folder.path()).absoluteFilePath(QStringLiteral("log")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/\\d{4}_\\d\\d_\\d\\d\\.log$")).match(path).hasMatch());
    EXPECT_EQ(log.savedPaths, (QStringList{path, path}));

    const QString text = readFile(path);
    // The CR LF after the last line leaves an empty final item, so taking it off also proves that
    // the last line is terminated.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.takeLast(), QString()) << "every line ends with CR LF";
    ASSERT_EQ(lines.size(), 5);
    const QRegularExpression prefix(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3} \\t"));
    QStringList bodies;
    for (const QString& line : lines) {
        const auto m = prefix.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        // Ten characters of date, a blank, twelve of time with milliseconds, a blank and a tab
        // make 25, so mid(25) leaves just the body.
        EXPECT_EQ(m.capturedLength(), 25);
        bodies << line.mid(25);
    }
    // Five blanks follow each field, the last one included, which is why the bodies also end with
    // them.
    const QString b5 = QStringLiteral("     ");
    EXPECT_EQ(bodies[0], QStringLiteral("--- NEW DUMP ---"));
    EXPECT_TRUE(bodies[1].startsWith(QStringLiteral("001") + b5));
    EXPECT_TRUE(bodies[1].endsWith(b5 + QStringLiteral("alpha") + b5 + QStringLiteral("100% %s %n") + b5));
    EXPECT_TRUE(bodies[2].endsWith(QStringLiteral("beta") + b5 + QStringLiteral("M\u00fcller") + b5));
    EXPECT_EQ(bodies[3], QStringLiteral("--- NEW DUMP ---"));
    // The filtered row keeps the id and time of its original. Were it numbered afresh, this body
    // would start with 001 instead of 002.
    EXPECT_EQ(bodies[4], bodies[2]) << "the second dump holds only the filtered row";
    loggingEnabled = false;
}

TEST(LogRuntimeTest, MissingLogFolderShowsTheErrorAndWritesNothing)
{
    InTempFolder folder; // no "log" folder below it
    QStringList boxes;
    // The hook answers in place of a real box, so the test does not wait for a click. Caption and
    // text are joined so that one comparison covers both.
    SetMessageBoxHook([&](const QString& text, const QString& caption, UINT) {
        boxes << caption + QLatin1Char('|') + text;
        return IDOK;
    });
    TestLog log(nullptr, true, 100);
    log.Create();
    AppLog(QStringLiteral("alpha"), QStringLiteral("one"));
    log.OnSave();
    // The hook holds a reference to the local list boxes, so it has to be removed before the test
    // ends.
    SetMessageBoxHook({});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Error|Impossible to locate current Log Directory")});
    EXPECT_TRUE(log.savedPaths.isEmpty());
    EXPECT_FALSE(QDir(folder.path()).exists(QStringLiteral("log")));
    loggingEnabled = false;
}

TEST(LogFileTest, OpenReopenCloseAndWrite)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.log"));
    const QString b = dir.filePath(QStringLiteral("b.log"));
    CLogFile file;
    EXPECT_FALSE(file.Close()) << "nothing open yet";
    file.Write(QStringLiteral("lost")); // no file: nothing happens
    ASSERT_TRUE(file.Open(a, false));
    EXPECT_EQ(file.GetPath(), a);
    file.Write(QStringLiteral("one"));
    // Had this call truncated the file, the first line would be lost and the count of CR LF below
    // would be 1 instead of 2.
    EXPECT_TRUE(file.Reopen(a, false)) << "same path: stays open, nothing truncated";
    file.Write(QStringLiteral("two"));
    // A different path switches files: "three" goes to b, and a keeps its two lines.
    EXPECT_TRUE(file.Reopen(b, true));
    file.Write(QStringLiteral("three"));
    EXPECT_TRUE(file.Close());
    // Close reports whether a file was open, so the second call in a row returns false.
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(readFile(a).count(QStringLiteral("\r\n")), 2);
    EXPECT_TRUE(readFile(a).contains(QStringLiteral(" \tone\r\n")));
    EXPECT_TRUE(readFile(b).endsWith(QStringLiteral(" \tthree\r\n")));
    // Open empties an existing file even when nothing is written afterwards, unlike Reopen with
    // the path already in use.
    ASSERT_TRUE(file.Open(a, false));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(readFile(a), QString()) << "opened for writing, the file is truncated";
}
