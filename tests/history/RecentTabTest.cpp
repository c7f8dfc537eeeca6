// The Recent tab on its own, in a private copy of the program folder, with a
// notes panel that records what the tab asks of it: list, pictures, sorting
// by header clicks, filters on a clock standing still, a refresh that brings
// every change in, notes saved and cleared (and a failed save reported), the
// context menu, the export and a call back from the dial picture.
#include "RecentTestSupport.h"

#include "common/FakeSipSdk.h"
#include "common/ProgramFolderFixture.h"
#include "controls/CGdipButton.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/SIPAccount.h"
#include "foundation/TranslatedTexts.h"
#include "history/RecentNotesPanel.h"
#include "history/cLastCall.h"
#include "platform/MessageBox.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <malloc.h>
#include <memory>

using namespace recenttest;

namespace {

class RecordingNotesPanel : public RecentNotesPanel {
public:
    int mode = GeneralNote;
    QPlainTextEdit edit;
    QStringList shown;
    int handedBack = 0;

    int GetNotesMode() override { return mode; }
    void ShowRecentNote(const QString& text) override
    {
        if (mode == CallNote)
            return;
        mode = RecentNote;
        shown << text;
        edit.setPlainText(text);
    }
    QString GetRecentNote() override { return edit.toPlainText(); }
    void ClearRecentNote() override { edit.clear(); }
    void SelectRecentNote() override { edit.selectAll(); }
    void ShowNotesForLine(int line) override
    {
        EXPECT_EQ(line, -1);
        ++handedBack;
        mode = GeneralNote;
    }
    QWidget* RecentNoteEdit() override { return &edit; }
};

class RecentTabTest : public ::testing::Test {
protected:
    // One copy of the program folder for the suite; each test starts with a
    // fresh runtime database in it.
    static void SetUpTestSuite() { folder = new ProgramFolderFixture; }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(folder->isValid());
        db = QDir(folder->path()).filePath(QStringLiteral("Runtime.sqlite"));
        QFile::remove(db);
        createRuntimeDb(db);
        SetMessageBoxHook([this](const QString& text, const QString& caption, UINT) {
            boxes << caption + QStringLiteral(" | ") + text;
            return IDOK;
        });
        AppSettings.ShowLastCallToolbar = true;
        AppSettings.HideNoteEnabled = false;
    }
    void TearDown() override
    {
        tab.reset();
        cLastCall::SetSaveFileChooser({});
        SetMessageBoxHook({});
        AppSettings.ShowLastCallToolbar = false;
    }
    // The tab as the main window makes it, on a clock at noon of 10 March 2026.
    void open()
    {
        tab = std::make_unique<cLastCall>();
        tab->SetClock(clockAt(QStringLiteral("2026-03-10 12:00:00"), QTimeZone::systemTimeZone()));
        tab->SetNotesPanel(&notes);
        tab->resize(1000, 600);
        tab->Create();
        tab->show();
        QCoreApplication::processEvents();
        // The clock is set after the first load, as a test can only do.
        tab->RefreshList();
    }
    qint64 add(const std::string& start, const std::string& number, const std::string& notesText = "",
               const std::string& duration = "00:01:00")
    {
        Row r;
        r.startTime = start;
        r.phoneNumber = number;
        r.notes = notesText;
        r.duration = duration;
        return insertRow(db, r);
    }
    std::vector<qint64> ids() const
    {
        std::vector<qint64> out;
        for (int i = 0; i < tab->RowCount(); ++i)
            out.push_back(tab->RowId(i));
        return out;
    }
    void clickHeader(int column)
    {
        QHeaderView* header = tab->List()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 5));
    }
    void clickCell(int row, int column, Qt::MouseButton button = Qt::LeftButton)
    {
        QTableView* list = tab->List();
        const QRect r = list->visualRect(list->model()->index(row, column));
        QTest::mouseClick(list->viewport(), button, Qt::NoModifier, r.center());
    }
    // The text a cell of a tab's list shows.
    static QString text(const cLastCall& t, int row, int column)
    {
        return t.List()->model()->index(row, column).data().toString();
    }
    void click(int id) { QTest::mouseClick(tab->Button(id), Qt::LeftButton); }
    int state(int id) const { return tab->Button(id)->GetState(); }
    std::string noteOf(qint64 id) const
    {
        return queryText(db, "SELECT Notes FROM Recent WHERE ID = " + std::to_string(id));
    }

    // The list reads exactly as a tab opened afresh on the same log, clock,
    // sort and filter.
    void expectSameAsAFreshTab(const char* what, const CallLogTime::Clock& clock)
    {
        SCOPED_TRACE(what);
        cLastCall fresh;
        fresh.SetClock(clock);
        fresh.resize(1000, 600);
        fresh.Create();
        fresh.RefreshList();
        if (tab->SortColumn() != fresh.SortColumn() || tab->SortDescending() != fresh.SortDescending())
            fresh.OnColumnClickRecentList(tab->SortColumn());
        if (tab->SortDescending() != fresh.SortDescending())
            fresh.OnColumnClickRecentList(tab->SortColumn());
        if (tab->FilterMode() == RecentQuery::FilterToday)
            fresh.OnBnClickedToday();
        if (tab->FilterMode() == RecentQuery::FilterYesterday)
            fresh.OnBnClickedYesterday();
        ASSERT_EQ(tab->RowCount(), fresh.RowCount());
        for (int r = 0; r < fresh.RowCount(); ++r) {
            ASSERT_EQ(tab->RowId(r), fresh.RowId(r)) << "row " << r;
            for (int c = 0; c < cLastCall::ColCount; ++c) {
                ASSERT_EQ(text(*tab, r, c), text(fresh, r, c)) << "row " << r << " column " << c;
                ASSERT_EQ(tab->CellPicture(r, c), fresh.CellPicture(r, c)) << "row " << r << " column " << c;
            }
        }
    }
    // A statement through the program's own database connection.
    void writeAsTheProgram(const std::string& sql)
    {
        CSQLiteDB d;
        ASSERT_TRUE(d.open(db));
        ASSERT_EQ(sqlite3_exec(d.getDb(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        d.close();
    }

    static ProgramFolderFixture* folder;
    QString db;
    RecordingNotesPanel notes;
    std::unique_ptr<cLastCall> tab;
    QStringList boxes;
};

ProgramFolderFixture* RecentTabTest::folder = nullptr;

TEST_F(RecentTabTest, ListShowsPicturesAndHeaderClicksSort)
{
    Row transferred;
    transferred.direction = "0";
    transferred.callState = "3";
    transferred.startTime = "2026-03-10 10:00:00.000";
    transferred.phoneNumber = "202";
    transferred.callerId = "Bob";
    transferred.destinationNumber = "555";
    transferred.destinationId = "Desk";
    transferred.duration = "00:00:30";
    const qint64 newest = insertRow(db, transferred);
    const qint64 middle = add("2026-03-09 08:00:00.000", "201", "call back", "00:09:00");
    const qint64 oldest = add("2024-07-03 14:30:00.000", "203", "", "00:05:00");
    open();

    ASSERT_EQ(ids(), (std::vector<qint64>{newest, middle, oldest}));
    QTableView* list = tab->List();
    EXPECT_EQ(list->model()->columnCount(), 8);
    EXPECT_EQ(tab->CellPicture(0, cLastCall::ColDial), RecentQuery::PictureDial);
    EXPECT_EQ(tab->CellPicture(0, cLastCall::ColDirection), RecentQuery::PictureOut);
    EXPECT_EQ(tab->CellPicture(0, cLastCall::ColAction), RecentQuery::PictureTransferred);
    EXPECT_EQ(tab->CellPicture(1, cLastCall::ColDirection), RecentQuery::PictureIn);
    EXPECT_EQ(tab->CellPicture(1, cLastCall::ColAction), RecentQuery::PictureAnswered);
    EXPECT_EQ(tab->CellPicture(0, cLastCall::ColNote), -1);
    EXPECT_EQ(tab->CellPicture(1, cLastCall::ColNote), RecentQuery::PictureNotes);
    for (int i = 0; i < RecentQuery::PictureCount; ++i)
        EXPECT_FALSE(tab->Picture(i).isNull()) << i;
    EXPECT_EQ(text(*tab, 0, cLastCall::ColNumber), "202\nBob");
    EXPECT_EQ(text(*tab, 0, cLastCall::ColTime), "10:00\nToday");
    EXPECT_EQ(text(*tab, 1, cLastCall::ColTime), "08:00\nYesterday");
    EXPECT_EQ(text(*tab, 2, cLastCall::ColTime), "14:30\n3/7/2024");
    EXPECT_EQ(text(*tab, 0, cLastCall::ColDestination), "555\nDesk");

    QHeaderView* header = list->horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), 3);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    clickHeader(cLastCall::ColTime); // the same column: the other way round
    EXPECT_EQ(ids(), (std::vector<qint64>{oldest, middle, newest}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    clickHeader(cLastCall::ColDuration); // another column keeps the direction
    EXPECT_EQ(ids(), (std::vector<qint64>{newest, oldest, middle}));
    EXPECT_EQ(header->sortIndicatorSection(), 4);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    clickHeader(cLastCall::ColDial); // orders nothing
    EXPECT_EQ(ids(), (std::vector<qint64>{newest, oldest, middle}));
    EXPECT_EQ(header->sortIndicatorSection(), 4);
    EXPECT_EQ(tab->SortColumn(), 4);
}

// Start times and durations in forms other than the call log's own are shown
// as they are stored, or told as the time text tells them.
TEST_F(RecentTabTest, TimesAndDurationsOfAnyFormReadAsStored)
{
    struct Case {
        const char* startTime;
        const char* duration;
        const char* timeText;
    };
    const Case cases[] = {
        {"2026-03-10 09:05:00.000", "00:01:00", "09:05\nToday"},
        {"2026-03-09 23:59", "99:59:59", "23:59\nYesterday"},
        {"2026-3-1 7:8:9.1", "1:02", "07:08\n1/3/2026"},
        {"70000-01-02 03:04:05.000", "", "03:04\n2/1/70000"},
        {"2026-300-02 03:04:05.000", "00:1a:00", "03:04\n2/300/2026"},
        {"-5-01-02 03:04:05.000", "000:01:00", "03:04\n2/1/-5"},
        {"yesterday noon", "long", "yesterday noon"},
        {"", " 00:01:00", ""},
    };
    std::vector<qint64> added;
    for (const Case& c : cases) {
        Row r;
        r.startTime = c.startTime;
        r.duration = c.duration;
        added.push_back(insertRow(db, r));
    }
    open();
    click(cLastCall::IDC_RECENT_ALL);
    ASSERT_EQ(tab->RowCount(), static_cast<int>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int row = tab->FindRowById(static_cast<int>(added[i]));
        ASSERT_GE(row, 0) << i;
        EXPECT_EQ(text(*tab, row, cLastCall::ColTime), QString::fromUtf8(cases[i].timeText)) << cases[i].startTime;
        EXPECT_EQ(text(*tab, row, cLastCall::ColDuration), QString::fromUtf8(cases[i].duration)) << cases[i].duration;
    }
}

TEST_F(RecentTabTest, FilterButtonsShowTheirDaysAndNothingFromTheFuture)
{
    const qint64 yesterday = add("2026-03-09 18:00:00.000", "201");
    const qint64 today = add("2026-03-10 09:05:00.000", "202");
    add("2026-03-10 15:00:00.000", "203"); // later than the clock's now
    add("2026-03-12 09:00:00.000", "204"); // a clock set back
    open();
    EXPECT_EQ(tab->RowCount(), 4);
    EXPECT_EQ(state(cLastCall::IDC_RECENT_ALL), 1);

    click(cLastCall::IDC_RECENT_TODAY);
    EXPECT_EQ(tab->FilterMode(), 1);
    EXPECT_EQ(ids(), std::vector<qint64>{today});
    EXPECT_EQ(state(cLastCall::IDC_RECENT_ALL), 0);
    EXPECT_EQ(state(cLastCall::IDC_RECENT_TODAY), 1);

    click(cLastCall::IDC_RECENT_YESTERDAY);
    EXPECT_EQ(ids(), std::vector<qint64>{yesterday});
    EXPECT_EQ(state(cLastCall::IDC_RECENT_TODAY), 0);
    EXPECT_EQ(state(cLastCall::IDC_RECENT_YESTERDAY), 1);

    click(cLastCall::IDC_RECENT_ALL);
    EXPECT_EQ(tab->RowCount(), 4);
}

TEST_F(RecentTabTest, RefreshBringsEveryChangeInAndClearsTheSelection)
{
    const qint64 first = add("2026-03-10 08:00:00.000", "201");
    Row running;
    running.startTime = "2026-03-10 09:00:00.000";
    running.callState = null;
    running.duration = null;
    const qint64 open_ = insertRow(db, running);
    open();
    ASSERT_EQ(ids(), std::vector<qint64>{first});
    clickCell(0, cLastCall::ColNumber);
    ASSERT_EQ(tab->SelectedRow(), 0);

    // Two calls ended and one more was recorded before the next refresh.
    execSql(db, "UPDATE Recent SET CallState = '1', Duration = '00:00:10' WHERE ID = " + std::to_string(open_));
    const qint64 later = add("2026-03-10 10:00:00.000", "203");
    const qint64 latest = add("2026-03-10 11:00:00.000", "204");
    execSql(db, "UPDATE Recent SET Notes = 'n' WHERE ID = " + std::to_string(first));
    tab->RefreshList();

    EXPECT_EQ(ids(), (std::vector<qint64>{latest, later, open_, first}));
    EXPECT_EQ(tab->CellPicture(3, cLastCall::ColNote), RecentQuery::PictureNotes);
    EXPECT_EQ(tab->SelectedRow(), -1);
    EXPECT_EQ(state(cLastCall::IDC_RECENT_SAVE_NOTE), 2);
    EXPECT_EQ(state(cLastCall::IDC_RECENT_CLEAR_NOTE), 2);
}

// A refresh after each call must not rewrite the whole call log on the
// screen (a long log made every call event stall the user-interface thread):
// rows that stay keep their cells, and the list still reads exactly as a tab
// opened afresh on the same log.
TEST_F(RecentTabTest, ARefreshRewritesOnlyTheRowsThatChanged)
{
    for (int i = 0; i < 300; ++i)
        add(QStringLiteral("2026-03-10 %1:%2:00.000").arg(8 + i / 60, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0')).toStdString(),
            std::to_string(500 + i));
    Row running;
    running.startTime = "2026-03-10 11:59:00.000";
    running.callState = null;
    running.duration = null;
    const qint64 open_ = insertRow(db, running);
    open();
    ASSERT_EQ(tab->RowCount(), 300); // the running call is listed once it ends

    const auto sameAsAFreshTab = [this](const char* what) {
        expectSameAsAFreshTab(what, clockAt(QStringLiteral("2026-03-10 12:00:00"), QTimeZone::systemTimeZone()));
    };

    // One call more and the running one ended: the other 300 rows keep their
    // cells (the list is not written anew and none of them is redrawn).
    QAbstractItemModel* model = tab->List()->model();
    const QPersistentModelIndex kept(model->index(5, cLastCall::ColNumber));
    const qint64 keptId = tab->RowId(5);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    execSql(db, "UPDATE Recent SET CallState = '2', Duration = '00:00:07', Notes = 'x' WHERE ID = " + std::to_string(open_));
    add("2026-03-10 11:59:30.000", "999");
    tab->RefreshList();
    ASSERT_TRUE(kept.isValid());
    EXPECT_EQ(kept.row(), tab->FindRowById(static_cast<int>(keptId)));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserts.count(), 2);
    for (const QList<QVariant>& change : changes)
        EXPECT_FALSE(change[0].toModelIndex().row() <= kept.row() && kept.row() <= change[1].toModelIndex().row());
    sameAsAFreshTab("a call added, one ended");

    // Rows gone from the log, and one more.
    execSql(db, "DELETE FROM Recent WHERE ID % 7 = 0");
    add("2026-03-10 11:59:45.000", "998");
    tab->RefreshList();
    sameAsAFreshTab("rows deleted");

    // Oldest first: new calls at the end; then the time texts of another day.
    clickHeader(cLastCall::ColTime);
    ASSERT_FALSE(tab->SortDescending());
    add("2026-03-10 11:59:50.000", "997");
    tab->RefreshList();
    sameAsAFreshTab("oldest first");
    tab->SetClock(clockAt(QStringLiteral("2026-03-11 09:00:00"), QTimeZone::systemTimeZone()));
    changes.clear();
    tab->RefreshList();
    // Every time cell is redrawn with the texts of the new day.
    const auto timeColumnRedrawn = [&] {
        for (const QList<QVariant>& change : changes) {
            const QModelIndex from = change[0].toModelIndex(), to = change[1].toModelIndex();
            if (from.row() == 0 && to.row() == tab->RowCount() - 1 && from.column() <= cLastCall::ColTime
                && cLastCall::ColTime <= to.column())
                return true;
        }
        return false;
    };
    EXPECT_TRUE(timeColumnRedrawn());
    {
        SCOPED_TRACE("the next day");
        cLastCall fresh;
        fresh.SetClock(clockAt(QStringLiteral("2026-03-11 09:00:00"), QTimeZone::systemTimeZone()));
        fresh.resize(1000, 600);
        fresh.Create();
        fresh.OnColumnClickRecentList(cLastCall::ColTime);
        ASSERT_EQ(tab->RowCount(), fresh.RowCount());
        for (int r = 0; r < fresh.RowCount(); ++r)
            ASSERT_EQ(text(*tab, r, cLastCall::ColTime), text(fresh, r, cLastCall::ColTime));
    }
}

// A refresh after the program's own writes reads only the rows written since
// the last read (a long call log made every call event stall the user
// interface), and the list still reads as a tab opened afresh: rows that end,
// arrive, change their note, move with the sort or leave the list, rows the
// Today filter takes in as the clock passes them. Anything else written to
// the file makes the next refresh read everything.
TEST_F(RecentTabTest, ARefreshReadsOnlyTheRowsTheProgramWroteSince)
{
    for (int i = 0; i < 300; ++i)
        add(QStringLiteral("2026-03-%1 %2:%3:00.000")
                .arg(i < 150 ? 9 : 10)
                .arg(6 + i % 150 / 60, 2, 10, QChar('0'))
                .arg(i % 60, 2, 10, QChar('0'))
                .toStdString(),
            std::to_string(500 + i), "", QStringLiteral("00:%1:00").arg(i % 50, 2, 10, QChar('0')).toStdString());
    Row running;
    running.startTime = "2026-03-10 11:00:00.000";
    running.callState = null;
    running.duration = null;
    const qint64 open_ = insertRow(db, running);
    const qint64 later = add("2026-03-10 12:30:00.000", "777"); // after the clock's now
    open();
    qint64 nowMs = clockAt(QStringLiteral("2026-03-10 12:00:00"), QTimeZone::systemTimeZone()).nowMs();
    const CallLogTime::Clock clock{[&nowMs] { return nowMs; }, QTimeZone::systemTimeZone()};
    tab->SetClock(clock);
    tab->RefreshList();
    ASSERT_EQ(tab->RowCount(), 301);
    const qint64 noted = tab->RowId(10), leg = tab->RowId(20), moved = tab->RowId(30);
    const auto id = [](qint64 v) { return std::to_string(v); };

    // A call ended, one arrived, a note, the other leg of a transfer.
    writeAsTheProgram("UPDATE Recent SET CallState = '2', Duration = '00:00:10' WHERE ID = " + id(open_));
    writeAsTheProgram("INSERT INTO Recent (Direction, PhoneNumber, CallerID, StartTime, Duration, CallState,"
                      " DestinationNumber, DestinationID, Notes, Ext, Active) VALUES"
                      " ('1', '888', 'Cy', '2026-03-10 11:30:00.000', '00:00:05', '1', '', '', '', '200', '0')");
    writeAsTheProgram("UPDATE Recent SET Notes = 'call back' WHERE ID = " + id(noted));
    writeAsTheProgram("UPDATE Recent SET DestinationID = '*TRANSFER*' WHERE ID = " + id(leg));
    tab->RefreshList();
    EXPECT_EQ(tab->RowsReadByLastRefresh(), 3);
    EXPECT_EQ(tab->RowCount(), 302);
    expectSameAsAFreshTab("calls ended, arrived, noted, transferred", clock);

    // Sorted by duration, a row whose duration changed moves to its place.
    clickHeader(cLastCall::ColDuration);
    EXPECT_EQ(tab->RowsReadByLastRefresh(), 302);
    writeAsTheProgram("UPDATE Recent SET Duration = '00:00:01' WHERE ID = " + id(moved));
    tab->RefreshList();
    EXPECT_EQ(tab->RowsReadByLastRefresh(), 1);
    expectSameAsAFreshTab("a duration changed", clock);

    // Today takes in the later call once the clock has passed it, unwritten.
    click(cLastCall::IDC_RECENT_TODAY);
    ASSERT_EQ(tab->FindRowById(static_cast<int>(later)), -1);
    nowMs += 3600 * 1000;
    tab->RefreshList();
    EXPECT_EQ(tab->RowsReadByLastRefresh(), 1);
    EXPECT_GE(tab->FindRowById(static_cast<int>(later)), 0);
    expectSameAsAFreshTab("the clock passed a call", clock);

    // Another program's write: everything is read again.
    execSql(db, "UPDATE Recent SET PhoneNumber = '999' WHERE ID = " + id(later));
    tab->RefreshList();
    EXPECT_EQ(tab->RowsReadByLastRefresh(), tab->RowCount());
    expectSameAsAFreshTab("another program wrote", clock);
}

// Every logged call stays listed, so what a listed call costs in memory
// decides how far the console grows over a long day of calls: the rows are
// counted once, in a compact form, and nothing of them is left behind when
// the list shows fewer.
TEST_F(RecentTabTest, AListedCallCostsLittleMemory)
{
    constexpr int kCalls = 5000;
    execSql(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
                " INSERT INTO Recent (Direction, PhoneNumber, CallerID, StartTime, Duration, CallState,"
                " DestinationNumber, DestinationID, Notes, Ext, Active)"
                " SELECT i % 2, 1000 + i, 'Caller ' || i, printf('2026-03-10 %02d:%02d:%02d.000', i / 3600, i / 60 % 60,"
                " i % 60), printf('00:%02d:%02d', i / 60 % 60, i % 60), i % 5,"
                " CASE WHEN i % 10 = 0 THEN '305' ELSE '' END, CASE WHEN i % 10 = 0 THEN 'Sales' ELSE '' END,"
                " CASE WHEN i % 7 = 0 THEN 'call back' ELSE '' END, '200', '0' FROM n;");
    open();
    ASSERT_EQ(tab->RowCount(), kCalls);
    const auto heap = [] {
        const struct mallinfo2 m = mallinfo2();
        return static_cast<long long>(m.uordblks + m.hblkhd);
    };
    // Yesterday lists none of today's calls; All lists them all again.
    std::vector<long long> perRow;
    for (int round = 0; round < 2; ++round) {
        click(cLastCall::IDC_RECENT_YESTERDAY);
        QCoreApplication::processEvents();
        ASSERT_EQ(tab->RowCount(), 0);
        const long long before = heap();
        click(cLastCall::IDC_RECENT_ALL);
        QCoreApplication::processEvents();
        ASSERT_EQ(tab->RowCount(), kCalls);
        perRow.push_back((heap() - before) / kCalls);
    }
    RecordProperty("bytes_per_row", std::to_string(perRow.back()));
    for (long long bytes : perRow)
        EXPECT_LT(bytes, 800) << "bytes per listed call";
}

TEST_F(RecentTabTest, AListThatCannotBeReadSaysSo)
{
    execSql(db, "ALTER TABLE Recent RENAME TO Gone");
    open();
    EXPECT_EQ(tab->RowCount(), 0);
    EXPECT_FALSE(tab->LoadFailure().isEmpty());

    execSql(db, "ALTER TABLE Gone RENAME TO Recent");
    add("2026-03-10 08:00:00.000", "201");
    tab->RefreshList();
    EXPECT_EQ(tab->RowCount(), 1);
    EXPECT_TRUE(tab->LoadFailure().isEmpty());
}

TEST_F(RecentTabTest, NotesAreShownSavedAndCleared)
{
    execSql(db, "CREATE TABLE Writes (n INTEGER); INSERT INTO Writes VALUES (0);"
                "CREATE TRIGGER CountWrites AFTER UPDATE OF Notes ON Recent BEGIN UPDATE Writes SET n = n + 1; END;");
    const qint64 plain = add("2026-03-10 08:00:00.000", "201");
    const qint64 noted = add("2026-03-10 09:00:00.000", "202", "ring back at 5");
    open();
    ASSERT_EQ(ids(), (std::vector<qint64>{noted, plain}));

    // Picking a row shows its note; nothing to save yet, something to clear.
    clickCell(0, cLastCall::ColNumber);
    EXPECT_EQ(notes.shown.last(), "ring back at 5");
    EXPECT_EQ(state(cLastCall::IDC_RECENT_SAVE_NOTE), 2);
    EXPECT_EQ(state(cLastCall::IDC_RECENT_CLEAR_NOTE), 0);

    // Saving the same note writes nothing but leaves Save Note disabled.
    tab->OnDblClickRecentList();
    EXPECT_EQ(state(cLastCall::IDC_RECENT_SAVE_NOTE), 0);
    click(cLastCall::IDC_RECENT_SAVE_NOTE);
    EXPECT_EQ(queryText(db, "SELECT n FROM Writes"), "0");
    EXPECT_EQ(state(cLastCall::IDC_RECENT_SAVE_NOTE), 2);

    // Clear Note alone changes nothing stored; Save Note then empties it.
    click(cLastCall::IDC_RECENT_CLEAR_NOTE);
    EXPECT_TRUE(notes.edit.toPlainText().isEmpty());
    EXPECT_EQ(state(cLastCall::IDC_RECENT_CLEAR_NOTE), 2);
    EXPECT_EQ(state(cLastCall::IDC_RECENT_SAVE_NOTE), 0);
    EXPECT_EQ(noteOf(noted), "ring back at 5");
    click(cLastCall::IDC_RECENT_SAVE_NOTE);
    EXPECT_EQ(noteOf(noted), "");
    EXPECT_EQ(tab->CellPicture(0, cLastCall::ColNote), -1);

    // A note with quotes on a row without one adds the picture.
    clickCell(1, cLastCall::ColNumber);
    notes.edit.setPlainText(QStringLiteral("said \"no\", twice"));
    tab->OnDblClickRecentList();
    click(cLastCall::IDC_RECENT_SAVE_NOTE);
    EXPECT_EQ(noteOf(plain), "said \"no\", twice");
    EXPECT_EQ(tab->CellPicture(1, cLastCall::ColNote), RecentQuery::PictureNotes);
    EXPECT_EQ(tab->SelectedRow(), 1);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(RecentTabTest, AFailedSaveIsReportedAndTheNoteKept)
{
    const qint64 id = add("2026-03-10 08:00:00.000", "201", "old");
    open();
    clickCell(0, cLastCall::ColNumber);
    // A database file that only allows reading (format write version 3).
    {
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(18);
        f.write("\x03", 1);
    }
    notes.edit.setPlainText(QStringLiteral(""));
    tab->OnDblClickRecentList();
    click(cLastCall::IDC_RECENT_SAVE_NOTE);

    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Unable to save the note"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("read-only"))) << boxes[0].toStdString();
    EXPECT_EQ(noteOf(id), "old");
    EXPECT_EQ(tab->CellPicture(0, cLastCall::ColNote), RecentQuery::PictureNotes);
    EXPECT_EQ(state(cLastCall::IDC_RECENT_SAVE_NOTE), 0); // the operator can try again
}

TEST_F(RecentTabTest, CallNoteOnShowKeepsThePanel)
{
    add("2026-03-10 08:00:00.000", "201", "n");
    open();
    notes.mode = RecentNotesPanel::CallNote;
    clickCell(0, cLastCall::ColNumber);
    EXPECT_TRUE(notes.shown.isEmpty());
    EXPECT_EQ(state(cLastCall::IDC_RECENT_SAVE_NOTE), 2);
    EXPECT_EQ(state(cLastCall::IDC_RECENT_CLEAR_NOTE), 2);
    tab->OnDblClickRecentList();
    EXPECT_EQ(state(cLastCall::IDC_RECENT_SAVE_NOTE), 2);
}

TEST_F(RecentTabTest, LeavingTheListForTheNoteKeepsTheRowAnythingElseHandsThePanelBack)
{
    add("2026-03-10 08:00:00.000", "201", "n");
    open();
    clickCell(0, cLastCall::ColNumber);
    tab->OnKillFocusRecentList(&notes.edit);
    EXPECT_EQ(tab->SelectedRow(), 0);
    EXPECT_EQ(state(cLastCall::IDC_RECENT_SAVE_NOTE), 0);
    EXPECT_EQ(notes.handedBack, 0);

    tab->OnKillFocusRecentList(tab->Button(cLastCall::IDC_RECENT_CLEAR_NOTE));
    EXPECT_EQ(tab->SelectedRow(), 0);

    QLineEdit elsewhere;
    tab->OnKillFocusRecentList(&elsewhere);
    EXPECT_EQ(tab->SelectedRow(), -1);
    EXPECT_EQ(notes.handedBack, 1);
    EXPECT_EQ(state(cLastCall::IDC_RECENT_SAVE_NOTE), 2);
}

TEST_F(RecentTabTest, ContextMenuOffersEditAndClearForAPickedRow)
{
    add("2026-03-10 08:00:00.000", "201", "n");
    open();
    tab->OnMRClickRecentList(QPoint(5, tab->List()->viewport()->height() - 2)); // below the rows
    EXPECT_EQ(tab->ContextMenu(), nullptr);

    const QRect cell = tab->List()->visualRect(tab->List()->model()->index(0, cLastCall::ColNumber));
    QTest::mouseClick(tab->List()->viewport(), Qt::RightButton, Qt::NoModifier, cell.center());
    tab->OnMRClickRecentList(cell.center());
    QMenu* menu = tab->ContextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->data().toInt(), cLastCall::ID_MENU_EDIT_NOTE);
    EXPECT_EQ(menu->actions()[1]->data().toInt(), cLastCall::ID_MENU_CLEAR_NOTE);
    menu->actions()[1]->trigger();
    EXPECT_TRUE(notes.edit.toPlainText().isEmpty());
    EXPECT_EQ(state(cLastCall::IDC_RECENT_SAVE_NOTE), 0);
    menu->close();
}

TEST_F(RecentTabTest, ExportWritesTheFileAndReportsTheOutcome)
{
    add("2026-03-10 08:00:00.000", "201", "a, \"b\"");
    open();
    const QString target = QDir(folder->path()).filePath(QStringLiteral("out.csv"));
    cLastCall::SetSaveFileChooser([&](QWidget*, const QString&) { return target; });
    click(cLastCall::IDC_RECENT_EXPORT);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], TranslatedTexts.t_export_file + QStringLiteral(" | ") + TranslatedTexts.t_export_saved +
                            QStringLiteral(": ") + target);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().endsWith("\"a, \"\"b\"\"\"\r\n"));

    cLastCall::SetSaveFileChooser([&](QWidget*, const QString&) { return folder->path() + "/no/such/out.csv"; });
    click(cLastCall::IDC_RECENT_EXPORT);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1], QStringLiteral("Export Recent List | Sorry, Unable to save file"));

    execSql(db, "DROP TABLE Recent");
    cLastCall::SetSaveFileChooser([&](QWidget*, const QString&) { return target; });
    click(cLastCall::IDC_RECENT_EXPORT);
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes[2].startsWith(QStringLiteral("Export Recent List | Sorry, Unable to save file: ")))
        << boxes[2].toStdString();

    cLastCall::SetSaveFileChooser([](QWidget*, const QString&) { return QString(); }); // cancelled
    click(cLastCall::IDC_RECENT_EXPORT);
    EXPECT_EQ(boxes.size(), 3);
}

