/*
 * Takes a SIP NOTIFY, finds the button entry by its Call-ID, updates the entry's subscription and
 * then the presence shown on its button. onNotifyMessage() drives this: it works on the table
 * under presenceLock, lets go of the lock while InterpretNotifyBody() reads the XML, and takes it
 * again to store the result. InterpretNotifyBody() picks one of four readers by content type, and
 * these fill a NotifyBodyResult without touching the table. Logging, the timer and the redraw
 * happen outside the lock.
 */
#include "presence/NotifyBody.h"

#include "foundation/BlfTypes.h"
#include "blf/cBLFContainer.h"
#include "foundation/AppLog.h"
#include "foundation/TextHelpers.h"
#include "presence/PresenceAgentHost.h"
#include "presence/PresenceAgentState.h"
#include "presence/SipMessage.h"

#include <tinyxml2.h>

#include <algorithm>
#include <mutex>

namespace {

const QString kTag = QStringLiteral("onNotifyMessage");
constexpr int kStatusMax = 255;

QString Text(const tinyxml2::XMLElement* e)
{
    if (!e)
        return {};
    const char* t = e->GetText();
    return t ? QString::fromUtf8(t) : QString();
}

QString Attribute(const tinyxml2::XMLElement* e, const char* name)
{
    const char* v = e ? e->Attribute(name) : nullptr;
    return v ? QString::fromUtf8(v) : QString();
}

bool Same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

QString EntrySuffix(const QString& ext)
{
    return QStringLiteral(". (BLF EXT: ") + ext + ')';
}

// Every dialog overwrites the presence, so the last one in the document decides: "confirmed"
// followed by "terminated" ends as BLF_READY. A document without dialogs also means BLF_READY.
void DialogInfo(const tinyxml2::XMLElement* root, NotifyBodyResult& r)
{
    r.presenceSet = true;
    r.presence = BLF_READY;
    for (const auto* dialog = root->FirstChildElement("dialog"); dialog; dialog = dialog->NextSiblingElement("dialog")) {
        const QString state = Text(dialog->FirstChildElement("state"));
        // A dialog without a state counts as ready but leaves the log text of an earlier dialog in
        // place.
        if (state.isEmpty()) {
            r.presence = BLF_READY;
            continue;
        }
        if (Same(state, "confirmed"))
            r.presence = BLF_CONNECT;
        else if (Same(state, "early"))
            r.presence = Same(Attribute(dialog, "direction"), "initiator") ? BLF_CONNECT : BLF_ALERT;
        else if (Same(state, "trying") || Same(state, "proceeding"))
            r.presence = BLF_ALERT;
        else
            r.presence = BLF_READY;
        r.log = QStringLiteral("application/dialog-info+xml: ") + state;
    }
}

void Xpidf(const tinyxml2::XMLElement* root, const QByteArray& body, NotifyBodyResult& r)
{
    r.presenceSet = true;
    r.presence = BLF_READY;
    QString status;
    for (const auto* atom = root->FirstChildElement("atom"); atom; atom = atom->NextSiblingElement("atom")) {
        const auto* address = atom->FirstChildElement("address");
        const QString value = Attribute(address ? address->FirstChildElement("status") : nullptr, "status");
        // The last atom with a non-empty status wins; atoms without one do not clear it.
        if (!value.isEmpty())
            status = value.left(kStatusMax);
    }
    if (status.isEmpty()) {
        // Documents that carry the status outside the expected elements:
        // the four characters after status=" anywhere in the body.
        const qsizetype at = body.indexOf("status=");
        // The offset of 8 skips status=" including the quote, so status="inuse" gives "inus". The
        // size test makes sure that at least one character follows.
        if (at > 0 && at + 8 < body.size())
            status = QString::fromUtf8(body.mid(at + 8, 4));
    }
    if (status.isEmpty()) {
        r.log = QStringLiteral("application/xpidf+xml: No status found");
        return;
    }
    // Four characters are compared because the fallback above delivers no more than that. The
    // comparison is case-sensitive, and other words, such as "open", leave BLF_READY.
    const QString head = status.left(4);
    if (head == QLatin1String("clos"))
        r.presence = BLF_UNKNOWN;
    else if (head == QLatin1String("inus") || head == QLatin1String("busy"))
        r.presence = BLF_CONNECT;
    r.log = QStringLiteral("application/xpidf+xml: ") + status;
}

// Combines the basic status of the tuples with the one note directly under the root. The last
// tuple with a basic element decides the presence, while a forced status set by an earlier open
// tuple remains. If no tuple has a basic element, presenceSet stays false and the caller keeps the
// stored presence, though the body still counts as understood.
void Pidf(const tinyxml2::XMLElement* root, NotifyBodyResult& r)
{
    const QString note = Text(root->FirstChildElement("note"));
    for (const auto* tuple = root->FirstChildElement("tuple"); tuple; tuple = tuple->NextSiblingElement("tuple")) {
        const auto* status = tuple->FirstChildElement("status");
        const auto* basic = status ? status->FirstChildElement("basic") : nullptr;
        if (!basic)
            continue;
        r.presenceSet = true;
        if (!Same(Text(basic), "open")) {
            r.presence = BLF_UNKNOWN;
            continue;
        }
        r.presence = BLF_READY;
        if (note.isEmpty())
            continue;
        // The whole note must match, in any case of letters. "On the phone" turns BLF_READY into
        // BLF_CONNECT; "Do Not Disturb" keeps BLF_READY and sets the forced status to FORCED_DND.
        // A note that is not listed changes neither.
        static const struct {
            const char* note;
            int presence; // -1 unchanged
            int forced;   // -1 unchanged
        } table[] = {
            {"on the phone", BLF_CONNECT, -1}, {"ringing", BLF_ALERT, -1},   {"early", BLF_ALERT, -1},
            {"trying", BLF_ALERT, -1},         {"proceeding", BLF_ALERT, -1}, {"not online", BLF_UNKNOWN, -1},
            {"available", -1, FORCED_NONE},    {"away", -1, FORCED_AWAY},     {"chat", -1, FORCED_AWAY},
            {"custom state", -1, FORCED_AWAY}, {"do not disturb", -1, FORCED_DND}, {"unavailable", -1, FORCED_AWAY},
        };
        for (const auto& row : table) {
            if (!Same(note, row.note))
                continue;
            if (row.presence >= 0)
                r.presence = row.presence;
            if (row.forced >= 0) {
                // The flag tells the caller to store the forced value; without it the entry keeps
                // the one it has.
                r.forcedSet = true;
                r.forced = row.forced;
            }
            break;
        }
    }
    r.log = QStringLiteral("application/pidf+xml: ") + (note.isEmpty() ? QStringLiteral("empty note") : note);
}

// Reads the first atom only. Without a status element it returns false before changing the result;
// a status element that lacks the attribute counts as BLF_READY.
bool CpimPidf(const tinyxml2::XMLElement* root, NotifyBodyResult& r)
{
    const auto* atom = root->FirstChildElement("atom");
    const auto* address = atom ? atom->FirstChildElement("address") : nullptr;
    const auto* status = address ? address->FirstChildElement("status") : nullptr;
    if (!status)
        return false;
    r.presenceSet = true;
    r.presence = BLF_READY;
    const char* value = status->Attribute("status");
    if (value) {
        const QString v = QString::fromUtf8(value);
        if (Same(v, "closed"))
            r.presence = BLF_UNKNOWN;
        else if (Same(v, "inuse"))
            r.presence = BLF_CONNECT;
    }
    r.log = QStringLiteral("application/cpim-pidf+xml: ") +
            (value ? QString::fromUtf8(value) : QStringLiteral("empty status"));
    return true;
}

} // namespace

