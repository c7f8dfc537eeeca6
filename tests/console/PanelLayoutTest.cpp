// The lines panel's layout rules: where each control goes for given image and
// screen sizes, the full and compact window sizes, and the screen check that
// gives up the notes and then lines when the screen is too low.
#include "console/CTarnixDlg.h"
#include "console/PanelLayout.h"

#include <gtest/gtest.h>

namespace {

// The default theme's sizes.
PanelImages defaultImages()
{
    // The expected rectangles follow from these sizes. Lines and buttons are 40 high with one
    // pixel between them, so rows repeat every 41 pixels; the keys are 66 wide and repeat every
    // 67.
    PanelImages im;
    im.lineReady = {200, 40};
    im.accountReady = {84, 32};
    im.transfer = im.hangup = im.openCard = {40, 40};
    im.key1 = im.key4 = im.key7 = im.keyStar = {66, 40};
    im.handsetOn = im.micOff = im.speakerOn = {40, 40};
    im.dtmfOff = {200, 40};
    im.tabOff = {120, 32};
    im.tabSmallOff = {96, 30};
    im.logo = {200, 32};
    return im;
}

// The screen height of 1080 is well above the 697 pixels the default panel needs, so lines or
// notes are given up only in cases that lower it.
PanelOptions defaultOptions()
{
    PanelOptions o;
    o.maxLineButton = 8;
    o.accountCount = 2;
    o.tabEnabled = {true, true, true, true};
    o.primaryScreenHeight = 1080;
    o.sliderWidth = 24;
    o.clientWidth = 1600;
    return o;
}

// One change to the defaults and what must come out of it. The rectangles may name just the
// controls the case is about; an empty map checks only the totals.
struct LayoutCase {
    const char* name;
    std::function<void(PanelImages&, PanelOptions&)> change;
    std::map<int, QRect> rects; // expected rectangles (a null rect: the control is not placed)
    int maxLineButton, fullWidth, fullHeight, compactWidth;
    bool linesReduced, notesDropped;
    int viewAreaLeft, viewAreaTop;
};

// Marks a control that must be absent from the result. A zero-sized rectangle also counts as null
// in Qt, so the loop below tells the two apart by position.
const QRect kNone;

} // namespace

