// The do-not-disturb dialog: construction, theme, layout, the Settings page
// and OK. The greetings and the message list are in CForwardMessages.cpp.
#include "history/CForward.h"

#include "configdlg/ConfigStore.h"
#include "controls/CGdipButton.h"
#include "controls/ConsoleHost.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/OperatorStatus.h"
#include "foundation/TranslatedTexts.h"
#include "history/DialogLook.h"
#include "history/GreetingFiles.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "sipengine/DoNotDisturb.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>

// The visible page: 0 is Settings, 1 the message list. UpdateModeButtons reads this variable and
// not ShowPage's argument. The constructor sets it anew, so no page is carried over from an
// earlier dialog.
int dndPage = 0;
// The mode picked in the dialog: 0 ready, 1 busy, 3 redirect, 4 message box. It becomes
// operatorStatus only in OnBnClickedOk, so a click on a mode button alone does not change the
// operator's status.
int dndMode = 0;

namespace {
// Several sums below contain the same distance as a plain 7, 14 or 28, so changing this constant
// alone moves only some of the controls.
constexpr int kMargin = 7;

struct ButtonLook {
    int id;
    const char* main;
    const char* alternate;
};
const ButtonLook kButtons[] = {
    {CForward::IDC_TAB_SETTINGS, "TabON", "TabOFF"},
    {CForward::IDC_TAB_MESSAGES, "TabON", "TabOFF"},
    {CForward::IDC_STANDARD, "DNDActiveON", "DNDActiveOFF"},
    {CForward::IDC_BUSY, "DNDBusyON", "DNDBusyOFF"},
    {CForward::IDC_TRANSFER, "DNDTransferON", "DNDTransferOFF"},
    {CForward::IDC_MESSAGEBOX, "DNDMessageBoxON", "DNDMessageBoxOFF"},
    {CForward::IDC_PLAY_GREETING, "DNDPlayOFF", "DNDPlayON"},
    {CForward::IDC_RECORD, "DNDRecordOFF", "DNDRecordON"},
    {CForward::IDC_DELETE_GREETING, "DNDDelete", ""},
    {CForward::IDC_PLAY_REC, "DNDPlayOFF", "DNDPlayON"},
    {CForward::IDC_DELETE_REC, "DNDDelete", ""},
    {IDOK, "TabSmallOFF", ""},
    {IDCANCEL, "TabSmallOFF", ""},
};

// The recording limits in list order: value and text.
QList<QPair<int, QString>> RecordLimits()
{
    // The value travels as the item's data, so the texts can change with the language: -1 is no
    // recording, 0 no limit, and the rest are minutes.
    const TranslatedTextsRecord& t = TranslatedTexts;
    QList<QPair<int, QString>> items{{-1, t.t_dnd_disable_recording},
                                     {1, QStringLiteral("1 ") + t.t_dnd_minute_recording}};
    for (int minutes : {2, 5, 10, 20, 30})
        items.append({minutes, QString::number(minutes) + QLatin1Char(' ') + t.t_dnd_minutes_recording});
    items.append({0, t.t_dnd_unlimited_recording});
    return items;
}

// Controls shown on each page and mode (the tabs, OK and Cancel always are).
const int kMessageControls[] = {CForward::IDC_REC_LIST, CForward::IDC_PLAY_REC, CForward::IDC_DELETE_REC};
const int kStandardControls[] = {CForward::IDC_STANDARD, CForward::IDC_READY_LABEL};
const int kModeControls[] = {CForward::IDC_DND_STATUS,   CForward::IDC_BUSY,           CForward::IDC_TRANSFER,
                             CForward::IDC_MESSAGEBOX,   CForward::IDC_BUSY_LABEL,     CForward::IDC_REDIRECT_LABEL,
                             CForward::IDC_MSGBOX_LABEL};
const int kTransferControls[] = {CForward::IDC_FORWARD_NUMBER, CForward::IDC_TO_NUMBER_LABEL};
const int kGreetingControls[] = {CForward::IDC_GREETING,     CForward::IDC_PLAY_GREETING, CForward::IDC_RECORD,
                                 CForward::IDC_DELETE_GREETING, CForward::IDC_RECORD_LIMIT, CForward::IDC_PLAYED_LABEL};
} // namespace

