// The configuration tables of Config.sqlite that the settings load reads
// into memory at start: the main window's tabs, the BLF pages and entries,
// the SIP accounts, the audio profiles and the codec list.
#pragma once

#include <QString>

class CSQLiteDB;

constexpr int TabEntryCapacity = 10;
constexpr int AudioProfileCount = 4;
constexpr int CodecEntryCapacity = 100;

// One tab of the main window.
struct TabEntry {
    int ID = 0;
    QString Name;      // caption; replaced by the translated caption of its type
    int Active = 0;    // 1 for the tab on show (set by the tab buttons)
    int Type = 0;      // TabType
    bool Enabled = false;
};

enum TabType {
    TAB_BLF = 0,
    TAB_CONTACT = 1,
    TAB_RECENT = 2,
    TAB_BROWSER = 3,
};

// One audio device set, indexed by AudioDeviceType.
struct AudioProfile {
    int InputId = 0;      // capture device number; -1 for the ringer
    QString InputName;    // capture device name; the melody file for the ringer
    int InputLevel = 0;
    int Outputid = 0;
    QString OutputName;
    int OutputLevel = 0;
    int EchoCancel = 0;
    int AGC = 0;
    int VAD = 0;
    int NoiseReduction = 0;
    int Enabled = 0;
    int HandleHook = 0;
};

enum AudioDeviceType {
    AUDIO_HANDSET = 0,
    AUDIO_HEADSET = 1,
    AUDIO_HANDSFREE = 2,
    AUDIO_RINGER = 3,
};

// One codec of the list, in the order the engine offers them.
struct CodecEntry {
    int Id = 0;
    QString Name;
    int Bandwidth = 0;    // bits per second
    bool Enabled = false;
};

extern TabEntry tabEntries[TabEntryCapacity];
extern int tabCount;
// Set (never cleared) by the load for every enabled tab of that type.
extern int tabBlfEnabled;
extern int tabContactEnabled;
extern int tabRecentEnabled;
extern int tabBrowserEnabled;

extern AudioProfile audioProfiles[AudioProfileCount];
extern int audioDeviceType; // device type in use at start

extern CodecEntry codecEntries[CodecEntryCapacity];
extern int codecCount;

// The loaders, each on an open connection to Config.sqlite, in the load's
// order. Failures are logged by the access layer; the load goes on.
void LoadTabTable(CSQLiteDB& db);
void LoadBlfPages(CSQLiteDB& db);
void LoadBlfRuntimeTable(CSQLiteDB& db, int sortBy);
void LoadAccountTable(CSQLiteDB& db);
void LoadAudioTable(CSQLiteDB& db);
void LoadCodecTable(CSQLiteDB& db);

// The six loaders in order.
void LoadConfigTables(CSQLiteDB& db);

// Whether a browser tab may be shown in this run, read from the file at path
// before the application starts and without changing it: false only when
// the file's Tab table is readable and enables no browser tab.
bool ConfigMayShowBrowserTab(const QString& path);

// The order clause of the BLF load for a BLFSortBy value.
QString BlfOrderClause(int sortBy);
// The columns of a BLF row that both BLF tables read, in ReadBlfRow's order.
extern const QString BlfRowColumns;
// Reads the BlfRowColumns of the current row into an entry (a NULL column
// leaves its field as it was).
struct blf_t;
void ReadBlfRow(CSQLiteDB& db, blf_t& e);
// Registration expiry of the accounts: 0 gives 3600, 1..29 give 30.
int EffectiveRegExpiration(int configured);
