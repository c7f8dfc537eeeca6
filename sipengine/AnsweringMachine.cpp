#include "sipengine/AnsweringMachine.h"

#include "foundation/AppLog.h"
#include "foundation/TextHelpers.h"
#include "platform/CWnd.h"
#include "platform/sipsdk/PortSIP.h"
#include "sipengine/CWave.h"
#include "sipengine/CallLog.h"
#include "sipengine/DoNotDisturb.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"

#include <QDateTime>

#include <algorithm>

namespace {

const QString kGreetingFile = QStringLiteral("message/selected/out.wav");
const QString kBeepFile = QStringLiteral("sound/beep.wav");
const char* const kMessageFolder = "message/incoming/";
const char* const kCallFolder = "recorder/";
// Bounds of the caller's name and number inside a file name, in UTF-8 bytes.
constexpr int kNameBytes = 64;
constexpr int kNumberBytes = 32;
// Longest messageFile text.
constexpr int kMessageFileChars = 254;

// The call the machine answered last: the beep and the recording act on it,
// whatever other line is connected.
struct MachineCall {
    int session = 0;
    int account = -1;
};
MachineCall machineCall;

// Hangs up a call of the machine; the hang-up unmutes the operator's
// microphone and lists a recorded message.
void endMachineCall(int line)
{
    sipLines[line].machineAnswered = 0;
    sipEngine.hangupCall(line);
}

// The machine's call when it is connected. One whose answer failed (still
// ringing here) is ended; one that is over leaves nothing to act on.
int connectedMachineLine(const QString& step)
{
    const int line = machineCall.session > 0 ? sipEngine.findLineBySession(machineCall.session, machineCall.account) : -1;
    if (line < 0 || sipLines[line].machineAnswered != 1)
        return -1;
    if (sipLines[line].state == LINE_CONNECT)
        return line;
    if (sipLines[line].state == LINE_ALERT_IN) {
        AppLog(step, QStringLiteral("the answering machine's call was never answered: ended"));
        endMachineCall(line);
    }
    return -1;
}

// Plays a sound file once to a call and arms the timer of the next step
// with the sound's length.
void playToCall(const QString& tag, const QString& path, int session, int account, UINT_PTR timer)
{
    CWave sound;
    if (!sound.Load(path)) {
        // Refused by the sound reader (logged there): nothing is played, and the
        // next step follows at once.
        ArmMainTimer(timer, static_cast<UINT>(soundTimerPeriodMs(sound)));
        return;
    }
    const int result = PortSIP_playAudioFileToRemote(sipEngine.handleOf(account), session, WideToAnsi(path).c_str(),
                                                     static_cast<int>(sound.samplesPerSecond()), false);
    if (result != 0)
        AppLog(tag, QStringLiteral("PortSIP_playAudioFileToRemote %1 failed: %2").arg(path).arg(result));
    ArmMainTimer(timer, static_cast<UINT>(soundTimerPeriodMs(sound)));
}

QString timeFields(qint64 utcMs, const QTimeZone& zone)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(utcMs, zone);
    const QDate d = t.date();
    const QTime h = t.time();
    return QString::asprintf("%02d%02d%04d-%02d%02d%02d", d.day(), d.month(), d.year(), h.hour(), h.minute(),
                             h.second());
}

} // namespace

QString fileNamePart(const QString& text, int maxBytes)
{
    static const QString kept = QStringLiteral(" +-_()");
    QString out;
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString ch;
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            ch = QChar::isLetterOrNumber(code) ? text.mid(i, 2) : QStringLiteral("_");
            ++i;
        } else {
            ch = (!c.isSurrogate() && (c.isLetterOrNumber() || kept.contains(c))) ? QString(c) : QStringLiteral("_");
        }
        const int size = static_cast<int>(ch.toUtf8().size());
        if (bytes + size > maxBytes)
            break;
        out += ch;
        bytes += size;
    }
    return out;
}

QString messageBaseName(const QString& name, const QString& number, qint64 utcMs, const QTimeZone& zone)
{
    return fileNamePart(name, kNameBytes) + QLatin1Char('-') + fileNamePart(number, kNumberBytes) +
           QLatin1Char('-') + timeFields(utcMs, zone);
}

