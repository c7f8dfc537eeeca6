/*
 * Turns a provisioning file into SIP accounts and lamp entries. A download fetches the text into
 * memory, checks that it parses as usable, replaces the kept file and only then hands the text
 * back. Applying starts either from values already parsed or from the kept file, which is hashed
 * first and skipped when a marker beside it holds the same hash. Both ways end in the same order,
 * accounts before lamps, because the lamp entries check their line number against accountCount.
 * Changes go to the global tables in memory.
 */
#include "foundation/AutoProvision.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/HttpGet.h"
#include "foundation/IniFile.h"
#include "foundation/ProcessRules.h"
#include "foundation/SIPAccount.h"
#include "foundation/TextHelpers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Both time-outs are copied into the request when a download starts, so a change reaches the next
// download and not one already running.
long connectTimeoutMs = 3000;
// Registration intervals above a week are refused.
constexpr long long kMaxExpires = 7 * 24 * 3600;
long totalTimeoutMs = 5000;

const QString kFileName = QStringLiteral("AutoProvisioning.cnf");
const QString kTag = QStringLiteral("AutoProvision");

// Reads the parsed keys before the first section header of the provisioning
// file; names are matched without regard to case.
class ProvisioningFile {
public:
    explicit ProvisioningFile(const ProvisioningValues& values) : values(values) {}

    // The value as text (ANSI converted to wide), at most maxChars characters;
    // empty when absent.
    QString text(const QString& key, int maxChars = SettingTextMax) const
    {
        const std::string* v = find(key);
        return v ? CutText(AnsiToWide(*v), maxChars) : QString();
    }
    long long number(const QString& key, long long defaultValue, long long low, long long high) const
    {
        return ProvisioningNumber(values, key, defaultValue, low, high);
    }

private:
    const std::string* find(const QString& key) const { return ProvisioningValue(values, key); }
    // Held by reference: the parsed values must outlive this object, as they do within
    // ApplyProvisioningValues.
    const ProvisioningValues& values;
};

// The pattern must contain exactly one %d; "account.%d.label" with 2 gives "account.2.label".
QString Key(const char* pattern, int n)
{
    return QString::asprintf(pattern, n);
}

// The marker beside a kept file that was refused: the hash of its content.
QString RefusedMarker(const QString& localPath) { return localPath + QStringLiteral(".refused"); }

