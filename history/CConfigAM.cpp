/*
 * Builds the dialog that frames the answering-machine pages and switches between them. The
 * constructor makes the tab, OK and Cancel buttons; OnInitDialog sizes the window, gives the
 * buttons their look and creates the four pages as embedded child dialogs. ShowTab then keeps one
 * page visible and its tab lit. OnOK has the Activation and Behaviour pages save themselves and
 * closes the dialog when both succeed.
 */
#include "history/CConfigAM.h"

#include "controls/CGdipButton.h"
#include "foundation/TranslatedTexts.h"
#include "history/AmTexts.h"
#include "history/CConfigAM_Activation.h"
#include "history/CConfigAM_Behaviour.h"
#include "history/CConfigAM_Messages.h"
#include "history/DialogLook.h"
#include "platform/MessageBox.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
// The tab buttons in tab order.
const int kTabs[] = {CConfigAM::IDC_TAB_ACTIVATION, CConfigAM::IDC_TAB_BEHAVIOUR, CConfigAM::IDC_TAB_MESSAGES,
                     CConfigAM::IDC_TAB_RECORD};
// Runs parallel to kTabs and to m_pages: one index picks the button, its caption and its page, so
// the three orders must change together.
const char* const kTabTerms[] = {"t_tab_am_activation", "t_tab_am_behaviour", "t_tab_am_messages",
                                 "t_tab_am_records"};
} // namespace

CConfigAM::CConfigAM(QWidget* parent) : CDialog(IDD, parent)
{
    for (int i = 0; i < 4; ++i) {
        new CGdipButton(this, kTabs[i]);
        OnCommandId(kTabs[i], [this, i] { ShowTab(i); });
    }
    new CGdipButton(this, IDOK);
    new CGdipButton(this, IDCANCEL);
}

CGdipButton* CConfigAM::Button(int id) const
{
    // Only the dialog's own buttons: the pages reuse some of these numbers.
    for (CGdipButton* b : findChildren<CGdipButton*>(Qt::FindDirectChildrenOnly))
        if (::GetDlgCtrlID(b) == id)
            return b;
    return nullptr;
}

// Returns null for a valid index too until OnInitDialog has created the pages.
QWidget* CConfigAM::Page(int index) const { return index >= 0 && index < 4 ? m_pages[index] : nullptr; }

BOOL CConfigAM::OnInitDialog()
{
    CDialog::OnInitDialog();
    setWindowTitle(TranslatedTexts.t_configuration);
    setFixedSize(800, 710);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen to ask, 1024 by 768 is assumed, which puts the window at 112, 29.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    move(area.x() + (area.width() - 800) / 2, area.y() + (area.height() - 710) / 2);
    DialogLook::ApplyColours(this);

    const QRect tab = DialogLook::ImageRect(QStringLiteral("TabOFF"), QRect(0, 0, 96, 30));
    const QRect small = DialogLook::ImageRect(QStringLiteral("TabSmallOFF"), QRect(0, 0, 75, 23));
    int x = (width() - 5 * tab.width()) / 2;
    for (int i = 0; i < 4; ++i) {
        CGdipButton* b = Button(kTabs[i]);
        DialogLook::LoadImages(b, QStringLiteral("TabON"), QStringLiteral("TabOFF"));
        b->setGeometry(x, 7, tab.width(), tab.height());
        DialogLook::SetCaption(this, b, AmText(kTabTerms[i]), tab);
        x += tab.width();
    }
    const int okX = (width() - 2 * small.width()) / 2, okY = height() - 2 - small.height();
    CGdipButton* ok = Button(IDOK);
    CGdipButton* cancel = Button(IDCANCEL);
    DialogLook::LoadImages(ok, QStringLiteral("TabSmallOFF"));
    DialogLook::LoadImages(cancel, QStringLiteral("TabSmallOFF"));
    ok->setGeometry(okX, okY, small.width(), small.height());
    cancel->setGeometry(okX + small.width(), okY, small.width(), small.height());
    DialogLook::SetCaption(this, ok, TranslatedTexts.t_ok, small, 40);
    DialogLook::SetCaption(this, cancel, TranslatedTexts.t_cancel, small, 40);

    m_activation = new CConfigAM_Activation(this);
    m_behaviour = new CConfigAM_Behaviour(this);
    m_pages[0] = m_activation;
    m_pages[1] = m_behaviour;
    m_pages[2] = new CConfigAM_Messages(this);
    m_pages[3] = new CConfigAM_Records(this);
    // With small buttons 23 high, the pages span y 40 to 675 and the OK row starts at 685, so they
    // do not overlap.
    const QRect place(7, 40, width() - 14, height() - 35 - 40);
    for (QWidget* page : m_pages) {
        // A dialog is a window of its own by default; this flag embeds the page in the frame, and
        // it must be set before the page is shown.
        page->setWindowFlags(Qt::Widget);
        static_cast<CDialog*>(page)->Create();
        page->setGeometry(place);
    }
    ShowTab(0);
    return TRUE;
}

void CConfigAM::ShowTab(int index)
{
    if (index < 0 || index > 3)
        return;
    m_selected = index;
    for (int i = 0; i < 4; ++i) {
        // The tab buttons exist from the constructor on, the pages only from OnInitDialog.
        if (m_pages[i])
            m_pages[i]->setVisible(i == index);
        CGdipButton* b = Button(kTabs[i]);
        b->SetState(i == index ? 0 : 1);
        b->update();
    }
}

void CConfigAM::OnOK()
{
    // Both pages save before either result is tested, so a failure in the first does not keep the
    // second from taking its values into AppSettings.
    const bool activation = m_activation->Save();
    const bool behaviour = m_behaviour->Save();
    if (!activation || !behaviour) {
        // The choices are in use until the program ends; the dialog stays
        // open so that OK can be tried again.
        MessageBox(GetSafeHwnd(),
                   QStringLiteral("The answering-machine settings could not be saved (Config.sqlite cannot be "
                                  "written).\nThe choices are used until the program ends."),
                   QStringLiteral("Error Save Settings"), MB_OK | MB_ICONERROR);
        return;
    }
    EndDialog(IDOK);
}

void OpenAnsweringMachineConfig(QWidget* parent)
{
    CConfigAM dialog(parent);
    dialog.DoModal();
}
