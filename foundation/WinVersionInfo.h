// WinVersionInfo: the operating-system version probe whose answers decide a
// few list and menu details of the dialogs. The console runs on Linux, so the
// record it fills names no Windows platform: every version code is 0
// ("unknown Windows version") and IsWindowsXP is false. An instance built from
// an explicit record answers for that record (diagnostics and tests).
#pragma once

#include <QString>

#include <cstdint>

class WinVersionInfo {
public:
    // Platform ids of the version record.
    static constexpr std::uint32_t kPlatformWin9x = 1;
    static constexpr std::uint32_t kPlatformNT = 2;
    static constexpr std::uint32_t kPlatformCE = 3;
    static constexpr std::uint32_t kPlatformOther = 0; // none of the above (Linux)

    // The operating system's extended version record.
    struct Record {
        std::uint32_t size = 0;
        std::uint32_t major = 0;
        std::uint32_t minor = 0;
        std::uint32_t build = 0;
        std::uint32_t platformId = 0;
        QString servicePack; // at most 128 characters
        std::uint16_t servicePackMajor = 0;
        std::uint16_t servicePackMinor = 0;
        std::uint16_t suiteMask = 0;
        std::uint8_t productTypeByte = 0;
    };

    // Fills the shared record once (when it is not yet valid).
    WinVersionInfo();
    // Answers for the given record and product type instead of the shared one.
    explicit WinVersionInfo(const Record& record, int productType = 0);
    WinVersionInfo(const WinVersionInfo&) = delete;
    WinVersionInfo& operator=(const WinVersionInfo&) = delete;

    bool IsValid() const;
    int GetVersionCode() const;
    QString GetVersionName() const;
    int GetProductType() const;
    QString GetEditionName() const;
    int GetServicePack() const;

    bool IsWindowsXP() const;
    bool IsXPHome() const;
    bool IsXPProfessional() const;
    bool IsXPSP2() const;
    bool IsMediaCenter() const;
    bool IsServer2003() const;
    bool IsVista() const;
    bool IsVistaHome() const;
    bool IsVistaBusiness() const;
    bool IsVistaEnterprise() const;
    bool IsVistaUltimate() const;
    bool IsNT5OrLater() const;
    bool IsXPOrLater() const;
    bool IsWindows95() const;
    bool IsWindows98OrME() const;
    bool IsWindowsCE() const;

    // The edition name of a product-information type (empty for unknown types).
    static QString EditionName(int productType);

private:
    struct Shared {
        bool valid = false;
        int productType = 0;
        Record record;
    };
    static Shared& shared();
    static bool Fill(Record& record);

    Shared* m_data;
    Shared m_own;
};
