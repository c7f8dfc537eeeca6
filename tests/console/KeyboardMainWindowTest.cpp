// The keyboard layer in the real main window over the recording SDK: keys
// pressed on the window and its dial edit, and what the engine is asked.
#include "HandsTestSupport.h"

#include "console/ConsoleSkin.h"
#include "console/KeyCommands.h"
#include "foundation/ConfigTables.h"

#include <QLineEdit>
#include <QTableView>
#include <QClipboard>
#include <QSlider>

#include "contacts/cContact.h"
#include "history/cLastCall.h"

namespace {

constexpr int IDC_RECENT_LIST_ID = 3201;

class KeyboardWindow : public HandsWindowTest {
protected:
    void SetUp() override
    {
        HandsWindowTest::SetUp();
        startRegistered();
        AppSettings.KeyboardMode_DNA = true;
        AppSettings.UseKeyPadForDialing = 1;
        AppSettings.DialDigitOnly = 0;
        edit = dlg->DialEdit();
        ASSERT_NE(edit, nullptr);
        edit->clear();
        settle();
    }

    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, QWidget* to = nullptr)
    {
        QTest::keyClick(to ? to : dlg.get(), static_cast<Qt::Key>(k), mods);
    }

    QLineEdit* edit = nullptr;
};

} // namespace

TEST_F(KeyboardWindow, KeypadDigitsGoIntoTheDialEditOrOutAsDtmf)
{
    key(Qt::Key_4, Qt::KeypadModifier);
    key(Qt::Key_Slash, Qt::KeypadModifier);
    click(dlg->GetDlgItem(IDC_KEY_0 + 7));
    EXPECT_EQ(edit->text(), "4#7");
    EXPECT_EQ(sipLines[0].state, LINE_DIALING);

    // Without keypad dialing the numeric pad's digits are not commands.
    AppSettings.UseKeyPadForDialing = 0;
    key(Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(edit->text(), "4#7");
    AppSettings.UseKeyPadForDialing = 1;

    // A call is up and the keypad sends DTMF: the edit stays as it is.
    callOn(1, LINE_CONNECT);
    activeLine = 1;
    keypadMode = 2;
    key(Qt::Key_9, Qt::KeypadModifier);
    EXPECT_EQ(edit->text(), "4#7");
    ASSERT_EQ(sdk.count("sendDtmf"), 1);
    EXPECT_EQ(sdk.lastArgs("sendDtmf").at(1), "11");
}

TEST_F(KeyboardWindow, WithoutKeyboardModeEnterBackspaceAndDeleteDoNothing)
{
    AppSettings.KeyboardMode_DNA = false;
    for (int k : {Qt::Key_1, Qt::Key_2, Qt::Key_3})
        key(k, Qt::KeypadModifier);
    ASSERT_EQ(edit->text(), "123");
    for (int k : {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete})
        key(k, Qt::NoModifier, edit);
    EXPECT_EQ(edit->text(), "123");
    EXPECT_EQ(sdk.count("call"), 0);

    AppSettings.KeyboardMode_DNA = true;
    key(Qt::Key_End, Qt::NoModifier, edit);
    key(Qt::Key_Backspace, Qt::NoModifier, edit);
    EXPECT_EQ(edit->text(), "12");
    key(Qt::Key_Return, Qt::NoModifier, edit);
    ASSERT_EQ(sdk.count("call"), 1);
    EXPECT_EQ(sdk.lastArgs("call").at(1), "sip:12@127.0.0.1");
    EXPECT_TRUE(edit->text().isEmpty());
}

TEST_F(KeyboardWindow, DialEditTypingFollowsTheDigitRuleAndTheLength)
{
    AppSettings.DialDigitOnly = 1;
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("12ab3"));
    EXPECT_EQ(edit->text(), "123");

    // A pasted text keeps its digits only, and the "+" that leads it.
    edit->clear();
    QApplication::clipboard()->setText(QStringLiteral("+41 (44) 55"));
    edit->paste();
    EXPECT_EQ(edit->text(), "+414455");

    AppSettings.DialDigitOnly = 0;
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("12ab3"));
    EXPECT_EQ(edit->text(), "12ab3");

    // A 21st character is cut off; the font shrinks but not below its smallest size.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("1234567890123456789012345"));
    EXPECT_EQ(edit->text(), "12345678901234567890");
    EXPECT_GE(edit->font().pointSizeF(), kSmallestDialFontSize / 10.0);
}

