// The real main window's placement and the look of its forward button: the
// compact-view button shrinks the window to the lines panel and widens it
// again, every later placement keeps the window where it is, and the forward
// button stops blinking on its plain picture when the operator is available
// again.
#include "FaceTestSupport.h"

#include "blf/cBLFContainer.h"
#include "common/FakeSipSdk.h"
#include "foundation/OperatorStatus.h"

namespace {

class WindowPlacement : public FaceWindowTest {
protected:
    void SetUp() override
    {
        FaceWindowTest::SetUp();
        addAccount(QStringLiteral("Desk"), QStringLiteral("200"), 5060);
    }
    void TearDown() override
    {
        operatorStatus = 0;
        messageWaiting = false;
        FaceWindowTest::TearDown();
    }
    // The window as the operator left it after start-up: in its normal size.
    void startNormal()
    {
        start();
        dlg->showNormal();
        RestoreMainWindow();
        QCoreApplication::processEvents();
    }
    void toggle() const
    {
        click(dlg->GetDlgItem(IDC_SHOW_RIGHT_PANEL));
        QCoreApplication::processEvents();
    }

    FakeSipSdk sdk;
};

} // namespace

TEST_F(WindowPlacement, CompactViewShrinksAndWidensTheWindowEachTime)
{
    startNormal();
    ASSERT_FALSE(dlg->IsCompact());
    ASSERT_TRUE(windowPlaced);
    const int full = dlg->width();
    ASSERT_EQ(full, fullWindowWidth);
    const QPoint corner = dlg->geometry().topLeft();
    ASSERT_GE(corner.x(), 0) << "the window fits the screen";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        toggle();
        ASSERT_TRUE(dlg->IsCompact());
        EXPECT_EQ(dlg->width(), compactWindowWidth - 10) << "the window keeps only the lines panel";
        EXPECT_EQ(dlg->maximumWidth(), compactWindowWidth - 10) << "and cannot be pulled wider";
        EXPECT_EQ(dlg->geometry().topLeft(), corner);
        EXPECT_FALSE(blfContainer->isVisible());

        toggle();
        ASSERT_FALSE(dlg->IsCompact());
        EXPECT_EQ(dlg->width(), full) << "the right-hand area is back";
        EXPECT_EQ(dlg->minimumWidth(), full);
        EXPECT_EQ(dlg->geometry().topLeft(), corner);
        EXPECT_TRUE(blfContainer->isVisible());
    }
}

TEST_F(WindowPlacement, LaterPlacementsKeepTheWindowWhereItIs)
{
    startNormal();
    // A decorated window: its frame lies outside the area it was given.
    ASSERT_NE(dlg->frameGeometry().topLeft(), dlg->geometry().topLeft()) << "the platform draws a frame";
    const QRect placed = dlg->geometry();
    for (int i = 0; i < 2; ++i) {
        RestoreMainWindow();
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg->geometry(), placed) << "placement " << i + 2;
    }
    // Moved by the operator, it stays where it was put.
    dlg->move(dlg->pos() + QPoint(7, 5));
    QCoreApplication::processEvents();
    const QRect moved = dlg->geometry();
    RestoreMainWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg->geometry(), moved);
}

TEST_F(WindowPlacement, ForwardButtonShowsItsPlainPictureWhenTheOperatorIsAvailableAgain)
{
    // The simple answering machine: the forward button itself turns the
    // operator not available and back.
    folder.setSetting(QStringLiteral("AM_Mode"), QStringLiteral("1"));
    start();
    auto* fwd = qobject_cast<CGdipLine*>(dlg->GetDlgItem(IDC_FORWARD_INDICATOR));
    ASSERT_NE(fwd, nullptr);
    ASSERT_TRUE(fwd->isVisible());
    const QImage ready = shot(fwd);
    ASSERT_EQ(fwd->CurrentLook(), CGdipLine::NormalLook(0)) << "available at start: the plain picture";

    // Not available (the button) and the answering machine (as the
    // do-not-disturb dialog sets it), each there and back twice; with a
    // message waiting the blink shows the message pictures instead.
    for (int status : {1, 4, 1, 4}) {
        SCOPED_TRACE(status);
        if (status == 1) {
            click(fwd);
        } else {
            operatorStatus = status;
            dlg->SetOperatorStatus(status);
        }
        ASSERT_EQ(operatorStatus, status);
        ASSERT_GT(dlg->TimerPeriod(IDT_FWD_BLINK), 0);
        dlg->OnTimer(IDT_FWD_BLINK);
        dlg->OnTimer(IDT_FWD_BLINK);
        const QImage blinking = shot(fwd);
        EXPECT_NE(fwd->GetState(), 0);
        EXPECT_NE(blinking, ready) << "the button blinks";

        if (status == 4) {
            operatorStatus = 0;
            dlg->SetOperatorStatus(0);
        } else {
            click(fwd);
        }
        ASSERT_EQ(operatorStatus, 0);
        EXPECT_EQ(dlg->TimerPeriod(IDT_FWD_BLINK), -1) << "the blinking stops";
        EXPECT_EQ(fwd->GetState(), 0);
        EXPECT_EQ(shot(fwd), ready) << "the plain picture again";
        EXPECT_EQ(fwd->CurrentLook(), CGdipLine::NormalLook(0));
        messageWaiting = !messageWaiting;
    }
}
