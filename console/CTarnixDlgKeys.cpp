// The keyboard layer of the main window: every key press of the window and of
// its tabs passes PreTranslateMessage, which turns the keys of the key table
// into named commands for ExecuteKeyCommand; the keypad buttons and the dial
// edit complete the input.
#include "console/CTarnixDlg.h"

#include "console/ConsoleSkin.h"
#include "console/KeyCommands.h"
#include "console/PanelLayout.h"
#include "console/RecentRefreshBatch.h"
#include "contacts/cContact.h"
#include "controls/CGdipButton.h"
#include "controls/CGdipLine.h"
#include "controls/CThemeFiles.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ConfigTables.h"
#include "history/cLastCall.h"
#include "sipengine/CallControl.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"
#include "sipengine/Transfers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

constexpr int kMaxDialDigits = 20;
constexpr int kMaxDialText = 254;
constexpr int kVolumeStep = 5;

// Controls of the contacts tab and the Recent tab the keyboard moves through.
constexpr int IDC_CONTACT_STATUS = 3288;
constexpr int IDC_CONTACT_NAME = 3276;
constexpr int IDC_CONTACT_DEPARTMENT = 3277;
constexpr int IDC_CONTACT_JOBTITLE = 3278;
constexpr int IDC_CONTACT_COMPANY = 3290;
constexpr int IDC_CONTACT_LIST = 3179;
constexpr int IDC_CONTACT_NUMBERS = 3180;
constexpr int IDC_CONTACT_INFO = 3286;
constexpr int IDC_CONTACT_CLEAR = 1207;
constexpr int IDC_RECENT_LIST = 3201;
// Column of the number in the additional-numbers list and in the Recent list.
constexpr int kNumberColumn = 2;

QWidget* contactItem(int id) { return contactTab ? contactTab->GetDlgItem(id) : nullptr; }
QWidget* recentItem(int id) { return recentTab ? recentTab->GetDlgItem(id) : nullptr; }

int idOf(const QWidget* w) { return w ? ::GetDlgCtrlID(w) : 0; }

// The control of the contacts tab that holds the focus (or contains it), 0 when none.
int focusedContactControl()
{
    QWidget* f = QApplication::focusWidget();
    for (QWidget* w = f; w && w != contactTab; w = w->parentWidget())
        if (const int id = idOf(w); id != 0 && contactTab && contactTab->isAncestorOf(w))
            return id;
    return 0;
}

// The number of a list's selected row: the last column of the contact list,
// column 2 of the others (its first line); at most 20 characters.
QString numberOfSelectedRow(QAbstractItemView* list)
{
    if (!list || !list->model())
        return QString();
    const QModelIndex current = list->currentIndex();
    if (!current.isValid())
        return QString();
    const int column = idOf(list) == IDC_CONTACT_LIST ? list->model()->columnCount() - 1 : kNumberColumn;
    // A Recent cell holds the number, a line feed and the caller's name.
    const QString text = list->model()->index(current.row(), column).data().toString();
    return text.section(QLatin1Char('\n'), 0, 0).left(kMaxDialDigits);
}

bool isSearchField(int id, bool advanced)
{
    if (id == IDC_CONTACT_NAME)
        return true;
    return advanced && (id == IDC_CONTACT_COMPANY || id == IDC_CONTACT_DEPARTMENT || id == IDC_CONTACT_JOBTITLE);
}

int lineCountInUse() { return SIPEngine::lineCount(); }

// The modifiers of the key press being translated (the keyboard's state for
// commands from other input paths).
Qt::KeyboardModifiers g_keyModifiers;
bool g_inKeyPress = false;

} // namespace

// ---- Key presses ----

