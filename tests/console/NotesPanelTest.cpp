// The notes panel in the real main window against the program folder's own
// Config and Runtime databases: the note settings, the placeholder, the note
// shown per line, and the after-call note that waits for the operator and
// then goes into the call's own Recent row - also when the first write fails
// and a later call has the same session id - or, when the writes keep
// failing, is given up after a few tries with the operator told; call events
// find the note edits without searching the window each time.
#include "HandsTestSupport.h"

#include "console/NotesPanel.h"
#include "console/PanelLayout.h"
#include "sipengine/CallLog.h"
#include "sipengine/EngineHost.h"

#include <QPlainTextEdit>

namespace {

class NotesWindow : public HandsWindowTest {
protected:
    void SetUp() override
    {
        HandsWindowTest::SetUp();
        savedClock = callLog.clock();
        CallLogTime::Clock clock = savedClock;
        clock.nowMs = [this] { return nowSeconds * 1000; };
        callLog.setClock(clock);
        ClearFailedNoteWrites();
    }
    void TearDown() override
    {
        callLog.setClock(savedClock);
        ClearFailedNoteWrites();
        HandsWindowTest::TearDown();
    }

    QPlainTextEdit* note(int id) const { return qobject_cast<QPlainTextEdit*>(dlg->GetDlgItem(id)); }

    QString recent(const QString& sql) { return folder.query(QStringLiteral("Runtime.sqlite"), sql); }

    // A finished call's Recent row for session 10 on extension 200, with an
    // older row of an earlier call that had the same session id.
    void recentRows()
    {
        for (const char* notes : {"'older call'", "NULL"})
            ASSERT_TRUE(folder.exec(QStringLiteral("Runtime.sqlite"),
                                    QStringLiteral("INSERT INTO Recent (Direction, PhoneNumber, Ext, Notes, Active) "
                                                   "VALUES ('1', '0612345', '200', %1, '10')")
                                        .arg(QLatin1String(notes))));
    }

    // Line 0 connected (session 10) with the note typed into the call note;
    // the call then ends while the operator is still writing.
    void endCallWhileWriting(const QString& text)
    {
        SIPLine& l = callOn(0, LINE_CONNECT);
        l.callTime = nowSeconds - 60;
        currentLine = 0;
        dlg->ShowNotesForLine(0);
        ASSERT_EQ(dlg->GetNotesMode(), NOTES_CALL);
        note(IDC_CALL_NOTE)->setPlainText(text);
        ASSERT_EQ(l.note, text);
        sipEngine.hangupCall(0);
        ASSERT_EQ(l.state, LINE_NOTES);
        ASSERT_TRUE(dlg->IsTimerArmed(IDT_NOTES_POLL));
    }

    qint64 nowSeconds = 1'800'000'000;
    CallLogTime::Clock savedClock;
};

} // namespace

TEST_F(NotesWindow, NoteSettingsFallBackToTheirDefaults)
{
    startRegistered();
    EXPECT_EQ(pollingCheckNotes, 10);
    EXPECT_EQ(writingTimeout, 5);
    struct Case {
        const char* label;
        const char* sql;
        int polling;
        int writing;
    } cases[] = {
        {"values", "UPDATE Notes SET PollingCheckNotes = 3, WritingTimeOut = 7", 3, 7},
        {"null", "UPDATE Notes SET PollingCheckNotes = NULL, WritingTimeOut = NULL", 10, 5},
        {"empty", "UPDATE Notes SET PollingCheckNotes = '', WritingTimeOut = ''", 10, 5},
        {"no row", "DELETE FROM Notes", 10, 5},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(folder.exec(QStringLiteral("Config.sqlite"), QString::fromLatin1(c.sql))) << c.label;
        dlg->SetWritingNotesDefault();
        EXPECT_EQ(pollingCheckNotes, c.polling) << c.label;
        EXPECT_EQ(writingTimeout, c.writing) << c.label;
    }
    EXPECT_TRUE(loggedText(QStringLiteral("SetWritingNotesDefault: Error Accessing Notes Database")));
}

TEST_F(NotesWindow, GeneralNotePlaceholderComesAndGoes)
{
    startRegistered();
    QPlainTextEdit* general = note(IDC_GENERAL_NOTE);
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->toPlainText(), notePlaceholder);
    EXPECT_FALSE(notePlaceholder.isEmpty());
    dlg->show();
    dlg->ShowNotesForLine(-1);
    EXPECT_EQ(dlg->GetNotesMode(), NOTES_GENERAL);
    EXPECT_TRUE(general->isVisible());
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(general, &in);
    EXPECT_TRUE(general->toPlainText().isEmpty());
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(general, &out);
    EXPECT_EQ(general->toPlainText(), notePlaceholder);
}

