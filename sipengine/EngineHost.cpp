#include "sipengine/EngineHost.h"

#include "controls/MessageAlert.h"
#include "foundation/AppLog.h"
#include "platform/CWnd.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

HWND mainWindowHandle = nullptr;
std::atomic<unsigned char> jabraOffHook{0}, jabraMuted{0}, jabraHoldToggle{0}, jabraOnline{0};
int writingTimeout = 0;

namespace {

// The host while no window is there: it redraws, plays, finds and asks
// nothing, and logs nothing. Every hook is spelled out, so a new hook must be
// decided here too.
class NullEngineHost final : public EngineHost {
public:
    void UpdateAccountButton(int) override {}
    void RefreshLineDisplay(int) override {}
    void ShowNotesForLine(int) override {}
    void BringToFront() override {}
    bool IsMicMuted() override { return false; }
    void UpdateBusyOperatorStatus() override {}
    void MessageAlert(const QString&, const QString&) override {}
    bool confirm(const QString&, const QString&) override { return false; }
    void setMessageWaiting(bool) override {}
    void suspendLineNote(int) override {}
    void updateDBSuspendedNotes(int) override {}
    QString notePlaceholder() override { return QString(); }
    void refreshRecentTab() override {}
    void playTone(EngineTone, bool) override {}
    void stopTone(EngineTone) override {}
    void ringerControl(int, int) override {}
    void muteMicrophone(bool) override {}
    int waveSampleRate(const QString&) override { return 0; }
    void headsetFollowLines() override {}
    void setTransferTarget(const QString&) override {}
    void SelectAccount(int) override {}
    void playGreeting(int, int) override {}
    void startCallRecording(int) override {}
    QString reverseLookup(int, const QString&) override { return QString(); }
    void CloseScreenSaver() override {}
    CSQLiteDB* inMemoryContacts() override { return nullptr; }
    bool shutdownStarted() override { return false; }
};

NullEngineHost nullHost;
EngineHost* currentHost = &nullHost;
} // namespace

EngineHost& engineHost() { return *currentHost; }

void SetEngineHost(EngineHost* host) { currentHost = host != nullptr ? host : &nullHost; }

UINT SettingPeriodMs(int value, UINT unitMs)
{
    const long long ms = static_cast<long long>(value) * unitMs;
    return static_cast<UINT>(std::clamp<long long>(ms, MIN_SETTING_PERIOD_MS, USER_TIMER_MAXIMUM));
}

void ArmMainTimer(UINT_PTR id, UINT elapseMs)
{
    if (CWnd* wnd = WindowFromHandle(mainWindowHandle))
        wnd->SetTimer(id, elapseMs);
}

void KillMainTimer(UINT_PTR id)
{
    if (CWnd* wnd = WindowFromHandle(mainWindowHandle))
        wnd->KillTimer(id);
}

bool ConfirmWithThemedBox(const QString& caption, const QString& text)
{
    ::MessageAlert box(caption, text);
    return box.DoModal() == IDOK;
}

int ReadWaveSampleRate(const QString& path)
{
    // RIFF/WAVE: walk the chunks up to "fmt ", whose bytes 4..7 hold the rate.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        AppLog(QStringLiteral("ReadWaveSampleRate"), QStringLiteral("Cannot open ") + path);
        return 0;
    }
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE") {
        AppLog(QStringLiteral("ReadWaveSampleRate"), QStringLiteral("Not a WAV file: ") + path);
        return 0;
    }
    for (int chunks = 0; chunks < 64; ++chunks) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            break;
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (chunk.startsWith("fmt ")) {
            const QByteArray fmt = file.read(8);
            return fmt.size() < 8 ? 0 : static_cast<int>(qFromLittleEndian<quint32>(fmt.constData() + 4));
        }
        if (!file.seek(file.pos() + size + (size & 1)))
            break;
    }
    AppLog(QStringLiteral("ReadWaveSampleRate"), QStringLiteral("No format chunk: ") + path);
    return 0;
}
