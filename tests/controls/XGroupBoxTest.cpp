// The themed group box: caption rectangle, frame and header line by pixels,
// fonts, the grey icon and enabling the group.
#include "ControlFixtures.h"

#include "controls/CXGroupBox.h"

#include <QFontMetrics>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace testfx;

namespace {

const QColor kFrame(255, 0, 0);
const QColor kBack(0, 0, 255);

class XGroupBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(400, 200);
        box = new CXGroupBox(&parent, 3001);
        box->setGeometry(0, 0, 301, 120);
        // With etching off the frame is one plain colour, so single pixels can be compared with
        // kFrame.
        box->SetFrameColor(kFrame, false).SetBackColor(0, 0, 255).SetEtched(false, false);
    }
    ParentWindow parent;
    CXGroupBox* box = nullptr;
};

} // namespace

TEST_F(XGroupBoxTest, CentredCaptionCutsTheFrameAndTheInsideShowsTheDialog)
{
    box->SetCaption("Accounts", false).SetCaptionAlignment(CXGroupBox::AlignCenter, false);
    const QRect c = box->CaptionRect();
    // The left edge is half of the space the caption leaves free, rounded down.
    EXPECT_EQ(c.left(), (301 - c.width()) / 2);
    EXPECT_EQ(c.height(), box->HeaderHeight());

    const QImage img = shot(box);
    // The top edge of the frame runs through the middle of the header, not along the top of the
    // control.
    const int frameTop = box->HeaderHeight() / 2;
    EXPECT_EQ(at(img, c.left() + 1, frameTop), kBack) << "the caption's background cuts the frame";
    EXPECT_EQ(at(img, c.left() - 2, frameTop), kFrame);
    EXPECT_EQ(at(img, c.right() + 2, frameTop), kFrame);
    EXPECT_EQ(at(img, 0, 60), kFrame) << "left edge of the frame";
    // The control is 301 by 120 pixels, so its last column is 300 and its last row 119.
    EXPECT_EQ(at(img, 300, 60), kFrame) << "right edge";
    EXPECT_EQ(at(img, 150, 119), kFrame) << "bottom edge";
    EXPECT_EQ(at(img, 150, 60), kParentColor) << "inside: the dialog's own background";
    // Row 0 lies above frameTop, in the upper half of the header, which is painted with the back
    // colour and not left to the dialog.
    EXPECT_EQ(at(img, 2, 0), kBack) << "above the frame: the back colour";
}

TEST_F(XGroupBoxTest, CaptionRectangleRules)
{
    // A 100-pixel icon without text: T = 100.
    QPixmap icon(100, 100);
    icon.fill(Qt::yellow);
    box->SetCaption(0u, false).SetIcon(icon, 100, false);
    box->SetCaptionAlignment(CXGroupBox::AlignCenter, false);
    // The content width T plus 3 pixels on both sides: 100 + 6 = 106. Centred, the left edge is
    // (301 - 106) / 2 = 97, rounded down.
    EXPECT_EQ(box->CaptionRect().width(), 106);
    EXPECT_EQ(box->CaptionRect().left(), 97);
    box->SetCaptionAlignment(CXGroupBox::AlignLeft, false).SetMargins(8, 4, false);
    // The margins move the caption to (8, 4); its height is the icon's 100 plus 1.
    EXPECT_EQ(box->CaptionRect(), QRect(8, 4, 106, 101));
    box->SetCaptionAlignment(CXGroupBox::AlignRight, false);
    // Right-aligned, the horizontal margin counts from the other edge: 301 - 106 - 8 = 187.
    EXPECT_EQ(box->CaptionRect().left(), 301 - 106 - 8);

    box->SetBoxStyle(CXGroupBox::HeaderStyle, false).SetMargins(8, 0, false);
    box->SetCaptionAlignment(CXGroupBox::AlignLeft, false);
    // The margin of 8 is still set but ignored here. At an edge only one 3-pixel gap is added: 100
    // + 3 = 103.
    EXPECT_EQ(box->CaptionRect(), QRect(0, 0, 103, 101)) << "header line: no margin";
    box->SetCaptionAlignment(CXGroupBox::AlignRight, false);
    EXPECT_EQ(box->CaptionRect().left(), 301 - 103);
    box->SetCaptionAlignment(CXGroupBox::AlignCenter, false);
    // Centred, the caption touches neither edge and has both gaps again.
    EXPECT_EQ(box->CaptionRect().width(), 106);

    // Text and icon: the spacing counts once.
    QPixmap small(16, 16);
    small.fill(Qt::yellow);
    box->SetCaption("Audio", false).SetIcon(small, 16, false).SetIconSpacing(5, false);
    box->SetCaptionAlignment(CXGroupBox::AlignLeft, false);
    const int textWidth = QFontMetrics(QFont(box->GetCaptionFontFace(), box->GetCaptionFontSize()), box)
                              .horizontalAdvance("Audio");
    // The box still has the header style and is left-aligned, hence a single 3. Counting the
    // spacing of 5 twice would exceed the tolerance of 2.
    EXPECT_NEAR(box->CaptionRect().width(), textWidth + 16 + 5 + 3, 2);
}

