#include "sipengine/EngineHost.h"

#include "controls/MessageAlert.h"
#include "foundation/AppLog.h"
#include "platform/CWnd.h"

#include <QFile>
#include <QtEndian>

HWND mainWindowHandle = nullptr;
int writingTimeout = 0;

namespace {
EngineHost baseHost;
EngineHost* currentHost = &baseHost;
} // namespace

EngineHost& engineHost() { return *currentHost; }

void SetEngineHost(EngineHost* host) { currentHost = host != nullptr ? host : &baseHost; }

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

bool EngineHost::confirm(const QString& caption, const QString& text)
{
    ::MessageAlert box(caption, text);
    return box.DoModal() == IDOK;
}

int EngineHost::waveSampleRate(const QString& path)
{
    // RIFF/WAVE: walk the chunks up to "fmt ", whose bytes 4..7 hold the rate.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        AppLog(QStringLiteral("waveSampleRate"), QStringLiteral("Cannot open ") + path);
        return 0;
    }
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return 0;
    for (int chunks = 0; chunks < 64; ++chunks) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return 0;
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (chunk.startsWith("fmt ")) {
            const QByteArray fmt = file.read(8);
            return fmt.size() < 8 ? 0 : static_cast<int>(qFromLittleEndian<quint32>(fmt.constData() + 4));
        }
        if (!file.seek(file.pos() + size + (size & 1)))
            return 0;
    }
    return 0;
}
