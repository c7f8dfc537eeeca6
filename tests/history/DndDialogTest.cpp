// The do-not-disturb dialog on a private copy of the program folder: which
// controls each page and mode shows, what OK stores and applies (and that a
// database that cannot be written leaves everything as it was), Cancel, the
// greetings and the received-message list.
#include "DndTestSupport.h"

#include "common/ProgramFolderFixture.h"
#include "controls/CGdipButton.h"
#include "controls/MessageAlert.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/OperatorStatus.h"
#include "foundation/TranslatedTexts.h"
#include "history/CForward.h"
#include "history/cGetName.h"
#include "platform/MessageBox.h"
#include "sipengine/DoNotDisturb.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Runs the do-not-disturb dialog against a private program folder and checks it from three sides:
// the controls, the globals that hold the status in use, and the files and database rows left on
// disk. Choices made in the dialog reach the status and the settings only through OK. Message
// boxes are caught by a hook and collected in boxes, so a test can check what was reported without
// a user.
class DndDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ResetDndState();
        // The hook uses this fixture object, so TearDown must remove it before the object is gone.
        SetMessageBoxHook([this](const QString& text, const QString& caption, UINT) {
            boxes << caption + QStringLiteral(": ") + text;
            return IDOK;
        });
        // Each sound file holds its own short text, so reading out.wav shows whether a greeting
        // was copied and which one. "previous" means that nothing was copied.
        write("message/selected/out.wav", "previous");
        write("message/outgoing/Day.wav", "day");
        write("message/outgoing/Night.wav", "night");
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        ResetDndState();
    }
    void write(const QString& relative, const QByteArray& data)
    {
        QFile f(folder.path() + QLatin1Char('/') + relative);
        // A failed ASSERT leaves only this helper. The test that called it goes on, but is marked
        // as failed.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QByteArray read(const QString& relative) const
    {
        QFile f(folder.path() + QLatin1Char('/') + relative);
        // The marker keeps a file that cannot be opened apart from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString setting(const char* name)
    {
        return folder.query("Config.sqlite",
                            QStringLiteral("SELECT Val FROM Settings WHERE Name = '%1'").arg(QLatin1String(name)));
    }
    // The cast gives null for any other kind of control, and the tests use the result unchecked,
    // so the id must belong to a combo box.
    static QComboBox* combo(CForward& dlg, int id) { return qobject_cast<QComboBox*>(dlg.GetDlgItem(id)); }
    // Looks at the control's own hidden flag, so the answer holds even if the dialog is not on
    // screen.
    static bool shown(CForward& dlg, int id) { return !dlg.GetDlgItem(id)->isHidden(); }
    static void addBlf(const char* ext, const char* label, const char* label2)
    {
        // Appends at the current count and raises it, so the entries keep the order of the calls.
        // The tests count on a table that starts empty.
        blf_t& e = BlfRuntimeTable[blfRuntimeCount++];
        e.Ext = QString::fromLatin1(ext);
        e.Label = QString::fromLatin1(label);
        e.Label2 = QString::fromLatin1(label2);
    }

    ProgramFolderFixture folder;
    QStringList boxes;
};

} // namespace

