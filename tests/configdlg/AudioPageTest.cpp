// The Audio page: devices chosen by their stored names, the codec list's
// order and enable flags, and a save that rewrites Audio and Codec whole
// (keeping the SelectedStart mark) or, when it fails, not at all.
#include "ConfigTestSupport.h"

#include "configdlg/CconfigAudio.h"
#include "controls/CGdipButton.h"
#include "foundation/AppSettings.h"
#include "foundation/ConfigTables.h"
#include "foundation/TranslatedTexts.h"

#include <QComboBox>
#include <QTreeWidget>

namespace {

// Checks the Audio page by comparing three places: the widgets, the rows of Config.sqlite and the
// globals such as codecEntries, audioProfiles and AppSettings. SetUp writes known codecs and
// device names and then reloads, so a page created afterwards starts from them. The tests edit
// through the page's handlers, combo boxes or WM_COMMAND, and IDOK starts the save whose outcome
// LastSaveSucceeded() reports.
class AudioPageTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        // SQLite yields 1 or 0 for a comparison, so SelectedStart = (Type = 1) marks the Type 1
        // row and clears the mark elsewhere.
        exec("Config.sqlite", "DELETE FROM Codec; INSERT INTO Codec (Name, Bandwidth, Enabled) VALUES "
                              "('PCMU', 64000, '1'), ('G729', 8000, '0'), ('OPUS', 0, '1');"
                              "UPDATE Audio SET SelectedStart = (Type = 1);"
                              "UPDATE Audio SET OutputName = 'USB Headset', InputName = 'Gone Mic' WHERE Type = 1;"
                              "UPDATE Audio SET OutputName = 'Gone Speaker' WHERE Type = 3;");
        reload();
    }
    QComboBox* combo(CconfigAudio& page, int id) { return qobject_cast<QComboBox*>(page.GetDlgItem(id)); }
    // Puts name, bandwidth text and the enable flag, kept as user data in column 0, into one
    // string per row, so a single comparison covers order and content.
    QStringList codecRows(CconfigAudio& page)
    {
        QStringList out;
        for (int i = 0; i < page.CodecList()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = page.CodecList()->topLevelItem(i);
            out << item->text(1) + " " + item->text(2) + " " + item->data(0, Qt::UserRole).toString();
        }
        return out;
    }
};

} // namespace

