/*
 * Names the cards in one pass, where the set of names already given out decides when a card needs
 * a fallback. The result therefore depends on the order of the cards.
 */
#include "platform/sipsdk/linphone/SoundDeviceNames.h"

#include <QString>

#include <set>

namespace {

std::string Cut(const std::string& text)
{
    QString name = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Count characters, not UTF-16 units: a pair stays whole.
    int kept = 0;
    qsizetype end = 0;
    while (end < name.size() && kept < SoundDeviceNames::kMaxNameLength) {
        // A surrogate pair advances two units but counts as one character, so 31 such characters
        // keep 62 units.
        end += name.at(end).isHighSurrogate() && end + 1 < name.size() ? 2 : 1;
        ++kept;
    }
    return name.left(end).toStdString();
}

} // namespace

std::vector<std::string> SoundDeviceNames::Shown(const std::vector<Card>& cards)
{
    std::vector<std::string> shown;
    std::set<std::string> taken;
    for (const Card& card : cards) {
        std::string name = Cut(card.name.empty() ? card.id : card.name);
        if (taken.count(name))
            name = Cut(card.name + " (" + card.driver + ")");
        if (taken.count(name))
            name = card.id;
        taken.insert(name);
        shown.push_back(name);
    }
    return shown;
}
