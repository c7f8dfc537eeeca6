/*
 * Builds, places and reads back the option controls that the import dialogs have in common, and
 * runs their file, question and progress boxes. OnInitDialog has to come first, because it sets
 * the font and the switch size that the Make functions use. MakeOptions then creates the controls,
 * LayoutOptions places them and Options turns their state into a BlfImportOptions. Controls are
 * found again by id through GetDlgItem rather than kept in members, so ids must be unique within a
 * dialog.
 */
#include "blf/BlfImportDialog.h"

#include "controls/CGdipButton.h"
#include "controls/CThemeFiles.h"
#include "controls/ControlsContext.h"
#include "controls/MessageAlert.h"
#include "controls/MessageProgressBar.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/TextHelpers.h"
#include "foundation/TranslatedTexts.h"
#include "platform/WindowMessages.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>

namespace {

// Function-local storage creates the hook at its first use, and all dialogs share it. Setting an
// empty function brings the platform's file box back.
BlfImportDialog::FileChooser& Chooser()
{
    static BlfImportDialog::FileChooser chooser;
    return chooser;
}

constexpr int kMargin = 7;

} // namespace

// Maps a switch to the id of its text, which lets MakeSwitch create the label and LayoutOptions
// find it again. Every id not listed gets the delete label's id, so a further switch needs its own
// case here.
int BlfImportDialog::SwitchLabelId(int id)
{
    switch (id) {
    case IDC_IMP_SHOW_EXT: return 2037;
    case IDC_IMP_SHOW_LABEL: return 3232;
    case IDC_IMP_SHOW_LABEL2: return 2035;
    case IDC_IMP_PICKUP: return 3229;
    case IDC_IMP_BARGEIN: return 3230;
    default: return IDC_IMP_DELETE_LABEL;
    }
}

int BlfImportDialog::progressDelayMs = -1;

void BlfImportDialog::SetFileChooser(FileChooser chooser) { Chooser() = std::move(chooser); }

QString BlfImportDialog::ChooseFile(QWidget* owner, const QString& title, bool save)
{
    if (Chooser())
        return Chooser()(owner, title, save);
    const QString filter = QStringLiteral("CSV Files (*.csv)");
    return save ? QFileDialog::getSaveFileName(owner, title, QString(), filter)
                : QFileDialog::getOpenFileName(owner, title, QString(), filter);
}

BlfImportDialog::BlfImportDialog(UINT templateId, QStringList accountNames)
    : CDialog(templateId, nullptr), m_accountNames(std::move(accountNames))
{
}

BOOL BlfImportDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    const SkinLook skin = ControlsContext::Skin();
    m_background = skin.background;
    m_textColor = skin.text;
    m_font = QFont(QStringLiteral("Verdana"), 8);
    QPalette pal = palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        pal.setColor(role, m_background);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(role, m_textColor);
    setPalette(pal);
    setAutoFillBackground(true);

    CThemeFiles files;
    files.CurrentFolder();
    const QRect sw = files.ImageRect(QStringLiteral("ActiveOFF"));
    // Without the image the 24 x 24 defaults of the members stay, so the switches keep a usable
    // size.
    if (!sw.isEmpty()) {
        m_switchWidth = sw.width();
        m_switchHeight = sw.height();
    }
    m_ok = new CGdipButton(this, IDOK);
    m_cancel = new CGdipButton(this, IDCANCEL);
    const QRect small = files.ImageRect(QStringLiteral("TabSmallOFF"));
    const SkinTabFont tab = skin.tabFont;
    const std::pair<CGdipButton*, QString> buttons[2] = {{m_ok, TranslatedTexts.t_ok},
                                                         {m_cancel, TranslatedTexts.t_cancel}};
    for (const auto& [button, text] : buttons) {
        // A missing image is only logged; the dialog still opens.
        if (!button->LoadMainImage(files.ImagePath(QStringLiteral("TabSmallOFF"))))
            AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: TabSmallOFF"));
        int x = 0, y = 0;
        CThemeFiles::CenterText(this, tab.size - 40, tab.face, text, x, y, small);
        button->SetCaption(true, text, x, y, tab.face, tab.size - 40, tab.red, tab.green, tab.blue);
        // The fallback size keeps a button without an image clickable. LayoutButtons reads these
        // sizes, so it must run after this.
        button->resize(small.isEmpty() ? QSize(80, 24) : small.size());
    }
    return TRUE;
}

// Like MakeEdit and MakeCombo, creates a child that this dialog owns and gives it the id by which
// GetDlgItem finds it. Geometry is left to the layout functions.
QLabel* BlfImportDialog::MakeLabel(int id, const QString& text)
{
    auto* l = new QLabel(text, this);
    ::SetDlgCtrlID(l, id);
    l->setFont(m_font);
    return l;
}

