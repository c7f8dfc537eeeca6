// The Recent tab inside the real main window: a call from a real phone
// through Kamailio appears in the tab and one click on its dial picture calls
// the phone back, and the console's SIP instance keeps nothing of either
// call once it is released; with a long call log such a call reads only its
// own row; a clean-up tick that frees several ended calls, and F12 that ends
// several talking ones, write their rows in one transaction and read the tab
// once, and a reload asked for before a box opens is not held back behind it; and the note of a recorded call is edited in the main
// window's notes panel and saved into its Recent row - its own menu does not
// take it away from the operator; an export to a full
// disk is reported as failed and keeps the older export.
#include "FaceTestSupport.h"

#include "common/DatabaseOpenCounter.h"
#include "common/FakeSipSdk.h"
#include "common/KamailioRunner.h"
#include "common/SdkPeer.h"
#include "common/WriteTransactions.h"
#include "console/NotesPanel.h"
#include "common/FullDisk.h"
#include "common/WhenModal.h"
#include "console/RecentRefreshBatch.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "history/cLastCall.h"
#include "platform/sipsdk/linphone/LinphoneSdk.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/TimerIds.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QUdpSocket>

#include <algorithm>
#include <utility>

namespace {

constexpr int kRecentTab = 2; // third row of the Tab table

int freeLoopbackPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

class RecentTabMainWindow : public FaceWindowTest {
protected:
    QString runtimeDb() const { return QDir(folder.path()).filePath(QStringLiteral("Runtime.sqlite")); }

