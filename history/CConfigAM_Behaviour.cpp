/*
 * Edits what the answering machine does with a call. OnInitDialog fills the forward and
 * record-time boxes from AppSettings and the extension table, and Redraw lights the buttons and
 * enables the one extra control that belongs to the chosen behaviour. Clicks on the switches go
 * through OnButton into AppSettings at once, while the two boxes are read only in Save. Save
 * updates AppSettings even when the database cannot be opened, and otherwise writes the page's
 * keys in one transaction.
 */
#include "history/CConfigAM_Behaviour.h"

#include "configdlg/ConfigStore.h"
#include "controls/CGdipButton.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "history/AmChoices.h"
#include "history/AmTexts.h"
#include "history/DialogLook.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {
// The five choices of AM_Behaviour, in value order, with their labels.
struct Choice {
    int button;
    int label;
    const char* term;
};
// The index in this array is the value of AM_Behaviour, so the order is fixed: OnButton stores the
// index and Redraw looks the button up by it.
const Choice kBehaviours[] = {
    {CConfigAM_Behaviour::IDC_HANGUP, 3321, "t_am_behaviour_hangup"},
    {CConfigAM_Behaviour::IDC_HOLD, 3323, "t_am_behaviour_hold"},
    {CConfigAM_Behaviour::IDC_FORWARD, 3325, "t_am_behaviour_forward"},
    {CConfigAM_Behaviour::IDC_RECORD, 3328, "t_am_behaviour_record"},
    {CConfigAM_Behaviour::IDC_IVR, 3331, "t_am_behaviour_ivr"},
};
} // namespace

CConfigAM_Behaviour::CConfigAM_Behaviour(QWidget* parent) : CDialog(IDD, parent)
{
    const auto label = [this](int id, const char* term, int x, int y, int w) {
        auto* l = new QLabel(AmText(term), this);
        ::SetDlgCtrlID(l, id);
        l->setGeometry(x, y, w, 14);
    };
    label(3334, "t_am_behaviour_description2", 7, 7, 400);
    auto* welcome = new CGdipButton(this, IDC_PLAY_WELCOME);
    welcome->setGeometry(14, 28, 44, 22);
    label(3333, "t_am_behaviour_play_welcome", 66, 32, 300);
    OnCommandId(IDC_PLAY_WELCOME, [this] { OnButton(IDC_PLAY_WELCOME); });
    label(3319, "t_am_behaviour_description", 7, 62, 400);
    int y = 84;
    for (const Choice& c : kBehaviours) {
        auto* button = new CGdipButton(this, c.button);
        button->setGeometry(14, y, 44, 22);
        label(c.label, c.term, 66, y + 4, 200);
        OnCommandId(c.button, [this, id = c.button] { OnButton(id); });
        y += 30;
    }
    m_forwardNumber = new QComboBox(this);
    ::SetDlgCtrlID(m_forwardNumber, IDC_FORWARD_NUMBER);
    m_forwardNumber->setEditable(true);
    // Keeps a typed number from being added to the list when Enter is pressed.
    m_forwardNumber->setInsertPolicy(QComboBox::NoInsert);
    m_forwardNumber->lineEdit()->setMaxLength(254);
    // The three extra controls stand beside their buttons: forward at 84 + 60 = 144, record time
    // at 174, IVR at 204.
    m_forwardNumber->setGeometry(280, 84 + 2 * 30, 220, 22);
    m_recordTime = new QComboBox(this);
    ::SetDlgCtrlID(m_recordTime, IDC_RECORD_TIME);
    m_recordTime->setGeometry(280, 84 + 3 * 30, 100, 22);
    auto* ivr = new CGdipButton(this, IDC_CONFIGURE_IVR);
    ivr->setGeometry(280, 84 + 4 * 30, 96, 30);
}

CGdipButton* CConfigAM_Behaviour::Button(int id) const { return qobject_cast<CGdipButton*>(GetDlgItem(id)); }

