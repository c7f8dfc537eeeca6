// The in-memory configuration of the console: one field per key of the
// Settings table of Config.sqlite, each starting at its built-in value.
// LoadSettings fills it once at start; afterwards every part of the program
// reads its settings here, never from the table.
//
// Text limits: a "text N" field holds at most N characters (cut by the load).
// KR_ServerAddr and KR_ACDGroups are narrow text in the ANSI code page.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Most characters the load keeps of a text value.
constexpr int SettingTextMax = 254;
// Most characters of the short texts (prefixes, codes, port).
constexpr int SettingShortTextMax = 15;
// Most characters of the address-book path and of the long texts (addresses,
// the greeting name, the remote address-book filter).
constexpr int SettingPathMax = 1023;
constexpr int SettingLongTextMax = 1023;
// Most bytes of the narrow call-centre texts.
constexpr int SettingAnsiTextMax = 255;

// Values of Contact_dbType and OpStatus_dbType.
enum SettingsDbType {
    DbTypeLocal = 0,
    DbTypeSqlServer = 1,
    DbTypeMySql = 2,
    DbTypeLdap = 3, // contacts only
};

struct AppSettingsRecord {
    // --- Busy-lamp field -------------------------------------------------
    QString PickupPrefix;                  // text 15
    QString PickupSuffix;                  // text 15
    QString BargeinPrefix;                 // text 15
    QString BargeinSuffix;                 // text 15
    int BLFRingAlertMode = 0;              // 0 off, 1 blink, 2 blink and sound
    int BLFRingAlertDelay = 10;            // seconds
    int BLFSortBy = 0;                     // 0 ext, 1 label, 2 label2, 3 ID, 4 grid
    int BLFCompact_Y = 1;
    int BLFSpacing = 0;                    // 0 standard, 1 wide
    int ShowBLF_Ext = 0;
    int ShowBLF_Label1 = 0;
    int ShowBLF_Label2 = 0;
    int BLFAllowPickUp = 1;
    int BLFAllowBargeIn = 0;
    int BLFStateManualOverride = 0;        // 0 none, 1 drawn only, 2 also refuses the click
    int SubscribeMode = 1;                 // monitor mode of new BLF entries
    int SubscribeMethod = 1;               // loaded, not used

    // --- Main window, lines and keyboard ---------------------------------
    int MaxLineButton = 0;                 // 2..16 when the key is present
    int LineRingAlertMode = 0;
    int LineRingAlertDelay = 10;
    int LineQueueAlertDelay = 30;
    int ShowPhone = 1;
    int ShowNotes = 1;
    int ShowTab = 1;
    int ShowTitle = 1;
    int ShowLogo = 0;
    int TopMost = 0;
    int ScreenMode = 0;
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    int AutoEnableKeyboard = 0;
    int AutoPopupOnCall = 0;
    int DTMFAutoEnabled = 0;
    bool KeyboardMode_DNA = false;
    int UseKeyPadForDialing = 1;
    bool SyncContactListOnDialDigit = true;
    bool Contact_ClearSearchOnAnswer = false;
    bool OnContactEnterCallTransfer = false;
    int DialDigitTimeout = 20;             // seconds
    int QueuePollingTime = 10000;          // milliseconds (the table holds seconds)
    int MaxQueueTime = 0;
    QString RemoteIVRPrefix;               // text 15
    bool HideNoteEnabled = false;
    int WebSearchEnabled = 0;
    int WebSearchOpenTab = 0;
    QString WebSearchURL; // text 1023
    int BlindOperator = 0;
    int APPLogOnStart = 0;
    int APPLogMaxEntries = 0;
    int APPLogMenuShow = 0;
    int AppTesterShow = 0;
    int MinOutputAudioLevel = 0;
    int MaxOutputAudioLevel = 100;
    int MinInputAudioLevel = 0;
    int MaxInputAudioLevel = 100;