NotifyBodyResult InterpretNotifyBody(const QString& contentType, const QByteArray& body, int currentPresence)
{
    NotifyBodyResult r;
    // Starting from the present value means that the early returns below hand back an unchanged
    // presence with understood still false.
    r.presence = currentPresence;
    // Parameters are dropped before the comparison: "application/pidf+xml;charset=utf-8" is
    // compared as "application/pidf+xml".
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed();
    enum { DialogInfoType, XpidfType, PidfType, CpimType, None } kind = None;
    const char* root = nullptr;
    if (Same(type, "application/dialog-info+xml")) {
        kind = DialogInfoType;
        root = "dialog-info";
    } else if (Same(type, "application/xpidf+xml")) {
        kind = XpidfType;
        root = "presence";
    } else if (Same(type, "application/pidf+xml")) {
        kind = PidfType;
        root = "presence";
    } else if (Same(type, "application/cpim-pidf+xml")) {
        kind = CpimType;
        root = "presence";
    }
    if (kind == None || body.isEmpty())
        return r;
    // The document owns all elements, so it must outlive the reader called below; the readers copy
    // their texts into QString.
    tinyxml2::XMLDocument doc;
    if (doc.Parse(body.constData(), static_cast<std::size_t>(body.size())) != tinyxml2::XML_SUCCESS)
        return r;
    // The root must carry the name that belongs to the content type, otherwise the body is
    // ignored.
    const tinyxml2::XMLElement* element = doc.FirstChildElement(root);
    if (!element)
        return r;
    switch (kind) {
    case DialogInfoType: DialogInfo(element, r); break;
    case XpidfType: Xpidf(element, body, r); break;
    case PidfType: Pidf(element, r); break;
    case CpimType:
        if (!CpimPidf(element, r))
            return NotifyBodyResult{false, false, currentPresence, false, 0, {}};
        break;
    case None: break;
    }
    r.understood = true;
    return r;
}

