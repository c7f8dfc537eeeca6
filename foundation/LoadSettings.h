// The settings load at start: the Settings keys into AppSettings, then the
// configuration tables (foundation/ConfigTables.h), on one connection.
#pragma once

#include <QString>

#include <functional>

// Reads Config.sqlite at path: every Settings row into AppSettings by its
// key's rule, then the tables Tab, BLFPages, BLF, Account, Audio and Codec.
// Failures are logged by the access layer; missing keys keep their built-in
// values. Passwords are never logged.
void LoadSettings(const QString& path);

// Run at the end of the load, after the database is closed: the main window
// installs its notes panel's read of the writing time-out here.
void SetSettingsLoadedHook(std::function<void()> hook);