TEST_F(RecentTabTest, LayoutFollowsTheToolbarAndHiddenNotes)
{
    struct Case {
        bool toolbar;
        bool hideNotes;
        int listHeight;
        int columns;
        std::vector<std::pair<int, int>> buttonX; // id -> x of the visible buttons
    };
    using T = cLastCall;
    const Case cases[] = {
        {true, false, 568, 8,
         {{T::IDC_RECENT_CLEAR_NOTE, 212}, {T::IDC_RECENT_SAVE_NOTE, 308}, {T::IDC_RECENT_YESTERDAY, 404},
          {T::IDC_RECENT_TODAY, 500}, {T::IDC_RECENT_ALL, 596}, {T::IDC_RECENT_EXPORT, 692}}},
        {true, true, 568, 7,
         {{T::IDC_RECENT_YESTERDAY, 308}, {T::IDC_RECENT_TODAY, 404}, {T::IDC_RECENT_ALL, 500},
          {T::IDC_RECENT_EXPORT, 596}}},
        {false, false, 598, 8, {}},
    };
    for (const Case& c : cases) {
        AppSettings.ShowLastCallToolbar = c.toolbar;
        AppSettings.HideNoteEnabled = c.hideNotes;
        open();
        QTableView* list = tab->List();
        EXPECT_EQ(list->geometry(), QRect(0, 0, 1000, c.listHeight)) << c.toolbar << c.hideNotes;
        EXPECT_EQ(list->model()->columnCount(), c.columns);
        // The columns fill the list; the number and the destination share
        // alike, and a picture column is never narrower than its picture.
        int total = 0;
        for (int column = 0; column < list->model()->columnCount(); ++column)
            total += list->columnWidth(column);
        EXPECT_LE(total, list->viewport()->width());
        EXPECT_GE(total, list->viewport()->width() - 4);
        EXPECT_EQ(list->columnWidth(cLastCall::ColNumber), list->columnWidth(cLastCall::ColDestination));
        EXPECT_GT(list->columnWidth(cLastCall::ColNumber), list->columnWidth(cLastCall::ColTime));
        EXPECT_GE(list->columnWidth(cLastCall::ColAction), 48);
        for (const auto& [id, x] : c.buttonX) {
            EXPECT_TRUE(tab->Button(id)->isVisible()) << id;
            EXPECT_EQ(tab->Button(id)->geometry(), QRect(x, 570, 96, 30)) << id;
        }
        if (c.hideNotes) {
            EXPECT_EQ(tab->Button(cLastCall::IDC_RECENT_SAVE_NOTE)->size(), QSize(0, 0));
        }
        if (!c.toolbar) {
            for (int id : {T::IDC_RECENT_ALL, T::IDC_RECENT_EXPORT, T::IDC_RECENT_SAVE_NOTE})
                EXPECT_FALSE(tab->Button(id)->isVisible()) << id;
        }
    }
    AppSettings.HideNoteEnabled = false;
}