TEST_F(NotesWindow, ACallNoteIsNotReplacedByARecentNote)
{
    startRegistered();
    callOn(0, LINE_CONNECT).note = QStringLiteral("ask for the invoice");
    dlg->ShowNotesForLine(0);
    EXPECT_EQ(note(IDC_CALL_NOTE)->toPlainText(), "ask for the invoice");
    dlg->ShowRecentNote(QStringLiteral("from the list"));
    EXPECT_EQ(dlg->GetNotesMode(), NOTES_CALL);
    EXPECT_TRUE(dlg->GetRecentNote().isEmpty());

    sipLines[0].reset();
    dlg->ShowNotesForLine(-1);
    dlg->ShowRecentNote(QStringLiteral("from the list"));
    EXPECT_EQ(dlg->GetNotesMode(), NOTES_RECENT);
    EXPECT_EQ(dlg->GetRecentNote(), "from the list");
}

TEST_F(NotesWindow, AfterCallNoteWaitsForTheOperatorThenGoesIntoItsRecentRow)
{
    startRegistered();
    recentRows();
    const QString text = QStringLiteral("He said \"call back\" 'today'; DROP TABLE Recent;");
    endCallWhileWriting(text);

    // Still typing: every change postpones the write by pollingCheckNotes seconds.
    nowSeconds += 8;
    note(IDC_CALL_NOTE)->setPlainText(text + QStringLiteral(" ok"));
    nowSeconds += 8;
    dlg->OnTimer(IDT_NOTES_POLL);
    EXPECT_EQ(sipLines[0].state, LINE_NOTES);
    EXPECT_TRUE(dlg->IsTimerArmed(IDT_NOTES_POLL));

    nowSeconds += pollingCheckNotes;
    dlg->OnTimer(IDT_NOTES_POLL);
    EXPECT_EQ(sipLines[0].state, LINE_READY);
    EXPECT_EQ(recent(QStringLiteral("SELECT Notes FROM Recent ORDER BY ID DESC LIMIT 1")), text + " ok");
    EXPECT_EQ(recent(QStringLiteral("SELECT Notes FROM Recent ORDER BY ID LIMIT 1")), "older call");
    EXPECT_EQ(dlg->GetNotesMode(), NOTES_GENERAL);
}

TEST_F(NotesWindow, AFailedWriteIsRetriedOnTheCallsOwnRowNotALaterCallsWithTheSameSession)
{
    startRegistered();
    recentRows();
    endCallWhileWriting(QStringLiteral("deliver to gate 4"));
    // Finished after the call ended (the call's row already holds the first words).
    note(IDC_CALL_NOTE)->setPlainText(QStringLiteral("deliver to gate 4 after lunch"));

    // The Recent table cannot be written now.
    ASSERT_TRUE(folder.exec(QStringLiteral("Runtime.sqlite"), QStringLiteral("ALTER TABLE Recent RENAME TO Away")));
    nowSeconds += pollingCheckNotes + 1;
    dlg->OnTimer(IDT_NOTES_POLL);
    EXPECT_TRUE(loggedText(QStringLiteral("UpdateDBSuspendedNotes: Exec Query Failed in Recent DB")));
    ASSERT_EQ(FailedNoteWrites().size(), 1u);
    EXPECT_EQ(FailedNoteWrites().front().text, "deliver to gate 4 after lunch");
    EXPECT_TRUE(dlg->IsTimerArmed(IDT_NOTES_POLL));

    // Still failing: kept again. Meanwhile a later call got the same session
    // id on the same extension.
    dlg->OnTimer(IDT_NOTES_POLL);
    EXPECT_EQ(FailedNoteWrites().size(), 1u);
    EXPECT_TRUE(dlg->IsTimerArmed(IDT_NOTES_POLL));
    ASSERT_TRUE(folder.exec(QStringLiteral("Runtime.sqlite"),
                            QStringLiteral("INSERT INTO Away (Direction, PhoneNumber, Ext, Notes, Active) "
                                           "VALUES ('1', '0799999', '200', NULL, '10')")));

    ASSERT_TRUE(folder.exec(QStringLiteral("Runtime.sqlite"), QStringLiteral("ALTER TABLE Away RENAME TO Recent")));
    dlg->OnTimer(IDT_NOTES_POLL);
    EXPECT_TRUE(FailedNoteWrites().empty());
    EXPECT_FALSE(dlg->IsTimerArmed(IDT_NOTES_POLL));
    EXPECT_EQ(recent(QStringLiteral("SELECT Notes FROM Recent WHERE PhoneNumber = '0612345' ORDER BY ID DESC LIMIT 1")),
              "deliver to gate 4 after lunch");
    EXPECT_EQ(recent(QStringLiteral("SELECT IFNULL(Notes, 'none') FROM Recent WHERE PhoneNumber = '0799999'")), "none");
    EXPECT_EQ(recent(QStringLiteral("SELECT Notes FROM Recent ORDER BY ID LIMIT 1")), "older call");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
}