QLineEdit* BlfImportDialog::MakeEdit(int id)
{
    auto* e = new QLineEdit(this);
    ::SetDlgCtrlID(e, id);
    e->setFont(m_font);
    return e;
}

QComboBox* BlfImportDialog::MakeCombo(int id)
{
    auto* c = new QComboBox(this);
    ::SetDlgCtrlID(c, id);
    c->setFont(m_font);
    return c;
}

// The main image shows state 0 (on) and the alternate image state 1 (off). IsOn and SetOn rely on
// the same numbering.
CGdipButton* BlfImportDialog::MakeSwitch(int id, const QString& term, bool on)
{
    auto* b = new CGdipButton(this, id);
    CThemeFiles files;
    files.CurrentFolder();
    if (!b->LoadMainImage(files.ImagePath(QStringLiteral("ActiveON"))))
        AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: ActiveON"));
    if (!b->LoadAlternateImage(files.ImagePath(QStringLiteral("ActiveOFF"))))
        AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: ActiveOFF"));
    b->resize(m_switchWidth, m_switchHeight);
    b->SetState(on ? 0 : 1);
    // The handler captures the id and looks the button up at each click. The state is turned over
    // before OnSwitchChanged runs, so an override that calls IsOn sees the new value.
    OnCommandId(id, [this, id] {
        SetOn(id, !IsOn(id));
        OnSwitchChanged(id);
    });
    MakeLabel(SwitchLabelId(id), term);
    return b;
}

// A control that does not exist, or is no image button, counts as off. That is how Options reports
// ShowLabel2 as false after MakeOptions(false).
bool BlfImportDialog::IsOn(int id) const
{
    auto* b = qobject_cast<CGdipButton*>(GetDlgItem(id));
    return b && b->GetState() == 0;
}

void BlfImportDialog::SetOn(int id, bool on)
{
    if (auto* b = qobject_cast<CGdipButton*>(GetDlgItem(id))) {
        b->SetState(on ? 0 : 1);
        b->update();
    }
}

void BlfImportDialog::MakeOptions(bool withLabel2)
{
    m_withLabel2 = withLabel2;
    MakeSwitch(IDC_IMP_SHOW_EXT, TranslatedTexts.t_blf_show_extension, true);
    MakeSwitch(IDC_IMP_SHOW_LABEL, TranslatedTexts.t_blf_show_label1, true);
    if (withLabel2)
        MakeSwitch(IDC_IMP_SHOW_LABEL2, TranslatedTexts.t_blf_show_label2, true);
    MakeSwitch(IDC_IMP_PICKUP, TranslatedTexts.t_blf_allow_pickup, true);
    MakeSwitch(IDC_IMP_BARGEIN, TranslatedTexts.t_blf_allow_bargein, false);
    const QString colon = QStringLiteral(":");
    MakeLabel(1028, TranslatedTexts.t_blf_monitor_account + colon);
    MakeLabel(1801, TranslatedTexts.t_blf_dial_account + colon);
    MakeLabel(1802, TranslatedTexts.t_blf_monitor_mode + colon);
    MakeLabel(1803, TranslatedTexts.t_blf_dial_mode + colon);
    // The automatic choice takes index 0 and the accounts follow in order, so the list index is
    // already the stored form of the account: the second name sits at index 2, meaning account 1
    // counted from 0.
    for (int id : {IDC_IMP_MONITOR_ACCOUNT, IDC_IMP_DIAL_ACCOUNT}) {
        QComboBox* c = MakeCombo(id);
        c->addItem(TranslatedTexts.t_blf_auto);
        c->addItems(m_accountNames);
        c->setCurrentIndex(0);
    }
    QComboBox* monitor = MakeCombo(IDC_IMP_MONITOR_MODE);
    monitor->addItems({TranslatedTexts.t_disabled, TranslatedTexts.t_blf_continuous});
    // The first choice follows the application setting; any SubscribeMode other than 1 starts as
    // disabled.
    monitor->setCurrentIndex(AppSettings.SubscribeMode == 1 ? 1 : 0);
    QComboBox* dial = MakeCombo(IDC_IMP_DIAL_MODE);
    dial->addItems({TranslatedTexts.t_disabled, TranslatedTexts.t_enabled});
    dial->setCurrentIndex(1);
}