TEST_F(DndDialog, EachPageAndModeShowsItsControls)
{
    using F = CForward;
    // Each row is a group that must appear and disappear together. Two rows repeat an id only to
    // fill the third place.
    const int groups[][3] = {{F::IDC_REC_LIST, F::IDC_PLAY_REC, F::IDC_DELETE_REC},
                             {F::IDC_STANDARD, F::IDC_READY_LABEL, F::IDC_STANDARD},
                             {F::IDC_DND_STATUS, F::IDC_BUSY, F::IDC_MSGBOX_LABEL},
                             {F::IDC_FORWARD_NUMBER, F::IDC_TO_NUMBER_LABEL, F::IDC_FORWARD_NUMBER},
                             {F::IDC_GREETING, F::IDC_RECORD, F::IDC_RECORD_LIMIT}};
    // page, mode -> messages, standard, mode row, forward number, greeting
    const struct {
        // The five flags follow the order of the groups. On page 0, mode 3 adds the forward number
        // to the mode row and mode 4 adds the greeting instead, while page 1 shows the messages
        // alone in both modes tried.
        int page, mode;
        bool visible[5];
    } cases[] = {
        {1, 0, {true, false, false, false, false}}, {1, 4, {true, false, false, false, false}},
        {0, 0, {false, true, false, false, false}}, {0, 1, {false, true, true, false, false}},
        {0, 3, {false, true, true, true, false}},   {0, 4, {false, true, true, false, true}},
    };
    CForward dlg;
    dlg.Create();
    for (const auto& c : cases) {
        // The global is set along with the argument, so the dialog sees the same mode wherever it
        // reads it.
        dndMode = c.mode;
        dlg.ShowPage(c.page, c.mode);
        for (int g = 0; g < 5; ++g)
            for (int id : groups[g])
                EXPECT_EQ(shown(dlg, id), c.visible[g]) << "page " << c.page << " mode " << c.mode << " id " << id;
        // The casts give the braced list a single element type, which the loop needs. These four
        // controls must stay visible on both pages.
        for (int id : {int(F::IDC_TAB_SETTINGS), int(F::IDC_TAB_MESSAGES), int(IDOK), int(IDCANCEL)})
            EXPECT_TRUE(shown(dlg, id));
    }
    // The answering machine's controls stay clear of the OK and Cancel row.
    dlg.ShowPage(0, 4);
    // Vertical positions grow downwards, so a control is clear of the row when its bottom is less
    // than this top.
    const int okTop = dlg.GetDlgItem(IDOK)->geometry().top();
    for (int id : {int(F::IDC_GREETING), int(F::IDC_RECORD), int(F::IDC_RECORD_LIMIT)})
        EXPECT_LT(dlg.GetDlgItem(id)->geometry().bottom(), okTop) << "id " << id;
    EXPECT_LE(dlg.GetDlgItem(IDOK)->geometry().bottom(), dlg.height());
}

TEST_F(DndDialog, AMissingThemeImageIsLoggedAndTheDialogGoesOn)
{
    // The image is removed before Create, because the theme is loaded there.
    ASSERT_TRUE(QFile::remove(folder.path() + "/theme/Default/DNDBusyON.png"));
    QStringList logs;
    // The hook writes to a local list, so it is active only while the dialog is created.
    SetAppLogHook([&](const QString& tag, const QString& text) { logs << tag + ": " + text; });
    CForward dlg;
    dlg.Create();
    SetAppLogHook({});
    EXPECT_TRUE(logs.contains("LoadTheme: File Not Found: DNDBusyON")) << logs.join('\n').toStdString();
    dlg.OnBnClickedBusy();
    // The button still works without its image: it takes state 0, and OK then applies status 1.
    EXPECT_EQ(dlg.Button(CForward::IDC_BUSY)->GetState(), 0);
    dlg.OnBnClickedOk();
    EXPECT_EQ(operatorStatus, 1);
}

TEST_F(DndDialog, ModeButtonsAndTheStandardSwitch)
{
    CForward dlg;
    dlg.Create();
    EXPECT_EQ(dndPage, 0);
    EXPECT_EQ(dndMode, 0);
    // State 0 marks the button that is switched on and state 1 one that is off.
    EXPECT_EQ(dlg.Button(CForward::IDC_STANDARD)->GetState(), 0);
    EXPECT_EQ(dlg.GetDlgItemText(CForward::IDC_READY_LABEL), TranslatedTexts.t_dnd_operator_ready);

    // From mode 0 the switch goes to busy, mode 1. From any other mode it goes back to 0, which
    // the message box case below shows with mode 4.
    dlg.OnBnClickedStandard();
    EXPECT_EQ(dndMode, 1);
    EXPECT_EQ(dlg.Button(CForward::IDC_BUSY)->GetState(), 0);
    EXPECT_EQ(dlg.Button(CForward::IDC_STANDARD)->GetState(), 1);
    EXPECT_TRUE(shown(dlg, CForward::IDC_BUSY));
    dlg.OnBnClickedStandard();
    EXPECT_EQ(dndMode, 0);
    EXPECT_FALSE(shown(dlg, CForward::IDC_BUSY));

    dlg.OnBnClickedMessageBox();
    EXPECT_EQ(dndMode, 4);
    EXPECT_EQ(dlg.Button(CForward::IDC_MESSAGEBOX)->GetState(), 0);
    dlg.OnBnClickedStandard(); // any other status goes back to available
    EXPECT_EQ(dndMode, 0);

    dlg.OnBnClickedMessages();
    EXPECT_EQ(dlg.Button(CForward::IDC_TAB_MESSAGES)->GetState(), 0);
    EXPECT_EQ(dlg.Button(CForward::IDC_TAB_SETTINGS)->GetState(), 1);
    // The clicks changed dndMode several times, but the status in use must wait for OK.
    EXPECT_EQ(operatorStatus, 0); // nothing applies before OK
}

