/*
 * Collects extensions and display names over one AmiClient session, then folds them into a
 * configuration table. FetchAmiExtensions logs in, silences events, passes the hint listing
 * through ParseAmiHints with the contexts from SplitAmiContexts, and asks up to three sources for
 * each name. MergeAmiPairs is a separate step for the caller, to be run only after a fetch that
 * returned true, because a fetch that fails midway leaves the pairs gathered so far in the list.
 */
#include "blf/AmiImport.h"

#include "foundation/TextHelpers.h"
#include "platform/AmiClient.h"

namespace {

constexpr int kIdleMs = 3000;
constexpr int kConnectMs = 5000;

// Compares bytes with '0' to '9', so only ASCII digits pass, and refuses empty text, which the
// loop alone would accept.
bool isDigits(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The text between the first two double quotes after marker, cut to the
// name field.
QString quotedAfter(const QByteArray& text, const QByteArray& marker)
{
    // For marker "Callerid:" in 'Callerid: "Ann" <201>', at is 0, open 10 and close 14, so three
    // bytes from position 11 give Ann.
    const int at = int(text.indexOf(marker));
    if (at < 0)
        return QString();
    const int open = int(text.indexOf('"', at + marker.size()));
    // A missing opening quote leaves close at -1 too, so the one test below covers both quotes.
    const int close = open >= 0 ? int(text.indexOf('"', open + 1)) : -1;
    if (close < 0)
        return QString();
    return AnsiToWide(text.mid(open + 1, close - open - 1).toStdString()).left(BlfTextMax);
}

} // namespace

QStringList SplitAmiContexts(const QString& text)
{
    QStringList contexts;
    for (const QString& piece : text.split(QLatin1Char(';'))) {
        const QString context = piece.trimmed();
        // "a; b;;c" gives a and b. Blank text gives an empty list, which ParseAmiHints takes as no
        // filter.
        if (context.isEmpty())
            break;
        contexts << context;
    }
    return contexts;
}

QList<QString> ParseAmiHints(const QList<QByteArray>& output, const QStringList& contexts)
{
    // Every well-formed hint line: its extension and context.
    QList<std::pair<QString, QString>> hints;
    for (const QByteArray& line : output) {
        // Trimming comes first: on an indented line the first piece of the split would otherwise
        // be empty.
        const QByteArray token = line.trimmed().split(' ').value(0);
        const int at = int(token.indexOf('@'));
        if (at <= 0)
            continue;
        const QByteArray ext = token.left(at);
        QByteArray context = token.mid(at + 1);
        // A colon written straight after the context stays in the token and would spoil the
        // comparison with the wanted names.
        if (context.endsWith(':'))
            context.chop(1);
        // An overlong number is dropped, not cut, since a shortened one would be a different
        // extension.
        if (!isDigits(ext) || ext.size() > AmiExtensionMax)
            continue; // an odd line: skipped
        hints.append({QString::fromLatin1(ext), QString::fromLatin1(context)});
    }
    // Context by context, in the order given.
    QList<QString> exts;
    // One empty string stands for "no filter": the outer loop still runs once and accepts every
    // hint. Otherwise the contexts rank the result: with "b;a", the extensions of b precede those
    // of a, and one found in both keeps its place under b.
    const QStringList wanted = contexts.isEmpty() ? QStringList{QString()} : contexts;
    for (const QString& context : wanted)
        for (const auto& [ext, hintContext] : hints)
            if ((context.isEmpty() || hintContext == context) && !exts.contains(ext))
                exts << ext;
    return exts;
}

bool FetchAmiExtensions(const AmiImportSource& source, QList<BlfImportPair>& pairs, QString* error,
                        const std::function<void(int, int)>& progress)
{
    pairs.clear();
    auto fail = [error](const QString& what) {
        if (error)
            *error = what;
        return false;
    };
    bool portOk = false;
    const int port = source.port.trimmed().toInt(&portOk);
    AmiClient ami;
    if (!portOk || !ami.Connect(QByteArray(WideToAnsi(source.server.trimmed()).c_str()), port, kConnectMs))
        return fail(QStringLiteral("The manager interface cannot be reached"));
    QList<AmiMessage> reply;
    if (!ami.Action("Login", {{"Username", WideToAnsi(source.user).c_str()}, {"Secret", WideToAnsi(source.secret).c_str()}},
                    reply, kIdleMs))
        return fail(QStringLiteral("No answer to the login"));
    // A true result from Action is not taken as acceptance; the Response field decides that.
    if (reply.first().value("Response").compare("Success", Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("The login was refused"));
    // Events arriving unasked would otherwise mix with the answers to the later actions.
    if (!ami.Action("Events", {{"EventMask", "off"}}, reply, kIdleMs))
        return fail(QStringLiteral("No answer to the events request"));
    if (!ami.Action("Command", {{"Command", "core show hints"}}, reply, kIdleMs))
        return fail(QStringLiteral("No answer to the hints request"));
    // The listing is parsed here because the look-ups below reuse reply.
    const QList<QString> exts = ParseAmiHints(reply.first().output, SplitAmiContexts(source.contexts));

    for (int i = 0; i < exts.size(); ++i) {
        const QByteArray ext = exts[i].toLatin1();
        QString name;
        if (!ami.Action("DBGet", {{"Family", "AMPUSER/" + ext}, {"Key", "cidname"}}, reply, kIdleMs))
            return fail(QStringLiteral("No answer to the name of ") + exts[i]);
        // The value may come in a message other than the first, so all are searched. An empty
        // value leaves name empty and the next source is tried.
        for (const AmiMessage& m : reply)
            if (m.has("Val"))
                name = AnsiToWide(m.value("Val").toStdString()).left(BlfTextMax);
        if (name.isEmpty()) {
            if (!ami.Action("SIPshowpeer", {{"Peer", ext}}, reply, kIdleMs))
                return fail(QStringLiteral("No answer to the SIP peer ") + exts[i]);
            // The marker is put back in front because quotedAfter searches for it. A caller name
            // without quotes yields nothing and falls through to the IAX2 look-up.
            if (reply.first().value("Response").compare("Success", Qt::CaseInsensitive) == 0)
                name = quotedAfter("Callerid: " + reply.first().value("Callerid"), "Callerid:");
        }
        if (name.isEmpty()) {
            if (!ami.Action("Command", {{"Command", "iax2 show peer " + ext}}, reply, kIdleMs))
                return fail(QStringLiteral("No answer to the IAX2 peer ") + exts[i]);
            // Leaving out the first letter matches both "Callerid" and "callerid"; the first line
            // that yields a name wins.
            for (const QByteArray& line : reply.first().output)
                if (name.isEmpty())
                    name = quotedAfter(line, "allerid");
        }
        pairs.append({exts[i], name});
        if (progress)
            progress(i + 1, int(exts.size()));
    }
    // The result is ignored: all pairs are complete by now, so a missing answer must not fail the
    // import.
    ami.Action("Logoff", {}, reply, kIdleMs);
    return true;
}

void MergeAmiPairs(BlfConfigTableRecord& table, const QList<BlfImportPair>& pairs, const BlfImportOptions& options)
{
    // With room for two new entries, the pairs 201, 202, 203 append 203 and then 202, and leave
    // 201 out.
    for (auto it = pairs.crbegin(); it != pairs.crend(); ++it) {
        int found = -1;
        for (int i = 0; i < table.count && found < 0; ++i)
            if (table.entries[i].Ext == it->ext)
                found = i;
        if (found >= 0) {
            table.entries[found].Label = it->name;
            continue;
        }
        // Goes on instead of stopping, since a later pair may still rename an entry already in the
        // full table.
        if (table.count >= BlfLimit())
            continue;
        // These pairs carry no second label, so showing it is switched off in a copy of the
        // options.
        BlfImportOptions o = options;
        o.ShowLabel2 = false;
        table.entries[table.count++] = MakeImportedEntry(BLFInfo{it->ext, it->name, QString()}, o);
    }
}