TEST_F(KeyboardWindow, EscapeTakesTheCallerBackAndEndsOnlyTheConsultationCall)
{
    SIPLine& caller = callOn(0, LINE_HOLD);
    caller.transferMode = TRANSFER_CHOOSING;
    callOn(1, LINE_CONNECT, QStringLiteral("300")); // the consultation call
    caller.transferTarget = sipLines[1].remoteUri;
    callOn(2, LINE_ALERT_IN);                        // another caller ringing
    callOn(3, LINE_HOLD);                            // another caller waiting
    callOn(4, LINE_QUEUE).transferMode = TRANSFER_PARKED;
    callOn(5, LINE_CONNECT, QStringLiteral("0799")); // another caller talking
    settle();

    key(Qt::Key_Escape);

    EXPECT_EQ(sessionsOf("hangUp"), std::vector<std::string>{"11"});
    EXPECT_EQ(sessionsOf("unHold"), std::vector<std::string>{"10"});
    EXPECT_EQ(sipLines[0].transferMode, TRANSFER_NONE);
    EXPECT_TRUE(sipLines[0].transferTarget.isEmpty());
    EXPECT_EQ(sipLines[2].state, LINE_ALERT_IN);
    EXPECT_EQ(sipLines[3].state, LINE_HOLD);
    EXPECT_EQ(sipLines[4].state, LINE_QUEUE);
    EXPECT_EQ(sipLines[5].state, LINE_HOLD); // held by the take-back, not ended

    // Nothing prepared: Escape does nothing.
    for (SIPLine& l : sipLines)
        l.reset();
    callOn(0, LINE_CONNECT);
    callOn(1, LINE_HOLD);
    settle();
    key(Qt::Key_Escape);
    EXPECT_TRUE(sdk.calls.empty()) << sdk.names().front();
}

// A parked transfer keeps its call to the target on its own line: Escape
// takes the caller back and ends that background call only, whatever else
// is up on the other lines.
TEST_F(KeyboardWindow, EscapeOnAParkedTransferEndsNoOtherLine)
{
    for (const int mode : {int(TRANSFER_PARKED), int(TRANSFER_BACKGROUND_CALL), int(TRANSFER_DIVERTED)}) {
        SCOPED_TRACE(mode);
        for (SIPLine& l : sipLines)
            l.reset();
        SIPLine& parked = callOn(0, mode == TRANSFER_DIVERTED ? LINE_HOLD : LINE_QUEUE);
        parked.transferMode = mode;
        parked.transferTarget = QStringLiteral("sip:300@127.0.0.1");
        if (mode == TRANSFER_BACKGROUND_CALL)
            parked.queueSessionId = 42;
        callOn(1, LINE_CONNECT, QStringLiteral("300")); // a caller talking, even to the same number
        callOn(2, LINE_CONNECT, QStringLiteral("0799"));
        settle();

        key(Qt::Key_Escape);

        EXPECT_EQ(sessionsOf("hangUp"), mode == TRANSFER_BACKGROUND_CALL ? std::vector<std::string>{"42"}
                                                                        : std::vector<std::string>{});
        EXPECT_EQ(sessionsOf("unHold"), std::vector<std::string>{"10"});
        EXPECT_EQ(sipLines[0].transferMode, TRANSFER_NONE);
        EXPECT_EQ(sipLines[1].state, LINE_HOLD); // held by the take-back, not ended
        EXPECT_EQ(sipLines[2].state, LINE_HOLD);
    }
}

