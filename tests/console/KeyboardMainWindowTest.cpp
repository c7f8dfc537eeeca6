// The keyboard layer in the real main window over the recording SDK: keys
// pressed on the window and its dial edit, and what the engine is asked.
#include "HandsTestSupport.h"

#include "console/KeyCommands.h"
#include "foundation/ConfigTables.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QClipboard>
#include <QSlider>

#include "contacts/cContact.h"
#include "history/cLastCall.h"

namespace {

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

    // A pasted text keeps its digits only.
    edit->clear();
    QApplication::clipboard()->setText(QStringLiteral("+41 (44) 55"));
    edit->paste();
    EXPECT_EQ(edit->text(), "414455");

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
    callOn(2, LINE_ALERT_IN);                        // another caller ringing
    callOn(3, LINE_HOLD);                            // another caller waiting
    callOn(4, LINE_QUEUE).transferMode = TRANSFER_PARKED;
    settle();

    key(Qt::Key_Escape);

    EXPECT_EQ(sessionsOf("hangUp"), std::vector<std::string>{"11"});
    EXPECT_EQ(sessionsOf("unHold"), std::vector<std::string>{"10"});
    EXPECT_EQ(sipLines[0].transferMode, TRANSFER_NONE);
    EXPECT_TRUE(sipLines[0].transferTarget.isEmpty());
    EXPECT_EQ(sipLines[2].state, LINE_ALERT_IN);
    EXPECT_EQ(sipLines[3].state, LINE_HOLD);
    EXPECT_EQ(sipLines[4].state, LINE_QUEUE);

    // Nothing prepared: Escape does nothing.
    for (SIPLine& l : sipLines)
        l.reset();
    callOn(0, LINE_CONNECT);
    callOn(1, LINE_HOLD);
    settle();
    key(Qt::Key_Escape);
    EXPECT_TRUE(sdk.calls.empty()) << sdk.names().front();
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
    QTableWidget* list = recentTab->List();
    ASSERT_NE(list, nullptr);
    list->setRowCount(1);
    list->setItem(0, 2, new QTableWidgetItem(QStringLiteral("0557\nAda Lovelace")));
    dialNumber.clear();

    key(Qt::Key_Tab);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(dialNumber, "0557");

    key(Qt::Key_Return);
    ASSERT_EQ(sdk.count("call"), 1);
    EXPECT_EQ(sdk.lastArgs("call").at(1), "sip:0557@127.0.0.1");
    EXPECT_EQ(lastDialledNumber, "0557");
}

TEST_F(KeyboardWindow, TypingInTheContactViewGoesToTheNameSearch)
{
    ASSERT_NE(contactTab, nullptr);
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    dlg->ShowView(VIEW_CONTACT);
    auto* search = new QLineEdit(contactTab);
    ::SetDlgCtrlID(search, 3276);
    search->show();
    auto* status = qobject_cast<QLineEdit*>(contactTab->GetDlgItem(cContact::IDC_STATUS_TEXT));
    ASSERT_NE(status, nullptr);
    status->show();
    AppSettings.LowerUpperCaseContact = 2;
    status->setFocus();
    QTest::keyClicks(status, QStringLiteral("h"));
    EXPECT_EQ(search->text(), "H");
    EXPECT_TRUE(status->text().isEmpty());
    EXPECT_EQ(search->cursorPosition(), 1);
}