TEST_F(DndDialog, OkStoresTheChoiceCopiesTheGreetingAndSetsTheStatus)
{
    // Set before Create, so the dialog has a stored greeting to preselect.
    AppSettings.PlayMessage = QStringLiteral("Night");
    CForward dlg;
    dlg.Create();
    EXPECT_EQ(combo(dlg, CForward::IDC_GREETING)->currentText(), "Night");
    EXPECT_EQ(combo(dlg, CForward::IDC_RECORD_LIMIT)->currentData().toInt(), 1); // the 1-minute item
    EXPECT_EQ(combo(dlg, CForward::IDC_RECORD_LIMIT)->count(), 8);

    dlg.OnBnClickedMessageBox();
    combo(dlg, CForward::IDC_GREETING)->setCurrentText("Day");
    QComboBox* limit = combo(dlg, CForward::IDC_RECORD_LIMIT);
    // The last item stands for no limit and is kept as 0, as amRecordLimit shows after OK.
    limit->setCurrentIndex(limit->count() - 1); // unlimited
    QComboBox* when = combo(dlg, CForward::IDC_DND_STATUS);
    when->setCurrentIndex(when->findData(1));
    // The number ends at the first space, so "0612 345" becomes "0612". List items such as "201 -
    // Ann Desk" give their number in the same way.
    combo(dlg, CForward::IDC_FORWARD_NUMBER)->setEditText("0612 345");
    dlg.OnBnClickedOk();

    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_EQ(operatorStatus, 4);
    EXPECT_EQ(amRecordLimit, 0);
    // The forward number is stored although the chosen mode is the message box, so OK saves the
    // whole dialog and not just the visible part.
    EXPECT_EQ(ForwardNumber, "0612");
    EXPECT_EQ(AppSettings.PlayMessage, "Day");
    EXPECT_EQ(AppSettings.DND_Status, 1);
    EXPECT_EQ(setting("ForwardNumber"), "0612");
    EXPECT_EQ(setting("PlayMessage"), "Day");
    EXPECT_EQ(setting("DND_Status"), "1");
    // "day" is the content of Day.wav, so the newly chosen greeting replaced the previous one.
    EXPECT_EQ(read("message/selected/out.wav"), "day");
}

TEST_F(DndDialog, ForwardNumberFromTheBlfListOrAsTyped)
{
    addBlf("201", "Ann", "Desk");
    addBlf("202", "Bob", "");
    {
        // The stored number picks the entry with the same extension, and the box then shows that
        // entry's labels too.
        AppSettings.ForwardNumber = QStringLiteral("202");
        CForward dlg;
        dlg.Create();
        QComboBox* number = combo(dlg, CForward::IDC_FORWARD_NUMBER);
        ASSERT_EQ(number->count(), 2);
        EXPECT_EQ(number->itemText(0), "201 - Ann Desk");
        EXPECT_EQ(number->currentText(), "202 - Bob ");
        dlg.OnBnClickedTransfer();
        // Choosing the other entry shows that OK stores the new selection, 201, and not the number
        // loaded at the start.
        number->setCurrentIndex(0);
        dlg.OnBnClickedOk();
        EXPECT_EQ(setting("ForwardNumber"), "201");
        EXPECT_EQ(operatorStatus, 3);
    }
    {
        // This number is in no entry, so it is shown as plain text. It is handled as text
        // throughout, which keeps the leading zeros.
        AppSettings.ForwardNumber = QStringLiteral("0039555");
        CForward dlg;
        dlg.Create();
        EXPECT_EQ(combo(dlg, CForward::IDC_FORWARD_NUMBER)->currentText(), "0039555");
        dlg.OnBnClickedOk();
        EXPECT_EQ(setting("ForwardNumber"), "0039555");
    }
}

TEST_F(DndDialog, AStoredDndStatusOutsideTheChoicesIsNeverStoredAgain)
{
    // One value lies below the choices and one above. Both must show the item with data 0, and OK
    // then replaces the odd value in AppSettings as well.
    for (int stored : {-1, 5}) {
        AppSettings.DND_Status = stored;
        CForward dlg;
        dlg.Create();
        EXPECT_EQ(combo(dlg, CForward::IDC_DND_STATUS)->currentData().toInt(), 0) << stored;
        dlg.OnBnClickedOk();
        EXPECT_EQ(setting("DND_Status"), "0");
        EXPECT_EQ(AppSettings.DND_Status, 0);
    }
}