BOOL CConfigAM_Behaviour::OnInitDialog()
{
    CDialog::OnInitDialog();
    DialogLook::SetUpPage(this);
    DialogLook::LoadImages(Button(IDC_PLAY_WELCOME), QStringLiteral("ActiveON"), QStringLiteral("ActiveOFF"));
    for (const Choice& c : kBehaviours)
        DialogLook::LoadImages(Button(c.button), QStringLiteral("ActiveON"), QStringLiteral("ActiveOFF"));
    DialogLook::LoadImages(Button(IDC_CONFIGURE_IVR), QStringLiteral("TabSmallOFF"));
    DialogLook::SetCaption(this, Button(IDC_CONFIGURE_IVR), AmText("t_am_behaviour_configure_ivr"),
                           DialogLook::ImageRect(QStringLiteral("TabSmallOFF"), QRect(0, 0, 96, 30)), 40);

    m_forwardNumber->clear();
    // The list was just cleared and gets one item per table row, so the table index is also the
    // list index. The first row with the stored extension wins.
    int match = -1;
    for (int i = 0; i < blfRuntimeCount && i < BlfTableSize; ++i) {
        const blf_t& e = BlfRuntimeTable[i];
        m_forwardNumber->addItem(QStringLiteral("%1 - %2 %3").arg(e.Ext, e.Label, e.Label2).left(254));
        if (match < 0 && e.Ext == AppSettings.AM_ForwardNumber)
            match = i;
    }
    // A number that is no listed extension is shown as typed text.
    if (match >= 0)
        m_forwardNumber->setCurrentIndex(match);
    else if (!AppSettings.AM_ForwardNumber.isEmpty())
        m_forwardNumber->setEditText(AppSettings.AM_ForwardNumber);
    else
        m_forwardNumber->setCurrentIndex(m_forwardNumber->count() > 0 ? 0 : -1);

    m_recordTime->clear();
    for (int seconds : AmChoices::RecordTimes())
        m_recordTime->addItem(QStringLiteral("%1 s").arg(seconds), seconds);
    // A stored time that is not offered, such as 62, falls back to the first entry, 10 s.
    m_recordTime->setCurrentIndex(std::max(0, m_recordTime->findData(AppSettings.AM_MaxRecordTime)));
    Redraw();
    return TRUE;
}

void CConfigAM_Behaviour::OnButton(int id)
{
    // The welcome message is a switch of its own: its id is not in kBehaviours, so the loop below
    // leaves AM_Behaviour alone.
    if (id == IDC_PLAY_WELCOME)
        AppSettings.AM_PlayWelcome = AppSettings.AM_PlayWelcome ? 0 : 1;
    for (int value = 0; value < 5; ++value)
        if (kBehaviours[value].button == id)
            AppSettings.AM_Behaviour = value;
    Redraw();
}

void CConfigAM_Behaviour::Redraw()
{
    for (const Choice& c : kBehaviours)
        Button(c.button)->SetState(1);
    Button(IDC_PLAY_WELCOME)->SetState(AppSettings.AM_PlayWelcome ? 0 : 1);
    const int value = AppSettings.AM_Behaviour;
    // The range test guards the array index; a stored value outside 0 to 4 lights no button.
    if (value >= 0 && value < 5)
        Button(kBehaviours[value].button)->SetState(0);
    m_forwardNumber->setEnabled(value == 2);
    m_recordTime->setEnabled(value == 3);
    Button(IDC_CONFIGURE_IVR)->setEnabled(value == 4);
    for (CGdipButton* b : findChildren<CGdipButton*>())
        b->update();
}

bool CConfigAM_Behaviour::Save()
{
    ConfigStore store(QStringLiteral("Config.sqlite"), QStringLiteral("CConfigAM_Behaviour"));
    // A failure here does not end the method, since the boxes must still be copied to AppSettings.
    const bool open = store.IsOpen() && store.Begin();
    if (open) {
        store.UpdateSetting(QStringLiteral("AM_PlayWelcome"), AppSettings.AM_PlayWelcome);
        store.UpdateSetting(QStringLiteral("AM_Behaviour"), AppSettings.AM_Behaviour);
    }
    // Without a selected entry the earlier recording time stays in force.
    if (m_recordTime->currentIndex() >= 0) {
        AppSettings.AM_MaxRecordTime = m_recordTime->currentData().toInt();
        if (open && AppSettings.AM_MaxRecordTime > 0)
            store.UpdateSetting(QStringLiteral("AM_MaxRecordTime"), AppSettings.AM_MaxRecordTime);
    }
    // A list item begins with its extension and a blank. An emptied box is
    // stored empty as well.
    AppSettings.AM_ForwardNumber = m_forwardNumber->currentText().left(254).section(QLatin1Char(' '), 0, 0);
    if (!open)
        return false;
    // For the item "21 - Desk" the number is 21 at this point.
    store.UpdateSetting(QStringLiteral("AM_ForwardNumber"), AppSettings.AM_ForwardNumber);
    return store.Commit();
}