BOOL CTarnixDlg::PreTranslateMessage(QKeyEvent* key)
{
    if (!key || key->type() != QEvent::KeyPress)
        return FALSE;
    KeyPress press;
    press.key = key->key();
    press.keypad = key->modifiers().testFlag(Qt::KeypadModifier);
    press.alt = key->modifiers().testFlag(Qt::AltModifier);

    const KeyMapping mapping = MapKeyDown(press, AppSettings.UseKeyPadForDialing != 0);
    g_keyModifiers = key->modifiers();
    g_inKeyPress = true;
    struct Done {
        ~Done() { g_inKeyPress = false; }
    } done;
    switch (mapping.route) {
    case KeyRoute::FocusCycle:
        if (currentView == VIEW_CONTACT)
            MoveContactFocus(true);
        else if (currentView == VIEW_RECENT)
            FocusListRow(recentItem(IDC_RECENT_LIST), true);
        return TRUE;
    case KeyRoute::FocusDown:
        if (currentView == VIEW_CONTACT)
            return MoveContactFocus(false) ? TRUE : FALSE;
        if (currentView == VIEW_RECENT)
            FocusListRow(recentItem(IDC_RECENT_LIST), true);
        break;
    case KeyRoute::CloseWindow:
        PostMessage(WM_CLOSE);
        return TRUE;
    case KeyRoute::None:
        break;
    }
    if (!mapping.command.isEmpty())
        ExecuteKeyCommand(mapping.command);
    if (mapping.consumed)
        return TRUE;

    // A character typed in the Contact view goes into the name search.
    const QString text = key->text();
    if (currentView == VIEW_CONTACT && text.size() == 1 && text.at(0).isPrint()) {
        const int focused = focusedContactControl();
        if (!isSearchField(focused, AppSettings.Contact_AdvancedSearch != 0)) {
            if (auto* search = qobject_cast<QLineEdit*>(contactItem(IDC_CONTACT_NAME))) {
                QString typed = text;
                if (AppSettings.LowerUpperCaseContact == 1)
                    typed = typed.toLower();
                else if (AppSettings.LowerUpperCaseContact == 2)
                    typed = typed.toUpper();
                search->setFocus();
                search->setText(typed);
                search->setCursorPosition(static_cast<int>(typed.size()));
                return TRUE;
            }
        }
    }

    return FALSE;
}

// A key press that reached the dial edit (the key table let it through).
bool CTarnixDlg::DialEditKeyPress(QKeyEvent* key)
{
    KeyPress press;
    press.key = key->key();
    press.keypad = key->modifiers().testFlag(Qt::KeypadModifier);
    QString command;
    switch (MapDialEditKey(press, AppSettings.DialDigitOnly != 0, command)) {
    case DialEditKey::Command:
        ExecuteKeyCommand(command);
        return true;
    case DialEditKey::Swallow:
        return true;
    case DialEditKey::Edit:
        break;
    }
    return false;
}

void CTarnixDlg::ExecuteKeyCommand(const QString& command)
{
    const RecentRefreshBatch batch;
    const Qt::KeyboardModifiers mods = g_inKeyPress ? g_keyModifiers : QApplication::keyboardModifiers();
    if (const QChar digit = KeypadCharacter(command); !digit.isNull()) {
        InsertDialDigit(digit);
        return;
    }
    if (command == QLatin1String("+") || command == QLatin1String("-")) {
        StepVolume(command == QLatin1String("+") ? kVolumeStep : -kVolumeStep, mods.testFlag(Qt::ControlModifier),
                   mods.testFlag(Qt::ShiftModifier));
        return;
    }
    if (!AppSettings.KeyboardMode_DNA)
        return;

    const int lines = lineCountInUse();
    const auto first = [lines](auto pred) {
        for (int i = 0; i < lines; ++i)
            if (pred(sipLines[i]))
                return i;
        return -1;
    };

    if (command == QLatin1String("Enter")) {
        // A transfer being prepared goes on; one whose call has ended waits
        // for the clean-up, and Enter serves the lines below.
        if (const int choosing = first([](const SIPLine& l) {
                return l.transferMode == TRANSFER_CHOOSING && !l.callEnded();
            });
            choosing >= 0) {
            sipEngine.transferKeyAction(choosing);
            return;
        }
        if (const int taken = first([](const SIPLine& l) {
                return l.state == LINE_CONNECT && l.transferMode == TRANSFER_TAKEN_BACK;
            });
            taken >= 0) {
            OnLineClick(taken);
            return;
        }
        if (!dialNumber.isEmpty() && AppSettings.OnContactEnterCallTransfer) {
            if (const int talking =
                    first([](const SIPLine& l) { return l.state == LINE_CONNECT || l.state == LINE_HOLD; });
                talking >= 0) {
                sipEngine.transferCall(talking, dialNumber);
                dialNumber.clear();
                return;
            }
        }
        int ringing = -1;
        for (int i = 0; i < lines; ++i)
            if (sipLines[i].state == LINE_ALERT_IN)
                ringing = i; // the last one in line order
        if (ringing >= 0) {
            OnLineClick(ringing);
            if (auto* search = qobject_cast<QLineEdit*>(contactItem(IDC_CONTACT_NAME))) {
                search->setFocus();
                search->selectAll();
            }
            return;
        }
        if (m_dialEdit && !m_dialEdit->text().isEmpty()) {
            DialFromEdit();
            return;
        }
        const QString number = SelectedNumberOfFocusedList();
        if (number.isEmpty()) {
            DialFromEdit();
            return;
        }
        lastDialledNumber = number;
        if (m_dialEdit)
            m_dialEdit->clear();
        SetTransferTarget(number);
        sipEngine.holdAllCalls();
        sipEngine.makeCall(selectedAccount, number, CALL_MODE_DIAL);
    } else if (command == QLatin1String("Esc")) {
        CancelTransferByKey();
    } else if (command.size() >= 2 && command.at(0) == QLatin1Char('F')) {
        bool ok = false;
        const int n = command.mid(1).toInt(&ok);
        if (!ok)
            return;
        if (n >= 1 && n <= 8) {
            OnLineClick(n - 1);
        } else if (n == 9) {
            if (currentView == VIEW_CONTACT) {
                const bool inNumbers = focusedContactControl() == IDC_CONTACT_NUMBERS;
                FocusListRow(contactItem(inNumbers ? IDC_CONTACT_LIST : IDC_CONTACT_NUMBERS), true);
            } else if (currentView == VIEW_RECENT) {
                FocusListRow(recentItem(IDC_RECENT_LIST), true);
            }
        } else if (n == 10) {
            NextTab();
        } else if (n == 11) {
            SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MIC_MUTE, BN_CLICKED), 0);
        } else if (n == 12) {
            sipEngine.hangupAllCalls();
            if (m_dialEdit)
                m_dialEdit->clear();
            CancelDialing();
        }
    } else if (command == QLatin1String("Backscape")) {
        OnDeleteDigit();
    } else if (command == QLatin1String("Delete")) {
        if (m_dialEdit)
            m_dialEdit->clear();
        CancelDialing();
    }
}

