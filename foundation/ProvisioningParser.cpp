/*
 * Turns provisioning text into a map from lower-case key to value, from which callers then read
 * strings or range-checked numbers. Oversized text and text with a zero byte give an empty,
 * unusable result before any parsing. Keys are folded to lower case both when stored and when
 * looked up, so the two sides meet whatever case is used.
 */
#include "foundation/ProvisioningParser.h"

#include "foundation/AppLog.h"
#include "foundation/IniFile.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool IsFamilyKey(const std::string& lowerKey)
{
    return lowerKey.rfind("account.", 0) == 0 || lowerKey.rfind("linekey.", 0) == 0
           || lowerKey.rfind("programablekey.", 0) == 0;
}

} // namespace

ProvisioningValues ParseProvisioningText(const QByteArray& text)
{
    ProvisioningValues values;
    if (text.size() > kMaxProvisioningBytes || text.contains('\0'))
        return values;
    bool family = false;
    IniParseText(std::string_view(text.constData(), size_t(text.size())),
                 [&](const std::string& section, const std::string& key, const std::string& value) {
                     if (!section.empty())
                         return false; // only the keys before the first header count
                     const std::string lower = Lower(key);
                     // One key of a known family makes the whole result usable; later keys cannot
                     // undo it.
                     family = family || IsFamilyKey(lower);
                     values.keys.emplace(lower, value); // the first of a repeated key counts
                     return true;
                 });
    values.usable = family;
    return values;
}

const std::string* ProvisioningValue(const ProvisioningValues& values, const QString& key)
{
    const auto it = values.keys.find(Lower(key.toStdString()));
    return it == values.keys.end() ? nullptr : &it->second;
}

long long ProvisioningNumber(const ProvisioningValues& values, const QString& key, long long defaultValue, long long low,
                             long long high)
{
    const std::string* v = ProvisioningValue(values, key);
    if (!v || v->empty())
        return defaultValue;
    // In base 10 strtoll would stop at the x: "0x1F" reads 31 in base 16 but 0 in base 10.
    const int base = (v->size() >= 2 && ((*v)[1] == 'x' || (*v)[1] == 'X')) ? 16 : 10;
    // A successful strtoll leaves errno alone, so an earlier ERANGE would otherwise reject a good
    // number.
    errno = 0;
    const long long n = std::strtoll(v->c_str(), nullptr, base);
    if (errno == ERANGE || n < low || n > high) {
        AppLog(QStringLiteral("AutoProvision"), QStringLiteral("%1 out of range: its default is used").arg(key));
        return defaultValue;
    }
    return n;
}
