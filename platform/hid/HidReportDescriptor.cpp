/*
 * Walks a report descriptor item by item and turns it into a list of bit positions, which the two
 * functions at the end use to read and write report buffers. Global items stay in force until
 * changed, local items last until the next main item, and each input or output item takes its bits
 * from a running count for its direction and report id. That count must include fields nobody
 * wants, or the later offsets would be wrong. Fields are kept only for telephony inputs and lamps
 * within a telephony application collection.
 */
#include "platform/hid/HidReportDescriptor.h"

#include <algorithm>
#include <map>

namespace {

// Copied whole by the push and pop items, so whatever a descriptor can save and restore belongs in
// here.
struct Globals {
    std::uint16_t page = 0;
    std::int32_t logicalMin = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

std::uint32_t Unsigned(const std::uint8_t* data, int size)
{
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i)
        v |= std::uint32_t(data[i]) << (8 * i);
    return v;
}

// Extends the sign from the item's own width: the single byte 0xFF is -1 here and 255 in Unsigned.
// An item without data gives 0.
std::int32_t Signed(const std::uint8_t* data, int size)
{
    const std::uint32_t v = Unsigned(data, size);
    if (size == 1)
        return std::int8_t(v);
    if (size == 2)
        return std::int16_t(v);
    return std::int32_t(v);
}

} // namespace

// An array that could report the hook switch does not count, as its usage is known only from a
// report's value.
bool HidTelephonyLayout::hasHookSwitch() const
{
    for (const HidField& f : inputs)
        if (!f.array && f.page == HidUsage::kTelephonyPage && f.usage == HidUsage::kHookSwitch)
            return true;
    return false;
}

// The pointer leads into outputs, so it holds only while the layout lives and that list is
// unchanged.
const HidField* HidTelephonyLayout::output(std::uint16_t page, std::uint16_t usage) const
{
    for (const HidField& f : outputs)
        if (!f.array && f.page == page && f.usage == usage)
            return &f;
    return nullptr;
}

std::uint32_t HidTelephonyLayout::outputBytes(std::uint8_t reportId) const
{
    for (const auto& [id, bytes] : outputSizes)
        if (id == reportId)
            return bytes;
    return 0;
}

