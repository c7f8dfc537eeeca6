#include "foundation/AutoProvision.h"

#include "blf/BlfTypes.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CTarnixApp.h"
#include "foundation/IniFile.h"
#include "foundation/TextHelpers.h"
#include "sipengine/SIPAccount.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <curl/curl.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace {

long connectTimeoutMs = 10000;
long totalTimeoutMs = 30000;

const QString kFileName = QStringLiteral("AutoProvisioning.cnf");

// Reads the keys before the first section header of the provisioning file.
class ProvisioningFile {
public:
    explicit ProvisioningFile(const QString& path) : path(WideToAnsi(path)) {}

    // The value as text (ANSI converted to wide), at most maxChars characters;
    // empty when absent.
    QString text(const QString& key, int maxChars = SettingTextMax) const
    {
        char buffer[1024] = {};
        IniGetString("", WideToAnsi(key).c_str(), "", buffer, int(sizeof buffer), path.c_str());
        return CutText(AnsiToWide(buffer), maxChars);
    }
    int number(const QString& key, int defaultValue) const
    {
        return IniGetLong("", WideToAnsi(key).c_str(), defaultValue, path.c_str());
    }

private:
    std::string path;
};

QString Key(const char* pattern, int n)
{
    return QString::asprintf(pattern, n);
}

void ApplyAccounts(const ProvisioningFile& f)
{
    for (int n = 1; n <= MAX_ACCOUNTS; ++n) {
        const QString enable = f.text(Key("account.%d.enable", n));
        if (enable.isEmpty() || enable == QLatin1String("0"))
            return;
        const QString authName = f.text(Key("account.%d.auth_name", n));
        if (authName.isEmpty())
            return;
        accountCount = n;
        SIPAccount& a = sipAccounts[n - 1];
        a.Login = authName;
        a.RegisterName = authName;
        a.Password = f.text(Key("account.%d.password", n));
        a.Ext = f.text(Key("account.%d.label", n));
        a.Name = f.text(Key("account.%d.display_name", n));
        a.RegServer = f.text(Key("account.%d.sip_server_host", n));
        a.ServerSipPort = f.number(Key("account.%d.sip_server_port", n), 5060);
        if (f.text(Key("account.%d.outbound_proxy_enable", n)) == QLatin1String("1")) {
            const QString outbound = f.text(Key("account.%d.outbound_host", n));
            if (!outbound.isEmpty()) {
                a.Domain = a.RegServer;
                a.RegServer = outbound;
            }
            a.ProxySipPort = f.number(Key("account.%d.outbound_port", n), 5060);
        }
        a.transport = f.number(Key("account.%d.transport", n), 0);
        a.LocalSipPort = f.number(Key("account.%d.sip_listen_port", n), 5060 + 2 * (n - 1));
        a.MonitorSipPort = a.LocalSipPort + 10;
        a.regExpires = f.number(Key("account.%d.expires", n), 3600);
        a.presenceExpires = a.regExpires;
        a.Accept = f.number(Key("account.%d.method", n), 1);
    }
}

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
        int account = f.number(base + QStringLiteral("line"), 0) - 1;
        if (account < 0 || account >= accountCount)
            account = lineKey ? -1 : 0;
        e.DialAccountId = account;
        e.MonitorAccountId = account;
        e.PickupEnabled = f.number(base + QStringLiteral("pickup_value"), 1) != 0;
        const int type = f.number(base + QStringLiteral("type"), 0);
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
        ++blfRuntimeCount;
    }
}

void EnsureCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

} // namespace

void SetProvisioningTimeouts(long connectMs, long totalMs)
{
    connectTimeoutMs = connectMs;
    totalTimeoutMs = totalMs;
}

QString ProvisioningUrl(const QString& serverUrl, const QString& machineId)
{
    const QString tail = serverUrl.right(4);
    if (serverUrl.size() >= 4 && (tail == QLatin1String(".cnf") || tail == QLatin1String(".cfg")))
        return serverUrl;
    if (serverUrl.endsWith(QLatin1Char('/')))
        return serverUrl + machineId + QStringLiteral(".cfg");
    return serverUrl + QLatin1Char('/') + machineId + QStringLiteral(".cfg");
}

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

