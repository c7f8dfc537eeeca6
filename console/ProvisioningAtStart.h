// Auto-provisioning at start: the main window's initialisation downloads the
// provisioning file (foundation/AutoProvision.h) while a progress box keeps
// the event loop running, then applies it.
#pragma once

#include <QString>

// Runs when AP_ServerURL is longer than 8 characters: download, then apply
// (the file of an earlier start when the download fails).
void AutoProvision();

// The same with an explicit local file.
void AutoProvisionTo(const QString& localPath);