CForward::CForward(QWidget* parent) : CDialog(IDD, parent)
{
    // What the window's creation sets up: the page and the mode start afresh.
    dndPage = consoleHost().IsMessageWaiting() ? 1 : 0;
    dndMode = operatorStatus;
    m_font = QFont(QStringLiteral("Verdana"));
    m_font.setPointSize(8);
    CreateControls();

    OnCommandId(IDC_STANDARD, [this] { OnBnClickedStandard(); });
    OnCommandId(IDC_BUSY, [this] { OnBnClickedBusy(); });
    OnCommandId(IDC_TRANSFER, [this] { OnBnClickedTransfer(); });
    OnCommandId(IDC_MESSAGEBOX, [this] { OnBnClickedMessageBox(); });
    OnCommandId(IDC_TAB_SETTINGS, [this] { OnBnClickedSettings(); });
    OnCommandId(IDC_TAB_MESSAGES, [this] { OnBnClickedMessages(); });
    OnCommandId(IDC_PLAY_GREETING, [this] { OnBnClickedPlayGreeting(); });
    OnCommandId(IDC_RECORD, [this] { OnBnClickedRecord(); });
    OnCommandId(IDC_DELETE_GREETING, [this] { OnBnClickedDeleteGreeting(); });
    OnCommandId(IDC_PLAY_REC, [this] { OnBnClickedPlayRec(); });
    // ID_REC_PLAY and the button run the same handler, as do ID_REC_DELETE and its button below.
    OnCommandId(ID_REC_PLAY, [this] { OnBnClickedPlayRec(); });
    OnCommandId(IDC_DELETE_REC, [this] { OnBnClickedDeleteRec(); });
    OnCommandId(ID_REC_DELETE, [this] { OnBnClickedDeleteRec(); });
    OnCommandId(ID_WAVE_DONE, [this] { OnWaveDone(); });
}

// Covers a dialog that is destroyed without going through done().
CForward::~CForward() { StopSound(); }

// Null when the id belongs to no CGdipButton. Callers that do not test the result rely on
// CreateControls having made a button for each row of kButtons.
CGdipButton* CForward::Button(int id) const { return qobject_cast<CGdipButton*>(GetDlgItem(id)); }

void CForward::CreateControls()
{
    for (const ButtonLook& look : kButtons)
        new CGdipButton(this, look.id);
    for (int id : {IDC_READY_LABEL, IDC_BUSY_LABEL, IDC_REDIRECT_LABEL, IDC_MSGBOX_LABEL, IDC_TO_NUMBER_LABEL,
                   IDC_PLAYED_LABEL}) {
        auto* label = new QLabel(this);
        ::SetDlgCtrlID(label, id);
    }
    const auto combo = [this](int id, bool editable) {
        auto* box = new QComboBox(this);
        ::SetDlgCtrlID(box, id);
        box->setEditable(editable);
        return box;
    };
    m_dndStatus = combo(IDC_DND_STATUS, false);
    m_forwardNumber = combo(IDC_FORWARD_NUMBER, true);
    m_forwardNumber->lineEdit()->setMaxLength(253);
    m_forwardNumber->setInsertPolicy(QComboBox::NoInsert);
    m_greeting = combo(IDC_GREETING, false);
    m_recordLimit = combo(IDC_RECORD_LIMIT, false);
    m_recList = new QTreeWidget(this);
    ::SetDlgCtrlID(m_recList, IDC_REC_LIST);
}

