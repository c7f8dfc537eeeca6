/*
 * Finds sound cards by walking libasound's card numbers, then either turns on a card's playback
 * switch or lists the cards that can play. Unmuting first maps a device name to a card number and
 * then works on that card's mixer. Listing opens the control interface of the cards in turn and
 * keeps those with a playback device. Mixer and control handles are opened and closed within one
 * call, so nothing is kept between calls.
 */
#include "platform/audio/system/AlsaSoundCards.h"

#include <alsa/asoundlib.h>

#include <string>

namespace {

constexpr int kNameLength = 31;

// Both sides are cut, so a name already shortened to 31 characters still matches its full form;
// two longer names that differ only after that count as the same.
bool SameName(const QString& a, const QString& b) { return a.left(kNameLength) == b.left(kNameLength); }

// The card whose name or long name is the device's name; card 0 (the
// system's default card) otherwise. -1 when there is no card.
int CardOf(const QString& deviceName)
{
    // Remembers the lowest card number as the fallback; it stays -1 when the walk finds no card.
    int first = -1;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        if (first < 0)
            first = card;
        char* name = nullptr;
        char* longName = nullptr;
        bool same = false;
        if (snd_card_get_name(card, &name) == 0 && name)
            same = SameName(QString::fromUtf8(name), deviceName);
        if (!same && snd_card_get_longname(card, &longName) == 0 && longName)
            same = SameName(QString::fromUtf8(longName), deviceName);
        // libasound allocates these strings for the caller; a pointer still null is fine to free.
        free(name);
        free(longName);
        if (same && !deviceName.isEmpty())
            return card;
    }
    return first;
}

// Turns on the Master (else PCM) playback switch of the card: 1 when it was
// off, 0 when it was on already, -1 when the card has neither.
int UnmuteCardSwitch(int card)
{
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) != 0)
        return -1;
    int result = -1;
    const std::string device = "hw:" + std::to_string(card);
    if (snd_mixer_attach(mixer, device.c_str()) == 0 && snd_mixer_selem_register(mixer, nullptr, nullptr) == 0
        && snd_mixer_load(mixer) == 0) {
        // PCM is tried only when Master is missing or has no playback switch; the first usable
        // control ends the search, even if setting it fails.
        for (const char* control : {"Master", "PCM"}) {
            snd_mixer_selem_id_t* id = nullptr;
            snd_mixer_selem_id_alloca(&id);
            snd_mixer_selem_id_set_name(id, control);
            snd_mixer_elem_t* e = snd_mixer_find_selem(mixer, id);
            if (!e || !snd_mixer_selem_has_playback_switch(e))
                continue;
            // Starts as on, so a switch that cannot be read is left alone and reported as 0.
            int on = 1;
            snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on);
            result = on ? 0 : (snd_mixer_selem_set_playback_switch_all(e, 1) == 0 ? 1 : -1);
            break;
        }
    }
    snd_mixer_close(mixer);
    return result;
}

// True when the card has at least one playback device.
bool HasPlayback(snd_ctl_t* ctl)
{
    snd_pcm_info_t* info = nullptr;
    snd_pcm_info_alloca(&info);
    int device = -1;
    // Starting from -1 asks for the first device; the library sets -1 again after the last one.
    while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
        snd_pcm_info_set_device(info, static_cast<unsigned>(device));
        snd_pcm_info_set_subdevice(info, 0);
        snd_pcm_info_set_stream(info, SND_PCM_STREAM_PLAYBACK);
        if (snd_ctl_pcm_info(ctl, info) == 0)
            return true;
    }
    return false;
}

} // namespace

namespace AlsaSoundCards {

int UnmuteCard(const QString& deviceName)
{
    const int card = CardOf(deviceName);
    return card < 0 ? -1 : UnmuteCardSwitch(card);
}

QStringList PlaybackCardNames()
{
    QStringList names;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t* ctl = nullptr;
        // A card that cannot be opened is left out of the list, and the walk goes on.
        if (snd_ctl_open(&ctl, QStringLiteral("hw:%1").arg(card).toLatin1().constData(), 0) != 0)
            continue;
        snd_ctl_card_info_t* info = nullptr;
        snd_ctl_card_info_alloca(&info);
        if (snd_ctl_card_info(ctl, info) == 0 && HasPlayback(ctl))
            names << QString::fromUtf8(snd_ctl_card_info_get_longname(info));
        snd_ctl_close(ctl);
    }
    return names;
}

} // namespace AlsaSoundCards
