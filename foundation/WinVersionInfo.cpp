/*
 * Turns an operating-system version record into a numeric version code, display names and yes/no
 * answers. Queries read the record through m_data, which points either at one process-wide record,
 * filled through the default constructor, or at the instance's own copy of a record handed to it.
 * GetVersionCode does the main classification, and the version name and several predicates build
 * on its result. Other predicates compare the record's fields directly, so they can answer true
 * for a version that has no code. Editions are worked out separately, from the product type.
 */
#include "foundation/WinVersionInfo.h"

#include <sys/utsname.h>

#include <cstdio>
#include <initializer_list>
#include <iterator>

WinVersionInfo::Shared& WinVersionInfo::shared()
{
    static Shared s;
    return s;
}

bool WinVersionInfo::Fill(Record& record)
{
    // The kernel's release gives the numbers; the platform id names no
    // Windows platform, so no Windows-only detail is ever chosen.
    struct utsname names {};
    if (uname(&names) != 0)
        return false;
    record = Record{};
    record.size = sizeof(Record);
    record.platformId = kPlatformOther;
    // The zeros stand in for parts the scan can't read: "6.8.0-45-generic" gives 6, 8 and 0, while
    // a release of just "6.8" leaves build at 0.
    unsigned major = 0, minor = 0, build = 0;
    std::sscanf(names.release, "%u.%u.%u", &major, &minor, &build);
    record.major = major;
    record.minor = minor;
    record.build = build;
    return true;
}

WinVersionInfo::WinVersionInfo() : m_data(&shared())
{
    // A failed Fill leaves valid false, so the next default-constructed instance tries again;
    // after a success the record is not read anew.
    if (!m_data->valid) {
        m_data->record = Record{};
        m_data->productType = 0;
        m_data->valid = Fill(m_data->record);
    }
}

// m_data points into this same object, so a member-wise copy would keep pointing at the source's
// m_own; the deleted copy operations rule that out. The record is marked valid without its fields
// being checked.
WinVersionInfo::WinVersionInfo(const Record& record, int productType) : m_data(&m_own)
{
    m_own.valid = true;
    m_own.record = record;
    m_own.productType = productType;
}

bool WinVersionInfo::IsValid() const { return m_data->valid; }

int WinVersionInfo::GetVersionCode() const
{
    const Record& r = m_data->record;
    // Windows 9x keeps the major and minor version in the upper half of the build number, so only
    // the low 16 bits are compared. For 4.10, a build of 0x040A08AE becomes 0x08AE, or 2222, which
    // is above 2182 and yields code 6.
    const std::uint32_t build = r.build & 0xFFFFu;
    switch (r.platformId) {
    case kPlatformWin9x:
        if (r.major != 4)
            return 0;
        if (r.minor < 10) {
            if (build == 950)
                return 1;
            if (build > 950 && build <= 1080)
                return 2;
            if (build > 1080)
                return 3;
            return 0;
        }
        if (r.minor == 10) {
            if (build == 1998)
                return 4;
            if (build > 1998 && build < 2183)
                return 5;
            if (build > 2182)
                return 6;
            return 0;
        }
        return r.minor == 90 ? 7 : 0;
    case kPlatformNT:
        if (r.major == 3 && r.minor == 51)
            return 101;
        if (r.major == 4 && r.minor == 0)
            return 102;
        if (r.major == 5 && r.minor == 0)
            return 103;
        if (r.major == 5 && r.minor == 1)
            return 104;
        if (r.major == 5 && r.minor == 2)
            return 105;
        if (r.major == 6 && r.minor == 0) {
            GetProductType();
            return 106;
        }
        // Major and minor must match exactly, so NT 6.1 ends here with 0 although IsXPOrLater
        // answers true for it.
        return 0;
    case kPlatformCE:
        return 201;
    default:
        return 0;
    }
}

QString WinVersionInfo::GetVersionName() const
{
    switch (GetVersionCode()) {
    case 1: return QStringLiteral("Windows 95");
    case 2: return QStringLiteral("Windows 95 SP1");
    case 3: return QStringLiteral("Windows 95 OSR2");
    case 4: return QStringLiteral("Windows 98");
    case 5: return QStringLiteral("Windows 98 SP1");
    case 6: return QStringLiteral("Windows 98 SE");
    case 7: return QStringLiteral("Windows ME");
    case 101: return QStringLiteral("Windows NT 3.51");
    case 102: return QStringLiteral("Windows NT 4");
    case 103: return QStringLiteral("Windows 2000");
    case 104: return QStringLiteral("Windows XP");
    case 105: return QStringLiteral("Windows Server 2003");
    case 106: return QStringLiteral("Windows Vista");
    case 201: return QStringLiteral("Windows CE");
    default: return QStringLiteral("unknown Windows version");
    }
}

// There is no product-information call on this system: the type stays as
// recorded (0, "An unknown product", for the probed record).
int WinVersionInfo::GetProductType() const { return m_data->productType; }

