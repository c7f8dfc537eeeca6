// The status line read to a blind operator: its text for each state of line 1,
// and that the real main window writes it into the contacts tab's status edit.
#include "FaceTestSupport.h"

#include "common/FakeSipSdk.h"
#include "console/BlindOperatorStatus.h"
#include "contacts/cContact.h"
#include "foundation/AppSettings.h"
#include "sipengine/SIPEngine.h"

#include <QLineEdit>

TEST(BlindOperatorStatus, TextFollowsLineOneAndTheOperatorStatus)
{
    struct Case {
        int state;
        int status;
        bool showQueue;
        const char* expected;
    };
    const Case cases[] = {
        {LINE_ALERT_IN, 0, false, "0612345 Ada"},
        {LINE_HOLD, 1, false, "attesa 0612345 Ada"},
        {LINE_CONNECT, 0, true, "attiva 0612345 Ada"},
        {LINE_QUEUE, 0, false, "trasferta 0612345 Ada"},
        {LINE_READY, 1, true, "non disponibile"},
        {LINE_READY, 0, true, "3 disponibile"},
        {LINE_ALERT_OUT, 0, false, "disponibile"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh line with number and name filled in, even where the expected text
        // leaves them out, as for LINE_READY and LINE_ALERT_OUT.
        SIPLine line;
        line.reset();
        line.state = c.state;
        line.number = QStringLiteral("0612345");
        line.displayName = QStringLiteral("Ada");
        EXPECT_EQ(BlindOperatorStatusText(line, c.status, c.showQueue, 3), QString::fromUtf8(c.expected))
            << "state " << c.state;
    }
}

namespace {
using BlindOperatorWindow = FaceWindowTest;
} // namespace

TEST_F(BlindOperatorWindow, RingingLineIsWrittenIntoTheContactsStatus)
{
    FakeSipSdk sdk;
    // Setting and account are stored before start(), which builds the window from them.
    folder.setSetting(QStringLiteral("BlindOperator"), QStringLiteral("1"));
    addAccount(QStringLiteral("Desk"), QStringLiteral("200"), 5060);
    start();
    ASSERT_NE(contactTab, nullptr);
    auto* status = qobject_cast<QLineEdit*>(contactTab->GetDlgItem(cContact::IDC_STATUS_TEXT));
    ASSERT_NE(status, nullptr);

    sipLines[0].state = LINE_ALERT_IN;
    sipLines[0].number = QStringLiteral("0612345");
    sipLines[0].displayName = QStringLiteral("Ada");
    // Changing the line's fields alone does not redraw anything, so the refresh is called after
    // each change.
    dlg->RefreshLineDisplay(0);
    EXPECT_EQ(status->text(), QStringLiteral("0612345 Ada"));
    sipLines[0].reset();
    dlg->RefreshLineDisplay(0);
    EXPECT_EQ(status->text(), QStringLiteral("disponibile"));
}