    void exec(const char* sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(runtimeDb().toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    std::string text(const char* sql)
    {
        sqlite3* db = nullptr;
        sqlite3_open(runtimeDb().toUtf8().constData(), &db);
        sqlite3_stmt* st = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = sqlite3_column_text(st, 0) ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "<null>";
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    // The console started, on screen, with the Recent view picked.
    void startOnRecent()
    {
        start();
        dlg->setWindowState(Qt::WindowMaximized);
        dlg->show();
        QCoreApplication::processEvents();
        ASSERT_NE(dlg->TabButton(kRecentTab), nullptr);
        click(dlg->TabButton(kRecentTab));
        ASSERT_NE(recentTab, nullptr);
        ASSERT_TRUE(recentTab->isVisible());
        QCoreApplication::processEvents();
    }

    // The "Desk" account on the PBX, the window started on the Recent tab, and
    // the account registered.
    void startRegisteredOnRecent(KamailioRunner& kamailio)
    {
        addAccount(QStringLiteral("Desk"), QStringLiteral("200"), kamailio.port(), freeLoopbackPort());
        startOnRecent();
        ASSERT_TRUE(pumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << kamailio.output();
    }

    // Phone 300 ("Grace Hopper") registers through Kamailio and calls the
    // console, whose line 0 rings; the phone's session, 0 when that failed.
    int ringFromPhone(SdkPeer& phone, const KamailioRunner& kamailio)
    {
        if (!phone.setUp("300", "", kamailio.port(), "Grace Hopper")
            || phone.registerAndWait() != PortSIP::SIP_REGISTER_SUCCESS)
            return 0;
        const int session = PortSIP_call(phone.handle(), phone.uriOf("200").c_str(), true, false);
        return session > 0 && pumpUntil([] { return sipLines[0].state == LINE_ALERT_IN; }) ? session : 0;
    }

    // Where a cell of the Recent list is, and the text it shows.
    static QPoint cellCenter(int row, int column)
    {
        QTableView* list = recentTab->List();
        return list->visualRect(list->model()->index(row, column)).center();
    }
    static QString cellText(int row, int column)
    {
        return recentTab->List()->model()->index(row, column).data().toString();
    }
    void clickCell(int row, int column)
    {
        QTest::mouseClick(recentTab->List()->viewport(), Qt::LeftButton, Qt::NoModifier, cellCenter(row, column));
    }

    static constexpr int kCalls = 3;

    // Phones 300 to 302 call the console one after the other; each call is
    // answered on its line (0 to 2).
    void answerCalls(KamailioRunner& kamailio, SdkPeer (&phones)[kCalls], int (&sessions)[kCalls])
    {
        // A call answered across a second boundary would look like one whose
        // note the operator is writing, which is freed when it ends instead
        // of closing: these calls only talk.
        writingTimeout = 0;
        for (int i = 0; i < kCalls; ++i) {
            const std::string ext = std::to_string(300 + i);
            ASSERT_TRUE(phones[i].setUp(ext, "", kamailio.port(), "Caller " + ext));
            ASSERT_EQ(phones[i].registerAndWait(), PortSIP::SIP_REGISTER_SUCCESS) << kamailio.output();
            sessions[i] = PortSIP_call(phones[i].handle(), phones[i].uriOf("200").c_str(), true, false);
            ASSERT_GT(sessions[i], 0);
            ASSERT_TRUE(pumpUntil([i] { return sipLines[i].state == LINE_ALERT_IN; })) << kamailio.output();
            sipEngine.answerCall(i);
            ASSERT_EQ(sipLines[i].state, LINE_CONNECT);
        }
    }

    // The write transactions that reached Runtime.sqlite so far.
    std::uint32_t writeTransactions() const { return WriteTransactions(runtimeDb()); }

    // A pass that ended every call: one write transaction, one more open to
    // read the rows into the tab, every line free and every row closed as
    // answered and listed, read in one refresh.
    void expectEndedInOnePass(std::uint32_t writesBefore, const DatabaseOpenCounter& runtime)
    {
        EXPECT_EQ(writeTransactions() - writesBefore, 1u);
        EXPECT_EQ(runtime.opens(), 2);
        for (int i = 0; i < kCalls; ++i)
            EXPECT_EQ(sipLines[i].state, LINE_READY) << i;
        EXPECT_NO_FATAL_FAILURE(expectClosedRowsListed("1"));
        EXPECT_EQ(recentTab->RowsReadByLastRefresh(), kCalls);
    }

    // Every call's row is closed with the state, an end time and a duration,
    // and the tab lists every call.
    void expectClosedRowsListed(const char* state)
    {
        EXPECT_EQ(text("SELECT count(*) FROM Recent"), std::to_string(kCalls));
        EXPECT_EQ(text((std::string("SELECT count(*) FROM Recent WHERE CallState = '") + state +
                        "' AND EndTime >= StartTime AND Duration LIKE '00:00:__'")
                           .c_str()),
                  std::to_string(kCalls));
        ASSERT_EQ(recentTab->RowCount(), kCalls);
        QStringList listed;
        for (int row = 0; row < kCalls; ++row)
            listed << cellText(row, cLastCall::ColNumber);
        listed.sort();
        EXPECT_EQ(listed, QStringList({QStringLiteral("300\nCaller 300"), QStringLiteral("301\nCaller 301"),
                                       QStringLiteral("302\nCaller 302")}));
    }
};

TEST_F(RecentTabMainWindow, NoteOfARecordedCallIsEditedInTheNotesPanelAndSaved)
{
    FakeSipSdk sdk;
    folder.setSetting(QStringLiteral("ShowLastCallToolbar"), QStringLiteral("1"));
    exec("DELETE FROM Recent;"
         "INSERT INTO Recent (Direction, PhoneNumber, CallerID, StartTime, Duration, CallState, DestinationNumber,"
         " DestinationID, Notes, Ext, Active) VALUES"
         " ('1', '201', 'Ann', '2026-03-09 10:00:00.000', '00:01:00', '1', '', '', 'ring back', '200', '0'),"
         " ('0', '202', 'Bob', '2026-03-09 11:00:00.000', '00:02:00', '0', '', '', '', '200', '0');");
    addAccount(QStringLiteral("Desk"), QStringLiteral("200"), 5060);
    startOnRecent();

    ASSERT_EQ(recentTab->RowCount(), 2);
    EXPECT_TRUE(recentTab->LoadFailure().isEmpty());
    auto* recentNote = qobject_cast<QPlainTextEdit*>(dlg->GetDlgItem(IDC_RECENT_NOTE));
    ASSERT_NE(recentNote, nullptr);

    // Picking Ann's call shows her note in the panel instead of the general note.
    clickCell(1, cLastCall::ColNumber);
    EXPECT_TRUE(recentNote->isVisible());
    EXPECT_FALSE(dlg->GetDlgItem(IDC_GENERAL_NOTE)->isVisible());
    EXPECT_EQ(recentNote->toPlainText(), "ring back");
    CGdipButton* save = recentTab->Button(cLastCall::IDC_RECENT_SAVE_NOTE);
    CGdipButton* clear = recentTab->Button(cLastCall::IDC_RECENT_CLEAR_NOTE);
    ASSERT_TRUE(save && save->isVisible());
    EXPECT_EQ(save->GetState(), 2);
    EXPECT_EQ(clear->GetState(), 0);

    // A double click opens the note for editing; the operator rewrites it.
    QTableView* list = recentTab->List();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cellCenter(1, cLastCall::ColNumber));
    EXPECT_EQ(save->GetState(), 0);
    recentNote->setPlainText(QStringLiteral("called back, all \"fine\""));
    EXPECT_EQ(clear->GetState(), 0);
    click(save);
    EXPECT_EQ(text("SELECT Notes FROM Recent WHERE PhoneNumber = '201'"), "called back, all \"fine\"");
    EXPECT_EQ(save->GetState(), 2);

    // Bob's call gets its first note; the list shows the note picture.
    clickCell(0, cLastCall::ColNumber);
    EXPECT_TRUE(recentNote->toPlainText().isEmpty());
    EXPECT_EQ(recentTab->CellPicture(0, cLastCall::ColNote), -1);
    recentNote->setPlainText(QStringLiteral("wrong number"));
    recentTab->OnDblClickRecentList();
    click(save);
    EXPECT_EQ(text("SELECT Notes FROM Recent WHERE PhoneNumber = '202'"), "wrong number");
    EXPECT_EQ(recentTab->CellPicture(0, cLastCall::ColNote), RecentQuery::PictureNotes);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
}

TEST_F(RecentTabMainWindow, TheRecentNoteStaysOnShowUnderItsOwnMenuAndIsSavedAfterwards)
{
    FakeSipSdk sdk;
    folder.setSetting(QStringLiteral("ShowLastCallToolbar"), QStringLiteral("1"));
    exec("DELETE FROM Recent;"
         "INSERT INTO Recent (Direction, PhoneNumber, CallerID, StartTime, Duration, CallState, DestinationNumber,"
         " DestinationID, Notes, Ext, Active) VALUES"
         " ('1', '201', 'Ann', '2026-03-09 10:00:00.000', '00:01:00', '1', '', '', 'ring back', '200', '0');");
    addAccount(QStringLiteral("Desk"), QStringLiteral("200"), 5060);
    startOnRecent();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    ASSERT_EQ(recentTab->RowCount(), 1);
    auto* recentNote = qobject_cast<QPlainTextEdit*>(dlg->GetDlgItem(IDC_RECENT_NOTE));
    ASSERT_NE(recentNote, nullptr);

    // The operator opens the note for editing and types, without saving yet.
    QTableView* list = recentTab->List();
    clickCell(0, cLastCall::ColNumber);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cellCenter(0, cLastCall::ColNumber));
    ASSERT_TRUE(recentNote->hasFocus());
    QTest::keyClicks(recentNote, QStringLiteral(" at four"));
    const QString typed = recentNote->toPlainText();
    ASSERT_TRUE(typed.endsWith(QStringLiteral(" at four"))) << typed.toStdString();

    // A right click in the edit opens its menu: the note stays on show.
    const QPoint at = recentNote->viewport()->rect().center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, recentNote->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(recentNote->viewport(), &menuEvent);
    QCoreApplication::processEvents();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(dlg->GetNotesMode(), NOTES_RECENT);
    EXPECT_TRUE(recentNote->isVisible());
    EXPECT_FALSE(dlg->GetDlgItem(IDC_GENERAL_NOTE)->isVisible());
    EXPECT_EQ(list->currentIndex().row(), 0);
    menu->close();
    QCoreApplication::processEvents();

    // Back from the menu the note is still there and Save Note stores it.
    EXPECT_TRUE(recentNote->isVisible());
    EXPECT_EQ(recentNote->toPlainText(), typed);
    CGdipButton* save = recentTab->Button(cLastCall::IDC_RECENT_SAVE_NOTE);
    EXPECT_EQ(save->GetState(), 0);
    click(save);
    EXPECT_EQ(text("SELECT Notes FROM Recent WHERE PhoneNumber = '201'"), typed.toStdString());
}

TEST_F(RecentTabMainWindow, ACallFromAPhoneIsListedAndItsDialPictureCallsItBack)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start()) << kamailio.error();
    exec("DELETE FROM Recent");
    ASSERT_NO_FATAL_FAILURE(startRegisteredOnRecent(kamailio));
    EXPECT_EQ(recentTab->RowCount(), 0);