TEST_F(RecentTabTest, DialPictureCallsTheNumberBackAndTheRestOnlySelects)
{
    FakeSipSdk sdk;
    accountCount = 1;
    sipAccounts[0].RegServer = QStringLiteral("pbx.example");
    sipAccounts[0].ServerSipPort = 5060;
    sipAccounts[0].regState = REG_REGISTERED;
    sipEngine.handles[0] = 21;
    selectedAccount = 0;
    const auto freeLines = [] {
        for (SIPLine& l : sipLines) {
            l.reset();
            l.state = LINE_READY;
        }
    };
    freeLines();
    AppSettings.MaxLineButton = 4;
    AppSettings.PrefixEnabled = 1;
    AppSettings.PrefixOutbound = QStringLiteral("0");
    add("2026-03-10 08:00:00.000", "201");
    open();

    clickCell(0, cLastCall::ColNumber);
    EXPECT_EQ(sdk.count("call"), 0);
    clickCell(0, cLastCall::ColDial);
    ASSERT_EQ(sdk.count("call"), 1);
    // A call back goes out as the number was recorded, without the prefix.
    EXPECT_EQ(sdk.lastArgs("call").at(1), "sip:201@pbx.example");

    freeLines();
    QTest::keyClick(tab->List(), Qt::Key_Return);
    EXPECT_EQ(sdk.count("call"), 2);

    AppSettings.PrefixEnabled = 0;
    AppSettings.MaxLineButton = 0;
    accountCount = 0;
    sipEngine.handles[0] = 0;
    for (SIPLine& l : sipLines)
        l.reset();
}

} // namespace
