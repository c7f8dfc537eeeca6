/*
 * Turns a line's data into what its buttons show: picture, placed texts, blink and tooltips.
 * ComputeLineLook chooses the picture and the start time by state, then adds the texts that the
 * states with a timer share; the other states return early. The button functions start from a
 * greyed look and switch it on where the state allows. LineBlinkClock is the only part that
 * remembers anything between calls: its elapsedMs measures the time in a state that the blink is
 * counted from.
 */
#include "console/LineLook.h"

#include "foundation/SIPAccount.h"

#include <QElapsedTimer>

LineBlinkClock lineBlinkClock;

// 3725 seconds give "01:02:05". The remainder keeps the sign of d, so -65 gives "00:-01:-05".
QString TimerText(int d)
{
    return QString::asprintf("%.2d:%.2d:%.2d", d / 3600, (d % 3600) / 60, (d % 3600) % 60);
}

// "sip:1001@host" is cut to "sip:1001" and then becomes "1001". Text without "@" is not shortened,
// and "sip:" is removed wherever it stands, which TransferButtonLook relies on.
QString ShortTarget(const QString& target)
{
    QString text = target;
    const int at = text.indexOf(QLatin1Char('@'));
    if (at >= 0)
        text.truncate(at);
    text.remove(QStringLiteral("sip:"));
    return text;
}

namespace {

void addText(LineLook& look, const QString& text, int x, int y, const ThemeFont& font)
{
    look.texts.append({text, x, y, font});
}

void addText(LineLook& look, const QString& text, const ThemeLineText& t) { addText(look, text, t.x, t.y, t); }

// Hover on every odd second once the line has been waiting longer than the delay.
std::optional<bool> alertBlink(qint64 elapsedMs, int delaySeconds)
{
    // Whole seconds count: with a delay of 10, 10999 ms still leaves the hover unset, second 11
    // turns it on and second 12 off.
    const qint64 seconds = elapsedMs / 1000;
    if (seconds <= delaySeconds)
        return std::nullopt;
    return (seconds % 2) == 1;
}

} // namespace

LineLook ComputeLineLook(const SIPLine& line, const LineLookInput& in)
{
    LineLook look;
    // A free line can take no call while no account is registered; a line
    // with a call keeps showing it.
    const int state = (line.state == LINE_READY && !in.anyAccountRegistered) ? LINE_UNAVAILABLE : line.state;

    // Stays unset for LINE_NOTES, which builds its own countdown text, so the shared formatting
    // after the switch leaves that text alone.
    std::optional<int> elapsed; // seconds of the timer text
    QString timer;
    switch (state) {
    case LINE_READY:
        look.picture = 0;
        return look;
    case LINE_TRYING:
    case LINE_ALERT_OUT:
    case 11:
        look.picture = 2;
        elapsed = static_cast<int>(in.now - line.callTime);
        break;
    case LINE_ALERT_IN:
        look.picture = 1;
        elapsed = static_cast<int>(in.now - line.callTime);
        if (in.ringAlertMode != 0)
            look.hover = alertBlink(in.blinkElapsedMs, in.ringAlertDelay);
        break;
    case LINE_HOLD:
        look.picture = 4;
        // A held or parked line counts from queueTime, the other timed calls from callTime.
        elapsed = static_cast<int>(in.now - line.queueTime);
        break;
    case LINE_CONNECT:
        look.picture = 3;
        elapsed = static_cast<int>(in.now - line.callTime);
        break;
    case LINE_NOTES: {
        look.picture = 3;
        // Seconds left before the note is due: with pollingCheckNotes 60 and a note suspended 57
        // seconds ago, d is 3 and the text is "-00:00:03".
        const int d = static_cast<int>(in.pollingCheckNotes - (in.now - in.noteSuspendedAt));
        timer = QStringLiteral("-") + TimerText(d);
        const int secondsField = (d % 3600) % 60;
        // The hover flips in the last seconds of each minute: on at 3 and 1, off at 2 and 0. The
        // test is against 0 because an odd negative value leaves -1, not 1.
        if (secondsField < 4)
            look.hover = (secondsField % 2) != 0;
        break;
    }
    case LINE_QUEUE:
        look.picture = 5;
        elapsed = static_cast<int>(in.now - line.queueTime);
        if (in.ringAlertMode != 0)
            look.hover = alertBlink(in.blinkElapsedMs, in.queueAlertDelay);
        break;
    case LINE_CLOSED:
        look.picture = 100;
        addText(look, in.textDisconnected, lineTextNumber);
        return look;
    case LINE_FAILED: {
        // The one text says which number failed and why.
        look.picture = 100;
        const QString why = line.failureText.isEmpty() ? in.textDndBusy : line.failureText;
        addText(look, line.number.isEmpty() ? why : line.number + QStringLiteral(": ") + why, lineTextNumber);
        return look;
    }
    default:
        look.picture = 100;
        return look;
    }
    if (elapsed)
        timer = TimerText(*elapsed);

    addText(look, line.number, lineTextNumber);
    addText(look, line.displayName, lineTextName);
    const struct {
        const QByteArray* field;
        const ThemeLineText* record;
    } contact[4] = {{&line.contactCompany, &lineTextCompany},
                    {&line.contactDepartment, &lineTextDepartment},
                    {&line.contactJobTitle, &lineTextJobTitle},
                    {&line.contactNotes, &lineTextNotes}};
    // A record of size 0 switches its contact field off; an empty field with a size still adds an
    // empty text.
    for (const auto& c : contact)
        if (c.record->size > 0)
            addText(look, QString::fromUtf8(*c.field), *c.record);
    if (!line.divertedNumber.isEmpty()) {
        const ThemeLineText& t = lineTextTimer;
        // The diversion row hangs on the timer's record: 10 below it, with the reason 20 to the
        // left of the number. The name takes its height from the name row instead.
        addText(look, line.reason, t.x - 20, t.y + 10, t);
        addText(look, line.divertedNumber, t.x, t.y + 10, t);
        addText(look, line.divertedName, t.x, lineTextName.y, t);
    }
    addText(look, timer, lineTextTimer);
    // The transfer mark and the account name share one place, so a pending transfer hides the
    // account name.
    if (!line.transferTarget.isEmpty()) {
        const QChar marker = (in.queued && line.transferMode == TRANSFER_BACKGROUND_CALL) ? QChar(0x2022) : QChar(0x00BB);
        addText(look, marker + ShortTarget(line.transferTarget), lineTextTransfer);
    } else if (in.accountCount > 1 && line.account != -1) {
        const ThemeLineText& t = lineTextTransfer;
        // Right-aligns the name by an estimated character width of a tenth of the font size: width
        // 300, 5 characters and size 80 give 300 - 5 * 8 - 5 = 255.
        const int x = in.buttonWidth - static_cast<int>(in.accountName.size()) * (t.size / 10) - 5;
        addText(look, in.accountName, x, t.y, t);
    }
    return look;
}

