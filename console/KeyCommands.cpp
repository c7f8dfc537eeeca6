/*
 * Turns key presses, keypad buttons and dial text into command names and decisions, leaving it to
 * the caller to act on them. The command strings are the link between the functions: MapKeyDown
 * and KeypadCommand both produce the "NumPad" names that KeypadCharacter turns back into a
 * character. The other helpers compute a font size, a volume step, a search address or a line
 * index from their arguments alone, and no function here changes shared state.
 */
#include "console/KeyCommands.h"

#include "foundation/HttpGet.h"
#include "sipengine/SIPLine.h"

#include <algorithm>

KeyMapping MapKeyDown(const KeyPress& press, bool useKeyPadForDialing)
{
    const int key = press.key;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return {QString(), KeyRoute::FocusCycle, true};
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return {QStringLiteral("Enter"), KeyRoute::None, true};
    if (key == Qt::Key_Escape)
        return {QStringLiteral("Esc"), KeyRoute::None, false};
    if (key == Qt::Key_Down)
        return {QString(), KeyRoute::FocusDown, false};
    // Pad keys not matched in this block fall through to the tests below. The pad's Enter never
    // gets here, as it is handled above.
    if (press.keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            if (useKeyPadForDialing)
                return {QStringLiteral("NumPad%1").arg(key - Qt::Key_0), KeyRoute::None, true};
            // With pad dialing off the digit is left unconsumed, so it goes on to the focused
            // window as ordinary input.
            return {};
        }
        if (key == Qt::Key_Asterisk)
            return useKeyPadForDialing ? KeyMapping{QStringLiteral("NumPad*"), KeyRoute::None, true} : KeyMapping{};
        // The slash key of the pad stands in for "#", which a numeric pad lacks.
        if (key == Qt::Key_Slash)
            return useKeyPadForDialing ? KeyMapping{QStringLiteral("NumPad#"), KeyRoute::None, true} : KeyMapping{};
        if (key == Qt::Key_Plus)
            return {QStringLiteral("+"), KeyRoute::None, true};
        if (key == Qt::Key_Minus)
            return {QStringLiteral("-"), KeyRoute::None, true};
    }
    // F4 must be tested before the F1 to F12 range, which would otherwise take Alt+F4 as a plain
    // F4 command.
    if (key == Qt::Key_F4)
        return press.alt ? KeyMapping{QString(), KeyRoute::CloseWindow, true}
                         : KeyMapping{QStringLiteral("F4"), KeyRoute::None, true};
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return {QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1), KeyRoute::None, true};
    return {};
}

DialEditKey MapDialEditKey(const KeyPress& press, bool dialDigitOnly, QString& command)
{
    // Cleared first, so that a caller reusing the string sees no command from an earlier key.
    command.clear();
    const int key = press.key;
    if (key == Qt::Key_Backspace) {
        command = QStringLiteral("Backscape");
        return DialEditKey::Command;
    }
    if (key == Qt::Key_Delete) {
        command = QStringLiteral("Delete");
        return DialEditKey::Command;
    }
    const bool cursor = key == Qt::Key_End || key == Qt::Key_Home || key == Qt::Key_Left || key == Qt::Key_Right ||
                        key == Qt::Key_Up || key == Qt::Key_Down;
    // Pad digits do not count here, so with dialDigitOnly set they are swallowed if they get this
    // far.
    const bool digit = !press.keypad && key >= Qt::Key_0 && key <= Qt::Key_9;
    if (cursor || digit)
        return DialEditKey::Edit;
    return dialDigitOnly ? DialEditKey::Swallow : DialEditKey::Edit;
}

QString KeypadCommand(int buttonId)
{
    // Id 1006 is "NumPad0" and 1015 is "NumPad9".
    if (buttonId >= 1006 && buttonId <= 1015)
        return QStringLiteral("NumPad%1").arg(buttonId - 1006);
    if (buttonId == 1016)
        return QStringLiteral("NumPad*");
    if (buttonId == 1017)
        return QStringLiteral("NumPad#");
    return QString();
}