// The order matters: the theme's pictures give the sizes, CenterDialog sets m_height, and
// LayoutControls hangs the OK row from it. Texts and lists are filled afterwards, and FitToTexts
// then measures them and lays everything out a second time.
BOOL CForward::OnInitDialog()
{
    CDialog::OnInitDialog();
    setWindowTitle(TranslatedTexts.t_dnd);
    // The constructor has already used this flag to choose the page, so it can be cleared now.
    consoleHost().SetMessageWaiting(false);
    dndMode = operatorStatus;

    LoadTheme();
    CenterDialog();
    LayoutControls();
    if (dndMode == 3)
        LayoutTransferRow();
    else if (dndMode == 4)
        LayoutMessageBoxRows();
    ShowPage(dndPage, dndMode);

    const TranslatedTextsRecord& t = TranslatedTexts;
    const QRect tab = DialogLook::ImageRect(QStringLiteral("TabOFF"), QRect(0, 0, 96, 30));
    const QRect small = DialogLook::ImageRect(QStringLiteral("TabSmallOFF"), QRect(0, 0, 75, 23));
    DialogLook::SetCaption(this, Button(IDC_TAB_SETTINGS), t.t_dnd_settings, tab);
    DialogLook::SetCaption(this, Button(IDC_TAB_MESSAGES), t.t_dnd_messages, tab);
    DialogLook::SetCaption(this, Button(IDOK), t.t_ok, small, 40);
    DialogLook::SetCaption(this, Button(IDCANCEL), t.t_cancel, small, 40);

    // The ready label is left out because ShowPage sets its text according to the mode.
    const std::pair<int, QString> labels[] = {{IDC_BUSY_LABEL, t.t_dnd_operator_busy},
                                              {IDC_REDIRECT_LABEL, t.t_dnd_redirect_calls},
                                              {IDC_MSGBOX_LABEL, t.t_dnd_message_box},
                                              {IDC_TO_NUMBER_LABEL, t.t_dnd_to_number + QLatin1Char(':')},
                                              {IDC_PLAYED_LABEL, t.t_dnd_played_message + QLatin1Char(':')}};
    for (const auto& [id, text] : labels)
        SetDlgItemText(id, text);
    // Must come before FitToTexts, since LabelWidth measures with each label's own font.
    for (QLabel* label : findChildren<QLabel*>())
        label->setFont(m_font);

    SetButtons({IDC_PLAY_GREETING, IDC_RECORD, IDC_DELETE_GREETING}, 0);
    SetButtons({IDC_PLAY_REC, IDC_DELETE_REC}, 2);
    FillSelectors();
    FillGreetings(AppSettings.PlayMessage);
    SetUpRecList();
    UpdateSortHeader();
    FillRecList();
    // Stays last: it measures the texts, entries and columns filled in above.
    FitToTexts();
    return TRUE;
}

void CForward::LoadTheme()
{
    DialogLook::ApplyColours(this);
    // Taken after ApplyColours, so the brush and the buttons' background follow the palette it
    // leaves behind.
    const QColor background = palette().color(QPalette::Window);
    m_brush = QBrush(background);
    const TranslatedTextsRecord& t = TranslatedTexts;
    for (const ButtonLook& look : kButtons) {
        CGdipButton* button = Button(look.id);
        button->SetBackColor(background.red(), background.green(), background.blue());
        DialogLook::LoadImages(button, QString::fromLatin1(look.main), QString::fromLatin1(look.alternate));
    }
    const std::pair<int, QString> tips[] = {{IDC_STANDARD, t.t_dnd_ready},
                                            {IDC_BUSY, t.t_dnd_busy},
                                            {IDC_TRANSFER, t.t_dnd_redirect_calls},
                                            {IDC_MESSAGEBOX, t.t_dnd_message_box},
                                            {IDC_PLAY_GREETING, t.t_dnd_play_message},
                                            {IDC_RECORD, t.t_dnd_record_new_message},
                                            {IDC_DELETE_GREETING, t.t_dnd_delete_message},
                                            {IDC_PLAY_REC, t.t_dnd_play_message},
                                            {IDC_DELETE_REC, t.t_dnd_delete_message}};
    for (const auto& [id, text] : tips)
        Button(id)->SetTooltip(text, true);
}

