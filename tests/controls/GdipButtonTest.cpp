// The image button's looks, checked by pixels: each look is the picture over
// the parent's background (or the back colour), pressed one pixel right and
// down with its caption, hover lighter, grey for state 2.
#include "ControlFixtures.h"

#include "controls/CGdipButton.h"

#include <gtest/gtest.h>

using namespace testfx;

namespace {

// Neither red nor the parent's green has a blue component, so blueBox, which counts pixels with
// blue above 128, sees the caption and nothing else over them.
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

class GdipButtonTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs with a null button or
    // without its pictures.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Both pictures are 20 x 10 with colour in columns 0 to 9 and nothing in 10 to 19. In the
        // 24 x 14 button, x = 15 is therefore a transparent pixel, and (22, 12) lies beyond the
        // picture.
        mainPath = writePicture(dir, "Main.png", kRed);
        altPath = writePicture(dir, "Alt.png", kBlue);
        button = new CGdipButton(&parent, 1001);
        button->setGeometry(10, 10, 24, 14);
    }
    QTemporaryDir dir;
    QString mainPath, altPath;
    ParentWindow parent;
    CGdipButton* button = nullptr;
};

} // namespace

TEST_F(GdipButtonTest, EachLookShowsItsPictureOverTheParentsBackground)
{
    ASSERT_TRUE(button->LoadMainImage(mainPath));
    ASSERT_TRUE(button->LoadAlternateImage(altPath));

    // Grabbing the widget makes it paint, and the looks are rendered in that paint, so IsRendered
    // is asked only afterwards.
    QImage img = shot(button);
    EXPECT_TRUE(button->IsRendered());
    EXPECT_EQ(at(img, 0, 0), kRed) << "normal: main picture at 0,0";
    EXPECT_EQ(at(img, 15, 5), kParentColor) << "transparent pixels show the parent";
    EXPECT_EQ(at(img, 22, 12), kParentColor) << "outside the picture: the parent";

    mouse(button, QEvent::MouseButtonPress);
    img = shot(button);
    EXPECT_EQ(button->CurrentLook(), CGdipButton::MainPressed);
    EXPECT_EQ(at(img, 0, 0), kParentColor) << "pressed: moved one pixel right and down";
    EXPECT_EQ(at(img, 1, 1), kRed);
    // The coloured columns 0 to 9 now cover 1 to 10, so x = 10 is the last red one and x = 11
    // shows the parent.
    EXPECT_EQ(at(img, 10, 5), kRed);
    EXPECT_EQ(at(img, 11, 5), kParentColor);
    mouse(button, QEvent::MouseButtonRelease);

    hover(button, true);
    img = shot(button);
    EXPECT_EQ(button->CurrentLook(), CGdipButton::MainHover);
    EXPECT_EQ(at(img, 2, 2), QColor(255, 13, 13)) << "hover: the lighter matrix";
    EXPECT_EQ(at(img, 15, 5), kParentColor);

    // The pointer is still over the button, so the alternate hover look has to appear without a
    // new enter event.
    button->SetState(1);
    img = shot(button);
    EXPECT_EQ(at(img, 2, 2), QColor(13, 13, 255)) << "alternate hover";
    hover(button, false);
    img = shot(button);
    EXPECT_EQ(at(img, 2, 2), kBlue) << "alternate normal";
    mouse(button, QEvent::MouseButtonPress);
    img = shot(button);
    EXPECT_EQ(button->CurrentLook(), CGdipButton::AltPressed);
    EXPECT_EQ(at(img, 0, 0), kParentColor);
    EXPECT_EQ(at(img, 1, 1), kBlue);
    mouse(button, QEvent::MouseButtonRelease);

    button->SetState(2);
    img = shot(button);
    // The grey look comes from the main picture, although the alternate was shown just before:
    // blue would give 28, not 77.
    EXPECT_EQ(at(img, 2, 2), QColor(77, 77, 77)) << "grey: luminance of red";
    EXPECT_EQ(button->GetState(), 2);
}

TEST_F(GdipButtonTest, BackColourShowsThroughTransparentPixels)
{
    button->LoadMainImage(mainPath);
    button->SetBackColor(0x1FF, 0x100, 0x180); // only the low byte of each counts
    const QImage img = shot(button);
    EXPECT_EQ(at(img, 2, 2), kRed);
    // 0x1FF, 0x100 and 0x180 keep 0xFF, 0x00 and 0x80, which is 255, 0, 128.
    EXPECT_EQ(at(img, 15, 5), QColor(255, 0, 128));
}

TEST_F(GdipButtonTest, WithEffectsOffOnlyTheNormalAndGreyLooksShow)
{
    button->LoadMainImage(mainPath);
    button->LoadAlternateImage(altPath);
    button->EnableEffects(false);
    // State 1, hover and press are all in force at once here, yet the main picture must stay
    // unshifted at 0,0.
    button->SetState(1);
    hover(button, true);
    mouse(button, QEvent::MouseButtonPress);
    QImage img = shot(button);
    EXPECT_EQ(button->CurrentLook(), CGdipButton::MainNormal);
    EXPECT_EQ(at(img, 0, 0), kRed);
    button->SetState(2);
    img = shot(button);
    EXPECT_EQ(button->CurrentLook(), CGdipButton::GreyLook);
    EXPECT_EQ(at(img, 0, 0), QColor(77, 77, 77));
}