TEST_F(DndDialog, AConfigurationThatCannotBeWrittenChangesNothing)
{
    // The trigger makes each update of Settings fail while reading still works, so the dialog
    // opens normally and the error appears only on OK.
    ASSERT_TRUE(folder.exec("Config.sqlite", "CREATE TRIGGER refuse BEFORE UPDATE ON Settings "
                                             "BEGIN SELECT RAISE(ABORT, 'read-only'); END"));
    const QString before = setting("PlayMessage");
    CForward dlg;
    dlg.Create();
    dlg.OnBnClickedMessageBox();
    // The mode and the number differ from the values in use, so any part applied in spite of the
    // error would show below.
    combo(dlg, CForward::IDC_FORWARD_NUMBER)->setEditText("999");
    dlg.OnBnClickedOk();

    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith("Error Save Settings")) << boxes.first().toStdString();
    // Storing comes first: when it fails, the status, the record limit, the number and the
    // greeting file all keep their old values.
    EXPECT_EQ(operatorStatus, 0);
    EXPECT_EQ(amRecordLimit, 1);
    EXPECT_TRUE(ForwardNumber.isEmpty());
    EXPECT_TRUE(AppSettings.PlayMessage.isEmpty());
    EXPECT_EQ(setting("PlayMessage"), before);
    EXPECT_EQ(setting("ForwardNumber"), "");
    EXPECT_EQ(read("message/selected/out.wav"), "previous");
    EXPECT_NE(dlg.result(), IDOK); // still open for Cancel
}

TEST_F(DndDialog, AGreetingThatCannotBeCopiedIsReported)
{
    CForward dlg;
    dlg.Create();
    dlg.OnBnClickedMessageBox();
    combo(dlg, CForward::IDC_GREETING)->setCurrentText("Day");
    // The file is removed after it was chosen, so the chooser still offers Day but there is
    // nothing left to copy.
    ASSERT_TRUE(QFile::remove(folder.path() + "/message/outgoing/Day.wav"));
    dlg.OnBnClickedOk();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith("Error Copy Message"));
    EXPECT_EQ(read("message/selected/out.wav"), "previous");
    // Unlike a failed save, a failed copy does not hold back the rest: the status is applied and
    // the name is stored, while out.wav keeps the old greeting.
    EXPECT_EQ(operatorStatus, 4);
    EXPECT_EQ(setting("PlayMessage"), "Day");
}

TEST_F(DndDialog, CancelKeepsEverything)
{
    // The three values are joined into one string, so a single comparison after Cancel covers them
    // all.
    const QString rows = setting("ForwardNumber") + setting("PlayMessage") + setting("DND_Status");
    CForward dlg;
    dlg.Create();
    dlg.OnBnClickedTransfer();
    combo(dlg, CForward::IDC_FORWARD_NUMBER)->setEditText("55");
    combo(dlg, CForward::IDC_RECORD_LIMIT)->setCurrentIndex(0);
    // Cancel is sent as a command message, which also checks that the dialog routes the button.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(dlg.result(), IDCANCEL);
    EXPECT_EQ(operatorStatus, 0);
    EXPECT_EQ(amRecordLimit, 1);
    EXPECT_EQ(setting("ForwardNumber") + setting("PlayMessage") + setting("DND_Status"), rows);
    EXPECT_EQ(read("message/selected/out.wav"), "previous");
}

TEST_F(DndDialog, EmptyGreetingChooserLeavesTheGreetingInUse)
{
    // Both files go before Create, so the chooser has nothing to list.
    QFile::remove(folder.path() + "/message/outgoing/Day.wav");
    QFile::remove(folder.path() + "/message/outgoing/Night.wav");
    CForward dlg;
    dlg.Create();
    EXPECT_EQ(combo(dlg, CForward::IDC_GREETING)->count(), 0);
    dlg.OnBnClickedMessageBox();
    dlg.OnBnClickedOk();
    // With no greeting selected, OK attempts no copy. An attempt would have reported an error, as
    // in the test of the missing file.
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(setting("PlayMessage"), "");
    EXPECT_EQ(read("message/selected/out.wav"), "previous");
}