// The whole gesture: the transfer key, a number typed and dialled, then
// Escape in the dial edit that holds the focus. One press takes the caller
// back and ends the consultation call; a parked caller and another caller
// talking stay as they are.
TEST_F(KeyboardWindow, EscapeInTheFocusedDialEditActsOnce)
{
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    callOn(0, LINE_CONNECT);
    callOn(4, LINE_QUEUE).transferMode = TRANSFER_PARKED;
    settle();
    sipEngine.transferKeyAction(0);
    ASSERT_EQ(sipLines[0].transferMode, TRANSFER_CHOOSING);
    for (QChar c : QStringLiteral("300"))
        click(dlg->GetDlgItem(IDC_KEY_0 + c.digitValue()));
    click(dlg->GetDlgItem(IDC_DIAL));
    int consultation = -1;
    for (int i = 0; i < MAX_LINES; ++i)
        if (i != 0 && sipLines[i].remoteUri == QStringLiteral("sip:300@127.0.0.1"))
            consultation = i;
    ASSERT_GE(consultation, 0);
    ASSERT_EQ(sipLines[0].transferTarget, sipLines[consultation].remoteUri);
    const std::string consultationSession = std::to_string(sipLines[consultation].sessionId);
    settle();

    edit->show();
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    QTest::keyClick(edit, Qt::Key_Escape);

    EXPECT_EQ(sessionsOf("hangUp"), std::vector<std::string>{consultationSession});
    EXPECT_EQ(sessionsOf("unHold"), std::vector<std::string>{"10"});
    EXPECT_EQ(sipLines[0].state, LINE_CONNECT);
    EXPECT_EQ(sipLines[4].state, LINE_QUEUE);
    EXPECT_EQ(sipLines[4].transferMode, TRANSFER_PARKED);
}

// Escape in a note edit or the Recent list, which let it go on to their
// parents: the keyboard layer runs it once.
TEST_F(KeyboardWindow, EscapeInANoteEditOrTheRecentListActsOnce)
{
    ASSERT_NE(recentTab, nullptr);
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    for (const int id : {int(IDC_GENERAL_NOTE), int(IDC_CALL_NOTE), int(IDC_RECENT_LIST_ID)}) {
        SCOPED_TRACE(id);
        for (SIPLine& l : sipLines)
            l.reset();
        QWidget* target = nullptr;
        if (id == IDC_RECENT_LIST_ID) {
            dlg->ShowView(VIEW_RECENT);
            target = recentTab->List();
        } else {
            target = dlg->GetDlgItem(id);
        }
        ASSERT_NE(target, nullptr);
        SIPLine& caller = callOn(0, LINE_HOLD);
        caller.transferMode = TRANSFER_CHOOSING;
        callOn(4, LINE_QUEUE).transferMode = TRANSFER_PARKED;
        settle();
        target->show();
        target->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), target);

        QTest::keyClick(target, Qt::Key_Escape);

        EXPECT_TRUE(sessionsOf("hangUp").empty());
        EXPECT_EQ(sessionsOf("unHold"), std::vector<std::string>{"10"});
        EXPECT_EQ(sipLines[4].state, LINE_QUEUE);
        EXPECT_EQ(sipLines[4].transferMode, TRANSFER_PARKED);
    }
}

TEST_F(KeyboardWindow, EnterAnswersTheLastRingingLineAndFunctionKeysWorkTheLines)
{
    callOn(0, LINE_ALERT_IN);
    callOn(2, LINE_ALERT_IN);
    settle();
    key(Qt::Key_Return);
    EXPECT_EQ(sessionsOf("answerCall"), std::vector<std::string>{"12"});

    settle();
    key(Qt::Key_F1);
    EXPECT_EQ(sessionsOf("answerCall"), std::vector<std::string>{"10"});

    for (int i = 0; i < MAX_LINES; ++i)
        sipLines[i].reset();
    callOn(1, LINE_CONNECT);
    callOn(3, LINE_HOLD);
    settle();
    key(Qt::Key_F12);
    // Every call that is up ends; a held caller stays.
    EXPECT_EQ(sessionsOf("hangUp"), std::vector<std::string>{"11"});
    EXPECT_EQ(sipLines[3].state, LINE_HOLD);
}

