// The default theme as the build installs it, in the configured theme folder
// and in the restore copy: every picture the console names is there, the
// start-up check passes, and the sizes fit the console's layout rules.
#include "ThemeTestSupport.h"

#include "controls/CThemeFiles.h"
#include "controls/ControlsContext.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QImageReader>
#include <gtest/gtest.h>

using namespace themetest;

namespace {

// The 94 pictures of the start-up check, in check order.
const QStringList kCheckedImages = {
    "Key0", "Key1", "Key2", "Key3", "Key4", "Key5", "Key6", "Key7", "Key8", "Key9", "KeyStar", "KeySharp", "Dial",
    "Cancel", "Help", "ForwardOFF", "ForwardON", "ForwardMAILOFF", "ForwardMAILON", "DTMF_OFF", "DTMF_ON",
    "HandsetOFF", "HandsetON", "HeadsetOFF", "HeadsetON", "HandfreeOFF", "HandfreeON", "Settings", "MicOFF", "MicON",
    "SpeakerOFF", "SpeakerON", "RingerOFF", "RingerON", "AccountReady", "AccountConnect", "AccountNotRegistered",
    "AccountDefault", "LineReady", "LineHold", "LineQueue", "LineAlertIN", "LineAlertOUT", "LineConnect", "BLFReady",
    "BLFAlert", "BLFConnect", "BLFUnavail", "TabOFF", "TabON", "TabSmallOFF", "TabSmallON", "ActiveOFF", "ActiveON",
    "ActiveREFRESH", "DNDActiveOFF", "DNDActiveON", "DNDBusyOFF", "DNDBusyON", "DNDTransferOFF", "DNDTransferON",
    "DNDMessageBoxOFF", "DNDMessageBoxON", "DNDPlayOFF", "DNDPlayON", "DNDRecordOFF", "DNDRecordON", "DNDDelete",
    "BrowserPREVIOUS", "BrowserNEXT", "BrowserOK", "BrowserSTOP", "BrowserREFRESH", "BrowserHOME",
    "BrowserNUMBER_OFF", "BrowserNUMBER_ON", "ConfigADD", "ConfigEDIT", "ConfigDELETE", "ConfigUP", "ConfigDOWN",
    "OpenCard", "OpenCardUnavail", "Transfer", "TransferCancel", "TransferUnavail", "Queue", "Hangup",
    "HangupUnavail", "Notes", "OpenFile", "ControlPanelOFF", "ControlPanelON", "DialNumber.bmp"};

// Pictures outside the check that single windows load, with the pixel size
// their image lists or menus take (an empty size: any size).
const QList<QPair<QString, QSize>> kWindowImages = {
    {"ForwardON_B", {}}, {"Logo", {}}, {"BLFDisabled", {}}, {"BLFStatusReady", {}}, {"BLFStatusConnect", {}},
    {"BLFForceDND", {}}, {"BLFForceAway", {}}, {"BLFForceHoliday", {}}, {"BlindTransf", {}}, {"QueueTransf", {}},
    {"images/MessageAlert.png", {}}, {"images/ConfigRestart.png", {}}, {"images/ConfigPwd.png", {}},
    {"images/Play.png", {16, 16}}, {"images/Stop.png", {16, 16}}, {"images/Delete.png", {16, 16}},
    {"images/Edit.png", {16, 16}}, {"images/Clear.png", {16, 16}}, {"images/Up.png", {16, 16}},
    {"images/Down.png", {16, 16}}, {"images/Add.png", {16, 16}},
    {"images/MessageBox_READ.bmp", {48, 48}}, {"images/MessageBox_NOT_READ.bmp", {48, 48}},
    {"images/LastCall_IN.bmp", {48, 48}}, {"images/LastCall_OUT.bmp", {48, 48}},
    {"images/LastCall_OK.bmp", {48, 48}}, {"images/LastCall_MISSED.bmp", {48, 48}},
    {"images/LastCall_REJECTED.bmp", {48, 48}}, {"images/LastCall_TRANSFERRED.bmp", {48, 48}},
    {"images/LastCall_MESSAGEBOX.bmp", {48, 48}}, {"images/LastCall_NOTES.bmp", {48, 48}},
    {"images/Contact_Dial.bmp", {48, 48}}, {"images/Contact_Dial_LDAP.bmp", {48, 48}},
    {"images/MonitorON.bmp", {32, 32}}, {"images/MonitorOFF.bmp", {32, 32}},
    {"images/Loading.gif", {}}, {"images/dragcall.cur", {}}};

// Pictures a list view keys out with the mask colour red 25, green 0, blue 0.
const QStringList kMaskedBitmaps = {
    "images/MessageBox_READ.bmp", "images/MessageBox_NOT_READ.bmp", "images/LastCall_IN.bmp",
    "images/LastCall_OUT.bmp", "images/LastCall_OK.bmp", "images/LastCall_MISSED.bmp",
    "images/LastCall_REJECTED.bmp", "images/LastCall_TRANSFERRED.bmp", "images/LastCall_MESSAGEBOX.bmp",
    "images/LastCall_NOTES.bmp", "images/Contact_Dial.bmp", "images/Contact_Dial_LDAP.bmp",
    "images/MonitorON.bmp", "images/MonitorOFF.bmp"};

// Parameter: the folder below the program folder ("theme/Default" or
// "restore/theme").
class ThemeFolderTest : public ::testing::TestWithParam<std::string> {
protected:
    QString Folder() const { return RunDir() + "/" + QString::fromStdString(GetParam()); }
    QSize Size(const QString& name) const { return ThemeImage(Folder(), name).size(); }
};

TEST_P(ThemeFolderTest, HoldsEveryPictureTheConsoleNames)
{
    for (const QString& name : kCheckedImages)
        EXPECT_FALSE(ThemeImage(Folder(), name).isNull()) << qPrintable(name);
    for (const auto& [name, size] : kWindowImages) {
        const QImage image = ThemeImage(Folder(), name);
        EXPECT_FALSE(image.isNull()) << qPrintable(name);
        if (size.isValid()) {
            EXPECT_EQ(image.size(), size) << qPrintable(name);
        }
    }
    EXPECT_TRUE(QFile::exists(Folder() + "/Settings.INI"));
}

// Every look of one control has the size of the others: the console sizes a
// control by one of its pictures and draws the others in the same place.
TEST_P(ThemeFolderTest, EveryLookOfAControlHasOneSize)
{
    const QList<QStringList> groups = {
        {"Key0", "Key1", "Key2", "Key3", "Key4", "Key5", "Key6", "Key7", "Key8", "Key9", "KeyStar", "KeySharp"},
        {"LineReady", "LineAlertIN", "LineAlertOUT", "LineConnect", "LineHold", "LineQueue"},
        {"AccountReady", "AccountDefault", "AccountConnect", "AccountNotRegistered"},
        {"Transfer", "TransferUnavail", "Queue", "Hangup", "HangupUnavail", "Notes", "TransferCancel", "OpenCard",
         "OpenCardUnavail"},
        {"ForwardOFF", "ForwardON", "ForwardON_B", "ForwardMAILON", "ForwardMAILOFF", "HandsetON", "HandsetOFF",
         "HeadsetON", "HeadsetOFF", "HandfreeON", "HandfreeOFF", "Settings", "ControlPanelON", "ControlPanelOFF",
         "MicON", "MicOFF", "SpeakerON", "SpeakerOFF", "RingerON", "RingerOFF"},
        {"DTMF_OFF", "DTMF_ON"},
        {"Dial", "Cancel"},
        {"BLFReady", "BLFAlert", "BLFConnect", "BLFUnavail", "BLFDisabled", "BLFStatusReady", "BLFStatusConnect"},
        {"BLFForceDND", "BLFForceAway", "BLFForceHoliday"},
        {"TabOFF", "TabON"},
        {"TabSmallOFF", "TabSmallON"},
        {"ActiveOFF", "ActiveON", "BlindTransf", "QueueTransf"},
        {"DNDActiveOFF", "DNDActiveON", "DNDBusyOFF", "DNDBusyON", "DNDTransferOFF", "DNDTransferON",
         "DNDMessageBoxOFF", "DNDMessageBoxON"},
        {"DNDPlayOFF", "DNDPlayON", "DNDRecordOFF", "DNDRecordON", "DNDDelete"},
        {"BrowserNUMBER_OFF", "BrowserNUMBER_ON"},
    };
    for (const QStringList& group : groups) {
        const QSize first = Size(group.first());
        EXPECT_FALSE(first.isEmpty()) << qPrintable(group.first());
        for (const QString& name : group)
            EXPECT_EQ(Size(name), first) << qPrintable(name) << " differs from " << qPrintable(group.first());
    }
}

// The phone panel is placed from picture sizes alone: these relations keep
// its columns and rows lined up.
TEST_P(ThemeFolderTest, SizesFitThePhonePanelLayout)
{
    const QSize line = Size("LineReady"), transfer = Size("Transfer"), hangup = Size("Hangup"),
                card = Size("OpenCard"), key = Size("Key1"), device = Size("HandsetON"), dtmf = Size("DTMF_OFF"),
                mic = Size("MicOFF"), dial = Size("Dial"), field = Size("DialNumber.bmp"),
                account = Size("AccountReady"), tab = Size("TabOFF"), tabSmall = Size("TabSmallOFF"),
                logo = Size("Logo");
    // A call line's four buttons form one row, one row per line step.
    EXPECT_EQ(transfer.height(), line.height());
    EXPECT_EQ(hangup.height(), line.height());
    EXPECT_EQ(card.height(), line.height());
    // Three keys with their 1-pixel gaps stay inside the line column (col2 =
    // line width + 6 is where the device buttons start).
    EXPECT_LE(5 + 3 * key.width() + 2, line.width() + 6);
    // The three device columns line up with the transfer, hang-up and card columns.
    EXPECT_EQ(device.width(), transfer.width());
    EXPECT_EQ(device.width(), hangup.width());
    EXPECT_EQ(device.width(), card.width());
    // Device buttons share the keypad rows; the sliders span two of them.
    EXPECT_LE(device.height(), key.height());
    // Below the keypad: DTMF under the keys, microphone, speaker and ringer
    // under the device columns (mic x = 5 + DTMF width + 1 = col2).
    EXPECT_EQ(5 + dtmf.width() + 1, line.width() + 6);
    EXPECT_EQ(mic.width(), device.width());
    // The dial field with Dial and Cancel covers exactly the row of the line it dials on.
    EXPECT_EQ(field.width() + 1 + 2 * (dial.width() + 1) - 1,
              line.width() + 1 + transfer.width() + 1 + hangup.width() + 1 + card.width());
    EXPECT_EQ(field.height(), line.height());
    EXPECT_EQ(dial.height(), line.height());
    // The account row (y = 4) stays inside the tab row (lines start at 5 + tab height),
    // and four accounts fit left of the view area.
    EXPECT_LE(4 + account.height(), 5 + tab.height());
    const int viewLeft = line.width() + 6 + 3 * device.width() + 17 - 5;
    EXPECT_LE(4 * account.width(), viewLeft);
    // The logo stands above the line column, left of the account row.
    EXPECT_LE(logo.width(), line.width() + 1);
    EXPECT_LE(5 + logo.height(), 5 + tab.height());
    // The window's full height (the layout's minimum, with the tab row) lets
    // all 16 lines fit a screen 1080 pixels high and the default 8 lines one
    // of 768, so the console starts without dropping lines or notes.
    auto fullHeight = [&](int lines) {
        const int linesBottom = 4 + tab.height() + 1 + lines * (line.height() + 1);
        const int yk = linesBottom + line.height() + 20;
        return yk + 3 * Size("KeyStar").height() + 80 + tab.height() + line.height();
    };
    EXPECT_LE(fullHeight(16), 1080);
    EXPECT_LE(fullHeight(8), 768);
    // Dialog buttons take the TabOFF size and show the smaller TabSmallOFF picture.
    EXPECT_LE(tabSmall.width(), tab.width());
    EXPECT_LE(tabSmall.height(), tab.height());
}

TEST_P(ThemeFolderTest, SizesFitTheLampsAndDialogs)
{
    const QSize lamp = Size("BLFReady"), badge = Size("BLFForceDND");
    // The badge stands 2 pixels from the lamp's top and right edges and
    // leaves the left part of the lamp to the texts.
    EXPECT_LE(badge.width() + 2, lamp.width() / 3);
    EXPECT_LE(badge.height() + 2, lamp.height() / 2);
    // The lamp grid: a panel of 800 x 600 holds several columns and rows.
    EXPECT_GE(800 / lamp.width(), 4);
    EXPECT_GE(600 / lamp.height(), 8);
    // Do-not-disturb dialog, 600 pixels wide: the greeting row (x2 = 2 x mode
    // button width + 34, chooser 150 + 7, three buttons) fits inside it.
    const QSize mode = Size("DNDActiveOFF"), play = Size("DNDPlayOFF");
    EXPECT_LE(2 * mode.width() + 34 + 157 + 3 * play.width(), 600 - 7);
}

// The console loads the images through its theme-file locator: with the
// build's folders the start-up check passes on the configured theme and on
// the restore copy, so the program never falls back or stops for a picture.
TEST(ThemeStartupCheck, PassesOnTheConfiguredThemeAndTheRestoreCopy)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(RunDir()));
    ControlsContext::SetThemeName("Default");
    CThemeFiles files;
    QString missing;
    EXPECT_TRUE(files.CheckThemeFiles(false, &missing)) << qPrintable(missing);
    EXPECT_TRUE(files.CheckThemeFiles(true, &missing)) << qPrintable(missing);
    EXPECT_EQ(files.ImageRect("LineReady").size(), ThemeImage(ThemeFolders()[1], "LineReady").size());
    QDir::setCurrent(previous);
}