TEST_F(XGroupBoxTest, HeaderLineStartsItsCaptionAtTheLeftEdge)
{
    box->SetBoxStyle(CXGroupBox::HeaderStyle, false).SetCaption("SIP", false);
    const QRect c = box->CaptionRect();
    EXPECT_EQ(c.left(), 0);
    const QImage img = shot(box);
    const int lineY = box->HeaderHeight() / 2;
    // The caption starts at x = 0 and covers the line there; the line begins just after its right
    // edge.
    EXPECT_EQ(at(img, 0, lineY), kBack);
    EXPECT_EQ(at(img, c.right() + 1, lineY), kFrame);
    EXPECT_EQ(at(img, 300, lineY), kFrame);
    EXPECT_EQ(at(img, 150, 60), kBack) << "no frame: the back colour below the line";

    box->setEnabled(false);
    // A fresh picture is needed, since img was taken while the box was enabled.
    EXPECT_EQ(at(shot(box), 300, lineY), box->palette().color(QPalette::Dark)) << "disabled: shadow colour";
}

TEST_F(XGroupBoxTest, FontSettersKeepTheirOrder)
{
    // SetCaptionFont with a face name replaces the whole font, so bold has to be set after it to
    // last.
    box->SetCaptionBold(true, false).SetCaptionFont("Verdana", 12, false);
    EXPECT_FALSE(box->GetCaptionBold()) << "a new font loses the bold setting";
    EXPECT_EQ(box->GetCaptionFontSize(), 12);
    EXPECT_EQ(box->GetCaptionFontFace(), "Verdana");
    box->SetCaptionFont("Verdana", 12, false).SetCaptionBold(true, false);
    EXPECT_TRUE(box->GetCaptionBold());
    box->SetCaptionFont("", 9, false);
    EXPECT_TRUE(box->GetCaptionBold()) << "an empty face changes only the size";
    EXPECT_EQ(box->GetCaptionFontSize(), 9);
}

TEST_F(XGroupBoxTest, EnableGroupTouchesOnlyControlsWhollyInside)
{
    // The box now covers x 10 to 209 and y 10 to 109 of the parent.
    box->setGeometry(10, 10, 200, 100);
    // The buttons are siblings of the box, not its children, so only their geometry decides
    // whether they belong to the group.
    auto* inside = new QPushButton("in", &parent);
    inside->setGeometry(20, 30, 50, 20);
    auto* onEdge = new QPushButton("edge", &parent);
    onEdge->setGeometry(10, 10, 200, 100); // exactly the box: inside
    auto* overlapping = new QPushButton("over", &parent);
    // Spans x 180 to 229, past the box's right edge at 209, so it is left alone.
    overlapping->setGeometry(180, 50, 50, 20);

    // The result tells whether the box was disabled before the call; the second argument extends
    // the change to the controls inside.
    EXPECT_EQ(box->EnableGroup(false, true), FALSE) << "was enabled";
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(inside->isEnabled());
    EXPECT_FALSE(onEdge->isEnabled());
    EXPECT_TRUE(overlapping->isEnabled());
    EXPECT_EQ(box->EnableGroup(true, false), TRUE) << "was disabled";
    // The button is still disabled from the first call.
    EXPECT_FALSE(inside->isEnabled()) << "without children only the box";
}

TEST(XGroupBox, GreyIconKeepsAlphaAndTransparentBlack)
{
    // A format without premultiplied alpha is needed: premultiplying would turn the last pixel's
    // red of 10 at alpha 0 into plain black.
    QImage icon(4, 1, QImage::Format_ARGB32);
    icon.setPixel(0, 0, qRgba(0, 0, 0, 0));        // transparent black stays
    icon.setPixel(1, 0, qRgba(255, 255, 255, 255)); // 255 becomes 254
    icon.setPixel(2, 0, qRgba(30, 60, 90, 128));    // average, alpha kept
    icon.setPixel(3, 0, qRgba(10, 0, 0, 0));        // transparent but not black: greyed
    const QImage g = CXGroupBox::GreyIcon(icon);
    EXPECT_EQ(g.pixel(0, 0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(g.pixel(1, 0), qRgba(254, 254, 254, 255));
    EXPECT_EQ(g.pixel(2, 0), qRgba(60, 60, 60, 128));
    // (10 + 0 + 0) / 3 = 3, rounded down; the exemption goes by the colour and alpha together, not
    // by alpha alone.
    EXPECT_EQ(g.pixel(3, 0), qRgba(3, 3, 3, 0));
}