    SdkPeer phone;
    const int session = ringFromPhone(phone, kamailio);
    ASSERT_GT(session, 0) << kamailio.output();

    // The phone gives up; the closed call appears in the tab at once.
    PortSIP_hangUp(phone.handle(), session);
    ASSERT_TRUE(pumpUntil([] { return recentTab->RowCount() == 1; })) << kamailio.output();
    EXPECT_EQ(cellText(0, cLastCall::ColNumber), "300\nGrace Hopper");
    EXPECT_EQ(recentTab->CellPicture(0, cLastCall::ColDirection), RecentQuery::PictureIn);
    EXPECT_EQ(recentTab->CellPicture(0, cLastCall::ColAction), RecentQuery::PictureMissed);

    // One click on the dial picture calls the phone back.
    selectedAccount = 0;
    clickCell(0, cLastCall::ColDial);
    const auto rings = [&phone] {
        const std::vector<int> types = phone.typesSoFar();
        return std::count(types.begin(), types.end(), PortSIP::SIP_INVITE_INCOMING) > 0;
    };
    ASSERT_TRUE(pumpUntil(rings)) << kamailio.output();
    const auto incoming = phone.waitFor(PortSIP::SIP_INVITE_INCOMING, -1, std::chrono::milliseconds(100));
    ASSERT_TRUE(incoming.has_value());
    EXPECT_NE(incoming->caller.find("200"), std::string::npos) << incoming->caller;
    // The outgoing row is written as the console handles its own call's
    // progress, which can come after the phone already sees the INVITE.
    EXPECT_TRUE(pumpUntil([&] { return text("SELECT PhoneNumber FROM Recent WHERE Direction = '0'") == "300"; }))
        << text("SELECT PhoneNumber FROM Recent WHERE Direction = '0'");