// Fills the three selection boxes from the settings in memory. The value of each entry is kept as
// item data, because sorting by text changes the positions.
void CForward::FillSelectors()
{
    const TranslatedTextsRecord& t = TranslatedTexts;
    // A stored DND_Status that is neither choice shows (and OK stores) "always".
    m_dndStatus->clear();
    m_dndStatus->addItem(t.t_dnd_state_always, 0);
    m_dndStatus->addItem(t.t_dnd_state_onbusy, 1);
    m_dndStatus->model()->sort(0);
    m_dndStatus->setCurrentIndex(std::max(0, m_dndStatus->findData(AppSettings.DND_Status == 1 ? 1 : 0)));

    m_forwardNumber->clear();
    int match = -1;
    for (int i = 0; i < blfRuntimeCount && i < BlfTableSize; ++i) {
        const blf_t& e = BlfRuntimeTable[i];
        m_forwardNumber->addItem(QStringLiteral("%1 - %2 %3").arg(e.Ext, e.Label, e.Label2).left(254), e.Ext);
    }
    m_forwardNumber->model()->sort(0);
    // Searched only after sorting, since sorting moves the entries. If an extension is listed
    // twice, the first in sorted order is taken.
    for (int i = 0; i < m_forwardNumber->count() && match < 0; ++i)
        if (m_forwardNumber->itemData(i).toString() == ForwardNumber)
            match = i;
    // Index -1 also empties the edit field, so the typed number must be set after this call.
    m_forwardNumber->setCurrentIndex(match);
    if (match < 0)
        m_forwardNumber->setEditText(ForwardNumber);

    m_recordLimit->clear();
    for (const auto& [value, text] : RecordLimits())
        m_recordLimit->addItem(text, value);
    // A limit that is not offered, such as 3, selects nothing, and OnBnClickedOk then takes -1,
    // recording disabled.
    m_recordLimit->setCurrentIndex(m_recordLimit->findData(amRecordLimit));
}

// Works out the height from the picture sizes, fixes the window at m_width by m_height and centres
// it. FitToTexts calls it again once m_width has changed.
void CForward::CenterDialog()
{
    const QRect a = DialogLook::ImageRect(QStringLiteral("DNDActiveOFF"), QRect(0, 0, 44, 44));
    const QRect tab = DialogLook::ImageRect(QStringLiteral("TabOFF"), QRect(0, 0, 96, 30));
    const QRect p = DialogLook::ImageRect(QStringLiteral("DNDPlayOFF"), QRect(0, 0, 32, 32));
    // With buttons of 44, tabs of 30 and play pictures of 32 this gives 49 + 30 + 14 + 176 + 21 +
    // 64 = 354.
    m_height = 7 * 7 + tab.height() + 14 + 4 * a.height() + 21 + 2 * p.height();
    // The OK and Cancel row stays below the answering machine's record-limit
    // list, whatever the sizes of the theme's pictures.
    const QRect small = DialogLook::ImageRect(QStringLiteral("TabSmallOFF"), QRect(0, 0, 75, 23));
    // Repeats the sums of LayoutMessageBoxRows and must change with them. With the same sizes the
    // list ends at 44 + 153 + 15 + 42 + 32 + 22 = 308.
    const int recordLimitBottom =
        tab.height() + 14 + 3 * (a.height() + 7) + a.height() / 2 - 7 + 42 + std::max(21, p.height()) + 22;
    // Here 308 + 7 + 23 + 37 = 375 beats 354, so the OK row starts at 315, one margin below the
    // list.
    m_height = std::max(m_height, recordLimitBottom + kMargin + small.height() + 37);
    setFixedSize(m_width, m_height);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    move(area.x() + (area.width() - m_width) / 2, area.y() + (area.height() - m_height) / 2);
}