ButtonLook TransferButtonLook(const SIPLine& line, bool queued, int operatorStatus, const ActionTexts& texts)
{
    ButtonLook look;
    if (operatorStatus == 4)
        return look;
    QString tip = line.transferMode == TRANSFER_DIVERTED ? texts.queueTo : texts.transferTo;
    // ShortTarget runs over the joined text, so a target "sip:100@host" ends the tooltip with
    // "100". A label containing "@" would be cut there too.
    if (!line.transferTarget.isEmpty() &&
        (line.transferMode == TRANSFER_CHOOSING || line.transferMode == TRANSFER_DIVERTED))
        tip = ShortTarget(tip + QStringLiteral(" ") + QChar(0x00BB) + QStringLiteral(" ") + line.transferTarget);
    // A queued line gets no button while connected, but does get one on hold.
    if (line.state == LINE_CONNECT && !queued) {
        look.state = 0;
        look.tooltip = tip;
    } else if (line.state == LINE_HOLD) {
        look.state = line.transferMode == TRANSFER_DIVERTED ? 5 : 0;
        look.tooltip = tip;
    }
    return look;
}

// Decides in three steps, each overriding the one before: the state, then a pending transfer, then
// the answering machine.
ButtonLook HangupButtonLook(const SIPLine& line, bool queued, const ActionTexts& texts)
{
    ButtonLook look;
    switch (line.state) {
    case LINE_TRYING:
    case LINE_ALERT_OUT:
    case LINE_ALERT_IN:
    case LINE_HOLD:
    case LINE_CONNECT:
    case LINE_TRANSFERRING:
    case LINE_HUNGUP:
    case LINE_CLOSED:
    case LINE_FAILED:
    case LINE_QUEUE:
        look = {0, texts.hangup};
        break;
    case LINE_NOTES:
        look = {4, texts.hangup};
        break;
    default:
        break;
    }
    if (line.transferMode != TRANSFER_NONE || !line.transferTarget.isEmpty())
        look = {5, queued ? texts.cancelQueue : texts.cancelTransfer};
    // The answering machine greys even a pending transfer, except in LINE_NOTES, where the button
    // must stay usable.
    if (line.machineAnswered && line.state != LINE_NOTES)
        look = {100, QString()};
    return look;
}

int CardButtonState(const SIPLine& line)
{
    switch (line.state) {
    case LINE_TRYING:
    case LINE_ALERT_OUT:
    case LINE_ALERT_IN:
    case LINE_HOLD:
    case LINE_CONNECT:
    case LINE_QUEUE:
        break;
    default:
        return 100;
    }
    // A card needs a number to open with; "unknown" in any letter case counts as none.
    if (line.number.isEmpty() || line.number.compare(QStringLiteral("unknown"), Qt::CaseInsensitive) == 0)
        return 100;
    return 0;
}

int AccountButtonState(int regState, bool selected)
{
    switch (regState) {
    case REG_FAILED: return 3;
    case REG_REGISTERING: return 1;
    case REG_REGISTERED: return selected ? 0 : 4;
    default: return 100;
    }
}

// The built-in timer starts at the first call, so its values mean something only as differences.
qint64 LineBlinkClock::now() const
{
    if (m_clock)
        return m_clock();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

qint64 LineBlinkClock::elapsedMs(int line, int state)
{
    if (!isLineIndex(line))
        return 0;
    const qint64 t = now();
    // A change is noticed only when this is called, so time counts from the first call with the
    // new state. A state left and re-entered between two calls goes unnoticed.
    if (!m_known[line] || m_state[line] != state) {
        m_known[line] = true;
        m_state[line] = state;
        m_since[line] = t;
    }
    return t - m_since[line];
}

void LineBlinkClock::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // Start times read from the former clock cannot be compared with the new one's.
    reset();
}

void LineBlinkClock::reset()
{
    // Clearing the flags is enough, because elapsedMs writes state and start time anew for an
    // unknown line.
    for (int i = 0; i < MAX_LINES; ++i)
        m_known[i] = false;
}
