// The SIP stack's sound devices are listed under the names the multimedia
// layer shows and the profiles store: the description, cut to 31 characters.
#include "platform/sipsdk/linphone/SoundDeviceNames.h"

#include <gtest/gtest.h>

using SoundDeviceNames::Card;

// Each case hands Shown the whole list, because a card's name depends on the names already given
// to the cards before it. The result holds one name per card, in the same order.
TEST(SoundDeviceNames, CardsAreShownByTheirDescriptionOnce)
{
    const struct {
        const char* what;
        // The 31 counts characters, not bytes: thirty letters and one four-byte symbol make 31
        // characters in 34 bytes, so the symbol stays whole and the "b" after it is dropped.
        std::vector<Card> cards;
        std::vector<std::string> shown;
    } cases[] = {
        {"descriptions, not the stack's ids",
         {{"PulseAudio Unknown: Desk Phone", "PulseAudio", "Desk Phone"}, {"ALSA Unknown: default", "ALSA", "default"}},
         {"Desk Phone", "default"}},
        {"cut to 31 characters, as the profiles store them",
         {{"PulseAudio Unknown: x", "PulseAudio", "Built-in Audio Analog Stereo Headphones"}},
         {"Built-in Audio Analog Stereo He"}},
        {"a character is never cut in half",
         {{"id", "PulseAudio", std::string(30, 'a') + "\xF0\x9F\x8E\xA7" + "b"}},
         {std::string(30, 'a') + "\xF0\x9F\x8E\xA7"}},
        {"a shared name goes to the first; the next is known by its driver, then by its id",
         {{"PulseAudio Unknown: default", "PulseAudio", "default"},
          {"ALSA Unknown: default", "ALSA", "default"},
          {"ALSA Other: default", "ALSA", "default"}},
         {"default", "default (ALSA)", "ALSA Other: default"}},
        {"no description: the id", {{"ALSA Unknown: ", "ALSA", ""}}, {"ALSA Unknown: "}},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ prints just the two lists, so the trace is what tells which case failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SoundDeviceNames::Shown(c.cards), c.shown);
    }
}
