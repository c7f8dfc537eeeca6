/*
 * Lays out the Messages page from two tables: a row of tab-like buttons, a column of switches with
 * labels beside them, and three check boxes. The constructor places the controls, and OnInitDialog
 * later finds the buttons again by id to give them their pictures and captions. No click is
 * connected to a handler here.
 */
#include "history/CConfigAM_Messages.h"

#include "controls/CGdipButton.h"
#include "history/DialogLook.h"

#include <QCheckBox>
#include <QLabel>

namespace {
// The text is drawn on a message button but goes into a separate label beside a source button.
struct Item {
    int id;
    const char* text;
};
// The message buttons (tab look) and the source buttons (switch look).
const Item kMessageButtons[] = {{3215, "Welcome"}, {3216, "Retry"}, {3219, "Leave a Message"},
                                {3218, "Good Bye"}, {3220, "IVR Message"}};
const Item kSourceButtons[] = {{3213, "None"}, {3301, "Play"}, {3214, "Speech Text"}};
} // namespace

CConfigAM_Messages::CConfigAM_Messages(QWidget* parent) : CDialog(IDD, parent)
{
    int x = 7;
    for (const Item& item : kMessageButtons) {
        auto* b = new CGdipButton(this, item.id);
        b->setGeometry(x, 7, 96, 30);
        // 96 pixels of button and a gap of 4: the row runs 7, 107, 207, 307, 407.
        x += 100;
    }
    int y = 52;
    for (const Item& item : kSourceButtons) {
        auto* b = new CGdipButton(this, item.id);
        b->setGeometry(14, y, 44, 22);
        auto* label = new QLabel(QString::fromLatin1(item.text), this);
        label->setGeometry(66, y + 4, 200, 14);
        y += 30;
    }
    for (int id : {3303, 3304, 3307}) {
        auto* check = new QCheckBox(this);
        ::SetDlgCtrlID(check, id);
        check->setGeometry(300, 52 + (id - 3303) * 10, 20, 20);
    }
}

BOOL CConfigAM_Messages::OnInitDialog()
{
    CDialog::OnInitDialog();
    DialogLook::ApplyColours(this);
    for (const Item& item : kMessageButtons) {
        auto* b = qobject_cast<CGdipButton*>(GetDlgItem(item.id));
        DialogLook::LoadImages(b, QStringLiteral("TabON"), QStringLiteral("TabOFF"));
        // 96 by 30 is also the size the constructor gave these buttons.
        DialogLook::SetCaption(this, b, QString::fromLatin1(item.text),
                               DialogLook::ImageRect(QStringLiteral("TabOFF"), QRect(0, 0, 96, 30)), 40);
    }
    for (const Item& item : kSourceButtons)
        DialogLook::LoadImages(qobject_cast<CGdipButton*>(GetDlgItem(item.id)), QStringLiteral("ActiveON"),
                               QStringLiteral("ActiveOFF"));
    return TRUE;
}
