// The line button: seven slots chosen by the state, state 100 grey, text items
// drawn over the picture and moved with the pressed look.
#include "ControlFixtures.h"

#include "controls/CGdipLine.h"
#include "controls/OwnerDraw.h"

#include <gtest/gtest.h>

using namespace testfx;

namespace {

// Checks the line button by painting it into images and reading back single pixels and the bounds
// of its blue text. A fresh 80 x 30 button sits on a parent window for every test; the tests of
// its look load one plain colour per slot, then change state, hover or texts and take the next
// shot. As the slot colours all differ, one pixel tells which picture was painted. The last
// colour, pure red, belongs to the unavailable slot, and pictures have to be loaded before the
// shot that needs them.
const QColor kSlotColours[7] = {QColor(200, 0, 0),   QColor(0, 0, 100),  QColor(0, 60, 0), QColor(200, 200, 0),
                                QColor(0, 200, 200), QColor(200, 0, 200), QColor(255, 0, 0)};

class GdipLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in the set-up keeps the test body from running, so no test meets a null
        // line.
        ASSERT_TRUE(dir.isValid());
        line = new CGdipLine(&parent, 2001);
        line->setGeometry(5, 5, 80, 30);
    }
    void loadSlots(int count, bool unavailable)
    {
        // count may be 7 at most, the length of kSlotColours.
        for (int s = 0; s < count; ++s) {
            ASSERT_TRUE(line->LoadStateImage(s, writePicture(dir, QString("S%1.png").arg(s), kSlotColours[s], 60, 20, 60)));
        }
        if (unavailable) {
            ASSERT_TRUE(line->LoadStateImage(CGdipLine::kUnavailableSlot,
                                             writePicture(dir, "U.png", kSlotColours[6], 60, 20, 60)));
        }
    }
    // Members are destroyed in reverse order, so the window goes before the folder that holds its
    // pictures.
    QTemporaryDir dir;
    ParentWindow parent;
    CGdipLine* line = nullptr;
};

} // namespace

TEST_F(GdipLineTest, StateSelectsTheSlotAndHundredShowsTheUnavailablePictureInGrey)
{
    loadSlots(6, true);
    for (int s = 0; s < CGdipLine::kSlots; ++s) {
        line->SetState(s);
        const QImage img = shot(line);
        // The point (3, 3) lies on the picture and (70, 25) beside it, where the parent's colour
        // must remain.
        EXPECT_EQ(at(img, 3, 3), kSlotColours[s]) << "slot " << s;
        EXPECT_EQ(at(img, 70, 25), kParentColor);
    }
    line->SetState(CGdipLine::kUnavailableState);
    line->EnableEffects(false);
    // The picture is (255, 0, 0); its grey of 77 is about 30 percent of 255.
    EXPECT_EQ(at(shot(line), 3, 3), QColor(77, 77, 77)) << "grey even with effects off";
    line->EnableEffects(true);
    line->SetState(4);
    // State 4 is painted first so that the unknown state has a look to keep.
    shot(line);
    line->SetState(42); // an unknown state keeps the look it had
    EXPECT_EQ(at(shot(line), 3, 3), kSlotColours[4]);
    EXPECT_EQ(line->CurrentLook(), CGdipLine::NormalLook(4));
}

TEST_F(GdipLineTest, PressedAndHoverLooksOfEverySlot)
{
    loadSlots(6, true);
    line->AddText("12", 20, 2, "Arial", 100, 0, 0, 255);
    line->SetState(5);
    // No slot colour has more than 200 blue while the text has 255, so the picture is not taken
    // for text.
    const QRect textAt = blueBox(shot(line), 200);
    ASSERT_TRUE(textAt.isValid());

    mouse(line, QEvent::MouseButtonPress);
    QImage img = shot(line);
    EXPECT_EQ(at(img, 0, 0), kParentColor) << "picture one pixel right and down";
    EXPECT_EQ(at(img, 1, 1), kSlotColours[5]);
    EXPECT_EQ(blueBox(img, 200), textAt.translated(1, 1)) << "texts move with the picture";
    mouse(line, QEvent::MouseButtonRelease);
    EXPECT_EQ(parent.clicks[2001], 1);

    line->SetHover(true); // blinking: hover look without the mouse
    line->SetState(0);
    // Hover outlives the change of state: slot 0 is (200, 0, 0) and shows here as a lighter red.
    EXPECT_EQ(at(shot(line), 40, 15), QColor(223, 13, 13));
    hover(line, false);
    EXPECT_FALSE(line->IsHover());
    EXPECT_EQ(at(shot(line), 40, 15), kSlotColours[0]);
}