size_t ProvisioningWriteCallback(char* data, size_t size, size_t count, void* target)
{
    auto* download = static_cast<ProvisioningDownload*>(target);
    if (!download->file) {
        // A temporary file beside the target, created owner-only.
        const QFileInfo info(download->fileName);
        auto* file = new QTemporaryFile(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                        + QStringLiteral(".XXXXXX"));
        if (!file->open()) {
            delete file;
            download->failed = true;
            return 0; // aborts the transfer
        }
        download->file = file;
    }
    auto* file = static_cast<QTemporaryFile*>(download->file);
    const qint64 bytes = qint64(size * count);
    if (file->write(data, bytes) != bytes) {
        download->failed = true;
        return 0;
    }
    return count;
}

bool DownloadProvisioningFile(const QString& url, const QString& user, const QString& password, const QString& localPath)
{
    EnsureCurl();
    CURL* curl = curl_easy_init();
    if (!curl) {
        AppLog(QStringLiteral("AutoProvision"), QStringLiteral("Download not started: no HTTP handle"));
        return false;
    }
    ProvisioningDownload download;
    download.fileName = localPath;
    const std::string ansiUrl = WideToAnsi(url);
    const std::string ansiUser = WideToAnsi(user);
    const std::string ansiPassword = WideToAnsi(password);
    curl_easy_setopt(curl, CURLOPT_URL, ansiUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ProvisioningWriteCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalTimeoutMs);
    if (!user.isEmpty() && !password.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
        curl_easy_setopt(curl, CURLOPT_USERNAME, ansiUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, ansiPassword.c_str());
    }
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    auto* file = static_cast<QTemporaryFile*>(download.file);
    bool replaced = false;
    if (rc != CURLE_OK) {
        AppLog(QStringLiteral("AutoProvision"),
               QStringLiteral("Download failed: %1").arg(QString::fromLatin1(curl_easy_strerror(rc))));
    } else if (status < 200 || status > 299) {
        AppLog(QStringLiteral("AutoProvision"), QStringLiteral("Download refused: HTTP status %1").arg(status));
    } else if (!file) {
        AppLog(QStringLiteral("AutoProvision"), QStringLiteral("Download empty: the previous file is kept"));
    } else if (!file->flush()) {
        AppLog(QStringLiteral("AutoProvision"), QStringLiteral("Download not written: the previous file is kept"));
    } else {
        file->close();
        // rename() replaces the old file in one step.
        if (std::rename(QFile::encodeName(file->fileName()).constData(), QFile::encodeName(localPath).constData()) == 0) {
            file->setAutoRemove(false);
            replaced = true;
        } else {
            AppLog(QStringLiteral("AutoProvision"), QStringLiteral("Downloaded file not put in place"));
        }
    }
    delete file; // removes the temporary file unless it was put in place
    return replaced;
}

void ApplyProvisioningFile(const QString& localPath)
{
    if (!QFileInfo(localPath).isFile())
        return;
    const ProvisioningFile f(localPath);
    ApplyAccounts(f);
    ApplyBlfFamily(f, "programablekey", false);
    ApplyBlfFamily(f, "linekey", true);
}

void AutoProvisionTo(const QString& localPath)
{
    if (AppSettings.AP_ServerURL.size() <= 8)
        return;
    const QString url = ProvisioningUrl(AppSettings.AP_ServerURL, QString::fromLatin1(machineId));
    DownloadProvisioningFile(url, AppSettings.AP_Username, AppSettings.AP_Password, localPath);
    ApplyProvisioningFile(localPath);
}

void AutoProvision()
{
    if (AppSettings.AP_ServerURL.size() <= 8)
        return;
    AutoProvisionTo(ProvisioningLocalPath());
}