TEST_F(DndDialog, ARecordedGreetingIsNamedAsTypedUnlessItIsAPath)
{
    CForward dlg;
    dlg.Create();
    dlg.OnBnClickedMessageBox();
    // The first click starts recording and the second one stops it and asks for a name. In
    // between, Record shows state 1 and the play button is in state 2.
    dlg.OnBnClickedRecord();
    EXPECT_EQ(dlg.Button(CForward::IDC_RECORD)->GetState(), 1);
    EXPECT_EQ(dlg.Button(CForward::IDC_PLAY_GREETING)->GetState(), 2);

    // The first name exists: not overwritten, so the name is asked again; the
    // second one is a path and is asked again; the third is taken as typed.
    const char* const names[] = {"Day", "../Evening", "Evening: 5 p.m. (café)"};
    int asked = 0;
    // The handler has to pass itself on to the next name box, so it is a named std::function that
    // it can capture by reference.
    std::function<void(cGetName*)> answer = [&](cGetName* box) {
        ++asked;
        box->NameEdit()->setText(QString::fromUtf8(names[asked - 1]));
        // Whatever answers the next dialog has to be prepared before OK is clicked below, because
        // that click can open the dialog and wait inside it.
        if (asked == 1)
            WhenModalDialog<MessageAlert>([&](MessageAlert* alert) {
                // The handler for the next name box is set before the alert closes, since refusing
                // to overwrite Day brings that box up.
                WhenModalDialog<cGetName>(answer);
                alert->EndDialog(IDCANCEL);
            });
        else if (asked == 2)
            WhenModalDialog<cGetName>(answer);
        else // a name asked for once too often is cancelled (the timer dies with the dialog)
            QTimer::singleShot(2000, &dlg, [] {
                // The type is checked, so the timer closes only a name box and no other dialog
                // that may be open.
                if (auto* again = qobject_cast<cGetName*>(QApplication::activeModalWidget()))
                    again->EndDialog(IDCANCEL);
            });
        box->OnBnClickedOk();
    };
    WhenModalDialog<cGetName>(answer);
    dlg.OnBnClickedRecord();

    EXPECT_EQ(asked, 3);
    EXPECT_EQ(read("message/outgoing/Day.wav"), "day");
    // From message/outgoing, "../Evening" would lead to this place, so a file here would mean that
    // the path was followed.
    EXPECT_FALSE(QFile::exists(folder.path() + "/message/Evening.wav"));
    // A WAV file begins with "RIFF", so this is the recording itself under the typed name, with
    // colon, dots and accent kept.
    EXPECT_TRUE(read(QString::fromUtf8("message/outgoing/Evening: 5 p.m. (café).wav")).startsWith("RIFF"))
        << "the recording moved in";
    // The temporary file is gone, so the recording was moved and not copied.
    EXPECT_FALSE(QFile::exists(folder.path() + "/message/tmp.wav"));
    EXPECT_EQ(combo(dlg, CForward::IDC_GREETING)->currentText(), QString::fromUtf8(names[2]));
    EXPECT_EQ(dlg.Button(CForward::IDC_RECORD)->GetState(), 0);
}

TEST_F(DndDialog, AStoredGreetingWithAnyCharactersIsShownAndKeptByOk)
{
    // The name contains a dot of its own: only the final ".wav" may be cut off, or "24.12" would
    // lose its end.
    write("message/outgoing/Büro zu! (Feiertag) 24.12.wav", "holiday");
    AppSettings.PlayMessage = QString::fromUtf8("Büro zu! (Feiertag) 24.12");
    CForward dlg;
    dlg.Create();
    QComboBox* greetings = combo(dlg, CForward::IDC_GREETING);
    // Day and Night come from the fixture, and this greeting is the third.
    EXPECT_EQ(greetings->count(), 3);
    EXPECT_EQ(greetings->currentText(), AppSettings.PlayMessage);

    dlg.OnBnClickedMessageBox();
    dlg.OnBnClickedOk();
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_EQ(setting("PlayMessage"), QString::fromUtf8("Büro zu! (Feiertag) 24.12"));
    EXPECT_EQ(read("message/selected/out.wav"), "holiday");
}

TEST_F(DndDialog, CancellingTheNameKeepsTheRecordingAside)
{
    CForward dlg;
    dlg.Create();
    dlg.OnBnClickedRecord();
    // Set between the two clicks, because the second click opens the name box and returns only
    // after it is closed.
    WhenModalDialog<cGetName>([](cGetName* box) { box->EndDialog(IDCANCEL); });
    dlg.OnBnClickedRecord();
    EXPECT_TRUE(read("message/tmp.wav").startsWith("RIFF")) << "the recording stays aside";
    // Only Day and Night are listed, so the unnamed recording was not added as a greeting.
    EXPECT_EQ(combo(dlg, CForward::IDC_GREETING)->count(), 2);
}