// Sets the base positions, which modes 3 and 4 then change through their own layout methods.
// Calling it again undoes an earlier LayoutTransferRow. It needs m_width and m_height to be set.
void CForward::LayoutControls()
{
    const QRect a = DialogLook::ImageRect(QStringLiteral("DNDActiveOFF"), QRect(0, 0, 44, 44));
    const QRect t = DialogLook::ImageRect(QStringLiteral("TabOFF"), QRect(0, 0, 96, 30));
    const QRect s = DialogLook::ImageRect(QStringLiteral("TabSmallOFF"), QRect(0, 0, 75, 23));
    const QRect p = DialogLook::ImageRect(QStringLiteral("DNDPlayOFF"), QRect(0, 0, 32, 32));
    const int W = m_width, H = m_height;
    // With tabs 30 high and buttons of 44, the rows start at 44, 95, 146 and 197.
    const auto y = [&](int k) { return t.height() + 14 + k * (a.height() + 7); };
    const auto place = [this](int id, int x, int top, int w, int h) {
        if (QWidget* c = GetDlgItem(id))
            c->setGeometry(x, top, w, h);
    };
    const int tabsX = (W - (2 * t.width() + 1)) / 2;
    place(IDC_TAB_SETTINGS, tabsX, kMargin, t.width(), t.height());
    place(IDC_TAB_MESSAGES, tabsX + t.width() + 1, kMargin, t.width(), t.height());
    const int okX = (W - (2 * s.width() + 1)) / 2;
    place(IDOK, okX, H - s.height() - 37, s.width(), s.height());
    place(IDCANCEL, okX + s.width() + 1, H - s.height() - 37, s.width(), s.height());

    const int labelX = kMargin + a.width() + kMargin;
    place(IDC_STANDARD, kMargin, y(0), a.width(), a.height());
    const int readyWidth = LabelWidth(IDC_READY_LABEL, 180);
    place(IDC_READY_LABEL, labelX, y(0) + a.height() / 2 - 7, readyWidth, 14);
    const int statusX = labelX + readyWidth + kMargin;
    place(IDC_DND_STATUS, statusX, y(0) + a.height() / 2 - 11, ChoiceWidth(IDC_DND_STATUS, 160, statusX), 22);
    const std::pair<int, int> rows[] = {{IDC_BUSY, IDC_BUSY_LABEL},
                                        {IDC_TRANSFER, IDC_REDIRECT_LABEL},
                                        {IDC_MESSAGEBOX, IDC_MSGBOX_LABEL}};
    // The three choices stand one button width further right than the standard button, which has
    // row 0 to itself, hence k - 1 for the array.
    for (int k = 1; k <= 3; ++k) {
        place(rows[k - 1].first, kMargin + a.width(), y(k), a.width(), a.height());
        place(rows[k - 1].second, kMargin + 2 * a.width() + kMargin, y(k) + a.height() / 2 - 7,
              LabelWidth(rows[k - 1].second, 210), 14);
    }
    // The 28 is four margins: one left of the list, one before the buttons and two at the right
    // edge. At 600 with 32-pixel pictures the list is 540 wide.
    const int listWidth = W - 28 - p.width();
    place(IDC_REC_LIST, kMargin, y(0), listWidth, 70 + 4 * a.height());
    place(IDC_PLAY_REC, kMargin + listWidth + kMargin, y(0), p.width(), p.height());
    place(IDC_DELETE_REC, kMargin + listWidth + kMargin, y(0) + p.height(), p.width(), p.height());
}