// Escape: the first line whose transfer is being prepared gets its caller
// back, and the consultation call of that transfer ends. Only a transfer that
// is choosing its destination has its consultation call on another line (the
// call to its target, being set up or talking); a parked transfer's call to
// the target is its own background call on the same line.
void CTarnixDlg::CancelTransferByKey()
{
    const int lines = lineCountInUse();
    int line = -1;
    for (int i = 0; i < lines && line < 0; ++i) {
        const SIPLine& l = sipLines[i];
        if ((l.state == LINE_CONNECT || l.state == LINE_HOLD || l.state == LINE_QUEUE) &&
            l.transferMode != TRANSFER_NONE)
            line = i;
    }
    if (line < 0)
        return;
    // The consultation call, found before the take-back holds it.
    const int consultation = ConsultationLine(sipLines, lines, line);
    SIPLine& l = sipLines[line];
    KillTimer(IDT_QUEUE_CALL(line));
    if (l.transferMode == TRANSFER_BACKGROUND_CALL)
        hangupQueueCall(line);
    if (l.state == LINE_QUEUE || l.state == LINE_HOLD) {
        // The take-back must not wait for the click guard of an earlier click.
        KillTimer(IDT_CLICK_GUARD);
        m_clickGuard = false;
        OnLineClick(line);
    }
    l.transferMode = TRANSFER_NONE;
    l.transferTarget.clear();
    if (CGdipLine* b = LineButton(line))
        b->SetHover(false);
    if (CGdipLine* b = TransferButton(line)) {
        b->SetHover(false);
        b->SetState(100);
    }
    RefreshLineDisplay(line);
    if (consultation >= 0)
        sipEngine.hangupCall(consultation);
}

void CTarnixDlg::NextTab()
{
    constexpr int kCycled = 4;
    int enabled = 0;
    for (int i = 0; i < tabCount; ++i)
        enabled += tabEntries[i].Enabled ? 1 : 0;
    if (enabled > 1) {
        const int count = std::min(tabCount, kCycled);
        // The entry of the current view: the one marked active, else the current tab.
        int from = currentTab;
        for (int i = 0; i < count; ++i)
            if (tabEntries[i].Active)
                from = i;
        for (int step = 1; step <= count; ++step) {
            const int next = (from + step) % count;
            if (next != from && tabEntries[next].Enabled) {
                currentView = next + 1;
                currentTab = next;
                for (int i = 0; i < tabCount; ++i)
                    tabEntries[i].Active = i == next ? 1 : 0;
                break;
            }
        }
    }
    for (int i = 0; i < tabCount; ++i)
        if (CGdipButton* b = TabButton(i))
            b->update();
    if (enabled > 1)
        ShowView(currentView);
}