QString WinVersionInfo::GetEditionName() const { return EditionName(GetProductType()); }

QString WinVersionInfo::EditionName(int productType)
{
    // The product type is the index into this table, so entries must keep their order and repeated
    // names must stay: 2 and 5 both give "Home Basic Edition".
    static const char* const names[] = {
        "An unknown product",
        "Ultimate Edition",
        "Home Basic Edition",
        "Home Premium Edition",
        "Enterprise Edition",
        "Home Basic Edition",
        "Business Edition",
        "Server Standard Edition (full installation)",
        "Server Datacenter Edition (full installation)",
        "Small Business Server",
        "Server Enterprise Edition (full installation)",
        "Starter Edition",
        "Server Datacenter Edition (core installation)",
        "Server Standard Edition (core installation)",
        "Server Enterprise Edition (core installation)",
        "Server Enterprise Edition for Itanium-based Systems",
        "Business Edition",
        "Web Server Edition",
        "Cluster Server Edition",
        "Home Server Edition",
        "Storage Server Express Edition",
        "Storage Server Standard Edition",
        "Storage Server Workgroup Edition",
        "Storage Server Enterprise Edition",
        "Server for Small Business Edition",
        "Small Business Server Premium Edition",
        "Home Premium Edition",
        "Enterprise Edition",
        "Ultimate Edition",
    };
    if (productType < 0 || productType >= static_cast<int>(std::size(names)))
        return {};
    return QString::fromLatin1(names[productType]);
}

// Takes the first run of digits and ignores what follows, so "Service Pack 3, v.1" gives 3. Text
// that is empty or has no digit gives 0.
int WinVersionInfo::GetServicePack() const
{
    const QString sp = m_data->record.servicePack.left(128);
    qsizetype i = 0;
    while (i < sp.size() && !sp.at(i).isDigit())
        ++i;
    int value = 0;
    // isDigit above also accepts digits of other scripts, but only 0 to 9 are converted here, so a
    // first digit from another script gives 0.
    for (; i < sp.size() && sp.at(i) >= QLatin1Char('0') && sp.at(i) <= QLatin1Char('9'); ++i)
        value = value * 10 + (sp.at(i).unicode() - '0');
    return value;
}

bool WinVersionInfo::IsWindowsXP() const { return GetVersionCode() == 104; }
bool WinVersionInfo::IsXPHome() const { return IsWindowsXP() && (m_data->record.suiteMask & 0x200u); }
// Excluding IsXPHome keeps both answers from being true at once; an XP record that lacks the suite
// bit and whose product type byte isn't 1 is neither.
bool WinVersionInfo::IsXPProfessional() const
{
    return IsWindowsXP() && m_data->record.productTypeByte == 1 && !IsXPHome();
}
bool WinVersionInfo::IsXPSP2() const { return IsWindowsXP() && GetServicePack() == 2; }
bool WinVersionInfo::IsMediaCenter() const { return false; } // no such system metric here
bool WinVersionInfo::IsServer2003() const
{
    const Record& r = m_data->record;
    return r.platformId == kPlatformNT && r.major == 5 && r.minor == 2;
}
bool WinVersionInfo::IsVista() const { return GetVersionCode() == 106; }

namespace {
bool oneOf(int v, std::initializer_list<int> set)
{
    for (int s : set)
        if (v == s)
            return true;
    return false;
}
} // namespace

// The numbers here and in the next three methods are indexes into EditionName's table and must
// change together with it. Type 19, Home Server, counts as home, while 11, Starter, is in none of
// the four sets.
bool WinVersionInfo::IsVistaHome() const { return IsVista() && oneOf(GetProductType(), {2, 3, 5, 19, 26}); }
bool WinVersionInfo::IsVistaBusiness() const { return IsVista() && oneOf(GetProductType(), {6, 16}); }
bool WinVersionInfo::IsVistaEnterprise() const { return IsVista() && oneOf(GetProductType(), {4, 10, 14, 15, 27}); }
bool WinVersionInfo::IsVistaUltimate() const { return IsVista() && oneOf(GetProductType(), {1, 28}); }
bool WinVersionInfo::IsNT5OrLater() const
{
    return m_data->record.platformId == kPlatformNT && m_data->record.major > 4;
}
bool WinVersionInfo::IsXPOrLater() const
{
    const Record& r = m_data->record;
    return r.platformId == kPlatformNT && ((r.major == 5 && r.minor > 0) || r.major > 5);
}
// The build is not looked at, so 4.0 build 900 answers true here while GetVersionCode gives 0.
bool WinVersionInfo::IsWindows95() const
{
    const Record& r = m_data->record;
    return r.platformId == kPlatformWin9x && r.major == 4 && r.minor < 10;
}
bool WinVersionInfo::IsWindows98OrME() const
{
    const Record& r = m_data->record;
    return r.platformId == kPlatformWin9x && r.major == 4 && r.minor > 9;
}
bool WinVersionInfo::IsWindowsCE() const { return GetVersionCode() == 201; }
