// Auto-provisioning: at start the console downloads its provisioning file
// from AP_ServerURL into the local application-data folder and takes the SIP
// accounts and BLF keys from it. Nothing is written back to Config.sqlite.
//
// The download runs on a worker thread with a bounded total time while the
// window shows a progress box and keeps its event loop running (the main
// window's start-up step, console/ProvisioningAtStart.h); the file is
// taken into memory once (at most kMaxProvisioningBytes) and parsed once.
// Every number read from it is range-checked before use.
#pragma once

#include "foundation/ProvisioningParser.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstddef>


// The address of the provisioning file: the setting itself when it ends in
// ".cnf" or ".cfg", else the setting, '/' when missing, the machine id and
// ".cfg".
QString ProvisioningUrl(const QString& serverUrl, const QString& machineId);

// "AutoProvisioning.cnf" in the folder "QVM" of the user's local
// application-data folder (created owner-only), or beside the program.
QString ProvisioningLocalPath();

// Downloads url (http or https only) into memory, at most
// kMaxProvisioningBytes and within the time-outs; after a complete 2xx
// transfer of a usable provisioning file the text is put in received and
// written to localPath (temporary file, then rename; owner-only). Credentials
// are used when both are given: over https with any scheme the server asks
// for, over plain http with digest only (and a logged warning). cancel, when
// given, aborts the transfer once set. True when received holds the new file.
// Failures are logged (never with the credentials).
bool DownloadProvisioningFile(const QString& url, const QString& user, const QString& password,
                              const QString& localPath, QByteArray* received = nullptr,
                              const std::atomic<bool>* cancel = nullptr);

// Applies parsed values to the account table and the runtime BLF table.
void ApplyProvisioningValues(const ProvisioningValues& values);

// Reads a kept provisioning file (at most kMaxProvisioningBytes) and applies
// it. A file that was refused once is remembered by its content hash
// ("<file>.refused") and not parsed again until it changes. A missing file
// changes nothing.
void ApplyProvisioningFile(const QString& localPath);

// Time-outs of the download in milliseconds (connect, whole transfer).
void SetProvisioningTimeouts(long connectMs, long totalMs);
long ProvisioningTotalTimeoutMs();