QByteArray MessageBody(const QString& message)
{
    // The first empty line ends the headers, and the 4 skips its CR LF CR LF. A message without
    // one has an empty body, which InterpretNotifyBody() does not read.
    const qsizetype end = message.indexOf(QStringLiteral("\r\n\r\n"));
    if (end < 0)
        return {};
    return QByteArray::fromStdString(WideToAnsi(message.mid(end + 4)));
}

void onNotifyMessage(const QString& message)
{
    QString callId = GetHeader(message, QStringLiteral("Call-ID:"), false).trimmed();
    // "i:" is the compact form of the Call-ID header, as "c:" below is of Content-Type.
    if (callId.isEmpty())
        callId = GetHeader(message, QStringLiteral("i:"), false).trimmed();
    callId = callId.left(kTokenMax);
    const QString subscriptionState = HeaderValue(GetHeader(message, QStringLiteral("Subscription-State"), true));
    QString contentType = HeaderValue(GetHeader(message, QStringLiteral("Content-Type"), true));
    if (contentType.isEmpty())
        contentType = HeaderValue(GetHeader(message, QStringLiteral("c:"), true));

    int entry = -1;
    int currentPresence = 0;
    QString ext;
    QString expiredLog;
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        // The text and presence needed later are copied out here, so that parsing and logging can
        // run without the lock.
        entry = FindEntryByCallId(callId);
        if (entry >= 0) {
            blf_t& e = BlfRuntimeTable[entry];
            ext = e.Ext;
            currentPresence = e.PresenceState;
            // Only the subscription the entry holds now can be ended by its
            // NOTIFY; the one it replaced runs out at the server on its own.
            if (callId == e.SubscribeCallId) {
                // The header may carry parameters, as in "active;expires=3600", hence the search
                // inside the text. A missing header is treated as not active.
                const bool active = subscriptionState.toUpper().contains(QLatin1String("ACTIVE"));
                if (active) {
                    // An active subscription clears the back-off, so a later failure starts again
                    // from the shortest delay.
                    resubscribeDelay[entry] = 0;
                } else {
                    // A terminated subscription takes its dialog with it; a
                    // pending one is asked again inside its dialog.
                    if (subscriptionState.toUpper().contains(QLatin1String("TERMINATED")))
                        ForgetSubscriptionDialog(entry);
                    // When the end was asked for, the entry goes idle and no new attempt is
                    // scheduled.
                    if (e.Unsubscribing) {
                        e.SubscriptionState = SUB_IDLE;
                    } else {
                        // A server that keeps the subscription pending or ends
                        // it is asked again later, each time a little later.
                        e.SubscriptionState = SUB_EXPIRED;
                        // From 0 the clamp lifts the delay to kFirstResubscribeDelay; further
                        // failures double it until kMaxResubscribeDelay holds it.
                        resubscribeDelay[entry] = std::clamp(resubscribeDelay[entry] * 2, kFirstResubscribeDelay,
                                                             kMaxResubscribeDelay);
                        resubscribeNotBefore[entry] = PresenceNow() + resubscribeDelay[entry];
                    }
                    expiredLog = QStringLiteral("Subscription expired. Message: ") + subscriptionState +
                                 QStringLiteral(". BLF ext: ") + ext;
                }
            }
        }
    }
    if (entry < 0) {
        AppLog(kTag, QStringLiteral("BLF ID not found. Notify message not parsed"));
        return;
    }
    if (!expiredLog.isEmpty())
        AppLog(kTag, expiredLog);

    // Reached for any entry that was found, so a body still updates the presence when its Call-ID
    // is not the one the entry subscribes with now.
    const NotifyBodyResult r = InterpretNotifyBody(contentType, MessageBody(message), currentPresence);
    if (!r.understood)
        return;
    bool ringing = false;
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        blf_t& e = BlfRuntimeTable[entry];
        if (r.presenceSet)
            e.PresenceState = r.presence;
        if (r.forcedSet)
            e.ForcedStatus = r.forced;
        // Tests the stored state rather than r.presence, so each understood NOTIFY that leaves the
        // entry alerting restarts its ringing time.
        if (e.PresenceState == BLF_ALERT) {
            e.RingingSince = PresenceNow();
            ringing = true;
        }
    }
    if (!r.log.isEmpty())
        AppLog(kTag, r.log + EntrySuffix(ext));
    if (ringing)
        presenceAgentHost().armTimer(PresenceTimer::RingAlert, -1, 10);
    RedrawBlfButton(entry);
}