    PortSIP_rejectCall(phone.handle(), incoming->getSessionId(), 486);
    ASSERT_TRUE(pumpUntil([] { return recentTab->RowCount() == 2; })) << kamailio.output();
    EXPECT_EQ(recentTab->CellPicture(0, cLastCall::ColDirection), RecentQuery::PictureOut);

    // The Recent table is the history: once both calls are released, the
    // console's SIP instance holds nothing more of them.
    const int handle = sipEngine.handleOf(0);
    const auto held = [handle] { return LinphoneSdk::instance().callsHeld(handle); };
    EXPECT_TRUE(pumpUntil([&] { return held() == std::pair<int, int>{0, 0}; }))
        << held().first << " sessions, " << held().second << " ended calls";
}

// With a long call log, a call that comes and goes reads only its own row
// into the tab, which still lists every call in order with the new one on top.
TEST_F(RecentTabMainWindow, WithALongCallLogACallReadsOnlyItsOwnRow)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start()) << kamailio.error();
    folder.setSetting(QStringLiteral("MaxLastCall"), QStringLiteral("10000"));
    exec("DELETE FROM Recent;"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
         " INSERT INTO Recent (Direction, PhoneNumber, CallerID, StartTime, Duration, CallState, DestinationNumber,"
         " DestinationID, Notes, Ext, Active)"
         " SELECT '1', 1000 + i, 'Caller ' || i, printf('2026-03-09 %02d:%02d:%02d.000', i / 3600, i / 60 % 60, i % 60),"
         " '00:01:00', '1', '', '', '', '200', '0' FROM n;");
    ASSERT_NO_FATAL_FAILURE(startRegisteredOnRecent(kamailio));
    ASSERT_EQ(recentTab->RowCount(), 5000);
    // The operator has scrolled half way down; the new call leaves the list there.
    QScrollBar* scroll = recentTab->List()->verticalScrollBar();
    recentTab->List()->scrollTo(recentTab->List()->model()->index(2500, cLastCall::ColNumber),
                                QAbstractItemView::PositionAtTop);
    const int scrolled = scroll->value();
    ASSERT_GT(scrolled, 0);

    SdkPeer phone;
    const int session = ringFromPhone(phone, kamailio);
    ASSERT_GT(session, 0) << kamailio.output();
    PortSIP_hangUp(phone.handle(), session);
    ASSERT_TRUE(pumpUntil([] { return recentTab->RowCount() == 5001; })) << kamailio.output();

    EXPECT_EQ(recentTab->RowsReadByLastRefresh(), 1);
    EXPECT_EQ(scroll->value(), scrolled);
    EXPECT_EQ(cellText(0, cLastCall::ColNumber), "300\nGrace Hopper");
    EXPECT_EQ(cellText(1, cLastCall::ColNumber), "6000\nCaller 5000");
    EXPECT_EQ(cellText(5000, cLastCall::ColNumber), "1001\nCaller 1");
    EXPECT_EQ(std::to_string(recentTab->RowId(0)), text("SELECT max(ID) FROM Recent"));
}