    // --- SIP engine -------------------------------------------------------
    int AccountRegExpiration = 3600;
    int TransportType = 0;                 // 0 UDP, 1 TCP, 2 TLS
    int DTMFMode = 1;
    int SRTPMode = 0;
    int SDPMode = 0;
    int RTPPortMin = -1;
    int RTPPortMax = -1;
    int RTCPPortMin = -1;
    int RTCPPortMax = -1;
    int STUNEnable = 0;
    QString STUNServer;
    int STUNPort = 3478;
    int SIPLogLevel = -1;
    int SIPKeepAliveTimer = 20;            // seconds
    bool FailoverModeSIPAccounts = false;
    int PrefixEnabled = 0;
    QString PrefixOutbound;
    QString PrefixRegExp;
    int DisableOutboundPrefixOnKeyPad = 0;
    int DialDigitOnly = 0;                 // 1 exactly when the value is "1"
    bool LocalHoldEnabled = false;
    bool SupportBlindTransfer = false;
    QString RemoteQueuePrefix;             // text 15
    int CallWaitingEnabled = 1;
    int BusyDelayOnHangup = 0;
    int CallsRecordMode = 0;
    bool RingbackEnabled = true;
    bool BusyToneEnabled = true;
    int RingerMode = 0;                    // 0 melody, 1 call-waiting tone, 2 silent
    int AutoLogOffTimeout = 0;
    int USBDevicePollingTime = 1000;       // milliseconds, at least 50
    int YP_Search = 0;
    QString YP_Search_URL; // text 1023
    QString YP_Search_KEY;
    QString AppName;                       // empty unless the key is present
    int DND_Status = 0;                    // a stored 2 reads 0
    QString DNDRemoteActivationCode;       // text 15
    QString DNDRemoteDeActivationCode;     // text 15
    QString FWDRemoteDeActivationCode;     // text 15
    QString VMRemoteDeActivationCode;      // text 15

    // --- Operator status and call-centre link ----------------------------
    QString OperatorID;
    bool ForwardEnabled = false;
    int AM_Mode = 0;                       // 0 off, 1 simple, 2 standard
    bool AM_OnStart = false;
    QString AutoTransferRingingCallOnDNDNumber; // text 15
    bool DoLoginAtStartup = false;
    bool DoLoginAtOperatorAvailable = false;
    int ShowRemoteQueue = 0;
    int MaxCallsOnQueue = -1;
    int MaxCallsActive = -1;
    bool KR_UDP_Manager = false;
    bool KR_TCP_Manager = false;
    int KR_KeepAliveEnabled = 1;
    int KR_KeepAliveTimer = 60;            // seconds
    QByteArray KR_ServerAddr;              // ANSI text 255
    int KR_ServerPort = 80;
    int KR_UDP_Port = 610;                 // port of the notification listener
    QByteArray KR_ACDGroups;               // ANSI text 255
    QString InternalTransferPrefix;        // text 15; replaced at run time by the call-centre link
    int UseDNS_SRV_NAPTR = 0;
    int OpStatus_dbType = DbTypeLocal;     // SettingsDbType
    QString OpStatus_dbServer;
    QString OpStatus_dbCatalog;
    QString OpStatus_dbUsername;
    QString OpStatus_dbPassword;           // secret: never logged or shown

    // --- Contact directory -----------------------------------------------
    int Contact_dbType = DbTypeLocal;      // SettingsDbType
    QString Contact_dbServer;              // text 1023; built-in: DefaultAddressBookPath()
    QString Contact_dbFilter;
    QString Contact_dbCatalog;
    QString Contact_dbUsername;
    QString Contact_dbPassword;            // secret
    int Contact_AdvancedSearch = 0;
    int Contact_EnableEdit = 0;
    int Contact_ShowCompany = 0;
    int Contact_ShowDepartment = 1;
    int ContactListDefaultEmpty = 1;
    int ContactDBinMemory = 1;
    int UpdateIntervalContactDBinMemory = 0;
    int MaxContacts = 40000;               // at most 40000
    int LowerUpperCaseContact = 0;
    bool DirectInternalTransfer = false;
    bool OnContactDblClickCallTransfer = false;
    bool OnContactDialIconCallTransfer = false;
    QString BrowserURL; // text 1023
    QString BrowserRegExp;
    int AutoEnableBrowserNumbers = 0;
    int RemoteAddrBookMethod = 0;          // 0 off, 1 LDAP
    QString RemoteAddrBookServer;
    QString RemoteAddrBookPort;            // text 15
    QString RemoteAddrBookUsername;
    QString RemoteAddrBookPassword;        // secret
    QString RemoteAddrBookCatalog;
    QString RemoteAddrBookFilter; // text 1023
    int RemoteAddrBookEnableEdit = 0;

