// The default theme's Settings.INI: every section and key the windows read,
// values in range, faces that resolve to installed fonts, and texts that fit
// and read well on the pictures they are written on.
#include "ThemeTestSupport.h"

#include "controls/CThemeFiles.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QtMath>
#include <gtest/gtest.h>

using namespace themetest;

namespace {

// Builds each pairing of a prefix with an item, item by item: {"TYPE_", "SIZE_"} and {"NUMBER",
// "NAME"} give TYPE_NUMBER, SIZE_NUMBER, TYPE_NAME, SIZE_NAME. An empty list on either side gives
// no keys.
QStringList Keys(const QStringList& prefixes, const QStringList& items)
{
    QStringList keys;
    for (const QString& item : items)
        for (const QString& prefix : prefixes)
            keys.append(prefix + item);
    return keys;
}

// The order matters: tests take mid(0, 4) as the texts drawn on a line button and mid(4) as the
// ones the default theme hides, so a new item has to join the right half. The list must also stay
// above kExpected, which reads it during its own initialisation.
const QStringList kLineItems = {"NUMBER", "NAME", "TIMER", "TRANSFER", "CONTACT_COMPANY", "CONTACT_DEPARTMENT",
                                "CONTACT_JOBTITLE", "CONTACT_NOTES"};
const QStringList kLampItems = {"EXT", "LABEL1", "LABEL2"};
// Each item needs all seven of these keys, so the eight line items make 56 keys in FONT_LINES and
// the three lamp items 21 in FONT_BLF. TYPE_ holds a face name, the others whole numbers.
const QStringList kStyleKeys = {"TYPE_", "SIZE_", "R_", "G_", "B_", "X_", "Y_"};

// Sections and keys read by the main window's skin, the busy-lamp panel and
// the browser tab.
const QMap<QString, QStringList> kExpected = {
    {"BACKGROUND", {"R", "G", "B"}},
    {"BLFCONTAINER", {"R", "G", "B"}},
    {"CONTACT", {"R", "G", "B", "R_TEXT", "G_TEXT", "B_TEXT", "TYPE", "SIZE"}},
    {"FONT_ACCOUNT", {"TYPE", "SIZE", "R", "G", "B"}},
    {"FONT_TAB", {"TYPE", "SIZE", "R", "G", "B"}},
    {"FONT_LINES", Keys(kStyleKeys, kLineItems)},
    {"FONT_DIALNUMBER", {"TYPE", "SIZE", "R", "G", "B"}},
    {"FONT_RGB", {"R", "G", "B"}},
    {"FONT_BLF", Keys(kStyleKeys, kLampItems)},
    {"BROWSER_TEL_FONT", {"R", "G", "B"}},
    {"BROWSER_TEL_BGK", {"R", "G", "B"}},
};

// Reads the settings of the configured theme afresh for each test and turns their entries into
// colours, fonts and pictures, so that the tests can measure texts against the images. A settings
// file that yields nothing fails in SetUp, and the test body is then skipped.
class ThemeSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = ThemeFolders()[0];
        ini_ = ReadIni(folder_ + "/Settings.INI");
        ASSERT_FALSE(ini_.isEmpty());
    }
    // An absent section or key, or a value that is not a number, reads as 0 without complaint. The
    // other tests therefore lean on HoldsEverySectionAndKeyTheWindowsRead to report such entries.
    int Int(const QString& section, const QString& key) const { return ini_.value(section).value(key).toInt(); }
    // The suffix selects one of several colours in a section: "_TEXT" reads R_TEXT, G_TEXT and
    // B_TEXT, while the empty default reads plain R, G and B.
    QColor Colour(const QString& section, const QString& suffix = {}) const
    {
        return QColor(Int(section, "R" + suffix), Int(section, "G" + suffix), Int(section, "B" + suffix));
    }
    QFont Font(const QString& section, const QString& suffix = {}, int shrink = 0) const
    {
        QFont font(ini_.value(section).value("TYPE" + suffix));
        // SIZE entries and shrink both count tenths of a point: a SIZE of 120 with shrink 40 gives
        // 8 points. Qt ignores a point size of zero or less and keeps the default, so measuring a
        // hidden item (size 0) would give meaningless metrics.
        font.setPointSizeF((Int(section, "SIZE" + suffix) - shrink) / 10.0);
        return font;
    }
    QImage Image(const QString& name) const { return ThemeImage(folder_, name); }

    QString folder_;
    Ini ini_;
};