TEST_F(NotesWindow, ANoteThatCannotBeWrittenIsGivenUpAfterAFewTriesAndTheOperatorIsTold)
{
    startRegistered();
    recentRows();
    endCallWhileWriting(QStringLiteral("parcel for Mrs Vega"));
    ASSERT_TRUE(folder.exec(QStringLiteral("Runtime.sqlite"), QStringLiteral("ALTER TABLE Recent RENAME TO Away")));
    nowSeconds += pollingCheckNotes + 1;
    dlg->OnTimer(IDT_NOTES_POLL); // the first write
    for (int retry = 1; retry < kNoteWriteAttempts - 1; ++retry) {
        ASSERT_TRUE(dlg->IsTimerArmed(IDT_NOTES_POLL)) << retry;
        dlg->OnTimer(IDT_NOTES_POLL);
        ASSERT_EQ(FailedNoteWrites().size(), 1u) << retry;
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();

    // The last try: the note is dropped, the operator sees it, the polling ends.
    ASSERT_TRUE(dlg->IsTimerArmed(IDT_NOTES_POLL));
    dlg->OnTimer(IDT_NOTES_POLL);
    EXPECT_TRUE(FailedNoteWrites().empty());
    EXPECT_FALSE(dlg->IsTimerArmed(IDT_NOTES_POLL));
    ASSERT_EQ(boxes.size(), 1) << boxes.join(" | ").toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("parcel for Mrs Vega"))) << boxes[0].toStdString();
    EXPECT_TRUE(loggedText(QStringLiteral("Note dropped after")));
}

TEST_F(NotesWindow, TheEngineShowsTheNoteOfALineThroughTheWindow)
{
    startRegistered();
    callOn(2, LINE_CONNECT).note = QStringLiteral("VIP");
    engineHost().ShowNotesForLine(-1);
    EXPECT_EQ(dlg->GetNotesMode(), NOTES_CALL);
    EXPECT_EQ(note(IDC_CALL_NOTE)->toPlainText(), "VIP");
}

namespace {

// A widget inside the first line button (which a search for a note edit passes
// on its way) that counts how often a search for a control by its id asks it
// for its id.
class IdProbe : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int qvCtrlId READ ctrlId)
public:
    using QWidget::QWidget;
    int ctrlId() const
    {
        ++asked;
        return 0;
    }
    mutable int asked = 0;
};

} // namespace

// The notes panel follows every call event; the note edits it shows and
// hides are found without searching the window's controls each time.
TEST_F(NotesWindow, CallEventsFindTheNoteEditsWithoutSearchingTheWindowEachTime)
{
    startRegistered();
    QWidget* firstLine = dlg->GetDlgItem(IDC_LINE_BASE);
    ASSERT_NE(firstLine, nullptr);
    auto* probe = new IdProbe(firstLine);
    callOn(0, LINE_CONNECT).note = QStringLiteral("VIP");
    engineHost().ShowNotesForLine(0);
    engineHost().ShowNotesForLine(-1);
    probe->asked = 0;

    for (int i = 0; i < 5; ++i) {
        engineHost().ShowNotesForLine(0);
        EXPECT_EQ(dlg->GetNotesMode(), NOTES_CALL);
        sipLines[0].state = LINE_HOLD;
        engineHost().ShowNotesForLine(-1);
        EXPECT_EQ(dlg->GetNotesMode(), NOTES_GENERAL);
        sipLines[0].state = LINE_CONNECT;
    }
    EXPECT_EQ(note(IDC_CALL_NOTE)->toPlainText(), "VIP");
    EXPECT_EQ(probe->asked, 0);
}

#include "NotesPanelTest.moc"