// Tab (tabKey) or Down in the Contact view; true when the focus moved.
bool CTarnixDlg::MoveContactFocus(bool tabKey)
{
    const bool advanced = AppSettings.Contact_AdvancedSearch != 0;
    const int from = focusedContactControl();
    int to = 0;
    if (tabKey) {
        switch (from) {
        case IDC_CONTACT_STATUS: to = IDC_CONTACT_NAME; break;
        case IDC_CONTACT_NAME: to = advanced ? IDC_CONTACT_JOBTITLE : IDC_CONTACT_LIST; break;
        case IDC_CONTACT_JOBTITLE: to = advanced ? IDC_CONTACT_DEPARTMENT : 0; break;
        case IDC_CONTACT_DEPARTMENT: to = advanced ? IDC_CONTACT_LIST : 0; break;
        case IDC_CONTACT_LIST: to = IDC_CONTACT_NUMBERS; break;
        case IDC_CONTACT_NUMBERS: to = IDC_CONTACT_INFO; break;
        case IDC_CONTACT_CLEAR: to = advanced ? IDC_CONTACT_LIST : 0; break;
        default: break;
        }
        if (to == 0)
            to = AppSettings.BlindOperator ? IDC_CONTACT_STATUS : IDC_CONTACT_NAME;
    } else {
        switch (from) {
        case IDC_CONTACT_STATUS: to = IDC_CONTACT_NAME; break;
        case IDC_CONTACT_NAME:
        case IDC_CONTACT_JOBTITLE:
        case IDC_CONTACT_DEPARTMENT:
        case IDC_CONTACT_CLEAR: to = IDC_CONTACT_LIST; break;
        default: return false;
        }
    }
    QWidget* target = contactItem(to);
    if (!target)
        return false;
    if (to == IDC_CONTACT_LIST || to == IDC_CONTACT_NUMBERS) {
        FocusListRow(target, true);
    } else {
        target->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(target))
            edit->selectAll();
    }
    return true;
}

// Focuses a list; its first row is selected when none is, and the selected
// row's number, when not empty, becomes dialNumber.
void CTarnixDlg::FocusListRow(QWidget* list, bool dialNumberFromRow)
{
    auto* view = qobject_cast<QAbstractItemView*>(list);
    if (!view)
        return;
    view->setFocus();
    if (view->model() && !view->currentIndex().isValid() && view->model()->rowCount() > 0)
        view->setCurrentIndex(view->model()->index(0, 0));
    if (!dialNumberFromRow)
        return;
    const QString number = numberOfSelectedRow(view);
    if (!number.isEmpty())
        dialNumber = number;
}

QString CTarnixDlg::SelectedNumberOfFocusedList() const
{
    if (currentView == VIEW_CONTACT) {
        const int focused = focusedContactControl();
        if (focused == IDC_CONTACT_LIST || focused == IDC_CONTACT_NUMBERS)
            return numberOfSelectedRow(qobject_cast<QAbstractItemView*>(contactItem(focused)));
        return QString();
    }
    if (currentView == VIEW_RECENT)
        return numberOfSelectedRow(qobject_cast<QAbstractItemView*>(recentItem(IDC_RECENT_LIST)));
    return QString();
}

// ---- Volume keys ----

namespace {

void storeLevel(const char* column, int type, int level)
{
    CSQLiteDB db;
    if (!db.open(QStringLiteral("Config.sqlite"))) {
        AppLog(QStringLiteral("StepVolume"), QStringLiteral("Error Opening DB"));
        return;
    }
    db.execute(QStringLiteral("UPDATE Audio SET %1 = ? WHERE Type = ?").arg(QLatin1String(column)), {level, type});
    db.close();
}

} // namespace

void CTarnixDlg::StepVolume(int delta, bool ctrl, bool shift)
{
    const int type = std::clamp(audioDeviceType, 0, AudioProfileCount - 1);
    if (sipEngine.findConnectedLine() != -1) {
        AudioProfile& p = audioProfiles[type];
        if (!ctrl) {
            const int level = StepLevel(SliderLevel(IDC_MIC_SLIDER), delta, AppSettings.MinInputAudioLevel,
                                        AppSettings.MaxInputAudioLevel);
            if (level >= 0) {
                p.InputLevel = level;
                sipEngine.setMicVolume(level);
                SetMicMuted(false);
                MoveSlider(IDC_MIC_SLIDER, level);
                storeLevel("InputLevel", type, level);
            }
        }
        if (!shift) {
            const int level = StepLevel(SliderLevel(IDC_SPK_SLIDER), delta, AppSettings.MinOutputAudioLevel,
                                        AppSettings.MaxOutputAudioLevel);
            if (level >= 0) {
                p.OutputLevel = level;
                sipEngine.setSpeakerVolume(level);
                SetSpeakerMuted(false);
                MoveSlider(IDC_SPK_SLIDER, level);
                storeLevel("OutputLevel", type, level);
            }
        }
        return;
    }
    AudioProfile& r = audioProfiles[AUDIO_RINGER];
    if (r.Outputid <= 0)
        return;
    const int level = StepLevel(SliderLevel(IDC_RNG_SLIDER), delta, AppSettings.MinOutputAudioLevel,
                                AppSettings.MaxOutputAudioLevel);
    if (level < 0)
        return;
    r.OutputLevel = level;
    sipEngine.setRingerVolume(level);
    SetRingerMuted(level == 0);
    if (level == 0)
        sipEngine.ringerControl(0, -1);
    MoveSlider(IDC_RNG_SLIDER, level);
    storeLevel("OutputLevel", AUDIO_RINGER, level);
}