TEST(PanelLayout, PlacesThePanelFromTheImageSizes)
{
    const std::vector<LayoutCase> cases = {
        {"full layout, default theme", [](PanelImages&, PanelOptions&) {},
         {{IDC_ACCOUNT_BASE, {5, 4, 84, 32}},
          {IDC_ACCOUNT_BASE + 1, {89, 4, 84, 32}},
          {IDC_LINE_BASE, {5, 37, 200, 40}},
          {IDC_LINE_BASE + 7, {5, 324, 200, 40}},
          {IDC_LINE_BASE + 8, kNone},
          {IDC_TRANSFER_BASE, {206, 37, 40, 40}},
          {IDC_HANGUP_BASE + 1, {247, 78, 40, 40}},
          {IDC_CARD_BASE + 7, {288, 324, 40, 40}},
          {IDC_KEY_0 + 1, {5, 370, 66, 40}},
          {IDC_KEY_0 + 3, {139, 370, 66, 40}},
          {IDC_DEVICE_HANDSFREE, {288, 370, 40, 40}},
          {IDC_CONFIGURATION, {206, 411, 40, 40}},
          {IDC_FORWARD_INDICATOR, {247, 411, 40, 40}},
          {IDC_KEY_0, {72, 493, 66, 40}},
          {IDC_DTMF, {5, 534, 200, 40}},
          {IDC_RNG_MUTE, {288, 534, 40, 40}},
          {IDC_MIC_SLIDER, {214, 452, 24, 80}},
          {IDC_RNG_SLIDER, {295, 452, 24, 80}},
          {IDC_TAB_BASE, {725, 5, 120, 32}},
          {IDC_TAB_BASE + 1, {846, 5, 120, 32}},
          {IDC_LOGO, kNone}},
         8, 487, 697, 358, false, false, 338, 37},
        {"logo in the first column pushes the accounts right",
         [](PanelImages&, PanelOptions& o) { o.showLogo = 1; },
         {{IDC_LOGO, {5, 5, 200, 32}}, {IDC_ACCOUNT_BASE, {206, 4, 84, 32}}},
         8, 487, 697, 358, false, false, 338, 37},
        {"five accounts: the fifth one pixel apart",
         [](PanelImages& im, PanelOptions& o) {
             // The first four accounts touch, at 5, 65, 125 and 185. The fifth would follow at 245
             // but is expected at 246.
             im.accountReady = {60, 32};
             o.accountCount = 5;
         },
         {{IDC_ACCOUNT_BASE + 1, {65, 4, 60, 32}},
          {IDC_ACCOUNT_BASE + 3, {185, 4, 60, 32}},
          {IDC_ACCOUNT_BASE + 4, {246, 4, 60, 32}}},
         8, 487, 697, 358, false, false, 338, 37},
        {"no phone panel: no card buttons, configuration in the corner",
         [](PanelImages&, PanelOptions& o) {
             // With the configuration button at the top, the keypad starts right under it: 1 + 40
             // + 1 = 42.
             o.showPhone = false;
             o.accountCount = 20;
         },
         {{IDC_CARD_BASE, kNone}, {IDC_CONFIGURATION, {1, 1, 40, 40}}, {IDC_KEY_0 + 1, {5, 42, 66, 40}}},
         8, 487, 697, 358, false, false, -5, 32},
        {"no tab row: lines start at the top, no view width",
         [](PanelImages&, PanelOptions& o) {
             // The lines move up by the height of the tab images, from 37 to 5.
             o.showTab = false;
             o.tabEnabled = {false, false};
         },
         {{IDC_LINE_BASE, {5, 5, 200, 40}}, {IDC_TRANSFER_BASE, {206, 5, 40, 40}}},
         8, 348, 633, 348, false, false, 338, 5},
        {"screen 100 pixels too low with hidden notes: notes, then lines dropped",
         [](PanelImages&, PanelOptions& o) {
             // The height is 697 - 100. Dropping the notes brings the panel to 617, still over
             // 597, so one line goes too and 576 fits.
             o.primaryScreenHeight = 597;
             o.hideNoteEnabled = true;
         },
         {}, 7, 487, 576, 358, true, true, 338, 37},
        {"screen 100 pixels too low, notes kept: only lines dropped",
         [](PanelImages&, PanelOptions& o) { o.primaryScreenHeight = 597; },
         {}, 5, 487, 574, 358, true, false, 338, 37},
        {"fixed screen size never drops anything",
         [](PanelImages&, PanelOptions& o) {
             // Both heights are far below the 697 pixels needed, yet all eight lines and the notes
             // stay.
             o.screenMode = 1;
             o.screenHeight = 300;
             o.primaryScreenHeight = 100;
         },
         {}, 8, 487, 697, 358, false, false, 338, 37},
        {"sixteen lines asked for, more than the capacity",
         [](PanelImages&, PanelOptions& o) { o.maxLineButton = 40; },
         {{IDC_LINE_BASE + 15, {5, 652, 200, 40}}, {IDC_LINE_BASE + 16, kNone}},
         16, 487, 1025, 358, false, false, 338, 37},
        {"no images at all and no screen: one line, bounded",
         [](PanelImages& im, PanelOptions& o) {
             // With empty images the lines are one pixel apart. The count falls to 1, but the
             // second line's place is still in the result, so a listed rectangle does not mean
             // that the line is in use.
             im = PanelImages{};
             o.primaryScreenHeight = 0;
         },
         {{IDC_LINE_BASE, {5, 5, 0, 0}}, {IDC_LINE_BASE + 1, {5, 6, 0, 0}}},
         1, 39, 106, 38, true, false, 18, 5},
        {"no line setting: still one line",
         [](PanelImages&, PanelOptions& o) { o.maxLineButton = 0; },
         {{IDC_LINE_BASE, {5, 37, 200, 40}}, {IDC_LINE_BASE + 1, kNone}},
         1, 487, 410, 358, false, false, 338, 37},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh defaults for each case keep one case's change from reaching the next.
        PanelImages im = defaultImages();
        PanelOptions o = defaultOptions();
        c.change(im, o);
        const PanelLayout layout = ComputePanelLayout(im, o);
        for (const auto& [id, rect] : c.rects) {
            const auto it = layout.rects.find(id);
            // The position test keeps the zero-sized line at (5, 5) of the case without images
            // from being taken for kNone, whose position is (0, 0).
            if (rect.isNull() && rect.x() == 0 && rect.y() == 0 && rect.width() == 0) {
                EXPECT_EQ(it, layout.rects.end()) << "control " << id;
            } else if (it == layout.rects.end()) {
                // Reports the missing control without reading the end iterator, and lets the
                // remaining controls and cases run.
                ADD_FAILURE() << "control " << id << " not placed";
            } else {
                EXPECT_EQ(it->second, rect) << "control " << id;
            }
        }
        EXPECT_EQ(layout.maxLineButton, c.maxLineButton);
        EXPECT_EQ(layout.fullWindowWidth, c.fullWidth);
        EXPECT_EQ(layout.fullWindowHeight, c.fullHeight);
        EXPECT_EQ(layout.compactWindowWidth, c.compactWidth);
        // The compact window differs from the full one only in width, so the table has no column
        // for its height.
        EXPECT_EQ(layout.compactWindowHeight, layout.fullWindowHeight);
        EXPECT_EQ(layout.linesReduced, c.linesReduced);
        EXPECT_EQ(layout.notesDropped, c.notesDropped);
        EXPECT_EQ(layout.showNotes, !c.notesDropped);
        EXPECT_EQ(layout.viewAreaLeft, c.viewAreaLeft);
        EXPECT_EQ(layout.viewAreaTop, c.viewAreaTop);
        // Holds for every case, including a setting of 0 lines and a screen of height 0; the panel
        // is never left without a line.
        EXPECT_GE(layout.maxLineButton, 1);
    }
}

