// Modal loops and the termination request: every loop running when the
// request arrives ends - dialogs by their own close path, message boxes by
// cancel - innermost first, and no modal loop starts afterwards; a window can
// end the loops running above its own.
#include "platform/CDialog.h"
#include "platform/MessageBox.h"
#include "platform/ModalLoops.h"
#include "platform/TerminationRequest.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A dialog that notes how it was closed.
class NotingDialog : public CDialog {
public:
    explicit NotingDialog(std::vector<int>& closes, int name, QWidget* parent = nullptr)
        : CDialog(0, parent), m_closes(closes), m_name(name)
    {
    }

protected:
    void OnClose() override
    {
        m_closes.push_back(m_name);
        CDialog::OnClose();
    }

private:
    std::vector<int>& m_closes;
    int m_name;
};

class ModalLoops : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTerminationRequest();
        SetMessageBoxHook({});
    }
    void TearDown() override { ResetTerminationRequest(); }
};

} // namespace

TEST_F(ModalLoops, TerminationEndsEveryRunningLoopInnermostFirst)
{
    std::vector<int> closes;
    int inner = 0, box = 0, loopsAtRequest = 0;
    NotingDialog outerDialog(closes, 1);
    QTimer::singleShot(0, [&] {
        NotingDialog innerDialog(closes, 2, &outerDialog);
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, [&] {
                loopsAtRequest = RunningModalLoops();
                RequestTermination();
            });
            box = MessageBox(nullptr, QStringLiteral("Sure?"), QStringLiteral("Question"), MB_YESNO);
        });
        inner = innerDialog.DoModal();
    });
    const int outer = outerDialog.DoModal();
    EXPECT_EQ(loopsAtRequest, 3);
    EXPECT_EQ(box, IDCANCEL);
    EXPECT_EQ(inner, IDCANCEL);
    EXPECT_EQ(outer, IDCANCEL);
    EXPECT_EQ(closes, (std::vector<int>{2, 1})) << "each dialog closed its own way, the inner one first";
    EXPECT_EQ(RunningModalLoops(), 0);

    // Afterwards nothing waits for an answer.
    NotingDialog late(closes, 3);
    EXPECT_EQ(late.DoModal(), IDCANCEL);
    EXPECT_FALSE(late.IsInitialised());
    EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Still?"), QStringLiteral("Question"), MB_OK), IDCANCEL);
}

TEST_F(ModalLoops, AWindowEndsOnlyTheLoopsAboveItsOwn)
{
    std::vector<int> closes;
    NotingDialog outerDialog(closes, 1);
    int inner = 0, outer = 0;
    bool outerStillRunning = false;
    QTimer::singleShot(0, [&] {
        NotingDialog innerDialog(closes, 2, &outerDialog);
        QTimer::singleShot(0, [&] {
            EndModalLoopsAbove(&outerDialog);
            outerStillRunning = outerDialog.isVisible();
        });
        inner = innerDialog.DoModal();
        // The outer dialog runs on; end it as its owner would.
        outerDialog.EndDialog(IDOK);
    });
    outer = outerDialog.DoModal();
    EXPECT_EQ(inner, IDCANCEL);
    EXPECT_TRUE(outerStillRunning);
    EXPECT_EQ(outer, IDOK);
    EXPECT_EQ(closes, (std::vector<int>{2}));
    EXPECT_FALSE(TerminationRequested());
}