// Three answered calls that the phones end close their lines together; the
// clean-up tick then frees them all: their Recent rows are closed in one
// write transaction on one connection, and the tab reads the new rows once,
// not once per line.
TEST_F(RecentTabMainWindow, ACleanUpTickFreeingSeveralLinesWritesAndReadsTheTabOnce)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start()) << kamailio.error();
    exec("DELETE FROM Recent");
    ASSERT_NO_FATAL_FAILURE(startRegisteredOnRecent(kamailio));

    SdkPeer phones[kCalls];
    int sessions[kCalls] = {};
    ASSERT_NO_FATAL_FAILURE(answerCalls(kamailio, phones, sessions));
    for (int i = 0; i < kCalls; ++i)
        PortSIP_hangUp(phones[i].handle(), sessions[i]);
    // The tick is driven here, with every ended line waiting for it: the one
    // the first ended line arms is taken back while the others end (on a busy
    // machine they may end further apart than its period).
    ASSERT_TRUE(pumpUntil([this] {
        dlg->KillTimer(IDT_LINE_CLEANUP);
        return std::all_of(sipLines, sipLines + kCalls, [](const SIPLine& l) { return l.state == LINE_CLOSED; });
    })) << kamailio.output();

    const std::uint32_t writesBefore = writeTransactions();
    DatabaseOpenCounter runtime("Runtime.sqlite");
    dlg->OnTimer(IDT_LINE_CLEANUP);

    // One connection writes the rows, one more reads them into the tab.
    EXPECT_NO_FATAL_FAILURE(expectEndedInOnePass(writesBefore, runtime));
}