// Opens room for the number below the redirect row by moving the message box row down. It must
// follow LayoutControls, which would otherwise put that row back.
void CForward::LayoutTransferRow()
{
    const QRect a = DialogLook::ImageRect(QStringLiteral("DNDActiveOFF"), QRect(0, 0, 44, 44));
    const QRect t = DialogLook::ImageRect(QStringLiteral("TabOFF"), QRect(0, 0, 96, 30));
    const int x2 = 2 * a.width() + 34;
    const int y2 = t.height() + 14 + 2 * (a.height() + 7);
    const int label2 = y2 + a.height() / 2 - 7;
    GetDlgItem(IDC_TO_NUMBER_LABEL)->setGeometry(x2, label2 + 28, LabelWidth(IDC_TO_NUMBER_LABEL, 210), 14);
    GetDlgItem(IDC_FORWARD_NUMBER)->setGeometry(x2, label2 + 42, ChoiceWidth(IDC_FORWARD_NUMBER, 150, x2), 22);
    // With 44-pixel buttons and 30-pixel tabs y2 is 146, the number box ends at 146 + 15 + 42 + 22
    // = 225, and the message box button moves from 197 to 146 + 44 + 35 = 225, directly below it.
    const int moved = y2 + a.height() + 35;
    GetDlgItem(IDC_MESSAGEBOX)->move(kMargin + a.width(), moved);
    GetDlgItem(IDC_MSGBOX_LABEL)->move(kMargin + 2 * a.width() + kMargin, moved + a.height() / 2 - 7);
}

// Places the greeting controls under the message box row, the last one, so no other row has to
// move. CenterDialog has reserved the height for them.
void CForward::LayoutMessageBoxRows()
{
    const QRect a = DialogLook::ImageRect(QStringLiteral("DNDActiveOFF"), QRect(0, 0, 44, 44));
    const QRect t = DialogLook::ImageRect(QStringLiteral("TabOFF"), QRect(0, 0, 96, 30));
    const QRect p = DialogLook::ImageRect(QStringLiteral("DNDPlayOFF"), QRect(0, 0, 32, 32));
    const int x2 = 2 * a.width() + 34;
    const int label3 = t.height() + 14 + 3 * (a.height() + 7) + a.height() / 2 - 7;
    GetDlgItem(IDC_PLAYED_LABEL)->setGeometry(x2, label3 + 28, LabelWidth(IDC_PLAYED_LABEL, 210), 14);
    // The greeting's buttons follow its chooser.
    const int greetingWidth = ChoiceWidth(IDC_GREETING, 150, x2);
    // The chooser gives way to its three buttons: at width 600, x2 122 and pictures of 32 it may
    // be at most 600 - 122 - 96 - 14 = 368 wide.
    GetDlgItem(IDC_GREETING)->setGeometry(x2, label3 + 42, std::min(greetingWidth, m_width - x2 - 3 * p.width() - 2 * kMargin), 22);
    int x = x2 + GetDlgItem(IDC_GREETING)->width() + kMargin;
    for (int id : {IDC_PLAY_GREETING, IDC_RECORD, IDC_DELETE_GREETING}) {
        GetDlgItem(id)->setGeometry(x, label3 + 42, p.width(), p.height());
        x += p.width();
    }
    GetDlgItem(IDC_RECORD_LIMIT)->setGeometry(x2, label3 + 42 + std::max(21, p.height()),
                                              ChoiceWidth(IDC_RECORD_LIMIT, 150, x2), 22);
}

// Width for a combo box at x: as wide as its longest entry asks and not below least, except that
// the right margin has the last word.
int CForward::ChoiceWidth(int id, int least, int x) const
{
    auto* box = qobject_cast<QComboBox*>(GetDlgItem(id));
    if (!box)
        return least;
    // The box's own measure of its longest entry in its font, with its frame
    // and arrow.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    const int wanted = std::max(least, box->sizeHint().width());
    // With least 150 and x 122 in a 600 window there is room for 471: a wanted 400 stays 400, a
    // wanted 500 becomes 471.
    return std::max(std::min(least, m_width - x - kMargin), std::min(wanted, m_width - x - kMargin));
}