TEST_F(GdipLineTest, MissingSlotsStopTheRenderingUntilTheyAreLoaded)
{
    // Only slots 0 to 3 are filled, so state 3 has its picture while 4, 5 and 100 have none.
    loadSlots(4, false);
    line->AddText("Ext", 2, 2, "Arial", 100, 0, 0, 255);
    line->SetState(3);
    EXPECT_EQ(at(shot(line), 40, 15), kSlotColours[3]);
    EXPECT_FALSE(line->IsRendered()) << "tried again at the next paint";
    for (int state : {4, 5, 100}) {
        line->SetState(state);
        const QImage img = shot(line);
        EXPECT_EQ(at(img, 40, 15), kParentColor) << "state " << state << ": only the texts";
        EXPECT_TRUE(blueBox(img, 200).isValid());
    }
    loadSlots(6, true);
    line->SetState(5);
    EXPECT_EQ(at(shot(line), 40, 15), kSlotColours[5]);
    EXPECT_TRUE(line->IsRendered());
    // A slot loaded again after the rendering keeps its first picture, also
    // in a look no paint had shown yet.
    ASSERT_TRUE(line->LoadStateImage(2, writePicture(dir, "Other.png", kSlotColours[6], 60, 20, 60)));
    line->SetState(2);
    EXPECT_EQ(at(shot(line), 40, 15), kSlotColours[2]);
}

TEST_F(GdipLineTest, TextItemsAreDrawnInListOrderAndCanBeCleared)
{
    loadSlots(6, true);
    line->AddText("WWWW", 2, 2, "Arial", 140, 0, 0, 255);
    // 0x1FF is cut to 0xFF, full green. Words, font and place equal the first item's, so blue
    // could only remain if the order were reversed.
    line->AddText("WWWW", 2, 2, "Arial", 140, 0, 0x1FF, 0); // drawn over the first, low bytes only
    ASSERT_EQ(line->Texts().size(), 2);
    const QImage img = shot(line);
    const QRect blue = blueBox(img, 200);
    EXPECT_FALSE(blue.isValid()) << "the later item covers the earlier one";
    line->ClearTexts();
    const QImage plain = shot(line);
    EXPECT_EQ(at(plain, 10, 8), kSlotColours[0]) << "an empty list paints the picture only";
    // Slot 7 is refused for its number, as loadSlots has already written S0.png.
    EXPECT_FALSE(line->LoadStateImage(7, dir.filePath("S0.png")));
}

TEST_F(GdipLineTest, TooltipIsMadeAgainAfterItWasDestroyed)
{
    line->SetTooltip("Line 1", true);
    EXPECT_EQ(line->toolTip(), "Line 1");
    line->DestroyTooltip();
    EXPECT_TRUE(line->toolTip().isEmpty());
    hover(line, true);
    EXPECT_EQ(line->toolTip(), "Line 1");
}

TEST_F(GdipLineTest, OwnerBringsTheButtonUpToDateJustBeforeItPaints)
{
    loadSlots(6, true);
    int requests = 0;
    parent.OnMessage(WM_DRAWITEM, [&](WPARAM id, LPARAM l) {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(l);
        EXPECT_EQ(id, 2001u);
        EXPECT_EQ(item->CtlType, ODT_BUTTON);
        EXPECT_EQ(item->hwndItem, line->GetSafeHwnd());
        EXPECT_EQ(item->rcItem, QRect(0, 0, 80, 30));
        auto* target = static_cast<CGdipLine*>(WindowFromHandle(item->hwndItem));
        // The first paint gets state 3 and the next one state 100.
        target->SetState(++requests == 1 ? 3 : 100);
        return static_cast<LRESULT>(TRUE);
    });
    EXPECT_EQ(at(shot(line), 3, 3), kSlotColours[3]) << "the state the owner set is painted";
    EXPECT_EQ(at(shot(line), 3, 3), QColor(77, 77, 77));
    // One request per shot: setting the state inside the handler must not ask the owner again.
    EXPECT_EQ(requests, 2);
}
