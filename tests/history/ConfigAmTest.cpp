// The answering-machine configuration on a private copy of the program
// folder: how the Activation buttons move AM_Activation, what each page shows
// and enables, and what OK writes (an emptied forward number included); a
// configuration that cannot be opened keeps the dialog open and is reported.
#include "DndTestSupport.h"

#include "common/ProgramFolderFixture.h"
#include "controls/CGdipButton.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "history/AmChoices.h"
#include "history/CConfigAM.h"
#include "history/CConfigAM_Activation.h"
#include "history/CConfigAM_Behaviour.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Drives the answering-machine dialog with the same WM_COMMAND messages its buttons send. A click
// on a choice changes AppSettings at once, while Config.sqlite changes only on OK, so the tests
// compare the two. Every test gets its own program folder.
class ConfigAm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The settings are globals shared by all tests, so they are reset before and after each
        // one.
        ResetDndState();
    }
    void TearDown() override { ResetDndState(); }
    QString setting(const char* name)
    {
        // Reads the database and not AppSettings, so it shows what was really stored.
        return folder.query("Config.sqlite",
                            QStringLiteral("SELECT Val FROM Settings WHERE Name = '%1'").arg(QLatin1String(name)));
    }
    ProgramFolderFixture folder;
};

} // namespace

TEST(AmChoicesTable, ActivationButtonsMoveTheValue)
{
    using namespace AmChoices;
    // value before, button -> value after
    const struct {
        // Values 1 and 2 add up to 3 when both conditions are on. Busy turns 2 into 3 and 3 back
        // into 2, but leaves 1 alone, so a button cannot switch off the last condition. From 0 or
        // 4 the button starts again with its own value alone.
        int before;
        ActivationButton button;
        int after;
    } cases[] = {
        {0, Busy, 1},     {4, Busy, 1},     {1, Busy, 1},     {2, Busy, 3},         {3, Busy, 2},
        {0, NoAnswer, 2}, {4, NoAnswer, 2}, {2, NoAnswer, 2}, {1, NoAnswer, 3},     {3, NoAnswer, 1},
        {3, Disabled, 0}, {1, Always, 4},   {4, Disabled, 0}, {0, Always, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActivationAfter(c.before, c.button), c.after) << c.before << " button " << c.button;

    // The sum gives 34 delays in three groups, so index 20 is the first delay of the second group
    // and index 33 is the last one.
    EXPECT_EQ(NoAnswerDelays().size(), 20 + 8 + 6);
    EXPECT_EQ(NoAnswerDelays().at(20), 25);
    EXPECT_EQ(NoAnswerDelays().last(), 120);
    EXPECT_EQ(RecordTimes().first(), 10);
    EXPECT_EQ(RecordTimes().at(11), 70);
    EXPECT_EQ(RecordTimes().last(), 300);
}

TEST_F(ConfigAm, TabsShowOnePageAtATime)
{
    CConfigAM dlg;
    dlg.Create();
    EXPECT_EQ(dlg.SelectedTab(), 0);
    // The round ends on tab 0, so the first page is also checked after a return from another one.
    for (int tab : {1, 3, 0}) {
        // Any tab other than 1 and 3 selects Activation here, so adding tab 2 to the loop would
        // need its own button id.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(tab == 1 ? CConfigAM::IDC_TAB_BEHAVIOUR
                                               : tab == 3 ? CConfigAM::IDC_TAB_RECORD
                                                          : CConfigAM::IDC_TAB_ACTIVATION,
                                               BN_CLICKED),
                        0);
        EXPECT_EQ(dlg.SelectedTab(), tab);
        // isHidden tells whether the page itself was hidden, so the result does not depend on the
        // dialog being on screen.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(!dlg.Page(i)->isHidden(), i == tab) << tab << " page " << i;
    }
    // State 0 marks the button of the selected tab and state 1 the button of another one.
    EXPECT_EQ(dlg.Button(CConfigAM::IDC_TAB_ACTIVATION)->GetState(), 0);
    EXPECT_EQ(dlg.Button(CConfigAM::IDC_TAB_RECORD)->GetState(), 1);
}