// Measures the text the label holds now, so text and font must be set first. A missing label
// yields least.
int CForward::LabelWidth(int id, int least) const
{
    auto* label = qobject_cast<QLabel*>(GetDlgItem(id));
    return label ? std::max(least, QFontMetrics(label->font()).horizontalAdvance(label->text()) + 1) : least;
}

// Widens the dialog to what the texts need, then repeats the whole layout, because the first pass
// ran before the lists and texts were filled.
void CForward::FitToTexts()
{
    FitRecColumns();
    const QRect a = DialogLook::ImageRect(QStringLiteral("DNDActiveOFF"), QRect(0, 0, 44, 44));
    const QRect p = DialogLook::ImageRect(QStringLiteral("DNDPlayOFF"), QRect(0, 0, 32, 32));
    int listWidth = 2 * m_recList->frameWidth() + m_recList->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int c = 0; c < m_recList->columnCount(); ++c)
        listWidth += m_recList->columnWidth(c);
    auto choice = [this](int id) {
        auto* box = qobject_cast<QComboBox*>(GetDlgItem(id));
        if (!box)
            return 0;
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return box->sizeHint().width();
    };
    const int x2 = 2 * a.width() + 34;
    // Each sum is a layout formula solved for the window width, such as listWidth + 28 + p.width()
    // for W - 28 - p.width() in LayoutControls, and has to change with it.
    const int wanted = std::max({600, listWidth + 28 + p.width(), x2 + choice(IDC_FORWARD_NUMBER) + kMargin,
                                 x2 + choice(IDC_GREETING) + 3 * p.width() + 2 * kMargin});
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    // The lower limit of 600 wins over the screen's. On a 1024-pixel screen a wanted 1200 becomes
    // 992, while a wanted 700 stays.
    m_width = std::max(600, std::min(wanted, screenWidth - 32));
    CenterDialog();
    LayoutControls();
    if (dndMode == 3)
        LayoutTransferRow();
    else if (dndMode == 4)
        LayoutMessageBoxRows();
    // Once more, as LayoutControls has now given the list its final width.
    FitRecColumns();
}

// Works as a switch: ready becomes busy, and any other mode goes back to ready. The layout is
// reset first in case the redirect row had pushed the message box row down.
void CForward::OnBnClickedStandard()
{
    LayoutControls();
    dndMode = dndMode == 0 ? 1 : 0;
    ShowPage(0, dndMode);
}

void CForward::OnBnClickedBusy()
{
    LayoutControls();
    dndMode = 1;
    ShowPage(0, dndMode);
}

void CForward::OnBnClickedTransfer()
{
    LayoutControls();
    LayoutTransferRow();
    dndMode = 3;
    ShowPage(0, dndMode);
}

void CForward::OnBnClickedMessageBox()
{
    LayoutControls();
    LayoutMessageBoxRows();
    dndMode = 4;
    ShowPage(0, dndMode);
}

void CForward::OnBnClickedSettings()
{
    dndPage = 0;
    ShowPage(dndPage, dndMode);
}

void CForward::OnBnClickedMessages()
{
    dndPage = 1;
    ShowPage(dndPage, dndMode);
}

// Decides visibility from the page and mode alone, so the earlier state does not matter. Mode 4 on
// page 0, for example, shows the standard, mode and greeting groups and hides the rest.
void CForward::ShowPage(int page, int mode)
{
    const bool settings = page == 0;
    for (int id : kMessageControls)
        ShowDlgItem(id, !settings);
    for (int id : kStandardControls)
        ShowDlgItem(id, settings);
    for (int id : kModeControls)
        ShowDlgItem(id, settings && mode != 0);
    for (int id : kTransferControls)
        ShowDlgItem(id, settings && mode == 3);
    for (int id : kGreetingControls)
        ShowDlgItem(id, settings && mode == 4);
    if (settings)
        SetDlgItemText(IDC_READY_LABEL, mode == 0 ? TranslatedTexts.t_dnd_operator_ready
                                                  : TranslatedTexts.t_dnd_operator_not_ready);
    // Reads dndPage and dndMode, so callers set these before calling ShowPage.
    UpdateModeButtons();
}