// Relative luminance as the web accessibility guidelines define it: 0 for black, 1 for white. Each
// channel is first converted from its sRGB value to linear light, with a straight segment for very
// dark values, and then weighted by the eye's sensitivity, green most.
double Luminance(const QColor& c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The lighter colour always goes on top, so the argument order does not matter. Equal colours give
// 1, black on white gives 1.05 / 0.05 = 21.
double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The average opaque colour of a picture inside rect.
QColor Average(const QImage& image, QRect rect)
{
    // Text areas may reach past the picture's edge; clipping keeps pixelColor within the image. A
    // rectangle wholly outside becomes empty and the loops do not run.
    rect = rect.intersected(image.rect());
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // See-through corners and half-transparent edge pixels would distort the mean, as
            // their final colour depends on what lies beneath them.
            if (c.alpha() < 255)
                continue;
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    // With no opaque pixel the result is an invalid colour, whose channels read as 0, so Contrast
    // and Distance treat it like black.
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// Straight-line distance in RGB space, from 0 for equal colours to about 442 between black and
// white.
double Distance(const QColor& a, const QColor& b)
{
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

TEST_F(ThemeSettingsTest, HoldsEverySectionAndKeyTheWindowsRead)
{
    for (auto it = kExpected.cbegin(); it != kExpected.cend(); ++it) {
        // These checks have to be fatal: the [] lookups below would otherwise insert an empty
        // entry for a missing name and carry on with it.
        ASSERT_TRUE(ini_.contains(it.key())) << qPrintable(it.key());
        for (const QString& key : it.value()) {
            ASSERT_TRUE(ini_[it.key()].contains(key)) << qPrintable(it.key() + "/" + key);
            const QString value = ini_[it.key()][key];
            // Face names are text, so they only have to be non-empty and skip the number checks.
            if (key.startsWith("TYPE")) {
                EXPECT_FALSE(value.isEmpty()) << qPrintable(it.key() + "/" + key);
                continue;
            }
            bool ok = false;
            const int number = value.toInt(&ok);
            EXPECT_TRUE(ok) << qPrintable(it.key() + "/" + key + "=" + value);
            // Matches both the plain channels and the suffixed ones such as R_TEXT or G_NUMBER.
            // What remains, sizes and positions, has no upper limit here and must just not be
            // negative.
            const bool colour = key == "R" || key == "G" || key == "B" || key.startsWith("R_") || key.startsWith("G_")
                                || key.startsWith("B_");
            if (colour)
                EXPECT_TRUE(number >= 0 && number <= 255) << qPrintable(it.key() + "/" + key + "=" + value);
            else
                EXPECT_GE(number, 0) << qPrintable(it.key() + "/" + key);
        }
    }
    // The caller's company, department, job title and notes stay off the
    // line buttons of the default theme (size 0 hides an item).
    for (const QString& item : kLineItems.mid(4))
        EXPECT_EQ(Int("FONT_LINES", "SIZE_" + item), 0) << qPrintable(item);
}

TEST_F(ThemeSettingsTest, FacesResolveToInstalledMetricCompatibleFonts)
{
    // Walks the settings as read instead of kExpected, so a TYPE entry in a section not listed
    // there is checked too.
    for (auto it = ini_.cbegin(); it != ini_.cend(); ++it)
        for (auto key = it.value().cbegin(); key != it.value().cend(); ++key) {
            if (!key.key().startsWith("TYPE"))
                continue;
            // QFontInfo names the font actually matched. Qt silently substitutes another family
            // for a face that is not installed, and the text measurements in the other tests would
            // then describe the wrong font.
            const QString family = QFontInfo(QFont(key.value())).family();
            EXPECT_TRUE(family == key.value() || (key.value() == "Arial" && family == "Liberation Sans"))
                << qPrintable(it.key() + "/" + key.key() + " " + key.value() + " -> " + family);
        }
}

TEST_F(ThemeSettingsTest, LineTextsFitTheLineButton)
{
    const QSize line = Image("LineReady").size();
    // Only the four visible items are measured. The bottom may pass the button by two pixels: on a
    // button 40 pixels high, a text 22 high may start at Y 20 but not at 21.
    for (const QString& item : kLineItems.mid(0, 4)) {
        const QFontMetrics fm(Font("FONT_LINES", "_" + item));
        EXPECT_GE(Int("FONT_LINES", "X_" + item), 0) << qPrintable(item);
        EXPECT_LE(Int("FONT_LINES", "Y_" + item) + fm.height(), line.height() + 2) << qPrintable(item);
    }
    const QFontMetrics timer(Font("FONT_LINES", "_TIMER"));
    EXPECT_LE(Int("FONT_LINES", "X_TIMER") + timer.horizontalAdvance("00:00:00"), line.width());
    // A number of eleven digits ends before the timer written on the same row.
    const QFontMetrics number(Font("FONT_LINES", "_NUMBER"));
    // The width comparison below only makes sense while number and timer overlap vertically.
    // Moving the timer to a row of its own stops the test here, before the transfer text is
    // measured.
    ASSERT_LT(std::abs(Int("FONT_LINES", "Y_NUMBER") - Int("FONT_LINES", "Y_TIMER")), number.height());
    EXPECT_LE(Int("FONT_LINES", "X_NUMBER") + number.horizontalAdvance("01234567890"), Int("FONT_LINES", "X_TIMER"));
    const QFontMetrics transfer(Font("FONT_LINES", "_TRANSFER"));
    EXPECT_LE(Int("FONT_LINES", "X_TRANSFER") + transfer.horizontalAdvance(QString::fromUtf8("\u00bb 12345")), line.width());
}

TEST_F(ThemeSettingsTest, LampTextsStackInsideTheLampClearOfTheBadge)
{
    const QSize lamp = Image("BLFReady").size();
    const QSize badge = Image("BLFForceDND").size();
    // Carries the bottom of one text to the next round, so kLampItems must list the texts from top
    // to bottom.
    int previousBottom = 0;
    for (const QString& item : kLampItems) {
        const QFontMetrics fm(Font("FONT_BLF", "_" + item));
        const int top = Int("FONT_BLF", "Y_" + item);
        // One pixel of overlap is tolerated: after a text ending at 14 the next may start at 13,
        // not at 12.
        EXPECT_GE(top + 1, previousBottom) << qPrintable(item) << " overlaps the line above";
        previousBottom = top + fm.ascent() + fm.descent();
        EXPECT_LE(previousBottom, lamp.height()) << qPrintable(item);
    }
    const QFontMetrics ext(Font("FONT_BLF", "_EXT"));
    // Six digits must end before the badge and its 2-pixel margin: a lamp 100 wide with a badge of
    // 14 leaves 84 pixels, counted from the lamp's left edge.
    EXPECT_LE(Int("FONT_BLF", "X_EXT") + ext.horizontalAdvance("123456"), lamp.width() - badge.width() - 2);
}

TEST_F(ThemeSettingsTest, CaptionsAreCentredInsideTheirButtons)
{
    CThemeFiles files;
    files.ThemeFolder();
    const QRect tab(QPoint(0, 0), Image("TabOFF").size());
    const QRect small(QPoint(0, 0), Image("TabSmallOFF").size());
    const QRect account(QPoint(0, 0), Image("AccountReady").size());
    const QString tabFace = ini_["FONT_TAB"]["TYPE"];
    const int tabSize = Int("FONT_TAB", "SIZE");
    int x = 0, y = 0;
    CThemeFiles::CenterText(nullptr, tabSize, tabFace, "Contacts", x, y, tab);
    // A centred caption with a positive x has room on both sides; one as wide as the button or
    // wider would start at 0 or less.
    EXPECT_GT(x, 0);
    EXPECT_GE(y, 0);
    // Dialog OK and Cancel: the tab font 4 points smaller on TabSmallOFF.
    CThemeFiles::CenterText(nullptr, tabSize - 40, tabFace, "Cancel", x, y, small);
    EXPECT_GT(x, 0);
    EXPECT_GE(y, 0);
    // An account named like a department shows its name at full size.
    CThemeFiles::CenterText(nullptr, Int("FONT_ACCOUNT", "SIZE"), ini_["FONT_ACCOUNT"]["TYPE"], "Reception", x, y, account);
    EXPECT_GT(x, 0);
    // Busy-lamp page tabs: two lines, the second still inside the tab.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    CThemeFiles::CenterTwoLines(nullptr, tabSize - 40, tabFace, "Adams", x1, y1, tabSize - 40, tabFace, "Young", x2,
                                y2, small);
    // Must use the same shrink as the CenterTwoLines call above, or the checks below would measure
    // a different font from the one placed.
    const QFontMetrics twoLine(Font("FONT_TAB", {}, 40));
    EXPECT_GE(y1, 0);
    // The second line may start as high as one pixel above the first one's baseline, so only the
    // descent of the first line is shared. With y1 = 2 and an ascent of 11, y2 must be at least
    // 12.
    EXPECT_GE(y2, y1 + twoLine.ascent() - 1);
    EXPECT_LE(y2 + twoLine.ascent() + twoLine.descent(), small.height());
    // The dial field holds its font.
    EXPECT_LE(QFontMetrics(Font("FONT_DIALNUMBER")).height(), Image("DialNumber.bmp").height());
}

// Every text colour reads on the picture it is written on (contrast ratio of
// at least 3:1 for button captions, 4.5:1 for list and body text).
TEST_F(ThemeSettingsTest, TextsReadOnTheirPictures)
{
    const QImage lineReady = Image("LineReady");
    for (const QString& state : QStringList{"LineReady", "LineAlertIN", "LineAlertOUT", "LineConnect", "LineHold", "LineQueue"}) {
        const QImage picture = Image(state);
        for (const QString& item : kLineItems.mid(0, 4)) {
            const QFontMetrics fm(Font("FONT_LINES", "_" + item));
            // Samples the picture where the text begins, about four characters wide and one text
            // line high, since shading can make the background differ from place to place. The
            // text colour is the same in all states, so it has to read on each of the six
            // pictures.
            const QRect area(Int("FONT_LINES", "X_" + item), Int("FONT_LINES", "Y_" + item), fm.averageCharWidth() * 4,
                             fm.height());
            EXPECT_GE(Contrast(Colour("FONT_LINES", "_" + item), Average(picture, area)), 3.0)
                << qPrintable(state + " " + item);
        }
    }
    for (const QString& state : QStringList{"BLFReady", "BLFAlert", "BLFConnect", "BLFUnavail", "BLFDisabled", "BLFStatusReady",
                                 "BLFStatusConnect"}) {
        const QImage picture = Image(state);
        for (const QString& item : kLampItems) {
            const QFontMetrics fm(Font("FONT_BLF", "_" + item));
            // Same sampling as for the lines, at each lamp text's own position.
            const QRect area(Int("FONT_BLF", "X_" + item), Int("FONT_BLF", "Y_" + item), fm.averageCharWidth() * 4,
                             fm.height());
            EXPECT_GE(Contrast(Colour("FONT_BLF", "_" + item), Average(picture, area)), 3.0)
                << qPrintable(state + " " + item);
        }
    }
    // Averages the central half in each direction, away from borders and rounded corners: for a
    // picture of 80 x 24 that is 40 x 12 pixels starting at (20, 6).
    auto middle = [](const QImage& image) {
        return Average(image, QRect(image.width() / 4, image.height() / 4, image.width() / 2, image.height() / 2));
    };
    for (const QString& state : QStringList{"AccountReady", "AccountDefault", "AccountConnect", "AccountNotRegistered"})
        EXPECT_GE(Contrast(Colour("FONT_ACCOUNT"), middle(Image(state))), 3.0) << qPrintable(state);
    for (const QString& name : QStringList{"TabOFF", "TabON", "TabSmallOFF", "TabSmallON"})
        EXPECT_GE(Contrast(Colour("FONT_TAB"), middle(Image(name))), 3.0) << qPrintable(name);
    EXPECT_GE(Contrast(Colour("FONT_DIALNUMBER"), middle(Image("DialNumber.bmp"))), 4.5);
    // The remaining pairs have no picture: text and background colours both come from the
    // settings.
    EXPECT_GE(Contrast(Colour("FONT_RGB"), Colour("BACKGROUND")), 4.5);
    EXPECT_GE(Contrast(Colour("CONTACT", "_TEXT"), Colour("CONTACT")), 4.5);
    EXPECT_GE(Contrast(Colour("BROWSER_TEL_FONT"), Colour("BROWSER_TEL_BGK")), 4.5);
}

// The operator tells the states apart by colour: no two states share one.
TEST_F(ThemeSettingsTest, StatesHaveDistinctColours)
{
    // Colours are compared only within a group, so a line and a lamp may look alike. BLFDisabled
    // is in no group, and AccountConnect is compared separately below.
    const QList<QStringList> groups = {
        {"LineReady", "LineAlertIN", "LineAlertOUT", "LineConnect", "LineHold", "LineQueue"},
        {"BLFReady", "BLFAlert", "BLFConnect", "BLFUnavail", "BLFStatusReady", "BLFStatusConnect"},
        {"AccountReady", "AccountDefault", "AccountNotRegistered"},
        {"HandsetON", "HandsetOFF"}, {"MicON", "MicOFF"}, {"ForwardOFF", "ForwardON", "ForwardMAILON"},
        {"DTMF_OFF", "DTMF_ON"}, {"TabOFF", "TabON"}, {"TabSmallOFF", "TabSmallON"}, {"ActiveOFF", "ActiveON"}, {"BlindTransf", "QueueTransf"},
        {"DNDBusyOFF", "DNDBusyON"}, {"BrowserNUMBER_OFF", "BrowserNUMBER_ON"}};
    for (const QStringList& group : groups) {
        QList<QColor> colours;
        for (const QString& name : group) {
            const QImage image = Image(name);
            // Takes a patch of 6 x 4 pixels near the right edge at mid-height; in a picture of 100
            // x 30 it covers x 90 to 95 and y 13 to 16. It has to lie on opaque pixels that carry
            // the state's colour: two pictures see-through there would both count as black and
            // fail as equal.
            colours.append(Average(image, QRect(image.width() - 10, image.height() / 2 - 2, 6, 4)));
        }
        // Starting b after a visits each pair once and never compares a picture with itself; six
        // states make 15 pairs.
        for (int a = 0; a < group.size(); ++a)
            for (int b = a + 1; b < group.size(); ++b)
                EXPECT_GT(Distance(colours[a], colours[b]), 40.0) << qPrintable(group[a] + " / " + group[b]);
    }
    // AccountConnect (registering) differs from AccountReady by its status bar.
    const QImage ready = Image("AccountReady"), connecting = Image("AccountConnect");
    // An area 8 pixels wide and 2 high, centred near the bottom edge: rows 19 and 20 of a picture
    // 24 high. It is derived from AccountReady but applied to both pictures, which relies on their
    // having the same size.
    const QRect bar(ready.width() / 2 - 4, ready.height() - 5, 8, 2);
    EXPECT_GT(Distance(Average(ready, bar), Average(connecting, bar)), 40.0);
}

}  // namespace