HidTelephonyLayout ParseTelephonyDescriptor(const std::uint8_t* d, std::size_t length)
{
    HidTelephonyLayout layout;
    Globals g;
    std::vector<Globals> stack;
    // Local items, cleared by every main item. A usage of 4 bytes carries its page.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> usages;
    std::uint32_t usageMin = 0, usageMax = 0;
    bool haveMin = false, haveMax = false;
    // Open collections: whether each lies in a telephony application collection.
    std::vector<bool> telephony;
    std::map<std::pair<int, std::uint8_t>, std::uint32_t> bits; // (input/output, report id) -> bits used
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t prefix = d[i];
        if (prefix == 0xFE) { // a long item: skipped whole
            if (i + 2 >= length)
                break;
            // Prefix, length byte and tag byte, then the data: a length byte of 4 makes the item 7
            // bytes long.
            i += 3 + d[i + 1];
            continue;
        }
        // A size code of 3 means 4 bytes. The prefix 0x75, for example, splits into size 1, type 1
        // and tag 7, the report size.
        const int size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (i + 1 + size > length)
            break;
        const std::uint8_t* data = d + i + 1;
        const std::uint32_t value = Unsigned(data, size);
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        i += 1 + size;
        // The 4-byte usage 0x000B0020 is usage 0x20 on page 0x0B; a shorter one takes the current
        // page.
        const auto usagePage = [&](std::uint32_t usage) {
            return std::uint16_t(size == 4 ? usage >> 16 : g.page);
        };
        if (type == 1) { // global
            switch (tag) {
            case 0x0: g.page = std::uint16_t(value); break;
            case 0x1: g.logicalMin = Signed(data, size); break;
            case 0x7: g.reportSize = value; break;
            case 0x8:
                g.reportId = std::uint8_t(value);
                layout.numberedReports = true;
                break;
            case 0x9: g.reportCount = value; break;
            case 0xA: stack.push_back(g); break;
            case 0xB:
                if (!stack.empty()) {
                    g = stack.back();
                    stack.pop_back();
                }
                break;
            default: break;
            }
            continue;
        }
        if (type == 2) { // local
            if (tag == 0x0)
                usages.emplace_back(usagePage(value), std::uint16_t(value));
            else if (tag == 0x1) {
                usageMin = value;
                haveMin = true;
            } else if (tag == 0x2) {
                usageMax = value;
                haveMax = true;
            }
            continue;
        }
        if (type != 0)
            continue; // reserved
        // Main items.
        if (tag == 0xA) { // collection
            // A nested collection inherits the answer of the one around it. Each collection pushes
            // an entry, whatever its kind, so that each end collection pops its own.
            const bool inside = !telephony.empty() && telephony.back();
            const bool application = value == 1;
            const bool opens = application && !usages.empty() && usages.front().first == HidUsage::kTelephonyPage;
            telephony.push_back(inside || opens);
        } else if (tag == 0xC) { // end collection
            if (!telephony.empty())
                telephony.pop_back();
        } else if (tag == 0x8 || tag == 0x9) { // input, output
            const bool input = tag == 0x8;
            std::uint32_t& used = bits[{input ? 0 : 1, g.reportId}];
            const bool constant = value & 1;
            const bool variable = value & 2;
            const bool relative = value & 4;
            const bool counts = !telephony.empty() && telephony.back() && !constant;
            if (counts && variable) {
                // One usage per field; the last usage repeats for the rest.
                std::vector<std::pair<std::uint16_t, std::uint16_t>> list = usages;
                // The range serves only when no single usages were listed. Stopping at the report
                // count keeps a wide range from filling the list with usages that no field would
                // take.
                if (list.empty() && haveMin && haveMax)
                    for (std::uint32_t u = usageMin; u <= usageMax && list.size() < g.reportCount; ++u)
                        list.emplace_back(usagePage(u), std::uint16_t(u));
                for (std::uint32_t n = 0; n < g.reportCount && !list.empty(); ++n) {
                    const auto& [page, usage] = list[std::min<std::size_t>(n, list.size() - 1)];
                    HidField f;
                    f.page = page;
                    f.usage = usage;
                    f.reportId = g.reportId;
                    // With 3 bits used before and a report size of 1, the fields of this item
                    // start at bits 3, 4, 5 and so on.
                    f.bitOffset = used + n * g.reportSize;
                    f.bitSize = g.reportSize;
                    f.relative = relative;
                    f.logicalMin = g.logicalMin;
                    const bool lamp = page == HidUsage::kLedPage
                        || (page == HidUsage::kTelephonyPage && usage == HidUsage::kRinger);
                    if (input && page == HidUsage::kTelephonyPage)
                        layout.inputs.push_back(f);
                    else if (!input && lamp)
                        layout.outputs.push_back(f);
                }
            } else if (counts && input && haveMin && haveMax && g.page == HidUsage::kTelephonyPage) {
                // Each slot of the array becomes a field with the whole usage range; which control
                // it means is worked out from its value in each report.
                for (std::uint32_t n = 0; n < g.reportCount; ++n) {
                    HidField f;
                    f.page = g.page;
                    f.array = true;
                    f.reportId = g.reportId;
                    f.bitOffset = used + n * g.reportSize;
                    f.bitSize = g.reportSize;
                    f.logicalMin = g.logicalMin;
                    f.usageMin = std::uint16_t(usageMin);
                    f.usageMax = std::uint16_t(usageMax);
                    layout.inputs.push_back(f);
                }
            }
            // Done for constant and unwanted fields too: three 1-bit buttons and 5 bits of padding
            // make 8, so the next field starts at bit 8.
            used += g.reportSize * g.reportCount;
        } else if (tag == 0xB) { // feature: takes room in no input or output report
        }
        // Without this, the usage that names a collection would also be given to the first field
        // inside it.
        usages.clear();
        haveMin = haveMax = false;
    }
    // Rounded up to whole bytes: 11 bits take 2.
    for (const auto& [key, used] : bits)
        if (key.first == 1)
            layout.outputSizes.emplace_back(key.second, (used + 7) / 8);
    return layout;
}

std::int64_t HidFieldValue(const HidField& field, const std::uint8_t* report, std::size_t length, bool numbered)
{
    const std::size_t skip = numbered ? 1 : 0;
    if (numbered && (length == 0 || report[0] != field.reportId))
        return -1;
    // A field of 4 bits at offset 6 reaches into the second byte, (6 + 4 + 7) / 8 = 2, so a
    // numbered report needs at least 3 bytes.
    if (field.bitSize == 0 || field.bitSize > 32 || (field.bitOffset + field.bitSize + 7) / 8 + skip > length)
        return -1;
    std::uint64_t v = 0;
    for (std::uint32_t b = 0; b < field.bitSize; ++b) {
        const std::uint32_t bit = field.bitOffset + b;
        if (report[skip + bit / 8] & (1u << (bit % 8)))
            v |= std::uint64_t(1) << b;
    }
    // The bits are read as unsigned and without a sign, so that -1 stays free to mean no value,
    // even for a 32-bit field.
    return std::int64_t(v);
}

void HidSetFieldValue(const HidField& field, std::vector<std::uint8_t>& report, std::uint32_t value)
{
    for (std::uint32_t b = 0; b < field.bitSize; ++b) {
        const std::uint32_t bit = field.bitOffset + b;
        // The first byte is the id's place even when the device numbers no reports. Bits count
        // from the lowest up, so bit 10 is bit 2 of report[2].
        const std::size_t at = 1 + bit / 8;
        if (at >= report.size())
            return;
        if (value & (1u << b))
            report[at] |= std::uint8_t(1u << (bit % 8));
        else
            report[at] &= std::uint8_t(~(1u << (bit % 8)));
    }
}