QString callRecordingBaseName(const QString& name, const QString& number, int session, qint64 utcMs,
                              const QTimeZone& zone)
{
    return fileNamePart(name, kNameBytes) + QLatin1Char('-') + fileNamePart(number, kNumberBytes) +
           QLatin1Char('-') + QString::number(session) + timeFields(utcMs, zone);
}

int soundTimerPeriodMs(const CWave& wave)
{
    const qint64 bytesPerSecond = static_cast<qint64>(wave.samplesPerSecond()) * wave.bitsPerSample() / 8;
    if (wave.dataLength() == 0 || wave.channels() == 0 || bytesPerSecond == 0)
        return kNoSoundPeriodMs;
    const qint64 seconds = wave.dataLength() / wave.channels() / bytesPerSecond;
    return static_cast<int>(std::min<qint64>((seconds + 1) * 1000, USER_TIMER_MAXIMUM));
}

void playGreeting(int session, int account)
{
    machineCall = {session, account};
    playToCall(QStringLiteral("playGreeting"), kGreetingFile, session, account, IDT_AM_GREETING);
}

void playMessageBeep()
{
    const int line = connectedMachineLine(QStringLiteral("playMessageBeep"));
    if (line < 0)
        return; // the caller hung up during the greeting
    const SIPLine& l = sipLines[line];
    playToCall(QStringLiteral("playMessageBeep"), kBeepFile, l.sessionId, l.account, IDT_AM_BEEP);
}

void startMessageRecording()
{
    const int line = connectedMachineLine(QStringLiteral("startMessageRecording"));
    if (line < 0)
        return; // the caller hung up during the greeting or the beep
    SIPLine& l = sipLines[line];
    if (amRecordLimit < 0) {
        endMachineCall(line); // the caller heard the greeting; nothing is recorded
        return;
    }
    const QString base = messageBaseName(l.displayName, l.number, callLog.nowMs(), callLog.clock().zone);
    const int result = PortSIP_startRecord(sipEngine.handleOf(l.account), l.sessionId, kMessageFolder,
                                           WideToAnsi(base).c_str(), false, FILEFORMAT_WAVE, RECORD_RECV, -1, 0);
    if (result != 0) {
        AppLog(QStringLiteral("startMessageRecording"),
               QStringLiteral("PortSIP_startRecord failed: %1; the call is ended").arg(result));
        endMachineCall(line);
        return;
    }
    l.callTime = callLog.nowSeconds();
    l.messageFile = base.left(kMessageFileChars);
    ArmMainTimer(IDT_AM_POLL, kMessagePollMs);
}

bool checkMessageRecordings()
{
    const qint64 now = callLog.nowSeconds();
    bool recording = false;
    for (int line = 0; line < SIPEngine::lineCount(); ++line) {
        const SIPLine& l = sipLines[line];
        if (l.machineAnswered != 1 || l.messageFile.isEmpty())
            continue;
        if (RecordLimitReached(l.callTime, now))
            endMachineCall(line);
        else
            recording = true;
    }
    return recording;
}

void startCallRecording(int line)
{
    if (!isLineIndex(line)) {
        AppLog(QStringLiteral("startCallRecording"), QStringLiteral("No such line"));
        return;
    }
    const SIPLine& l = sipLines[line];
    // The SDK keeps one recording per call: a call the machine answered is
    // kept free for the caller's message.
    if (l.machineAnswered == 1)
        return;
    const QString base = callRecordingBaseName(l.displayName, l.number, l.sessionId, callLog.nowMs(),
                                               callLog.clock().zone);
    const int result = PortSIP_startRecord(sipEngine.handleOf(l.account), l.sessionId, kCallFolder,
                                           WideToAnsi(base).c_str(), false, FILEFORMAT_WAVE, RECORD_BOTH, -1, 0);
    if (result != 0)
        AppLog(QStringLiteral("startCallRecording"), QStringLiteral("PortSIP_startRecord failed: %1").arg(result));
}
