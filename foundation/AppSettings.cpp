/*
 * Turns pairs of key name and text into fields of a settings record. Each row of a table ties a
 * key to a way of reading and a pointer to its field; StoreSettingValue finds the row, converts
 * the text and then applies the extra rules of a few keys. FinishSettingsLoad belongs after the
 * last key, since it settles fields that depend on each other. A record starts from built-in
 * values, so a key that is not stored keeps its default.
 */
#include "foundation/AppSettings.h"

#include "foundation/CSQLiteDB.h"
#include "foundation/OperatorStatus.h"
#include "foundation/ProcessRules.h"
#include "foundation/TextHelpers.h"

#include <QDir>

#include <climits>

namespace {

QString DefaultUserAgent(const char* infix)
{
    return QStringLiteral("qvm-") + QLatin1String(infix) + ProductVersionText();
}

AppSettingsRecord MakeBuiltIn()
{
    AppSettingsRecord s;
    s.Contact_dbServer = DefaultAddressBookPath();
    s.userAgent = DefaultUserAgent("");
    s.presenceUserAgent = DefaultUserAgent("sa-");
    return s;
}

// Marks a secret setting stored in scrambled form. The control character
// cannot be typed into a password box, so no clear value starts with it.
const QChar kSecretMarker(0x0001);

} // namespace

// Filled during static initialisation, so the default address book path is built from the folder
// that is current at program start.
AppSettingsRecord AppSettings = MakeBuiltIn();
// An alias, not a copy: storing Contact_dbServer in the global record changes this path too, and
// writing here changes the record.
QString& addressBookPath = AppSettings.Contact_dbServer;

QString ProductVersionText()
{
    // a.b.c.d: the build's version with the fourth number 0.
    QString v = QStringLiteral(QV_VERSION);
    while (v.count(QLatin1Char('.')) < 3)
        v += QStringLiteral(".0");
    return v;
}

int CurrentDbLayoutVersion()
{
    const QStringList parts = ProductVersionText().split(QLatin1Char('.'));
    return parts.value(1).toInt() * 100 + parts.value(2).toInt();
}

QString DefaultAddressBookPath()
{
    // Follows the current folder at the time of the call, so the result can differ from the path
    // already held in AppSettings.
    return QDir::currentPath() + QStringLiteral("/AddressBook.sqlite");
}

AppSettingsRecord BuiltInSettings()
{
    // Builds a new record on every call and leaves the global one alone.
    return MakeBuiltIn();
}

bool IsSecretSettingKey(const QString& key)
{
    // Names are compared whole and with case. "Password" has no row in kKeys, so StoreSettingValue
    // returns false for it before this test is reached.
    static const char* const secrets[] = {
        "Contact_dbPassword", "OpStatus_dbPassword", "RemoteAddrBookPassword", "AP_Password", "Password",
    };
    for (const char* s : secrets)
        if (key == QLatin1String(s))
            return true;
    return false;
}

// The scrambled text is kept in base64 after the marker: scrambling may give
// a terminator or other control characters, which a text column must not cut.
QString SecretToStored(const QString& clearText)
{
    // An empty secret is stored as an empty text without the marker, and SecretFromStored hands it
    // back unchanged.
    if (clearText.isEmpty())
        return QString();
    // scramble works in place, hence the copy of the const argument. SecretFromStored undoes these
    // steps in reverse order: drop the marker, decode base64, read UTF-8, unscramble. Change both
    // functions together or stored values can no longer be read.
    QString scrambled = clearText;
    CSQLiteDB::scramble(scrambled);
    return kSecretMarker + QString::fromLatin1(scrambled.toUtf8().toBase64());
}

QString SecretFromStored(const QString& storedValue)
{
    if (!storedValue.startsWith(kSecretMarker))
        return storedValue; // stored in clear by an older version
    QString clear = QString::fromUtf8(QByteArray::fromBase64(storedValue.mid(1).toLatin1()));
    CSQLiteDB::unscramble(clear);
    return clear;
}

// ---------------------------------------------------------------------------
// Keys of the Settings table and how each value is read.

