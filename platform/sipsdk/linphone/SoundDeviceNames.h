// The names under which the SIP stack's sound devices are listed to the
// console. The stack knows a device by an id of its own ("<driver> ...:
// <name>"); the console knows it by the system's description of it, the name
// the multimedia layer lists and the audio profiles store (cut to 31
// characters). One device therefore has one name on both sides: its
// description, cut the same way.
#pragma once

#include <string>
#include <vector>

namespace SoundDeviceNames {

// The longest name kept, in characters: the profiles store no more.
constexpr int kMaxNameLength = 31;

struct Card {
    std::string id;     // the stack's id of the device
    std::string driver; // "PulseAudio", "ALSA", ...
    std::string name;   // the system's description of the device
};

// The shown names of the cards, in the same order: the description cut to
// kMaxNameLength characters (never inside a character); the stack's id when
// the description is empty. A name that two cards would share is given to
// the first; the others are known by their driver: "<name> (<driver>)", cut
// again, and by their stack id when that is taken as well.
std::vector<std::string> Shown(const std::vector<Card>& cards);

} // namespace SoundDeviceNames
