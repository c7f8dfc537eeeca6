#include "foundation/AppSettings.h"

#include "foundation/CSQLiteDB.h"

#include <QDir>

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

AppSettingsRecord AppSettings = MakeBuiltIn();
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
    return QDir::currentPath() + QStringLiteral("/AddressBook.sqlite");
}

AppSettingsRecord BuiltInSettings()
{
    return MakeBuiltIn();
}

bool IsSecretSettingKey(const QString& key)
{
    static const char* const secrets[] = {
        "Contact_dbPassword", "OpStatus_dbPassword", "RemoteAddrBookPassword", "AP_Password", "Password",
    };
    for (const char* s : secrets)
        if (key == QLatin1String(s))
            return true;
    return false;
}

QString SecretToStored(const QString& clearText)
{
    if (clearText.isEmpty())
        return QString();
    QString scrambled = clearText;
    CSQLiteDB::scramble(scrambled);
    return kSecretMarker + scrambled;
}

QString SecretFromStored(const QString& storedValue)
{
    if (!storedValue.startsWith(kSecretMarker))
        return storedValue; // stored in clear by an older version
    QString clear = storedValue.mid(1);
    CSQLiteDB::unscramble(clear);
    return clear;
}
