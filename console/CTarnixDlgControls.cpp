// The fixed controls of the main window: keypad, dial field, device, audio
// and panel buttons, sliders and note edits. They start hidden; the lines
// panel places and shows them.
#include "console/CTarnixDlg.h"

#include "controls/CGdipButton.h"
#include "controls/CGdipLine.h"
#include "controls/OwnerDraw.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>

namespace {

// Image buttons of the template, in id order.
const int kImageButtons[] = {
    IDC_KEY_0,     IDC_KEY_0 + 1,        IDC_KEY_0 + 2,         IDC_KEY_0 + 3,    IDC_KEY_0 + 4,
    IDC_KEY_0 + 5, IDC_KEY_0 + 6,        IDC_KEY_0 + 7,         IDC_KEY_0 + 8,    IDC_KEY_0 + 9,
    IDC_KEY_STAR,  IDC_KEY_HASH,         IDC_DIAL,              IDC_DELETE_DIGIT, IDC_HELP,
    IDC_MIC_MUTE,  IDC_SPK_MUTE,         IDC_RNG_MUTE,          IDC_LOGO,         IDC_SHOW_RIGHT_PANEL,
    IDC_DEVICE_HAND, IDC_DEVICE_HEAD,    IDC_DEVICE_HANDSFREE,  IDC_DTMF,         IDC_CONFIGURATION,
};

constexpr int kSliderWidth = 24;

} // namespace

// Creates each control hidden, as a child of this window, which therefore deletes it. The ids
// given here are what GetDlgItem looks for. It has to run before ConnectAudioControls, which needs
// the sliders.
void CTarnixDlg::CreateTemplateControls()
{
    for (int id : kImageButtons) {
        auto* b = new CGdipButton(this, id);
        // Only digit key 1 (id 1007) can take the keyboard focus. A click on another image button
        // leaves the focus where it was, for example in the dial edit.
        b->setFocusPolicy(id == IDC_KEY_0 + 1 ? Qt::StrongFocus : Qt::NoFocus);
        b->hide();
    }
    auto* forward = new CGdipLine(this, IDC_FORWARD_INDICATOR);
    forward->setFocusPolicy(Qt::NoFocus);
    forward->hide();

    m_dialEdit = new QLineEdit(this);
    ::SetDlgCtrlID(m_dialEdit, IDC_DIAL_EDIT);
    m_dialEdit->setFrame(false);
    m_dialEdit->setMaxLength(255);
    m_dialEdit->hide();

    // The order must match the indices in AudioSlider: 0 microphone, 1 speaker, 2 ringer.
    const int sliderIds[3] = {IDC_MIC_SLIDER, IDC_SPK_SLIDER, IDC_RNG_SLIDER};
    for (int i = 0; i < 3; ++i) {
        m_sliders[i] = new QSlider(Qt::Vertical, this);
        ::SetDlgCtrlID(m_sliders[i], sliderIds[i]);
        m_sliders[i]->setFocusPolicy(Qt::NoFocus);
        m_sliders[i]->resize(kSliderWidth, m_sliders[i]->height());
        m_sliders[i]->hide();
    }

    auto* logEnable = new QPushButton(QStringLiteral("Log Enable"), this);
    ::SetDlgCtrlID(logEnable, IDC_LOG_ENABLE);
    RouteClicks(logEnable, IDC_LOG_ENABLE);
    logEnable->hide();

    // An existing general note is kept; a second one would take over the pointer and leave two
    // widgets with the same id.
    if (!m_generalNote) {
        m_generalNote = new QPlainTextEdit(this);
        ::SetDlgCtrlID(m_generalNote, IDC_GENERAL_NOTE);
        m_generalNote->hide();
    }
    // No member points to these two edits, so they can be reached only through their ids.
    for (int id : {IDC_CALL_NOTE, IDC_RECENT_NOTE}) {
        auto* note = new QPlainTextEdit(this);
        ::SetDlgCtrlID(note, id);
        note->hide();
    }
    auto* queueText = new QLineEdit(this);
    ::SetDlgCtrlID(queueText, IDC_CALLCENTER_TEXT);
    queueText->setReadOnly(true);
    queueText->hide();

    // The handler captures this window, and draw requests sent to it as WM_DRAWITEM end up in
    // OnDrawItem.
    OnMessage(WM_DRAWITEM, [this](WPARAM w, LPARAM l) { return OnDrawItem(w, l); });
}