void CForward::UpdateModeButtons()
{
    // First everything is switched off, then one tab and one mode button are switched on with
    // state 0.
    SetButtons({IDC_STANDARD, IDC_BUSY, IDC_TRANSFER, IDC_MESSAGEBOX, IDC_TAB_SETTINGS, IDC_TAB_MESSAGES}, 1);
    Button(dndPage == 1 ? IDC_TAB_MESSAGES : IDC_TAB_SETTINGS)->SetState(0);
    switch (dndMode) {
    case 1: Button(IDC_BUSY)->SetState(0); break;
    case 3:
        Button(IDC_TRANSFER)->SetState(0);
        m_forwardNumber->setFocus();
        break;
    case 4: Button(IDC_MESSAGEBOX)->SetState(0); break;
    // Takes in mode 0 and any status without a button of its own.
    default: Button(IDC_STANDARD)->SetState(0); break;
    }
}

void CForward::SetButtons(std::initializer_list<int> ids, int state)
{
    for (int id : ids)
        if (CGdipButton* b = Button(id)) {
            b->SetState(state);
            b->update();
        }
}

// Reads the controls, stores, then applies, in that order. A failure to store leaves memory and
// operator status untouched and the dialog open for another try.
void CForward::OnBnClickedOk()
{
    const QString playMessage = m_greeting->currentText().left(1023);
    const int limit = m_recordLimit->currentIndex() >= 0 ? m_recordLimit->currentData().toInt() : -1;
    // A chosen item begins with its extension and a blank; a typed number is
    // taken up to its first blank.
    const QString forward = m_forwardNumber->currentText().left(253).section(QLatin1Char(' '), 0, 0);
    // Only the two choices are ever stored.
    const int when = m_dndStatus->currentIndex() >= 0 ? m_dndStatus->currentData().toInt() : 0;

    // The three keys are stored together or not at all; nothing is applied
    // before they are.
    ConfigStore store(QStringLiteral("Config.sqlite"), QStringLiteral("OnBnClickedOk"));
    // The chain stops at the first failure, so Commit is reached only after all three updates
    // succeeded.
    const bool stored = store.IsOpen() && store.Begin() &&
                        store.UpdateSetting(QStringLiteral("ForwardNumber"), forward) &&
                        store.UpdateSetting(QStringLiteral("PlayMessage"), playMessage) &&
                        store.UpdateSetting(QStringLiteral("DND_Status"), when) && store.Commit();
    if (!stored) {
        AppLog(QStringLiteral("OnBnClickedOk"), QStringLiteral("Config.sqlite cannot be written; nothing changed"));
        MessageBox(GetSafeHwnd(),
                   QStringLiteral("The settings could not be saved (Config.sqlite cannot be written).\n"
                                  "Nothing was changed."),
                   QStringLiteral("Error Save Settings"), MB_OK | MB_ICONERROR);
        return;
    }

    operatorStatus = dndMode;
    AppSettings.PlayMessage = playMessage;
    amRecordLimit = limit;
    ForwardNumber = forward;
    AppSettings.DND_Status = when;

    // Runs after the settings are stored, so a failed copy is reported but does not undo them or
    // keep the dialog open. An empty name has nothing to copy.
    if (!playMessage.isEmpty() && !GreetingFiles().CopyToSelected(playMessage))
        MessageBox(GetSafeHwnd(),
                   QStringLiteral("The greeting \"%1\" could not be put in place; the previous greeting is "
                                  "still played.")
                       .arg(playMessage),
                   QStringLiteral("Error Copy Message"), MB_OK | MB_ICONERROR);

    consoleHost().SetOperatorStatus(operatorStatus);
    EndDialog(IDOK);
}

// Stops playback before the base class ends the dialog, whatever the result code.
void CForward::done(int result)
{
    StopSound();
    CDialog::done(result);
}