// F12 hangs up every talking line: their rows are closed in one write
// transaction and the tab lists them at once.
TEST_F(RecentTabMainWindow, F12EndingSeveralCallsWritesTheirRowsOnce)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start()) << kamailio.error();
    exec("DELETE FROM Recent");
    ASSERT_NO_FATAL_FAILURE(startRegisteredOnRecent(kamailio));
    AppSettings.KeyboardMode_DNA = true;

    SdkPeer phones[kCalls];
    int sessions[kCalls] = {};
    ASSERT_NO_FATAL_FAILURE(answerCalls(kamailio, phones, sessions));

    const std::uint32_t writesBefore = writeTransactions();
    DatabaseOpenCounter runtime("Runtime.sqlite");
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : dlg.get(), Qt::Key_F12);

    EXPECT_NO_FATAL_FAILURE(expectEndedInOnePass(writesBefore, runtime));
    // The phones are told that their calls ended.
    for (int i = 0; i < kCalls; ++i) {
        const auto closed = [&, i] {
            const std::vector<int> types = phones[i].typesSoFar(sessions[i]);
            return std::count(types.begin(), types.end(), PortSIP::SIP_INVITE_CLOSED) > 0;
        };
        EXPECT_TRUE(pumpUntil(closed)) << i << kamailio.output();
    }
}

// Reloads asked for while a message is handled wait for the handling's end,
// but not behind a box that the handling opens: the tab is up to date while
// the box waits for the operator.
TEST_F(RecentTabMainWindow, AReloadAskedBeforeABoxOpensIsDoneWhileTheBoxWaits)
{
    exec("DELETE FROM Recent");
    addAccount(QStringLiteral("Desk"), QStringLiteral("200"), 5060);
    startOnRecent();
    ASSERT_EQ(recentTab->RowCount(), 0);
    // A call's row, written as the console writes its rows.
    CSQLiteDB db;
    ASSERT_TRUE(db.open(runtimeDb()));
    db.execute(QStringLiteral("INSERT INTO Recent (Direction, PhoneNumber, CallerID, StartTime, EndTime, Duration, "
                              "CallState, DestinationNumber, DestinationID, Notes, Ext, Active) VALUES ('1', '201', "
                              "'Ann', '2026-03-09 10:00:00.000', '2026-03-09 10:01:00.000', '00:01:00', '1', '', '', "
                              "'', '200', '7')"));
    db.close();

    int rowsWhileTheBoxWaits = -1;
    WhenModalDialog<QDialog>([&](QDialog* box) {
        rowsWhileTheBoxWaits = recentTab->RowCount();
        box->accept();
    });
    {
        const RecentRefreshBatch handling;
        engineHost().refreshRecentTab();
        engineHost().refreshRecentTab();
        EXPECT_EQ(recentTab->RowCount(), 0);
        QDialog box(dlg.get());
        box.exec();
    }
    EXPECT_EQ(rowsWhileTheBoxWaits, 1);
    EXPECT_EQ(recentTab->RowCount(), 1);

}

TEST_F(RecentTabMainWindow, AnExportToAFullDiskIsReportedAndKeepsTheOlderExport)
{
    fulldisk::SmallTmpfs disk;
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here: " << disk.why().toStdString();
    FakeSipSdk sdk;
    folder.setSetting(QStringLiteral("ShowLastCallToolbar"), QStringLiteral("1"));
    // About 5 KiB of calls, small enough for a write buffer.
    exec("DELETE FROM Recent;"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5)"
         " INSERT INTO Recent (Direction, PhoneNumber, CallerID, StartTime, Duration, CallState, Notes, Ext, Active)"
         " SELECT '1', '201', 'Ann', '2026-03-09 10:00:00.000', '00:01:00', '1', printf('%.1000c', 'n'), '200', '0'"
         " FROM n;");
    addAccount(QStringLiteral("Desk"), QStringLiteral("200"), 5060);
    startOnRecent();

    const QString path = disk.path() + QStringLiteral("/calls.csv");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("yesterday's export\r\n");
    }
    disk.fill();
    cLastCall::SetSaveFileChooser([&path](QWidget*, const QString&) { return path; });
    CGdipButton* exportButton = recentTab->Button(cLastCall::IDC_RECENT_EXPORT);
    ASSERT_TRUE(exportButton && exportButton->isVisible());
    click(exportButton);
    cLastCall::SetSaveFileChooser({});

    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Sorry, Unable to save file"))) << boxes[0].toStdString();
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("yesterday's export\r\n"));
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("calls.csv"), QStringLiteral("filler")}));
}

} // namespace