TEST_F(AudioPageTest, ShowsDevicesByNameAndTheCodecList)
{
    CconfigAudio page;
    page.Create();
    EXPECT_EQ(combo(page, CconfigAudio::IDC_HEADSET_SPK)->currentText(), "USB Headset");
    EXPECT_EQ(combo(page, CconfigAudio::IDC_HEADSET_MIC)->currentText(), TranslatedTexts.t_default)
        << "a device the system no longer reports leaves the default entry";
    EXPECT_EQ(combo(page, CconfigAudio::IDC_RINGER_OUT)->currentIndex(), 1) << "the default entry, not disabled";
    // An entry stands before the default one in the ringer list, which is why its default has
    // index 1 and is later saved as Outputid 1, while the headset microphone's default is saved as
    // 0.
    EXPECT_EQ(combo(page, CconfigAudio::IDC_RINGER_OUT)->count(), 4);
    EXPECT_EQ(codecRows(page), (QStringList{"PCMU 64.0 Kb/s 1", "G729 8.0 Kb/s 0", "OPUS 0.0 Kb/s 1"}));

    auto* up = qobject_cast<CGdipButton*>(page.GetDlgItem(CconfigAudio::IDC_UP));
    auto* down = qobject_cast<CGdipButton*>(page.GetDlgItem(CconfigAudio::IDC_DOWN));
    page.show();
    EXPECT_EQ(up->GetState(), 2) << "no selection: both moves disabled";
    EXPECT_EQ(down->GetState(), 2);

    // Order and enable flags.
    page.CodecList()->setCurrentItem(page.CodecList()->topLevelItem(0));
    EXPECT_EQ(up->GetState(), 2);
    // Called directly, past the disabled button: row 0 cannot go higher, so this changes nothing.
    // The next call swaps PCMU with G729, and the click on column 0 then turns G729, now in row 0,
    // from 0 to 1.
    page.OnCodecUp();
    page.OnCodecDown();
    page.OnClickCodec(0, 1); // the name: selection only
    page.OnClickCodec(0, 0); // the first column: the flag
    EXPECT_EQ(codecRows(page), (QStringList{"G729 8.0 Kb/s 1", "PCMU 64.0 Kb/s 1", "OPUS 0.0 Kb/s 1"}));
    page.CodecList()->setCurrentItem(page.CodecList()->topLevelItem(2));
    EXPECT_EQ(down->GetState(), 2);
    // The last row has nowhere to go, so the handler itself must refuse, not just the button.
    page.OnCodecDown();
    EXPECT_EQ(codecRows(page).last(), "OPUS 0.0 Kb/s 1");

    // A set switched off hides its lists; they are saved all the same.
    page.SendMessage(WM_COMMAND, CconfigAudio::IDC_HEADSET_ON, 0);
    // The switch is read back because the seed leaves its starting state open; the later checks
    // compare against this value.
    const bool headsetOn = page.IsOn(CconfigAudio::IDC_HEADSET_ON);
    EXPECT_EQ(page.GetDlgItem(CconfigAudio::IDC_HEADSET_SPK)->isHidden(), !headsetOn);
    combo(page, CconfigAudio::IDC_RINGER_MODE)->setCurrentIndex(2);
    page.SendMessage(WM_COMMAND, CconfigAudio::IDC_LOCAL_HOLD, 0);
    const bool localHold = page.IsOn(CconfigAudio::IDC_LOCAL_HOLD);

    page.SendMessage(WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(page.LastSaveSucceeded()) << logs.join('\n').toStdString();
    // Sorting by Id shows that the list order is what gets stored, with the bandwidth as the raw
    // number again: 8000, not "8.0 Kb/s".
    EXPECT_EQ(rows("Config.sqlite", "SELECT Name, Bandwidth, Enabled FROM Codec ORDER BY Id"),
              (QStringList{"G729|8000|1", "PCMU|64000|1", "OPUS|0|1"}));
    // Names of missing devices give way to the default text: Type 1 gets it for 'Gone Mic' and
    // Type 3 for 'Gone Speaker'. The ringer row has no microphone, so its InputId is -1 and its
    // InputName carries the chosen melody.
    EXPECT_EQ(rows("Config.sqlite", "SELECT Type, Enabled, Outputid, OutputName, InputId, InputName, SelectedStart "
                                    "FROM Audio WHERE Type IN (1, 3) ORDER BY Type"),
              (QStringList{QString("1|%1|2|USB Headset|0|%2|1").arg(headsetOn ? 1 : 0).arg(TranslatedTexts.t_default),
                           QString("3|%1|1|%2|-1|%3|0")
                               .arg(audioProfiles[3].Enabled)
                               .arg(TranslatedTexts.t_default)
                               .arg(combo(page, CconfigAudio::IDC_MELODY)->currentText())}));
    EXPECT_EQ(value("Config.sqlite", "SELECT count(*) FROM Audio"), "4");
    EXPECT_EQ(setting("RingerMode"), "2");
    EXPECT_EQ(setting("LocalHoldEnabled"), localHold ? "1" : "0");
    EXPECT_EQ(codecCount, 3);
    EXPECT_EQ(codecEntries[0].Name, "G729");
    EXPECT_EQ(audioProfiles[1].OutputName, "USB Headset");
    EXPECT_EQ(AppSettings.RingerMode, 2);
}

TEST_F(AudioPageTest, FailedRewriteKeepsBothTables)
{
    // RAISE(ABORT) undoes only the statement that fired the trigger and leaves the transaction
    // open. Rows deleted or inserted earlier in the save come back only if the save rolls back as
    // a whole.
    exec("Config.sqlite", "CREATE TRIGGER refuse BEFORE INSERT ON Audio WHEN NEW.Type = 2 "
                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const QStringList codecs = rows("Config.sqlite", "SELECT * FROM Codec");
    const QStringList audio = rows("Config.sqlite", "SELECT * FROM Audio");
    CconfigAudio page;
    page.Create();
    // Turns on G729, stored as 0, in the list alone; codecEntries[1] must still say disabled
    // afterwards.
    page.OnClickCodec(1, 0);
    combo(page, CconfigAudio::IDC_RINGER_MODE)->setCurrentIndex(1);
    page.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(page.LastSaveSucceeded());
    EXPECT_EQ(rows("Config.sqlite", "SELECT * FROM Codec"), codecs);
    EXPECT_EQ(rows("Config.sqlite", "SELECT * FROM Audio"), audio);
    EXPECT_FALSE(codecEntries[1].Enabled) << "memory is not changed by a failed save";
    EXPECT_EQ(AppSettings.RingerMode, 0);
}
