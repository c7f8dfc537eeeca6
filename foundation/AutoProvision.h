// Auto-provisioning: at start the console downloads its provisioning file
// from AP_ServerURL into the local application-data folder and takes the SIP
// accounts and BLF keys from it. Nothing is written back to Config.sqlite.
#pragma once

#include <QString>

#include <cstddef>

// Runs when AP_ServerURL is longer than 8 characters: download, then apply
// (the file of an earlier start when the download fails).
void AutoProvision();

// The same with an explicit local file.
void AutoProvisionTo(const QString& localPath);

// The address of the provisioning file: the setting itself when it ends in
// ".cnf" or ".cfg", else the setting, '/' when missing, the machine id and
// ".cfg".
QString ProvisioningUrl(const QString& serverUrl, const QString& machineId);

// "AutoProvisioning.cnf" in the folder "QVM" of the user's local
// application-data folder (created owner-only), or beside the program.
QString ProvisioningLocalPath();

// Downloads url into a temporary file beside localPath and puts it in place
// only after a complete 2xx transfer; the file is readable by its owner only.
// Credentials are used when both are given. True when the file was replaced.
// Failures are logged (never with the credentials).
bool DownloadProvisioningFile(const QString& url, const QString& user, const QString& password,
                              const QString& localPath);

// Reads the accounts and the BLF keys of a provisioning file into the
// account table and the runtime BLF table. A missing file changes nothing.
void ApplyProvisioningFile(const QString& localPath);

// Time-outs of the download in milliseconds (connect, whole transfer).
void SetProvisioningTimeouts(long connectMs, long totalMs);

// The download target and the HTTP library's write callback.
struct ProvisioningDownload {
    QString fileName;
    void* file = nullptr; // the open temporary file, none until data arrive
    bool failed = false;
};
size_t ProvisioningWriteCallback(char* data, size_t size, size_t count, void* target);
