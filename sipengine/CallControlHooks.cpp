/*
 * Holds the pointer to the hooks in use and the fallback behaviour of each hook.
 * callControlHooks() reads that pointer on every call, so a change made by SetCallControlHooks
 * counts from the next lookup. With nothing installed, the base object answers: the notification
 * hooks do nothing, while confirm and waveSampleRate do real work.
 */
#include "sipengine/CallControlHooks.h"

#include "foundation/AppLog.h"
#include "controls/MessageAlert.h"

#include <QFile>
#include <QtEndian>

namespace {

CallControlHooks baseHooks;
CallControlHooks* installedHooks = nullptr;

} // namespace

CallControlHooks& callControlHooks()
{
    return installedHooks ? *installedHooks : baseHooks;
}

void SetCallControlHooks(CallControlHooks* hooks)
{
    // Only the pointer is stored, so hooks must be taken out with nullptr before they are
    // destroyed; otherwise the next lookup returns a dangling reference.
    installedHooks = hooks;
}

void CallControlHooks::setTransferTarget(const QString&) {}
void CallControlHooks::suspendLineNote(int) {}
void CallControlHooks::updateDBSuspendedNotes(int) {}
QString CallControlHooks::notePlaceholder() { return {}; }
void CallControlHooks::setMessageWaiting(bool) {}
void CallControlHooks::refreshRecentTab() {}

bool CallControlHooks::confirm(const QString& caption, const QString& text)
{
    MessageAlert box(caption, text);
    return box.DoModal() == IDOK;
}

int CallControlHooks::waveSampleRate(const QString& path)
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
        // Chunk data is padded to an even length: a size of 5 skips 6 bytes. Without the pad the
        // next header would be read one byte off.
        if (!file.seek(file.pos() + size + (size & 1)))
            return 0;
    }
    return 0;
}

void CallControlHooks::headsetFollowLines() {}
void CallControlHooks::hangupQueueCall(int) {}