// SHA-256 in hex is 64 characters, so the 128 bytes read back from the marker hold the hash and
// its newline.
QByteArray ContentHash(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

// Writes text to path through a temporary file beside it (owner-only), put
// in place by rename only when complete.
bool WriteWhole(const QString& path, const QByteArray& text)
{
    const QFileInfo info(path);
    // The temporary file lies in the target's own folder because rename() cannot move a file to
    // another file system.
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!file.open()) {
        AppLog(kTag, QStringLiteral("Downloaded file not written: ") + file.errorString());
        return false;
    }
    // write() may only fill a buffer; the flush brings out an error such as a full disk while the
    // old file is still in place.
    if (file.write(text) != text.size() || !file.flush()) {
        AppLog(kTag, QStringLiteral("Downloaded file not written: ") + file.errorString());
        return false;
    }
    file.close();
    // rename() replaces the old file in one step.
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        AppLog(kTag, QStringLiteral("Downloaded file not put in place: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Every earlier return leaves auto-remove on, so the destructor deletes the unfinished file.
    // After the rename nothing is left under the temporary name to delete.
    file.setAutoRemove(false);
    return true;
}

// Takes accounts from number 1 upwards and stops at the first one that is not enabled or has no
// auth_name: with 1 and 3 enabled but not 2, only account 1 is taken. If account 1 already fails,
// the table and accountCount stay as they were.
void ApplyAccounts(const ProvisioningFile& f)
{
    for (int n = 1; n <= MAX_ACCOUNTS; ++n) {
        const QString enable = f.text(Key("account.%d.enable", n));
        if (enable.isEmpty() || enable == QLatin1String("0"))
            return;
        const QString authName = f.text(Key("account.%d.auth_name", n));
        if (authName.isEmpty())
            return;
        // This replaces the earlier count instead of raising it: three loaded accounts and a file
        // with one leave accountCount at 1.
        accountCount = n;
        SIPAccount& a = sipAccounts[n - 1];
        a.Login = authName;
        a.RegisterName = authName;
        a.Password = f.text(Key("account.%d.password", n));
        a.Ext = f.text(Key("account.%d.label", n));
        a.Name = f.text(Key("account.%d.display_name", n));
        a.RegServer = f.text(Key("account.%d.sip_server_host", n));
        a.ServerSipPort = int(f.number(Key("account.%d.sip_server_port", n), 5060, 1, 65535));
        // With an outbound host the registration goes there and the SIP server's name moves to
        // Domain: server "pbx" and outbound "edge" give RegServer "edge", Domain "pbx". The old
        // RegServer must be saved before it is overwritten.
        if (f.text(Key("account.%d.outbound_proxy_enable", n)) == QLatin1String("1")) {
            const QString outbound = f.text(Key("account.%d.outbound_host", n));
            if (!outbound.isEmpty()) {
                a.Domain = a.RegServer;
                a.RegServer = outbound;
            }
            a.ProxySipPort = int(f.number(Key("account.%d.outbound_port", n), 5060, 1, 65535));
        }
        a.transport = int(f.number(Key("account.%d.transport", n), 0, 0, 2));
        // The monitor port is 10 above the listen port: both must be ports.
        a.LocalSipPort = int(f.number(Key("account.%d.sip_listen_port", n), 5060 + 2 * (n - 1), 1, 65535 - 10));
        // Account 2 without a listen port gets 5060 + 2 = 5062 and so monitor port 5072. The
        // highest listen port, 65525, gives 65535.
        a.MonitorSipPort = a.LocalSipPort + 10;
        a.regExpires = int(f.number(Key("account.%d.expires", n), 3600, 1, kMaxExpires));
        a.presenceExpires = a.regExpires;
        a.Accept = int(f.number(Key("account.%d.method", n), 1, 1, 6));
    }
}

// Appends one runtime entry for each key of the family that has a value. Unlike the accounts, a
// missing number or the value "0" is passed over and the search goes on, using no table slot.
// Existing entries are not compared, so applying the same values twice appends them twice.
void ApplyBlfFamily(const ProvisioningFile& f, const char* family, bool lineKey)
{
    const QString prefix = QLatin1String(family) + QLatin1Char('.');
    for (int n = 1; n <= BlfTableSize; ++n) {
        if (blfRuntimeCount >= BlfLimit())
            return;
        const QString base = prefix + QString::number(n) + QLatin1Char('.');
        const QString value = f.text(base + QStringLiteral("value"));
        if (value.isEmpty() || value == QLatin1String("0"))
            continue;
        const int index = blfRuntimeCount;
        blf_t& e = BlfRuntimeTable[index];
        e.Ext = value;
        const QString label = f.text(base + QStringLiteral("label"));
        // The label is split at its first blank: "Front Desk 2" gives Label "Front" and Label2
        // "Desk 2". Without a label the value itself is shown.
        const int blank = label.indexOf(QLatin1Char(' '));
        if (label.isEmpty()) {
            e.Label = value;
            e.Label2.clear();
        } else if (blank >= 0) {
            e.Label = label.left(blank);
            e.Label2 = label.mid(blank + 1);
        } else {
            e.Label = label;
            e.Label2.clear();
        }
        long long account = f.number(base + QStringLiteral("line"), 0, INT_MIN, INT_MAX) - 1;
        if (account < 0 || account >= accountCount)
            account = lineKey ? -1 : 0;
        e.DialAccountId = int(account);
        e.MonitorAccountId = int(account);
        e.PickupEnabled = f.number(base + QStringLiteral("pickup_value"), 1, LLONG_MIN, LLONG_MAX) != 0;
        const long long type = f.number(base + QStringLiteral("type"), 0, LLONG_MIN, LLONG_MAX);
        // These three types are monitored and start as unknown until a state arrives; 19 differs
        // only in clearing DialEver. Every other type, including an absent one, becomes an
        // unmonitored dial key.
        if (type == 15 || type == 16 || type == 19) {
            e.MonitorMode = 1;
            e.PresenceState = BLF_UNKNOWN;
            e.DialEver = type != 19;
        } else {
            e.MonitorMode = 0;
            e.PresenceState = BLF_RESET;
            e.DialEver = true;
        }
        e.ShowExt = true;
        e.ShowLabel = true;
        e.ShowLabel2 = !e.Label2.isEmpty();
        e.SpyEnabled = false;
        e.DialMode = BLF_DIAL_EXT;
        BlfResetPresence(e);
        // No row of table BLF stands behind this entry: its ID matches none,
        // and writes keyed by ID skip it.
        e.ID = BlfProvisionedId(index);
        e.Provisioned = true;
        // Counted only when filled: until here BlfIsRuntimeIndex refuses this index.
        ++blfRuntimeCount;
    }
}

} // namespace

long ProvisioningTotalTimeoutMs() { return totalTimeoutMs; }

void SetProvisioningTimeouts(long connectMs, long totalMs)
{
    connectTimeoutMs = connectMs;
    totalTimeoutMs = totalMs;
}

// The ending is compared with regard to case, so a setting ending in ".CFG" is treated as a folder
// and gets the machine id appended.
QString ProvisioningUrl(const QString& serverUrl, const QString& machineId)
{
    const QString tail = serverUrl.right(4);
    if (serverUrl.size() >= 4 && (tail == QLatin1String(".cnf") || tail == QLatin1String(".cfg")))
        return serverUrl;
    if (serverUrl.endsWith(QLatin1Char('/')))
        return serverUrl + machineId + QStringLiteral(".cfg");
    return serverUrl + QLatin1Char('/') + machineId + QStringLiteral(".cfg");
}

// Besides giving the path, this creates the folder and sets its owner-only permissions again on
// each call. The program's folder is used when there is no data location or the folder cannot be
// made.
QString ProvisioningLocalPath()
{
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!appData.isEmpty()) {
        const QString folder = appData + QStringLiteral("/QVM");
        if (QDir().mkpath(folder)) {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            return folder + QLatin1Char('/') + kFileName;
        }
    }
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + kFileName;
}