TEST_F(ConfigAm, ActivationPageSavesItsChoice)
{
    AppSettings.AM_NoAnswerDelay = 33; // not in the list
    CConfigAM dlg;
    dlg.Create();
    CConfigAM_Activation* page = dlg.Activation();
    EXPECT_EQ(page->Button(CConfigAM_Activation::IDC_DISABLED)->GetState(), 0);
    EXPECT_FALSE(page->DelayList()->isEnabled());
    // An unlisted delay leaves the list without a selection, unlike the record time, which falls
    // back to 10.
    EXPECT_EQ(page->DelayList()->currentIndex(), -1);

    // Starting from 0, Busy gives 1 and No Answer then gives 3, so both buttons end up selected.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(CConfigAM_Activation::IDC_BUSY, BN_CLICKED), 0);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(CConfigAM_Activation::IDC_NO_ANSWER, BN_CLICKED), 0);
    EXPECT_EQ(AppSettings.AM_Activation, 3);
    EXPECT_EQ(page->Button(CConfigAM_Activation::IDC_BUSY)->GetState(), 0);
    EXPECT_EQ(page->Button(CConfigAM_Activation::IDC_NO_ANSWER)->GetState(), 0);
    EXPECT_EQ(page->Button(CConfigAM_Activation::IDC_DISABLED)->GetState(), 1);
    // The delay matters only when unanswered calls are taken, so the list becomes usable with that
    // choice.
    EXPECT_TRUE(page->DelayList()->isEnabled());

    // A delay outside the list is not written.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(setting("AM_Activation"), "3");
    // The stored 10 survives because no list item was selected when OK was pressed.
    EXPECT_EQ(setting("AM_NoAnswerDelay"), "10");

    CConfigAM again;
    again.Create();
    QComboBox* delays = again.Activation()->DelayList();
    // findData searches the number kept with each item, so the test does not depend on how the
    // delay is worded.
    delays->setCurrentIndex(delays->findData(45));
    again.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(setting("AM_NoAnswerDelay"), "45");
    EXPECT_EQ(AppSettings.AM_NoAnswerDelay, 45);
}

