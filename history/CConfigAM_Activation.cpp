/*
 * Shows and edits when the answering machine starts. A click runs OnButton, which works out the
 * new AM_Activation, puts it straight into AppSettings and calls Redraw to bring the buttons and
 * the delay list in line with it. The chosen delay stays in the list until Save copies it to
 * AppSettings and writes both values to Config.sqlite in one transaction.
 */
#include "history/CConfigAM_Activation.h"

#include "configdlg/ConfigStore.h"
#include "controls/CGdipButton.h"
#include "foundation/AppSettings.h"
#include "history/AmChoices.h"
#include "history/AmTexts.h"
#include "history/DialogLook.h"

#include <QComboBox>
#include <QLabel>

namespace {
// One row of the page: the button's id, its label's id, the label's term and the change a click
// asks for.
struct Choice {
    int button;
    int label;
    const char* term;
    AmChoices::ActivationButton action;
};
const Choice kChoices[] = {
    {CConfigAM_Activation::IDC_DISABLED, 3288, "t_am_start_disabled", AmChoices::Disabled},
    {CConfigAM_Activation::IDC_BUSY, 3289, "t_am_start_on_busy", AmChoices::Busy},
    {CConfigAM_Activation::IDC_NO_ANSWER, 3290, "t_am_start_on_no_answer", AmChoices::NoAnswer},
    {CConfigAM_Activation::IDC_ALWAYS, 3291, "t_am_start_always", AmChoices::Always},
};
} // namespace

CConfigAM_Activation::CConfigAM_Activation(QWidget* parent) : CDialog(IDD, parent)
{
    auto* description = new QLabel(AmText("t_am_activation_description"), this);
    ::SetDlgCtrlID(description, IDC_DESCRIPTION);
    description->setGeometry(7, 7, 400, 16);
    int y = 32;
    for (const Choice& c : kChoices) {
        auto* button = new CGdipButton(this, c.button);
        button->setGeometry(14, y, 44, 22);
        auto* label = new QLabel(AmText(c.term), this);
        ::SetDlgCtrlID(label, c.label);
        label->setGeometry(66, y + 4, 200, 14);
        OnCommandId(c.button, [this, id = c.button] { OnButton(id); });
        y += 30;
    }
    m_delay = new QComboBox(this);
    ::SetDlgCtrlID(m_delay, IDC_DELAY);
    // Lines up with the third row, No answer: 32 + 2 * 30 = 92.
    m_delay->setGeometry(280, 32 + 2 * 30, 100, 22);
}

CGdipButton* CConfigAM_Activation::Button(int id) const { return qobject_cast<CGdipButton*>(GetDlgItem(id)); }

BOOL CConfigAM_Activation::OnInitDialog()
{
    CDialog::OnInitDialog();
    DialogLook::SetUpPage(this);
    for (const Choice& c : kChoices)
        DialogLook::LoadImages(Button(c.button), QStringLiteral("ActiveON"), QStringLiteral("ActiveOFF"));
    Redraw();
    return TRUE;
}

// An id outside kChoices changes nothing. Example: at 1 (busy) a click on No answer gives 3, and a
// click on Busy then gives 2.
void CConfigAM_Activation::OnButton(int id)
{
    for (const Choice& c : kChoices)
        if (c.button == id)
            AppSettings.AM_Activation = AmChoices::ActivationAfter(AppSettings.AM_Activation, c.action);
    Redraw();
}

void CConfigAM_Activation::Redraw()
{
    const int value = AppSettings.AM_Activation;
    for (const Choice& c : kChoices)
        Button(c.button)->SetState(1);
    // Value 3 is shown by two lit buttons, and a value outside 0 to 4 by none.
    switch (value) {
    case 0: Button(IDC_DISABLED)->SetState(0); break;
    case 1: Button(IDC_BUSY)->SetState(0); break;
    case 2: Button(IDC_NO_ANSWER)->SetState(0); break;
    case 3:
        Button(IDC_BUSY)->SetState(0);
        Button(IDC_NO_ANSWER)->SetState(0);
        break;
    case 4: Button(IDC_ALWAYS)->SetState(0); break;
    default: break;
    }
    for (const Choice& c : kChoices)
        Button(c.button)->update();
    m_delay->clear();
    for (int seconds : AmChoices::NoAnswerDelays())
        m_delay->addItem(QStringLiteral("%1 s").arg(seconds), seconds);
    // A stored delay that is not offered, such as 22, gives index -1: the list shows no choice and
    // Save leaves the setting as it was.
    m_delay->setCurrentIndex(m_delay->findData(AppSettings.AM_NoAnswerDelay));
    // The delay counts only where no answer is one of the conditions.
    m_delay->setEnabled(value == 2 || value == 3);
}

bool CConfigAM_Activation::Save()
{
    // The chosen delay is in use from now on, whether or not it can be stored.
    if (m_delay->currentIndex() >= 0)
        AppSettings.AM_NoAnswerDelay = m_delay->currentData().toInt();
    ConfigStore store(QStringLiteral("Config.sqlite"), QStringLiteral("CConfigAM_Activation"));
    if (!store.IsOpen() || !store.Begin())
        return false;
    store.UpdateSetting(QStringLiteral("AM_Activation"), AppSettings.AM_Activation);
    if (m_delay->currentIndex() >= 0)
        store.UpdateSetting(QStringLiteral("AM_NoAnswerDelay"), AppSettings.AM_NoAnswerDelay);
    return store.Commit();
}