    // --- Call history, messages, answering machine, theme, provisioning --
    QString PlayMessage; // text 1023
    int DNDNoAnswerTime = 0;
    QString ForwardNumber;                 // do-not-disturb forward number
    bool ShowLastCallToolbar = false;
    int AM_Activation = 0;
    int AM_PlayWelcome = 0;
    int AM_Behaviour = 0;
    int AM_MaxRecordTime = 0;
    int AM_NoAnswerDelay = 10;
    QString AM_ForwardNumber;
    QString Theme;
    QString AP_ServerURL; // text 1023
    QString AP_Username;
    QString AP_Password;                   // secret

    // --- Derived fields -----------------------------------------------------
    QString userAgent;                     // "qvm-" + version, or "<AppName>-<version>"
    QString presenceUserAgent;             // "qvm-sa-" + version, or "<AppName>-sa-<version>"
    int sipKeepAliveEnabled = 1;           // SIPKeepAliveTimer > 0
    QString contactConnectionString;       // built for the SQL Server contact source
    QString fwdActivationCode;             // text 15; no key fills it
    QString vmActivationCode;              // text 15; no key fills it
};

// The one record, alive for the whole run.
extern AppSettingsRecord AppSettings;

// A fresh record with every built-in value.
AppSettingsRecord BuiltInSettings();

// The product version "a.b.c.d" (the user agents carry it).
QString ProductVersionText();
// The layout version of Config.sqlite this program writes: b * 100 + c.
int CurrentDbLayoutVersion();

// Path of the local address book as the main window sets it before the load:
// the working directory and "AddressBook.sqlite".
QString DefaultAddressBookPath();

// The local address book (the contact directory's name for Contact_dbServer).
extern QString& addressBookPath;

// Settings keys whose values are secrets (the four source and provisioning
// passwords and the administrator Password): never logged or shown.
bool IsSecretSettingKey(const QString& key);

// The four source and provisioning passwords are kept at rest
// in the program's scrambled form behind a marker, so a value stored in clear
// by an older version is still read. SecretToStored makes the value that a
// configuration page writes; SecretFromStored gives the clear text back.
// (The administrator Password keeps the plain scrambled form of CSQLiteDB.)
QString SecretToStored(const QString& clearText);
QString SecretFromStored(const QString& storedValue);

// --- Reading rules of the Settings table ----------------------------------

// Decimal reading of a value: leading blanks, optional sign, digits up to the
// first other character; no digits read 0.
int ReadSettingInt(const QString& value);
// Text cut to at most maxChars characters, never half a character.
QString CutText(const QString& text, int maxChars);
// ANSI text cut to at most maxBytes bytes, never half a character.
QByteArray CutAnsi(const QByteArray& text, int maxBytes);

// Stores one Settings row by its key's reading rule (and the key's special
// rule: clamps, derived fields, operatorStatus for AM_OnStart). False for a
// name that is no key; the record is then unchanged.
bool StoreSettingValue(AppSettingsRecord& settings, const QString& name, const QString& value);
// The rules applied after the last row: ShowPhone 0 hides the notes and the
// queue count; the SQL Server contact source gets its connection string.
void FinishSettingsLoad(AppSettingsRecord& settings);
// Every key the load knows, in table order.
QStringList SettingKeyNames();