TEST_F(KeyboardWindow, EnterHandsAChosenTransferToTheEngine)
{
    callOn(0, LINE_CONNECT).transferMode = TRANSFER_CHOOSING;
    settle();
    key(Qt::Key_Return);
    // The engine's transfer key action, not a new call.
    EXPECT_EQ(sdk.count("call"), 0);
    EXPECT_EQ(sdk.count("answerCall"), 0);
}

TEST_F(KeyboardWindow, F10WithOneEnabledTabChangesNothing)
{
    const int tabBefore = currentTab;
    const int viewBefore = currentView;
    int enabled = 0;
    for (int i = 0; i < tabCount; ++i)
        enabled += tabEntries[i].Enabled ? 1 : 0;
    if (enabled > 1) {
        // Move to the next enabled tab among the first four.
        key(Qt::Key_F10, Qt::AltModifier);
        EXPECT_NE(currentTab, tabBefore);
        EXPECT_EQ(currentView, currentTab + 1);
        EXPECT_EQ(tabEntries[currentTab].Active, 1);
    }
    for (int i = 0; i < tabCount; ++i)
        tabEntries[i].Enabled = i == 0;
    currentTab = 0;
    currentView = VIEW_BLF;
    key(Qt::Key_F10, Qt::AltModifier);
    EXPECT_EQ(currentTab, 0);
    EXPECT_EQ(currentView, VIEW_BLF);
    Q_UNUSED(viewBefore);
}