// Needs MakeOptions to have run, since only the switches are checked for being absent. With 24
// pixel switches and top 10, five switches end at 130, the account lists start at 137 and the mode
// lists at 176, and 215 is returned as the first free y.
int BlfImportDialog::LayoutOptions(int top)
{
    const int w = m_switchWidth, h = m_switchHeight;
    int y = top;
    for (int id : {int(IDC_IMP_SHOW_EXT), int(IDC_IMP_SHOW_LABEL), int(IDC_IMP_SHOW_LABEL2), int(IDC_IMP_PICKUP),
                   int(IDC_IMP_BARGEIN)}) {
        // A switch that was not made takes no row, so the ones below move up.
        QWidget* b = GetDlgItem(id);
        if (!b)
            continue;
        b->setGeometry(kMargin, y, w, h);
        // The text, 14 pixels high, is centred on the switch: 5 pixels down for a height of 24.
        GetDlgItem(SwitchLabelId(id))->setGeometry(w + 2 * kMargin, y + (h - 14) / 2, 220, 14);
        y += h;
    }
    y += kMargin;
    const int right = w + 154;
    GetDlgItem(1028)->setGeometry(kMargin, y, 140, 14);
    GetDlgItem(1801)->setGeometry(right, y, 140, 14);
    GetDlgItem(IDC_IMP_MONITOR_ACCOUNT)->setGeometry(kMargin, y + 14, 140, 18);
    GetDlgItem(IDC_IMP_DIAL_ACCOUNT)->setGeometry(right, y + 14, 140, 18);
    y += 14 + 25;
    GetDlgItem(1802)->setGeometry(kMargin, y, 140, 14);
    GetDlgItem(1803)->setGeometry(right, y, 140, 14);
    GetDlgItem(IDC_IMP_MONITOR_MODE)->setGeometry(kMargin, y + 14, 140, 18);
    GetDlgItem(IDC_IMP_DIAL_MODE)->setGeometry(right, y + 14, 140, 18);
    return y + 14 + 18 + kMargin;
}

// Both buttons are taken to have the width of OK. In a width of 300 with buttons 80 wide, OK
// starts at 70 and Cancel at 151, one pixel after OK ends.
void BlfImportDialog::LayoutButtons(int width, int height)
{
    const int W = m_ok->width(), H = m_ok->height();
    m_ok->move((width - 2 * W) / 2, height - kMargin - H);
    m_cancel->move((width - 2 * W) / 2 + W + 1, height - kMargin - H);
}

BlfImportOptions BlfImportDialog::Options() const
{
    BlfImportOptions o;
    o.ShowExt = IsOn(IDC_IMP_SHOW_EXT);
    o.ShowLabel = IsOn(IDC_IMP_SHOW_LABEL);
    o.ShowLabel2 = IsOn(IDC_IMP_SHOW_LABEL2);
    o.PickupEnabled = IsOn(IDC_IMP_PICKUP);
    o.SpyEnabled = IsOn(IDC_IMP_BARGEIN);
    // An empty list reports -1, which becomes 0, as does a list that does not exist. This also
    // applies to DialMode, whose default in BlfImportOptions is 1.
    auto index = [this](int id) {
        auto* c = qobject_cast<QComboBox*>(GetDlgItem(id));
        return c ? std::max(c->currentIndex(), 0) : 0;
    };
    o.MonitorAccountId = index(IDC_IMP_MONITOR_ACCOUNT);
    o.DialAccountId = index(IDC_IMP_DIAL_ACCOUNT);
    o.MonitorMode = index(IDC_IMP_MONITOR_MODE);
    o.DialMode = index(IDC_IMP_DIAL_MODE);
    return o;
}

// The hook, when set, replaces the alert completely, and its answer is returned unchanged.
int BlfImportDialog::Ask(const QString& caption, const QString& text)
{
    if (confirm)
        return confirm(caption, text);
    MessageAlert alert(caption, text, this);
    return alert.DoModal();
}

// The caller must pass the returned box to EndProgress, or this dialog stays disabled.
MessageProgressBar* BlfImportDialog::BeginProgress(const QString& caption, int maximum)
{
    auto* progress = new MessageProgressBar(caption, TranslatedTexts.t_wait, nullptr);
    progress->Create();
    ::SendMessage(progress->GetSafeHwnd(), WM_PROGRESS_RANGE, 0, maximum);
    progress->show();
    // Disabled before messages are pumped, so that clicks handled during the wait cannot start a
    // second import or close the dialog.
    setEnabled(false);
    // The import that follows may keep the thread busy, so the box gets its chance to paint here.
    WaitWithMessagePump(progressDelayMs >= 0 ? progressDelayMs : progress->showDelay);
    return progress;
}

void BlfImportDialog::EndProgress(MessageProgressBar* progress)
{
    progress->hide();
    // Deletion is deferred to the event loop, which lets messages still pending for the box
    // finish. The caller must not use the pointer afterwards.
    progress->deleteLater();
    setEnabled(true);
}