TEST(ThemeFolders, RestoreCopyEqualsTheConfiguredTheme)
{
    auto digest = [](const QString& root) {
        QMap<QString, QByteArray> files;
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            files.insert(QDir(root).relativeFilePath(path), QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
        }
        return files;
    };
    const auto configured = digest(ThemeFolders()[0]);
    EXPECT_GT(configured.size(), 120);
    EXPECT_EQ(configured, digest(ThemeFolders()[1]));
}

// File formats the windows rely on beyond "it loads".
TEST(ThemeFiles, SpecialFormatsAreWhatTheirReadersExpect)
{
    const QString folder = ThemeFolders()[0];
    // List-view bitmaps: 24-bit, with the mask colour where they are see-through.
    for (const QString& name : kMaskedBitmaps) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
        const QByteArray header = file.read(30);
        EXPECT_TRUE(header.startsWith("BM")) << qPrintable(name);
        EXPECT_EQ(quint8(header[28]), 24) << qPrintable(name);
        const QImage image(folder + "/" + name);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(25, 0, 0)) << qPrintable(name);
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += image.pixelColor(x, y) != QColor(25, 0, 0);
        EXPECT_GT(drawn, image.width() * image.height() / 20) << qPrintable(name) << " is nearly empty";
    }
    // The dial field: white around it (flood-filled with the window colour
    // from the top-left pixel), not white inside.
    const QImage field(folder + "/DialNumber.bmp");
    EXPECT_EQ(field.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_NE(field.pixelColor(field.width() / 2, field.height() / 2), QColor(Qt::white));
    // Badges: pure red is left out when a badge is copied onto a lamp; the
    // corners are see-through, the middle is not.
    for (const QString& name : QStringList{"BLFForceDND", "BLFForceAway", "BLFForceHoliday"}) {
        const QImage badge = ThemeImage(folder, name);
        EXPECT_EQ(badge.pixelColor(0, 0), QColor(255, 0, 0)) << qPrintable(name);
        EXPECT_EQ(badge.pixelColor(badge.width() / 2, badge.height() / 2).alpha(), 255) << qPrintable(name);
        EXPECT_NE(badge.pixelColor(badge.width() / 2, badge.height() / 2), QColor(255, 0, 0)) << qPrintable(name);
    }
    // Buttons are composed over the window: their corners are see-through.
    for (const QString& name : QStringList{"Key1", "LineReady", "Hangup", "TabOFF", "BLFReady", "AccountReady"})
        EXPECT_EQ(ThemeImage(folder, name).pixelColor(0, 0).alpha(), 0) << qPrintable(name);
    // The loading animation has several frames and loops.
    QImageReader gif(folder + "/images/Loading.gif");
    EXPECT_TRUE(gif.supportsAnimation());
    EXPECT_GE(gif.imageCount(), 8);
    EXPECT_NE(gif.loopCount(), 0);
    QList<QImage> frames;
    for (QImage frame = gif.read(); !frame.isNull(); frame = gif.read())
        frames.append(frame);
    ASSERT_GE(frames.size(), 8);
    EXPECT_NE(frames[0], frames[1]);
    EXPECT_GT(gif.nextImageDelay(), 0);
    // The drag cursor: a cursor file with its hot spot at the pointer's tip.
    QFile cursor(folder + "/images/dragcall.cur");
    ASSERT_TRUE(cursor.open(QIODevice::ReadOnly));
    const QByteArray cur = cursor.readAll();
    ASSERT_GE(cur.size(), 22);
    EXPECT_EQ(quint8(cur[2]), 2);  // type 2: cursor
    EXPECT_LE(quint8(cur[10]), 4);
    EXPECT_LE(quint8(cur[12]), 4);
    const QImage pointer(folder + "/images/dragcall.cur");
    ASSERT_FALSE(pointer.isNull());
    EXPECT_EQ(pointer.size(), QSize(32, 32));
    EXPECT_GT(pointer.pixelColor(3, 6).alpha(), 0);
}

TEST(ProgramIcon, IconFileHoldsTheWindowSizesAndTheAboutPictureLoads)
{
    QImageReader reader(RunDir() + "/icon/icon.ico");
    QList<QSize> sizes;
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << i;
        sizes.append(image.size());
    }
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(48, 48)));
    const QImage about(RunDir() + "/icon/icon.png");
    ASSERT_FALSE(about.isNull());
    EXPECT_GE(about.width(), 32);
    EXPECT_EQ(about.pixelColor(about.width() / 2, about.height() / 2).alpha(), 255);
}

INSTANTIATE_TEST_SUITE_P(BothFolders, ThemeFolderTest, ::testing::Values("theme/Default", "restore/theme"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param == "restore/theme" ? std::string("Restore") : std::string("Configured");
                         });

}  // namespace