TEST_F(ConfigAm, BehaviourPageEnablesWhatTheChoiceNeeds)
{
    // The count has to be set along with the entry, because it tells how many entries of the table
    // are in use.
    blfRuntimeCount = 1;
    BlfRuntimeTable[0].Ext = QStringLiteral("201");
    BlfRuntimeTable[0].Label = QStringLiteral("Ann");
    BlfRuntimeTable[0].Label2 = QString();
    AppSettings.AM_MaxRecordTime = 77; // not in the list: 10 s is shown
    CConfigAM dlg;
    dlg.Create();
    CConfigAM_Behaviour* page = dlg.Behaviour();
    // The trailing space comes from the empty second label.
    EXPECT_EQ(page->ForwardNumberBox()->currentText(), "201 - Ann ");
    EXPECT_EQ(page->RecordTimeList()->currentData().toInt(), 10);

    // Hold comes last on purpose: it leaves behaviour 1, which is the value OK is expected to
    // store below.
    const struct {
        int button, behaviour;
        bool forward, record, ivr;
    } cases[] = {
        {CConfigAM_Behaviour::IDC_FORWARD, 2, true, false, false},
        {CConfigAM_Behaviour::IDC_RECORD, 3, false, true, false},
        {CConfigAM_Behaviour::IDC_IVR, 4, false, false, true},
        {CConfigAM_Behaviour::IDC_HOLD, 1, false, false, false},
    };
    for (const auto& c : cases) {
        page->SendMessage(WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
        EXPECT_EQ(AppSettings.AM_Behaviour, c.behaviour);
        EXPECT_EQ(page->Button(c.button)->GetState(), 0);
        EXPECT_EQ(page->ForwardNumberBox()->isEnabled(), c.forward) << c.behaviour;
        EXPECT_EQ(page->RecordTimeList()->isEnabled(), c.record) << c.behaviour;
        EXPECT_EQ(page->Button(CConfigAM_Behaviour::IDC_CONFIGURE_IVR)->isEnabled(), c.ivr) << c.behaviour;
    }
    page->SendMessage(WM_COMMAND, MAKEWPARAM(CConfigAM_Behaviour::IDC_PLAY_WELCOME, BN_CLICKED), 0);
    EXPECT_EQ(AppSettings.AM_PlayWelcome, 1);
    EXPECT_EQ(page->Button(CConfigAM_Behaviour::IDC_PLAY_WELCOME)->GetState(), 0);

    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(setting("AM_Behaviour"), "1");
    EXPECT_EQ(setting("AM_PlayWelcome"), "1");
    // The 10 shown in the list is stored, and the unlisted 77 is dropped.
    EXPECT_EQ(setting("AM_MaxRecordTime"), "10");
    // Only the number is stored, without the label shown beside it.
    EXPECT_EQ(setting("AM_ForwardNumber"), "201");
}

TEST_F(ConfigAm, AnEmptiedForwardNumberIsStoredEmpty)
{
    // The old number is put in both the database and AppSettings, so an OK that skipped the empty
    // field would leave 555 behind.
    folder.setSetting("AM_ForwardNumber", "555");
    AppSettings.AM_ForwardNumber = QStringLiteral("555");
    CConfigAM dlg;
    dlg.Create();
    EXPECT_EQ(dlg.Behaviour()->ForwardNumberBox()->currentText(), "555");
    dlg.Behaviour()->ForwardNumberBox()->setEditText(QString());
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(AppSettings.AM_ForwardNumber.isEmpty());
    EXPECT_EQ(setting("AM_ForwardNumber"), "");
}

TEST_F(ConfigAm, CancelWritesNothing)
{
    CConfigAM dlg;
    dlg.Create();
    dlg.Activation()->SendMessage(WM_COMMAND, MAKEWPARAM(CConfigAM_Activation::IDC_ALWAYS, BN_CLICKED), 0);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // Cancel does not undo the click: 4 stays in AppSettings while the database keeps 0.
    EXPECT_EQ(AppSettings.AM_Activation, 4); // the choice stays in memory
    EXPECT_EQ(setting("AM_Activation"), "0");
}

TEST_F(ConfigAm, AConfigurationThatCannotBeOpenedIsReportedAndTheDialogStaysOpen)
{
    QStringList boxes;
    // The hook answers each box with OK and keeps its text, so no box waits for a user. It fills a
    // local list and is therefore removed near the end of the test.
    SetMessageBoxHook([&boxes](const QString& text, const QString& caption, UINT) {
        boxes << caption + QStringLiteral(": ") + text;
        return IDOK;
    });
    CConfigAM dlg;
    dlg.Create();
    CConfigAM_Activation* page = dlg.Activation();
    // From 0 this gives 2, which also enables the delay list used next.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(CConfigAM_Activation::IDC_NO_ANSWER, BN_CLICKED), 0);
    page->DelayList()->setCurrentIndex(page->DelayList()->findData(45));
    dlg.Behaviour()->SendMessage(WM_COMMAND, MAKEWPARAM(CConfigAM_Behaviour::IDC_HOLD, BN_CLICKED), 0);

    // A folder where the database should be: it cannot be opened.
    const QString config = folder.path() + QStringLiteral("/Config.sqlite");
    // The file is renamed and not deleted, because its contents are needed again below. Its
    // absence alone might not be enough, since SQLite can create a missing database when it opens
    // one.
    ASSERT_TRUE(QFile::rename(config, config + QStringLiteral(".away")));
    ASSERT_TRUE(QDir().mkdir(config));
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(AppSettings.AM_Activation, 2);
    EXPECT_EQ(AppSettings.AM_NoAnswerDelay, 45); // in use all the same
    EXPECT_EQ(AppSettings.AM_Behaviour, 1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Error Save Settings"))) << boxes[0].toStdString();
    // A result other than IDOK shows that the failed save did not close the dialog.
    EXPECT_NE(dlg.result(), IDOK);

    // Once the database is back, OK stores the choices and closes.
    ASSERT_TRUE(QDir().rmdir(config));
    // The folder has to go first, because QFile::rename does not replace something that already
    // has the name.
    ASSERT_TRUE(QFile::rename(config + QStringLiteral(".away"), config));
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    SetMessageBoxHook({});
    // Still one box, so the second OK had nothing to report.
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(setting("AM_Activation"), "2");
    EXPECT_EQ(setting("AM_NoAnswerDelay"), "45");
    EXPECT_EQ(setting("AM_Behaviour"), "1");
}