// On every false return, both localPath and received are left untouched; received is filled last,
// after the new file is in place.
bool DownloadProvisioningFile(const QString& url, const QString& user, const QString& password, const QString& localPath,
                              QByteArray* received, const std::atomic<bool>* cancel)
{
    HttpGetRequest request;
    request.url = url;
    request.user = user;
    request.password = password;
    request.connectTimeoutMs = connectTimeoutMs;
    request.totalTimeoutMs = totalTimeoutMs;
    request.maxBytes = kMaxProvisioningBytes;
    request.cancel = cancel;
    // This decides only on the warning below; the request carries user and password as given.
    const bool credentials = !user.isEmpty() && !password.isEmpty();
    if (credentials && !url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive)
        && url.startsWith(QLatin1String("http:"), Qt::CaseInsensitive))
        AppLog(kTag, QStringLiteral("Provisioning server without https: credentials offered with digest only"));
    const HttpGetReply reply = HttpGet(request);

    // Refusals with a cause of their own are tested before the general transfer failure, so that
    // the log names the cause.
    if (reply.refusedScheme) {
        AppLog(kTag, QStringLiteral("Download refused: ") + reply.error);
        return false;
    }
    if (reply.tooLarge) {
        AppLog(kTag, QStringLiteral("Download refused: the file is larger than %1 bytes").arg(kMaxProvisioningBytes));
        return false;
    }
    if (!reply.transferred) {
        AppLog(kTag, QStringLiteral("Download failed: ") + reply.error);
        return false;
    }
    if (reply.status < 200 || reply.status > 299) {
        AppLog(kTag, QStringLiteral("Download refused: HTTP status %1").arg(reply.status));
        return false;
    }
    if (reply.body.isEmpty()) {
        AppLog(kTag, QStringLiteral("Download empty: the previous file is kept"));
        return false;
    }
    // A 2xx reply can still carry something else, such as a web page. The parsed values are
    // dropped here, since received hands over the raw text.
    if (!ParseProvisioningText(reply.body).usable) {
        AppLog(kTag, QStringLiteral("Download is no provisioning file: the previous file is kept"));
        return false;
    }
    if (!WriteWhole(localPath, reply.body))
        return false;
    // The marker described the file just replaced.
    QFile::remove(RefusedMarker(localPath));
    if (received)
        *received = reply.body;
    return true;
}

// The accounts must come first, as accountCount limits the lamps' line numbers. Programmable keys
// then take the free table slots before the line keys.
void ApplyProvisioningValues(const ProvisioningValues& values)
{
    const ProvisioningFile f(values);
    ApplyAccounts(f);
    ApplyBlfFamily(f, "programablekey", false);
    ApplyBlfFamily(f, "linekey", true);
}

void ApplyProvisioningFile(const QString& localPath)
{
    QFile file(localPath);
    if (!QFileInfo(localPath).isFile() || !file.open(QIODevice::ReadOnly))
        return;
    if (file.size() > kMaxProvisioningBytes) {
        AppLog(kTag, QStringLiteral("Kept file larger than %1 bytes: not read").arg(kMaxProvisioningBytes));
        return;
    }
    const QByteArray text = file.read(kMaxProvisioningBytes + 1);
    file.close();
    const QByteArray hash = ContentHash(text);
    QFile marker(RefusedMarker(localPath));
    // Without a marker the open fails and the file is parsed as usual; trimming removes the
    // newline written after the hash.
    if (marker.open(QIODevice::ReadOnly) && marker.read(128).trimmed() == hash) {
        AppLog(kTag, QStringLiteral("Kept file was refused before and has not changed: not read"));
        return;
    }
    // The same QFile is opened again for writing below, which fails while it is still open.
    marker.close();
    const ProvisioningValues values = ParseProvisioningText(text);
    if (!values.usable) {
        AppLog(kTag, QStringLiteral("Kept file is no provisioning file: refused until it changes"));
        // If the marker cannot be written, the file is simply parsed and refused again next time.
        if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
            marker.write(hash + '\n');
        return;
    }
    ApplyProvisioningValues(values);
}