TEST(PanelLayout, CompactWindowHidesTheTabsAndKeepsTheViewTop)
{
    std::map<int, QRect> rects;
    // Starts as true so that the check below proves the function has cleared it.
    bool shown = true;
    const int top = LayoutTabRow(defaultImages(), {true, false, true}, 1600, 338, 5, true, true, 5, rects, shown);
    EXPECT_FALSE(shown);
    // The view area starts at 5 and not at 37 as in the full layout, because the hidden tab row
    // takes no height.
    EXPECT_EQ(top, 5);
    // The two enabled tabs still have their places, centred over the view area.
    EXPECT_EQ(rects.at(IDC_TAB_BASE), QRect(845, 5, 120, 32));
    // The disabled middle tab leaves no gap: the third follows the first directly, at 845 + 120 +
    // 1 = 966.
    EXPECT_EQ(rects.at(IDC_TAB_BASE + 2), QRect(966, 5, 120, 32));
    EXPECT_EQ(rects.count(IDC_TAB_BASE + 1), 0u);
}

TEST(PanelLayout, LowerPanelPlacesTheNoteBelowTheKeypad)
{
    const PanelImages im = defaultImages();
    // The note spans the panel from 5 to 328, the right edge of the last button column, and ends 7
    // pixels above the given height: 580 + 413 = 993.
    LowerPanel lower = ComputeLowerPanel(im, 8, 32, false, 24, 1000, false, 0);
    EXPECT_EQ(lower.noteId, IDC_GENERAL_NOTE);
    EXPECT_EQ(lower.rects.at(IDC_GENERAL_NOTE), QRect(5, 580, 323, 413));
    EXPECT_EQ(lower.rects.count(IDC_DTMF), 0u) << "the keypad moves only after a line reduction";

    // The queue-count field pushes the note down without shortening it.
    lower = ComputeLowerPanel(im, 8, 32, false, 24, 1000, true, 1);
    // The field takes the place the note had, and the note follows one pixel below it, at 580 + 40
    // + 1 = 621. The last argument is now 1 and the place belongs to the call note instead of the
    // general one.
    EXPECT_EQ(lower.rects.at(IDC_CALLCENTER_TEXT), QRect(5, 580, 323, 40));
    EXPECT_EQ(lower.rects.at(IDC_CALL_NOTE), QRect(5, 621, 323, 413));

    // After a line reduction the keypad follows the last line.
    lower = ComputeLowerPanel(im, 5, 32, true, 24, 600, false, 0);
    EXPECT_EQ(lower.rects.at(IDC_KEY_0 + 1), QRect(5, 252, 66, 40));
    EXPECT_EQ(lower.rects.at(IDC_DEVICE_HANDSFREE), QRect(287, 252, 40, 40));
    EXPECT_EQ(lower.rects.at(IDC_DTMF), QRect(5, 415, 200, 40));
    EXPECT_EQ(lower.rects.at(IDC_GENERAL_NOTE), QRect(5, 460, 323, 133));
}