TEST_F(KeyboardWindow, PlusAndMinusStepTheLevelsAsCtrlAndShiftSay)
{
    callOn(0, LINE_CONNECT);
    auto* mic = qobject_cast<QSlider*>(dlg->GetDlgItem(IDC_MIC_SLIDER));
    auto* spk = qobject_cast<QSlider*>(dlg->GetDlgItem(IDC_SPK_SLIDER));
    ASSERT_TRUE(mic && spk);
    AppSettings.MinInputAudioLevel = AppSettings.MinOutputAudioLevel = 0;
    AppSettings.MaxInputAudioLevel = AppSettings.MaxOutputAudioLevel = 100;
    mic->setValue(50);
    spk->setValue(50);

    key(Qt::Key_Plus, Qt::KeypadModifier | Qt::ControlModifier); // speaker only
    EXPECT_EQ(mic->value(), 50);
    EXPECT_EQ(spk->value(), 45);
    key(Qt::Key_Plus, Qt::KeypadModifier | Qt::ShiftModifier); // microphone only
    EXPECT_EQ(mic->value(), 45);
    EXPECT_EQ(spk->value(), 45);
    key(Qt::Key_Plus, Qt::KeypadModifier | Qt::ShiftModifier | Qt::ControlModifier); // nothing
    EXPECT_EQ(mic->value(), 45);
    EXPECT_EQ(spk->value(), 45);
    key(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(mic->value(), 50);
    EXPECT_EQ(spk->value(), 50);
    const int type = audioDeviceType;
    EXPECT_EQ(audioProfiles[type].OutputLevel, 50);
    EXPECT_EQ(folder.query(QStringLiteral("Config.sqlite"),
                           QStringLiteral("SELECT OutputLevel FROM Audio WHERE Type = %1").arg(type)),
              "50");

    // At the limit nothing moves and nothing is written.
    AppSettings.MaxOutputAudioLevel = 50;
    AppSettings.MaxInputAudioLevel = 50;
    key(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(spk->value(), 50);
    EXPECT_EQ(mic->value(), 50);
}

TEST_F(KeyboardWindow, TabAndEnterInTheRecentViewDialTheSelectedRow)
{
    ASSERT_NE(recentTab, nullptr);
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    dlg->ShowView(VIEW_RECENT);
    // The Recent tab's list: the number and the caller's name in column 2.
    ASSERT_TRUE(folder.exec(QStringLiteral("Runtime.sqlite"),
                            QStringLiteral("DELETE FROM Recent;"
                                           "INSERT INTO Recent (Direction, PhoneNumber, CallerID, StartTime, Duration,"
                                           " CallState, DestinationNumber, DestinationID, Notes, Ext, Active) VALUES"
                                           " ('1', '0557', 'Ada Lovelace', '2026-03-09 10:00:00.000', '00:01:00', '1',"
                                           " '', '', '', '200', '0')")));
    recentTab->RefreshList();
    QTableView* list = recentTab->List();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->index(0, 2).data().toString(), QStringLiteral("0557\nAda Lovelace"));
    dialNumber.clear();

    key(Qt::Key_Tab);
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(dialNumber, "0557");

    key(Qt::Key_Return);
    ASSERT_EQ(sdk.count("call"), 1);
    EXPECT_EQ(sdk.lastArgs("call").at(1), "sip:0557@127.0.0.1");
    EXPECT_EQ(lastDialledNumber, "0557");
}

TEST_F(KeyboardWindow, TypingInTheContactViewGoesToTheNameSearch)
{
    ASSERT_NE(contactTab, nullptr);
    ASSERT_TRUE(folder.exec(QStringLiteral("AddressBook.sqlite"),
                            QStringLiteral("INSERT INTO Contact (Name, SecondName, PhoneNumber) VALUES "
                                           "('Grace', 'Hopper', '0441234'), ('Ada', 'Lovelace', '0442345')")));
    contactTab->OnTimer(cContact::IDT_CONTACT_COPY);
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    dlg->ShowView(VIEW_CONTACT);
    auto* search = qobject_cast<QLineEdit*>(contactTab->GetDlgItem(cContact::IDC_SEARCH_NAME));
    ASSERT_NE(search, nullptr);
    auto* status = qobject_cast<QLineEdit*>(contactTab->GetDlgItem(cContact::IDC_STATUS_TEXT));
    ASSERT_NE(status, nullptr);
    status->show();
    const QString shownStatus = status->text(); // the operator status text
    AppSettings.LowerUpperCaseContact = 2;
    status->setFocus();
    QTest::keyClicks(status, QStringLiteral("h"));
    EXPECT_EQ(search->text(), "H");
    EXPECT_EQ(status->text(), shownStatus);
    EXPECT_EQ(search->cursorPosition(), 1);
    // The search fills the list from the address book as the operator types.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("op"));
    EXPECT_EQ(search->text(), "Hop");
    ASSERT_EQ(contactTab->RowCount(), 1);
    EXPECT_EQ(contactTab->List()->model()->index(0, 1).data().toString(), "Hopper");
}

// Deleting digits runs the dial edit's rule as typing does: the number's font
// grows back as the number gets shorter.
TEST_F(KeyboardWindow, DeletingADigitRunsTheDialEditRule)
{
    ASSERT_GT(themeDialNumberFont.size, kSmallestDialFontSize);
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    click(dlg->GetDlgItem(IDC_KEY_0 + 1));
    const qreal fullSize = edit->font().pointSizeF();
    for (int i = 0; i < 19; ++i)
        click(dlg->GetDlgItem(IDC_KEY_0 + 8));
    ASSERT_EQ(edit->text().size(), 20);
    ASSERT_LT(edit->font().pointSizeF(), fullSize);

    edit->setFocus();
    edit->end(false);
    for (int i = 0; i < 19; ++i)
        QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "1");
    EXPECT_EQ(edit->font().pointSizeF(), fullSize);
    EXPECT_EQ(sipLines[0].state, LINE_DIALING);
}
