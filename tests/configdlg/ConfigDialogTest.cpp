// The configuration dialog's page protocol: pages are created hidden in slot
// order and placed on the page rectangle, one is shown at a time, the restart
// prompt has every page save in slot order under the progress box, a failed
// page keeps the restart from being claimed, and Cancel writes nothing.
#include "ConfigTestSupport.h"

#include "configdlg/CAccount.h"
#include "configdlg/CConfigPage.h"
#include "configdlg/CConfigRestart.h"
#include "configdlg/CconfigAudio.h"
#include "configdlg/CconfigDlg.h"
#include "configdlg/Cnetwork.h"
#include "controls/CGdipButton.h"

#include <QComboBox>

namespace {

// A page that records its saves.
class RecordingPage : public CConfigPage {
public:
    // Keeps a reference to the log, not a copy, so the log must outlive the page. The tests
    // declare it before the dialog for that reason.
    RecordingPage(int slot, QStringList& log, bool succeeds) : CConfigPage(0), m_slot(slot), m_log(log), m_ok(succeeds) {}
    bool SaveSettings() override
    {
        // Logged before the result is returned, so a failing save leaves its mark too.
        m_log << QString("save %1").arg(m_slot);
        return m_ok;
    }

private:
    int m_slot;
    QStringList& m_log;
    bool m_ok;
};

// Tests the dialog and the restart prompt through the globals they share: configPages holds the
// current page of each slot, and restartRequested tells whether a restart was claimed. Tests
// either use the real pages or put RecordingPage objects into the slots, then run the prompt's OK
// handler and compare the log. The flag, the progress delay and the page observer outlast a
// dialog, so they are set back around each test.
class ConfigDialogTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        CConfigRestart::progressDelayMs = 0;
        restartRequested = false;
    }
    void TearDown() override
    {
        // The observer writes to a local list of the test that installed it, which no longer
        // exists here.
        CconfigDlg::SetPageObserver({});
        CConfigRestart::progressDelayMs = -1;
        ConfigTest::TearDown();
    }
    // State 0 is the tab being shown and 1 a tab that can be chosen.
    int tabState(CconfigDlg& dlg, int id) { return qobject_cast<CGdipButton*>(dlg.GetDlgItem(id))->GetState(); }
};

} // namespace

TEST_F(ConfigDialogTest, PagesAreCreatedHiddenAndShownOneAtATime)
{
    QStringList created;
    CconfigDlg::SetPageObserver([&created](int slot, CDialog* page) {
        created << QString("%1 %2 %3").arg(slot).arg(page->metaObject()->className()).arg(page->isVisible());
    });
    // Set to another tab first, so that the reset made by the constructor, before Create(), can be
    // seen.
    selectedConfigTab = CONFIG_TAB_AUDIO;
    CconfigDlg dlg;
    EXPECT_EQ(selectedConfigTab, CONFIG_TAB_GENERAL) << "every opening starts on the General page";
    dlg.Create();
    dlg.show();
    // The last number is the visibility at the moment of the callback: even the General page is
    // still hidden when it is created.
    EXPECT_EQ(created, (QStringList{"1 CAccount 0", "2 CconfigBLF 0", "3 CconfigAudio 0", "4 Cnetwork 0"}));
    EXPECT_EQ(configDialogHandle, dlg.GetSafeHwnd());
    for (int slot : {1, 2, 3, 4}) {
        EXPECT_EQ(configPages[slot]->parentWidget(), &dlg);
        EXPECT_EQ(configPages[slot]->geometry(), dlg.PageRect());
    }
    // The second point belongs to the rectangle, so corners (7, 40) and (793, 675) make it 787
    // wide and 636 high.
    EXPECT_EQ(dlg.PageRect(), QRect(QPoint(7, 40), QPoint(800 - 7, 710 - 35)));
    EXPECT_TRUE(configPages[1]->isVisible());
    EXPECT_FALSE(configPages[3]->isVisible());
    EXPECT_EQ(tabState(dlg, CconfigDlg::IDC_GENERAL), 0);
    EXPECT_EQ(tabState(dlg, CconfigDlg::IDC_AUDIO), 1);

    dlg.SendMessage(WM_COMMAND, CconfigDlg::IDC_AUDIO, 0);
    EXPECT_FALSE(configPages[1]->isVisible());
    EXPECT_TRUE(configPages[3]->isVisible());
    EXPECT_EQ(tabState(dlg, CconfigDlg::IDC_AUDIO), 0);
    EXPECT_EQ(tabState(dlg, CconfigDlg::IDC_GENERAL), 1);
    dlg.SendMessage(WM_COMMAND, CconfigDlg::IDC_BLF, 0);
    EXPECT_FALSE(configPages[3]->isVisible());
    EXPECT_TRUE(configPages[CONFIG_TAB_BLF]->isVisible());
}

TEST_F(ConfigDialogTest, RestartPromptSavesEveryPageInSlotOrder)
{
    QStringList log;
    CconfigDlg dlg;
    dlg.Create();
    for (int slot : {1, 2, 3, 4})
        dlg.CreatePage(slot, new RecordingPage(slot, log, true));
    CConfigRestart prompt;
    prompt.Create();
    prompt.OnBnClickedOk();
    EXPECT_EQ(log, (QStringList{"save 1", "save 2", "save 3", "save 4"}));
    EXPECT_EQ(CConfigRestart::lastProgress, (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(prompt.result(), IDOK);
    EXPECT_TRUE(restartRequested);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ConfigDialogTest, FailedPageSaveIsReportedAndNoRestartIsClaimed)
{
    QStringList log;
    CconfigDlg dlg;
    dlg.Create();
    dlg.CreatePage(1, new RecordingPage(1, log, true));
    // The failure sits in the middle: slot 4 must still be saved after it. Slot 2 keeps its real
    // page, which is why the log has no "save 2".
    dlg.CreatePage(3, new RecordingPage(3, log, false));
    dlg.CreatePage(4, new RecordingPage(4, log, true));
    CConfigRestart prompt;
    prompt.Create();
    prompt.OnBnClickedOk();
    EXPECT_EQ(log, (QStringList{"save 1", "save 3", "save 4"}));
    // One failed page is enough to end the prompt with IDCANCEL, although the other saves went
    // through.
    EXPECT_EQ(prompt.result(), IDCANCEL);
    EXPECT_FALSE(restartRequested);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(ConfigPageName(3)));
}

TEST_F(ConfigDialogTest, CancelWritesNothingAndEmptiesTheSlots)
{
    const QString lines = setting("MaxLineButton");
    const QStringList audio = rows("Config.sqlite", "SELECT * FROM Audio");
    {
        CconfigDlg dlg;
        dlg.Create();
        dlg.show();
        auto* list = qobject_cast<QComboBox*>(configPages[1]->GetDlgItem(CAccount::IDC_LINES));
        // Picks a number that differs from the stored one, so an unwanted write would change the
        // setting.
        list->setCurrentText(lines == "9" ? "8" : "9");
        static_cast<CconfigAudio*>(configPages[3])->OnClickCodec(0, 0);
        dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
        EXPECT_FALSE(dlg.isVisible());
        // Checked while the dialog object still exists: the slots are emptied on closing, so no
        // pointer to a page of a closed dialog stays behind.
        for (CDialog* page : configPages)
            EXPECT_EQ(page, nullptr);
    }
    EXPECT_EQ(setting("MaxLineButton"), lines);
    EXPECT_EQ(rows("Config.sqlite", "SELECT * FROM Audio"), audio);
    EXPECT_FALSE(restartRequested);
}