QChar KeypadCharacter(const QString& command)
{
    // "NumPad" has six characters, so the size test also guarantees that index 6 exists.
    if (command.size() != 7 || !command.startsWith(QLatin1String("NumPad")))
        return QChar();
    const QChar c = command.at(6);
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*') || c == QLatin1Char('#'))
        return c;
    return QChar();
}

int FitDialFontSize(int startSize, int fieldWidth, const std::function<int(int size)>& textWidth)
{
    constexpr int kMargin = 20;
    // For example, in a field of 200, a text 170 wide at size 160 leaves 15 on each side, so 150
    // is tried; if it is 160 wide there, the margin is exactly 20 and 150 is kept.
    int size = startSize;
    // A theme without a size, or a field too narrow for any size, stops at the smallest one.
    while (size > kSmallestDialFontSize && (fieldWidth - textWidth(size)) / 2 < kMargin)
        size -= 10;
    // Steps of 10 can jump past the minimum: from 65 the loop may end at 55, which is raised to
    // 60. A start size of 50 skips the loop and stays 50.
    return std::max(size, std::min(startSize, kSmallestDialFontSize));
}

int StepLevel(int level, int delta, int low, int high)
{
    if (delta > 0 && level >= high)
        return -1;
    if (delta < 0 && level <= low)
        return -1;
    // A step that overshoots stops at the limit: 95 plus 10 within 0 to 100 gives 100, and the
    // next step up returns -1. Ordering the bounds matters because std::clamp is undefined when
    // low exceeds high.
    return std::clamp(level + delta, std::min(low, high), std::max(low, high));
}

QString WebSearchAddress(const QString& pattern, const QString& number)
{
    const QString encoded = UrlEncoded(number);
    const int at = static_cast<int>(pattern.indexOf(QLatin1Char('$')));
    QString address = at < 0 ? pattern + encoded : pattern.left(at) + encoded + pattern.mid(at + 1);
    if (address.size() > kMaxSearchAddress) {
        // Cut without leaving half of a %XX escape behind.
        int cut = kMaxSearchAddress;
        // An escape starting at index 1023 or 1024 would be split, so the cut moves back to its
        // "%". One starting at 1022 ends at 1024 and fits whole.
        const int escape = static_cast<int>(address.lastIndexOf(QLatin1Char('%'), cut - 1));
        if (escape >= 0 && escape > cut - 3)
            cut = escape;
        address.truncate(cut);
    }
    return address;
}

// No lock is taken here, so the caller must keep the table from changing during the call.
int ConsultationLine(const SIPLine* table, int lines, int line)
{
    if (line < 0 || line >= lines)
        return -1;
    const SIPLine& a = table[line];
    if (a.transferMode != TRANSFER_CHOOSING || a.transferTarget.isEmpty())
        return -1;
    for (int i = 0; i < lines; ++i) {
        const SIPLine& t = table[i];
        // The party is compared with the target as an exact string, so both must be written in the
        // same form. The lowest matching line wins.
        if (i == line || t.account != a.account || t.transferMode != TRANSFER_NONE || t.remoteUri != a.transferTarget)
            continue;
        if (t.state == LINE_TRYING || t.state == LINE_ALERT_OUT || t.state == LINE_CONNECT)
            return i;
    }
    return -1;
}

QString DialDigitsOnly(const QString& text)
{
    QString kept;
    bool leading = true;
    for (QChar c : text) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*') || c == QLatin1Char('#'))
            kept += c;
        else if (c == QLatin1Char('+') && leading)
            kept += c;
        // Spaces before the number do not end the leading part, but any other character does, even
        // one that is dropped: " +41 44" gives "+4144", while "(+41" gives "41".
        if (!c.isSpace())
            leading = false;
    }
    return kept;
}
