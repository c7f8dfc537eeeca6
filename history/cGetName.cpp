/*
 * Asks for one name in a dialog of fixed size and gives it back through messageName. The
 * constructor makes the controls, OnInitDialog fills in pictures, fonts and translated texts, and
 * OnEnChangeName ties the OK button to the text on each change and each showing.
 */
#include "history/cGetName.h"

#include "controls/CGdipButton.h"
#include "foundation/TranslatedTexts.h"
#include "history/DialogLook.h"
#include "history/GreetingFiles.h"
#include "sipengine/DoNotDisturb.h"

#include <QLabel>
#include <QLineEdit>

cGetName::cGetName(QWidget* parent) : CDialog(IDD, parent)
{
    m_ok = new CGdipButton(this, IDOK);
    m_cancel = new CGdipButton(this, IDCANCEL);
    m_label = new QLabel(this);
    ::SetDlgCtrlID(m_label, IDC_NAME_LABEL);
    m_name = new QLineEdit(this);
    ::SetDlgCtrlID(m_name, IDC_NAME);
    m_name->setMaxLength(GreetingFiles::kNameMax);
    connect(m_name, &QLineEdit::textChanged, this, [this] { OnEnChangeName(); });
}

BOOL cGetName::OnInitDialog()
{
    CDialog::OnInitDialog();
    const TranslatedTextsRecord& t = TranslatedTexts;
    setWindowTitle(t.t_dnd_record_new_message);
    DialogLook::ApplyColours(this);
    DialogLook::LoadImages(m_ok, QStringLiteral("TabSmallOFF"));
    DialogLook::LoadImages(m_cancel, QStringLiteral("TabSmallOFF"));
    // The size must be known before the captions are placed and before LayoutControls runs, as
    // both work from it.
    m_small = DialogLook::ImageRect(QStringLiteral("TabSmallOFF"), QRect(0, 0, 75, 23));
    DialogLook::SetCaption(this, m_ok, t.t_ok, m_small, 40);
    DialogLook::SetCaption(this, m_cancel, t.t_cancel, m_small, 40);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(8);
    m_label->setFont(font);
    m_name->setFont(font);
    m_label->setText(t.t_dnd_message_name);
    LayoutControls();
    OnEnChangeName();
    return TRUE;
}

void cGetName::LayoutControls()
{
    // The width is three margins of 7 and two fields of 140, so 21 + 280 = 301. With buttons of 75
    // by 23 the height is 69, and the buttons start at x = 75 and y = 39.
    const int W = 301, H = 7 + 18 + 14 + m_small.height() + 7;
    setFixedSize(W, H);
    const int x = (W - 2 * m_small.width()) / 2, y = H - 7 - m_small.height();
    m_ok->setGeometry(x, y, m_small.width(), m_small.height());
    m_cancel->setGeometry(x + m_small.width(), y, m_small.width(), m_small.height());
    m_label->setGeometry(7, 7, 140, 14);
    m_name->setGeometry(154, 7, 140, 18);
}

void cGetName::showEvent(QShowEvent* e)
{
    CDialog::showEvent(e);
    OnEnChangeName();
    m_name->setFocus();
}

void cGetName::OnEnChangeName() { m_ok->setEnabled(!m_name->text().isEmpty()); }

void cGetName::OnBnClickedOk()
{
    // OnOK leads here as well, so an empty name is refused here too and not by the disabled button
    // alone.
    if (m_name->text().isEmpty())
        return;
    messageName = m_name->text().left(GreetingFiles::kNameMax);
    EndDialog(IDOK);
}