int ReadSettingInt(const QString& value)
{
    // Leading blanks, an optional sign, digits up to the first other
    // character; no digits read 0. Out-of-range numbers saturate.
    int i = 0;
    // For " -12px" the blank is skipped, the sign noted, 12 read and the loop ended by the p,
    // which gives -12.
    const int n = int(value.size());
    while (i < n && (value[i] == QLatin1Char(' ') || value[i] == QLatin1Char('\t') || value[i] == QLatin1Char('\n')
                     || value[i] == QLatin1Char('\r') || value[i] == QLatin1Char('\v') || value[i] == QLatin1Char('\f')))
        ++i;
    bool negative = false;
    if (i < n && (value[i] == QLatin1Char('+') || value[i] == QLatin1Char('-'))) {
        negative = value[i] == QLatin1Char('-');
        ++i;
    }
    long long result = 0;
    for (; i < n && value[i] >= QLatin1Char('0') && value[i] <= QLatin1Char('9'); ++i) {
        result = result * 10 + (value[i].unicode() - '0');
        // Holding the value at 2147483648 after every digit keeps the next multiplication far
        // inside long long, however many digits follow. The limit is one above INT_MAX because
        // that is the size of INT_MIN: "-99999999999" ends as INT_MIN, and the same digits without
        // the sign are brought down to INT_MAX below.
        if (result > static_cast<long long>(INT_MAX) + 1)
            result = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        result = -result;
    if (result > INT_MAX)
        return INT_MAX;
    if (result < INT_MIN)
        return INT_MIN;
    return static_cast<int>(result);
}

QString CutText(const QString& text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // The limit counts UTF-16 units. With "AB" followed by an emoji of two units and a limit of 3,
    // the third unit is a high surrogate, so only "AB" is kept.
    int n = maxChars;
    if (n > 0 && text[n - 1].isHighSurrogate())
        --n; // never keep half a character
    return text.left(n);
}

QByteArray CutAnsi(const QByteArray& text, int maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // text[n] is the first byte to be dropped; while it is a continuation byte, the cut would
    // split a character. Bytes 41 C3 A9 with a limit of 2 step from A9 back to C3, so only 41 is
    // kept. Reading text[n] is in range because the text is longer than maxBytes here.
    int n = maxBytes;
    // Step back to the start of a UTF-8 sequence.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.left(n);
}

namespace {

using R = AppSettingsRecord;

// The kinds differ on odd input: "2" and " 1" are true for NonZero, which parses a number, but
// false for IsOne, which compares the whole text. A new kind needs its own case in
// StoreSettingValue, otherwise its keys are accepted without being stored.
enum class Read {
    Int,       // decimal integer
    NonZero,   // bool: integer not 0
    IsOne,     // bool: exactly "1"
    IntIsOne,  // int: 1 exactly when "1", else 0
    SetIfOne,  // bool: "1" sets it, anything else leaves it
    Text,      // text cut to its size
    Ansi,      // narrow text in the ANSI code page
    DbType,    // "sqlserver" 1, "mysql" 2, else 0
    ContactDb, // as DbType, and "ldap" 3
};

// One row of the key table. Exactly one of the four member pointers is set, and it must be the one
// that the read kind uses, because StoreSettingValue follows it without a check. maxLen matters to
// Text and Ansi only.
struct Key {
    const char* name;
    Read read;
    int R::*intField = nullptr;
    bool R::*boolField = nullptr;
    QString R::*textField = nullptr;
    QByteArray R::*ansiField = nullptr;
    int maxLen = 0;
};

// These helpers pair each read kind with the right pointer type, so a row naming a field of the
// wrong type does not compile. They fill Key by position, so its members cannot be reordered
// without changing them.
Key IntKey(const char* n, int R::*f) { return Key{n, Read::Int, f}; }
Key IntIsOneKey(const char* n, int R::*f) { return Key{n, Read::IntIsOne, f}; }
Key DbTypeKey(const char* n, int R::*f) { return Key{n, Read::DbType, f}; }
Key ContactDbKey(const char* n, int R::*f) { return Key{n, Read::ContactDb, f}; }
Key NzKey(const char* n, bool R::*f) { return Key{n, Read::NonZero, nullptr, f}; }
Key IsOneKey(const char* n, bool R::*f) { return Key{n, Read::IsOne, nullptr, f}; }
Key SetIfOneKey(const char* n, bool R::*f) { return Key{n, Read::SetIfOne, nullptr, f}; }
Key TextKey(const char* n, QString R::*f, int max = SettingTextMax) { return Key{n, Read::Text, nullptr, nullptr, f, nullptr, max}; }
// Texts the configuration pages store with up to 1023 characters.
Key LongKey(const char* n, QString R::*f) { return TextKey(n, f, SettingLongTextMax); }
Key ShortKey(const char* n, QString R::*f) { return TextKey(n, f, SettingShortTextMax); }
Key AnsiKey(const char* n, QByteArray R::*f) { return Key{n, Read::Ansi, nullptr, nullptr, nullptr, f, SettingAnsiTextMax}; }

// Names must match the stored keys exactly, case included, and be unique, since FindKey stops at
// the first match. The order of the rows matters only to SettingKeyNames, which returns it.
const Key kKeys[] = {
    // Busy-lamp field
    ShortKey("PickupPrefix", &R::PickupPrefix),
    ShortKey("PickupSuffix", &R::PickupSuffix),
    ShortKey("BargeinPrefix", &R::BargeinPrefix),
    ShortKey("BargeinSuffix", &R::BargeinSuffix),
    IntKey("BLFRingAlertMode", &R::BLFRingAlertMode),
    IntKey("BLFRingAlertDelay", &R::BLFRingAlertDelay),
    IntKey("BLFSortBy", &R::BLFSortBy),
    IntKey("BLFCompact_Y", &R::BLFCompact_Y),
    IntKey("BLFSpacing", &R::BLFSpacing),
    IntKey("ShowBLF_Ext", &R::ShowBLF_Ext),
    IntKey("ShowBLF_Label1", &R::ShowBLF_Label1),
    IntKey("ShowBLF_Label2", &R::ShowBLF_Label2),
    IntKey("BLFAllowPickUp", &R::BLFAllowPickUp),
    IntKey("BLFAllowBargeIn", &R::BLFAllowBargeIn),
    IntKey("BLFStateManualOverride", &R::BLFStateManualOverride),
    IntKey("SubscribeMode", &R::SubscribeMode),
    IntKey("SubscribeMethod", &R::SubscribeMethod),
    // Main window, lines and keyboard
    IntKey("MaxLineButton", &R::MaxLineButton),
    IntKey("LineRingAlertMode", &R::LineRingAlertMode),
    IntKey("LineRingAlertDelay", &R::LineRingAlertDelay),
    IntKey("LineQueueAlertDelay", &R::LineQueueAlertDelay),
    IntKey("ShowPhone", &R::ShowPhone),
    IntKey("ShowNotes", &R::ShowNotes),
    IntKey("ShowTab", &R::ShowTab),
    IntKey("ShowTitle", &R::ShowTitle),
    IntKey("ShowLogo", &R::ShowLogo),
    IntKey("TopMost", &R::TopMost),
    IntKey("ScreenMode", &R::ScreenMode),
    IntKey("ScreenWidth", &R::ScreenWidth),
    IntKey("ScreenHeight", &R::ScreenHeight),
    IntKey("AutoEnableKeyboard", &R::AutoEnableKeyboard),
    IntKey("AutoPopupOnCall", &R::AutoPopupOnCall),
    IntKey("DTMFAutoEnabled", &R::DTMFAutoEnabled),
    NzKey("KeyboardMode_DNA", &R::KeyboardMode_DNA),
    IntKey("UseKeyPadForDialing", &R::UseKeyPadForDialing),
    NzKey("SyncContactListOnDialDigit", &R::SyncContactListOnDialDigit),
    NzKey("Contact_ClearSearchOnAnswer", &R::Contact_ClearSearchOnAnswer),
    NzKey("OnContactEnterCallTransfer", &R::OnContactEnterCallTransfer),
    IntKey("DialDigitTimeout", &R::DialDigitTimeout),
    IntKey("QueuePollingTime", &R::QueuePollingTime),
    IntKey("MaxQueueTime", &R::MaxQueueTime),
    ShortKey("RemoteIVRPrefix", &R::RemoteIVRPrefix),
    IsOneKey("HideNoteEnabled", &R::HideNoteEnabled),
    IntKey("WebSearchEnabled", &R::WebSearchEnabled),
    IntKey("WebSearchOpenTab", &R::WebSearchOpenTab),
    LongKey("WebSearchURL", &R::WebSearchURL),
    IntKey("BlindOperator", &R::BlindOperator),
    IntKey("APPLogOnStart", &R::APPLogOnStart),
    IntKey("APPLogMaxEntries", &R::APPLogMaxEntries),
    IntKey("APPLogMenuShow", &R::APPLogMenuShow),
    IntKey("AppTesterShow", &R::AppTesterShow),
    IntKey("MinOutputAudioLevel", &R::MinOutputAudioLevel),
    IntKey("MaxOutputAudioLevel", &R::MaxOutputAudioLevel),
    IntKey("MinInputAudioLevel", &R::MinInputAudioLevel),
    IntKey("MaxInputAudioLevel", &R::MaxInputAudioLevel),
    // SIP engine
    IntKey("AccountRegExpiration", &R::AccountRegExpiration),
    IntKey("TransportType", &R::TransportType),
    IntKey("DTMFMode", &R::DTMFMode),
    IntKey("SRTPMode", &R::SRTPMode),
    IntKey("SDPMode", &R::SDPMode),
    IntKey("RTPPortMin", &R::RTPPortMin),
    IntKey("RTPPortMax", &R::RTPPortMax),
    IntKey("RTCPPortMin", &R::RTCPPortMin),
    IntKey("RTCPPortMax", &R::RTCPPortMax),
    IntKey("STUNEnable", &R::STUNEnable),
    TextKey("STUNServer", &R::STUNServer),
    IntKey("STUNPort", &R::STUNPort),
    IntKey("SIPLogLevel", &R::SIPLogLevel),
    IntKey("SIPKeepAliveTimer", &R::SIPKeepAliveTimer),
    NzKey("FailoverModeSIPAccounts", &R::FailoverModeSIPAccounts),
    IntKey("PrefixEnabled", &R::PrefixEnabled),
    TextKey("PrefixOutbound", &R::PrefixOutbound),
    TextKey("PrefixRegExp", &R::PrefixRegExp),
    IntKey("DisableOutboundPrefixOnKeyPad", &R::DisableOutboundPrefixOnKeyPad),
    IntIsOneKey("DialDigitOnly", &R::DialDigitOnly),
    IsOneKey("LocalHoldEnabled", &R::LocalHoldEnabled),
    IsOneKey("SupportBlindTransfer", &R::SupportBlindTransfer),
    ShortKey("RemoteQueuePrefix", &R::RemoteQueuePrefix),
    IntKey("CallWaitingEnabled", &R::CallWaitingEnabled),
    IntKey("BusyDelayOnHangup", &R::BusyDelayOnHangup),
    IntKey("CallsRecordMode", &R::CallsRecordMode),
    IsOneKey("RingbackEnabled", &R::RingbackEnabled),
    NzKey("BusyToneEnabled", &R::BusyToneEnabled),
    IntKey("RingerMode", &R::RingerMode),
    IntKey("AutoLogOffTimeout", &R::AutoLogOffTimeout),
    IntKey("USBDevicePollingTime", &R::USBDevicePollingTime),
    IntKey("YP_Search", &R::YP_Search),
    LongKey("YP_Search_URL", &R::YP_Search_URL),
    TextKey("YP_Search_KEY", &R::YP_Search_KEY),
    TextKey("AppName", &R::AppName),
    IntKey("DND_Status", &R::DND_Status),
    ShortKey("DNDRemoteActivationCode", &R::DNDRemoteActivationCode),
    ShortKey("DNDRemoteDeActivationCode", &R::DNDRemoteDeActivationCode),
    ShortKey("FWDRemoteDeActivationCode", &R::FWDRemoteDeActivationCode),
    ShortKey("VMRemoteDeActivationCode", &R::VMRemoteDeActivationCode),
    // Operator status and call-centre link
    TextKey("OperatorID", &R::OperatorID),
    IsOneKey("ForwardEnabled", &R::ForwardEnabled),
    IntKey("AM_Mode", &R::AM_Mode),
    NzKey("AM_OnStart", &R::AM_OnStart),
    ShortKey("AutoTransferRingingCallOnDNDNumber", &R::AutoTransferRingingCallOnDNDNumber),
    NzKey("DoLoginAtStartup", &R::DoLoginAtStartup),
    NzKey("DoLoginAtOperatorAvailable", &R::DoLoginAtOperatorAvailable),
    IntKey("ShowRemoteQueue", &R::ShowRemoteQueue),
    IntKey("MaxCallsOnQueue", &R::MaxCallsOnQueue),
    IntKey("MaxCallsActive", &R::MaxCallsActive),
    SetIfOneKey("KR_UDP_Manager", &R::KR_UDP_Manager),
    SetIfOneKey("KR_TCP_Manager", &R::KR_TCP_Manager),
    IntKey("KR_KeepAliveEnabled", &R::KR_KeepAliveEnabled),
    IntKey("KR_KeepAliveTimer", &R::KR_KeepAliveTimer),
    AnsiKey("KR_ServerAddr", &R::KR_ServerAddr),
    IntKey("KR_ServerPort", &R::KR_ServerPort),
    AnsiKey("KR_ACDGroups", &R::KR_ACDGroups),
    ShortKey("InternalTransferPrefix", &R::InternalTransferPrefix),
    IntKey("UseDNS_SRV_NAPTR", &R::UseDNS_SRV_NAPTR),
    DbTypeKey("OpStatus_dbType", &R::OpStatus_dbType),
    TextKey("OpStatus_dbServer", &R::OpStatus_dbServer),
    TextKey("OpStatus_dbCatalog", &R::OpStatus_dbCatalog),
    TextKey("OpStatus_dbUsername", &R::OpStatus_dbUsername),
    TextKey("OpStatus_dbPassword", &R::OpStatus_dbPassword),
    // Contact directory
    ContactDbKey("Contact_dbType", &R::Contact_dbType),
    TextKey("Contact_dbServer", &R::Contact_dbServer, SettingPathMax),
    TextKey("Contact_dbFilter", &R::Contact_dbFilter),
    TextKey("Contact_dbCatalog", &R::Contact_dbCatalog),
    TextKey("Contact_dbUsername", &R::Contact_dbUsername),
    TextKey("Contact_dbPassword", &R::Contact_dbPassword),
    IntKey("Contact_AdvancedSearch", &R::Contact_AdvancedSearch),
    IntKey("Contact_EnableEdit", &R::Contact_EnableEdit),
    IntKey("Contact_ShowCompany", &R::Contact_ShowCompany),
    IntKey("Contact_ShowDepartment", &R::Contact_ShowDepartment),
    IntKey("ContactListDefaultEmpty", &R::ContactListDefaultEmpty),
    IntKey("ContactDBinMemory", &R::ContactDBinMemory),
    IntKey("UpdateIntervalContactDBinMemory", &R::UpdateIntervalContactDBinMemory),
    IntKey("MaxContacts", &R::MaxContacts),
    IntKey("LowerUpperCaseContact", &R::LowerUpperCaseContact),
    SetIfOneKey("DirectInternalTransfer", &R::DirectInternalTransfer),
    NzKey("OnContactDblClickCallTransfer", &R::OnContactDblClickCallTransfer),
    NzKey("OnContactDialIconCallTransfer", &R::OnContactDialIconCallTransfer),
    LongKey("BrowserURL", &R::BrowserURL),
    TextKey("BrowserRegExp", &R::BrowserRegExp),
    IntKey("AutoEnableBrowserNumbers", &R::AutoEnableBrowserNumbers),
    IntKey("RemoteAddrBookMethod", &R::RemoteAddrBookMethod),
    TextKey("RemoteAddrBookServer", &R::RemoteAddrBookServer),
    ShortKey("RemoteAddrBookPort", &R::RemoteAddrBookPort),
    TextKey("RemoteAddrBookUsername", &R::RemoteAddrBookUsername),
    TextKey("RemoteAddrBookPassword", &R::RemoteAddrBookPassword),
    TextKey("RemoteAddrBookCatalog", &R::RemoteAddrBookCatalog),
    LongKey("RemoteAddrBookFilter", &R::RemoteAddrBookFilter),
    IntKey("RemoteAddrBookEnableEdit", &R::RemoteAddrBookEnableEdit),
    // Call history, messages, answering machine, theme and provisioning
    LongKey("PlayMessage", &R::PlayMessage),
    IntKey("DNDNoAnswerTime", &R::DNDNoAnswerTime),
    TextKey("ForwardNumber", &R::ForwardNumber),
    NzKey("ShowLastCallToolbar", &R::ShowLastCallToolbar),
    IntKey("AM_Activation", &R::AM_Activation),
    IntKey("AM_PlayWelcome", &R::AM_PlayWelcome),
    IntKey("AM_Behaviour", &R::AM_Behaviour),
    IntKey("AM_MaxRecordTime", &R::AM_MaxRecordTime),
    IntKey("AM_NoAnswerDelay", &R::AM_NoAnswerDelay),
    TextKey("AM_ForwardNumber", &R::AM_ForwardNumber),
    TextKey("Theme", &R::Theme),
    LongKey("AP_ServerURL", &R::AP_ServerURL),
    TextKey("AP_Username", &R::AP_Username),
    TextKey("AP_Password", &R::AP_Password),
};

const Key* FindKey(const QString& name)
{
    for (const Key& k : kKeys)
        if (name == QLatin1String(k.name))
            return &k;
    return nullptr;
}

// The comparison is exact, so "MySQL" falls through to DbTypeLocal, as does "ldap" when allowLdap
// is false.
int ReadDbType(const QString& value, bool allowLdap)
{
    if (value == QLatin1String("sqlserver"))
        return DbTypeSqlServer;
    if (value == QLatin1String("mysql"))
        return DbTypeMySql;
    if (allowLdap && value == QLatin1String("ldap"))
        return DbTypeLdap;
    return DbTypeLocal;
}

// The rules of the keys whose value is more than its plain reading.
void ApplySpecialRules(R& s, const QString& name, const QString& value)
{
    // StoreSettingValue has already written the plain reading into the record, so these rules
    // correct or extend the field rather than parse the text again.
    if (name == QLatin1String("MaxLineButton")) {
        int v = s.MaxLineButton;
        if (v < 2)
            v = 2;
        if (v > 16)
            v = 16;
        // The capacity is applied last and so wins over the range 2 to 16: a stored 40 becomes 16,
        // or LineCapacity if that is smaller.
        if (v > LineCapacity)
            v = LineCapacity;
        s.MaxLineButton = v;
    } else if (name == QLatin1String("MaxContacts")) {
        // Only an upper limit; zero and negative numbers pass unchanged.
        if (s.MaxContacts > 40000)
            s.MaxContacts = 40000;
    } else if (name == QLatin1String("USBDevicePollingTime")) {
        if (s.USBDevicePollingTime < 50)
            s.USBDevicePollingTime = 50;
    } else if (name == QLatin1String("DND_Status")) {
        // A stored 2 is loaded as 0; other numbers are kept.
        if (s.DND_Status == 2)
            s.DND_Status = 0;
    } else if (name == QLatin1String("AM_OnStart")) {
        // This rule reaches outside the record: it sets the global operatorStatus even when s is a
        // temporary record. A zero value leaves the status as it was.
        if (s.AM_OnStart)
            operatorStatus = 1;
    } else if (name == QLatin1String("SIPKeepAliveTimer")) {
        // The enabled flag has no key of its own and is derived here, so code that sets the timer
        // field directly must set the flag as well.
        s.sipKeepAliveEnabled = s.SIPKeepAliveTimer > 0 ? 1 : 0;
    } else if (name == QLatin1String("QueuePollingTime")) {
        // The stored number is multiplied by 1000, so 5 becomes 5000. The product is formed in
        // long long because 3000000 would already exceed an int; it then saturates. Storing the
        // key again does not multiply twice, since the field is first overwritten with the plain
        // reading.
        const long long ms = static_cast<long long>(s.QueuePollingTime) * 1000;
        s.QueuePollingTime = ms > INT_MAX ? INT_MAX : (ms < INT_MIN ? INT_MIN : static_cast<int>(ms));
    } else if (name == QLatin1String("AppName")) {
        const QString version = ProductVersionText();
        s.userAgent = CutText(QStringLiteral("%1-%2").arg(s.AppName, version), SettingTextMax);
        s.presenceUserAgent = CutText(QStringLiteral("%1-sa-%2").arg(s.AppName, version), SettingTextMax);
    }
    Q_UNUSED(value);
}

} // namespace

bool StoreSettingValue(AppSettingsRecord& s, const QString& name, const QString& value)
{
    const Key* k = FindKey(name);
    // An unknown name leaves the record untouched and is reported by false. True means that the
    // key is known, not that its value changed the field.
    if (!k)
        return false;
    switch (k->read) {
    case Read::Int:
        s.*(k->intField) = ReadSettingInt(value);
        break;
    case Read::IntIsOne:
        s.*(k->intField) = value == QLatin1String("1") ? 1 : 0;
        break;
    case Read::DbType:
        s.*(k->intField) = ReadDbType(value, false);
        break;
    case Read::ContactDb:
        s.*(k->intField) = ReadDbType(value, true);
        break;
    case Read::NonZero:
        s.*(k->boolField) = ReadSettingInt(value) != 0;
        break;
    case Read::IsOne:
        s.*(k->boolField) = value == QLatin1String("1");
        break;
    case Read::SetIfOne:
        // "0" does not clear the flag, so a value set earlier in the same record stays.
        if (value == QLatin1String("1"))
            s.*(k->boolField) = true;
        break;
    case Read::Text:
        // Only the first five characters are compared, with case, so "localhost" is skipped as
        // well. The break leaves the switch, the field keeps its earlier path, and the function
        // still returns true.
        if (k->textField == &R::Contact_dbServer) {
            // Taken only when set and not naming the local default.
            if (value.isEmpty() || value.left(5) == QLatin1String("local"))
                break;
        }
        // Secrets are restored before cutting: maxLen limits the clear text, and cutting the
        // longer stored form would damage its base64.
        s.*(k->textField) = CutText(IsSecretSettingKey(name) ? SecretFromStored(value) : value, k->maxLen);
        break;
    case Read::Ansi:
        // Converted first and cut afterwards, because the limit counts bytes of the narrow text
        // and one character may take several.
        s.*(k->ansiField) = CutAnsi(QByteArray::fromStdString(WideToAnsi(value)), k->maxLen);
        break;
    }
    // Must follow the switch, as the rules read the field that was just stored.
    ApplySpecialRules(s, name, value);
    return true;
}

void FinishSettingsLoad(AppSettingsRecord& s)
{
    // Hiding the phone also hides the notes and the remote queue. Doing this while keys are being
    // stored would depend on their order, as a later ShowNotes would switch the notes on again.
    if (s.ShowPhone == 0) {
        s.ShowNotes = 0;
        s.ShowRemoteQueue = 0;
    }
    // Built from the final server and catalog, so it has to be made again after either changes.
    // For other database types the string is left as it was. The user name and password are not
    // part of it.
    if (s.Contact_dbType == DbTypeSqlServer) {
        s.contactConnectionString = QStringLiteral("Provider=SQLOLEDB.1;") + QStringLiteral("Persist Security Info=False;")
                                    + QStringLiteral("Initial Catalog=") + s.Contact_dbCatalog + QStringLiteral(";")
                                    + QStringLiteral("Data Source=") + s.Contact_dbServer + QStringLiteral(";");
    }
}

QStringList SettingKeyNames()
{
    QStringList names;
    // One name per row, in table order, so a key added to kKeys appears here without further work.
    for (const Key& k : kKeys)
        names << QLatin1String(k.name);
    return names;
}