// ---- Keypad and dial edit ----

void CTarnixDlg::InsertDialDigit(QChar digit)
{
    StopTones();
    if (keypadMode == 2) {
        sipEngine.sendDtmf(activeLine, static_cast<char>(digit.toLatin1()));
        return;
    }
    if (!m_dialEdit)
        return;
    QString text = m_dialEdit->text();
    int caret = 1;
    if (text.isEmpty()) {
        text = digit;
    } else {
        const int start = m_dialEdit->hasSelectedText() ? m_dialEdit->selectionStart() : m_dialEdit->cursorPosition();
        const int length = m_dialEdit->hasSelectedText() ? static_cast<int>(m_dialEdit->selectedText().size()) : 0;
        text = (text.left(start) + digit + text.mid(start + length)).left(kMaxDialText);
        caret = start + 1;
    }
    WriteDialEdit(text, caret);
    m_dialEdit->setFocus();
    m_dialEdit->setCursorPosition(std::min(caret, static_cast<int>(m_dialEdit->text().size())));
}

void CTarnixDlg::WriteDialEdit(const QString& text, int caret)
{
    if (!m_dialEdit)
        return;
    {
        const QSignalBlocker quiet(m_dialEdit);
        m_dialEdit->setText(text);
        m_dialEdit->setCursorPosition(std::min(caret, static_cast<int>(text.size())));
    }
    OnDialEditChange();
}

void CTarnixDlg::OnDialEditChange()
{
    if (!m_dialEdit)
        return;
    // With digits only, a pasted text keeps what the keys and the keypad
    // could have typed, and the "+" that leads an international number.
    if (AppSettings.DialDigitOnly) {
        const QString text = m_dialEdit->text();
        const QString kept = DialDigitsOnly(text);
        if (kept != text) {
            const int caret = std::min(m_dialEdit->cursorPosition(), static_cast<int>(kept.size()));
            const QSignalBlocker quiet(m_dialEdit);
            m_dialEdit->setText(kept);
            m_dialEdit->setCursorPosition(caret);
        }
    }
    const QString trimmed = m_dialEdit->text().left(kMaxDialDigits).trimmed();

    // The font shrinks until the number fits its field with 20 pixels to spare.
    if (themeDialNumberFont.size > 0) {
        CThemeFiles theme;
        theme.CurrentFolder();
        const int fieldWidth = theme.BmpImageRect(QStringLiteral("DialNumber")).width();
        QFont font(themeDialNumberFont.face);
        const int size = FitDialFontSize(themeDialNumberFont.size, fieldWidth, [&](int tenths) {
            font.setPointSizeF(tenths / 10.0);
            return QFontMetrics(font).horizontalAdvance(trimmed);
        });
        font.setPointSizeF(size / 10.0);
        m_dialEdit->setFont(font);
    }

    if (m_dialEdit->text().size() > kMaxDialDigits) {
        const int caret = std::min(m_dialEdit->cursorPosition(), kMaxDialDigits);
        const QSignalBlocker quiet(m_dialEdit);
        m_dialEdit->setText(m_dialEdit->text().left(kMaxDialDigits));
        m_dialEdit->setCursorPosition(caret);
    }

    PickDialingLine(-1);
    StartDialing();
    if (AppSettings.SyncContactListOnDialDigit && contactTab && contactTab->isVisible())
        contactTab->FillList(trimmed);
}

// The keypad buttons run their key command; TRUE when the command was one of them.
bool CTarnixDlg::RouteKeyAndNoteCommand(WPARAM wParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        if (const QString command = KeypadCommand(id); !command.isEmpty()) {
            ExecuteKeyCommand(command);
            return true;
        }
        return false;
    }
    if (id == IDC_DIAL_EDIT && HIWORD(wParam) == EN_CHANGE) {
        OnDialEditChange();
        return true;
    }
    return false;
}