TEST_F(DndDialog, MessageListPlaysDeletesAndSorts)
{
    // The rows cover three cases: a.wav has no file, b.wav gets one below, and the third File
    // value points outside its folder.
    ASSERT_TRUE(folder.exec("Runtime.sqlite",
                            "DELETE FROM MessageBox;"
                            "INSERT INTO MessageBox (ID, Read, Number, Name, Date, File, VALID) VALUES "
                            "(1, '1', '201', 'Ann', '2026-03-02 10:00:00', 'a.wav', '1'),"
                            "(2, '1', '305', 'Bob', '2026-03-01 09:00:00', 'b.wav', '0'),"
                            "(3, '1', '102', 'Cid', '2026-02-01 09:00:00', '../Config.sqlite', '1')"));
    write("message/incoming/b.wav", "bob");
    CForward dlg;
    dlg.Create();
    auto* list = qobject_cast<QTreeWidget*>(dlg.GetDlgItem(CForward::IDC_REC_LIST));
    ASSERT_EQ(list->topLevelItemCount(), 3); // whatever VALID holds
    EXPECT_EQ(list->topLevelItem(0)->text(1), "201");
    // State 2 is what the buttons show while no row is selected, and the menu is empty for the
    // same reason.
    EXPECT_EQ(dlg.Button(CForward::IDC_PLAY_REC)->GetState(), 2);
    EXPECT_TRUE(dlg.RecMenuItems().isEmpty());

    // Column 3 holds the date, so the order becomes 102, 305, 201.
    dlg.OnColumnclickReclist(3);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "102"); // oldest first
    // Column 1 holds the number, so the order becomes 102, 201, 305. The row positions used in the
    // rest of the test depend on it.
    dlg.OnColumnclickReclist(1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "102");
    EXPECT_FALSE(dlg.sortDescending);

    // A message that cannot be loaded stays new.
    list->topLevelItem(1)->setSelected(true); // 201, a.wav (no file)
    EXPECT_EQ(dlg.Button(CForward::IDC_PLAY_REC)->GetState(), 0);
    EXPECT_EQ(dlg.RecMenuItems(), QStringList({"Play", "Delete"}));
    dlg.OnBnClickedPlayRec();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith("Error Load Message"));
    // Read still holds 1, which marks a new message, so the mark may change only after the sound
    // was loaded.
    EXPECT_EQ(folder.query("Runtime.sqlite", "SELECT Read FROM MessageBox WHERE ID = 1"), "1");

    // Deleting a row whose file is gone: reported, and the row stays.
    WhenModalDialog<MessageAlert>([](MessageAlert* alert) { alert->EndDialog(IDOK); });
    // Row 201 is still selected from the play attempt. The alert asks for confirmation and is
    // answered with OK, so the error comes from the missing file.
    dlg.OnBnClickedDeleteRec();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes.last().startsWith("Error Delete Message"));
    EXPECT_EQ(list->topLevelItemCount(), 3);

    // A File naming another folder is neither played nor deleted.
    list->clearSelection();
    list->topLevelItem(0)->setSelected(true); // 102, ../Config.sqlite
    WhenModalDialog<MessageAlert>([](MessageAlert* alert) { alert->EndDialog(IDOK); });
    dlg.OnBnClickedDeleteRec();
    EXPECT_TRUE(QFile::exists(folder.path() + "/Config.sqlite"));
    EXPECT_EQ(list->topLevelItemCount(), 3);

    // The earlier selection is cleared first, so that this deletion concerns row 305 alone.
    list->clearSelection();
    list->topLevelItem(2)->setSelected(true); // 305, b.wav
    WhenModalDialog<MessageAlert>([](MessageAlert* alert) { alert->EndDialog(IDOK); });
    dlg.OnBnClickedDeleteRec();
    // A successful deletion removes both the sound file and the database row, and the list shrinks
    // to two.
    EXPECT_FALSE(QFile::exists(folder.path() + "/message/incoming/b.wav"));
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(folder.query("Runtime.sqlite", "SELECT COUNT(*) FROM MessageBox WHERE ID = 2"), "0");
    EXPECT_EQ(dlg.Button(CForward::IDC_DELETE_REC)->GetState(), 2); // no row selected any more
}