TEST_F(GdipButtonTest, CaptionMovesWithThePressedPictureButNotInGrey)
{
    button->resize(60, 30);
    button->LoadMainImage(writePicture(dir, "Wide.png", kRed, 60, 30, 60));
    button->SetCaption(true, "Ok", 10, 5, "Arial", 120, 0x100, 0x100, 0x1FF);
    // With false as first argument the call must leave the earlier caption alone. Black text at
    // 0,0 would have no blue pixels, and the box below would be invalid.
    button->SetCaption(false, "ignored", 0, 0, "Arial", 80, 0, 0, 0);
    const QRect normal = blueBox(shot(button));
    ASSERT_TRUE(normal.isValid()) << "caption drawn in its colour";
    EXPECT_GE(normal.left(), 10);
    EXPECT_GE(normal.top(), 5);

    mouse(button, QEvent::MouseButtonPress);
    const QRect pressed = blueBox(shot(button));
    EXPECT_EQ(pressed, normal.translated(1, 1));
    mouse(button, QEvent::MouseButtonRelease);

    button->SetState(2);
    const QRect grey = blueBox(shot(button));
    // A caption put through the grey matrix would drop from blue 255 to 28, below blueBox's limit,
    // and the box would be empty. Equal boxes thus prove both place and colour.
    EXPECT_EQ(grey, normal) << "the grey look keeps the caption in place and in its colour";
}

TEST_F(GdipButtonTest, MissingPicturesStillDrawBackgroundAndCaption)
{
    EXPECT_FALSE(button->LoadMainImage(dir.filePath("none.png")));
    button->SetCaption(true, "Ok", 2, 0, "Arial", 100, 0, 0, 255);
    QImage img = shot(button);
    // A load that failed still leads to rendering at the next paint, unlike the button further
    // down that was never given a picture.
    EXPECT_TRUE(button->IsRendered());
    EXPECT_EQ(at(img, 22, 12), kParentColor);
    EXPECT_TRUE(blueBox(img).isValid());
    button->SetState(1); // no alternate picture at all
    img = shot(button);
    EXPECT_TRUE(blueBox(img).isValid());

    // No picture ever loaded: nothing rendered, the back colour and caption painted.
    CGdipButton bare(&parent, 1002);
    bare.setGeometry(0, 0, 30, 12);
    bare.SetBackColor(0, 0, 200);
    img = shot(&bare);
    EXPECT_FALSE(bare.IsRendered());
    EXPECT_EQ(at(img, 5, 5), QColor(0, 0, 200));

    // A button without size renders nothing and does not fail.
    CGdipButton empty(&parent, 1003);
    empty.setGeometry(0, 0, 0, 0);
    empty.LoadMainImage(mainPath);
    // The grab only triggers a paint attempt; with no area there is no pixel to compare.
    empty.grab();
    EXPECT_FALSE(empty.IsRendered());
}

TEST_F(GdipButtonTest, LooksAreRenderedOnceAtTheFirstPaintWithAPicture)
{
    // This early paint must not use up the single rendering, or the picture loaded next would
    // never show.
    shot(button); // painted before it had a picture
    EXPECT_FALSE(button->IsRendered());
    button->LoadMainImage(mainPath);
    EXPECT_EQ(at(shot(button), 0, 0), kRed);
    button->LoadMainImage(altPath); // replaced after rendering: the first looks stay
    EXPECT_EQ(at(shot(button), 0, 0), kRed);
    // Also those first shown after the replacement.
    hover(button, true);
    // Hover and grey were not shown before the swap, but still derive from red. Looks made on
    // demand from the blue picture would give (13, 13, 255) and 28.
    EXPECT_EQ(at(shot(button), 2, 2), QColor(255, 13, 13));
    button->SetState(2);
    EXPECT_EQ(at(shot(button), 2, 2), QColor(77, 77, 77));
}

TEST_F(GdipButtonTest, ClicksAndDoubleClicksReachTheParent)
{
    button->LoadMainImage(mainPath);
    mouse(button, QEvent::MouseButtonPress);
    mouse(button, QEvent::MouseButtonRelease);
    EXPECT_EQ(parent.clicks[1001], 1);
    // A double click as the system delivers it: press, release, press, double click, release.
    mouse(button, QEvent::MouseButtonPress);
    mouse(button, QEvent::MouseButtonRelease);
    mouse(button, QEvent::MouseButtonPress);
    mouse(button, QEvent::MouseButtonDblClick);
    mouse(button, QEvent::MouseButtonRelease);
    // One click from before plus two complete press and release pairs make 3; the double click
    // event itself adds none.
    EXPECT_EQ(parent.clicks[1001], 3) << "the second click of a double click is a second press";
    // Released outside: no click.
    mouse(button, QEvent::MouseButtonPress);
    // The point (100, 100) is far outside the 24 x 14 button, so the press is dropped and the
    // count stays at 3.
    mouse(button, QEvent::MouseButtonRelease, {100, 100});
    EXPECT_EQ(parent.clicks[1001], 3);
}

TEST_F(GdipButtonTest, TooltipComesBackAtEveryHoverOnlyWithText)
{
    hover(button, true);
    EXPECT_TRUE(button->toolTip().isEmpty());
    // The pointer has to leave first, because the stored text is put in place by the next enter
    // event.
    hover(button, false);
    button->SetTooltip("Hang up", false);
    EXPECT_TRUE(button->toolTip().isEmpty()) << "kept but not active";
    hover(button, true);
    EXPECT_EQ(button->toolTip(), "Hang up");
    button->SetTooltip("", true);
    EXPECT_EQ(button->TooltipText(), "Hang up") << "an empty text changes nothing";
}
